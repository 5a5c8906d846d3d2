#ifndef WYX_TESTS_THREAD_WAIT_H
#define WYX_TESTS_THREAD_WAIT_H

// Test helpers for waiting on other threads without sleeping for a guessed
// time and without spinning for ever: every wait has a limit, and a test
// that reaches it fails with a message instead of hanging.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace wyx_test {

constexpr std::chrono::seconds kWaitLimit{30};

// Spins (yielding) until `done()` holds; false when the limit passed first.
template <typename Predicate>
bool eventually(Predicate done, std::chrono::milliseconds limit = kWaitLimit) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

inline pid_t current_tid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

// The scheduler state of a thread of this process ('R' running, 'S'
// sleeping in the kernel, ...), or 0 when it is gone.
inline char thread_state(pid_t tid) {
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) {
        return 0;
    }
    // The command name in parentheses may hold spaces; the state follows it.
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? 0 : line[close + 2];
}

// Waits until the thread sleeps in the kernel: it is parked on the futex of
// a condition, semaphore or mutex it waits for. A thread that was woken is
// runnable again at once, so a sleeping thread has not been released.
inline bool eventually_blocked(pid_t tid, std::chrono::milliseconds limit = kWaitLimit) {
    return eventually([tid] { return thread_state(tid) == 'S'; }, limit);
}

// The same for several threads that wait on one object: a thread may sleep
// on the object's mutex while another holds it on its way to the wait, so
// all must be seen sleeping in two passes in a row.
template <typename Tids>
bool eventually_all_blocked(const Tids& tids, std::chrono::milliseconds limit = kWaitLimit) {
    const auto all = [&tids] {
        for (pid_t tid : tids) {
            if (thread_state(tid) != 'S') {
                return false;
            }
        }
        return true;
    };
    return eventually([&all] { return all() && all(); }, limit);
}

}  // namespace wyx_test

#endif
