// Graph creation pins its calling thread to the last processor, and every
// thread started from it afterwards inherits that one processor: the
// compiler's threads at each prepare, the runtime's own when a later graph
// starts them again. The fuzz targets run side by side, each wanting a
// processor of its own, so a target takes the processors it started with
// back for its threads once a graph is made: the library itself keeps
// pinning as it must.
#ifndef FUZZ_THREAD_AFFINITY_H
#define FUZZ_THREAD_AFFINITY_H

#include <dirent.h>
#include <sched.h>
#include <unistd.h>

#include <cstdlib>

class thread_affinity {
public:
    // The calling thread's processors, read before the first graph is made.
    thread_affinity() { known_ = sched_getaffinity(0, sizeof start_, &start_) == 0; }

    // Gives the calling thread its starting processors again.
    void restore_caller() const {
        if (known_) sched_setaffinity(0, sizeof start_, &start_);
    }

    // Gives every thread of the process the starting processors again,
    // those started from a pinned thread included.
    void restore_all() const {
        if (!known_) return;
        DIR* tasks = opendir("/proc/self/task");
        if (tasks == nullptr) return;
        while (const dirent* entry = readdir(tasks)) {
            const pid_t tid = static_cast<pid_t>(std::strtol(entry->d_name, nullptr, 10));
            if (tid > 0) sched_setaffinity(tid, sizeof start_, &start_);
        }
        closedir(tasks);
    }

    const cpu_set_t& start() const { return start_; }

private:
    cpu_set_t start_;
    bool known_ = false;
};

#endif
