/*
 * Runs a list of tasks on worker threads and combines their integer results with a bitwise or.
 * Tasks are added first, start() launches the workers, each takes the next index under the mutex
 * until the list is used up, and join() waits and merges the per-worker results. add_new_task
 * takes no lock while workers use pointers into the list, so adding belongs before start() or
 * after join().
 */
#include "numeric/ozm_nn_thread_pool.h"

#include <new>
#include <system_error>

#include "graph/ozm_nn_logging.h"

ozm_nn_thread_pool::ozm_nn_thread_pool(uint32_t thread_count)
    : thread_count_(thread_count), next_task_(0) {}

ozm_nn_thread_pool::~ozm_nn_thread_pool() { join_started(); }

void ozm_nn_thread_pool::add_new_task(ozm_nn_task& task) { tasks_.push_back(task); }

uint32_t ozm_nn_thread_pool::start() {
    uint32_t n = thread_count_;
    if (n == 0) {
        n = std::thread::hardware_concurrency();
        if (n == 0) {
            return 5;
        }
    }
    // A second start must not move the slots under workers of the first.
    join_started();
    threads_.clear();
    try {
        results_.assign(n, 0);
        // Tasks stay in the list after a run, so this reset makes a second start run all of them
        // again.
        next_task_ = 0;
        threads_.reserve(n);
        // Each worker holds a reference to its own slot, so the slot vector
        // must not be resized from here on.
        for (uint32_t i = 0; i < n; ++i) {
            threads_.emplace_back(&ozm_nn_thread_pool::thread_func, this, std::ref(results_[i]));
        }
    } catch (const std::system_error& e) {
        ozm_nn_logging::error("thread pool: cannot start worker %u of %u: %s",
                              static_cast<unsigned>(threads_.size()), n, e.what());
        // Workers already launched must be joined, since destroying a joinable std::thread ends
        // the program.
        join_started();
        return 1;
    } catch (const std::bad_alloc&) {
        ozm_nn_logging::error("thread pool: out of memory starting %u workers", n);
        join_started();
        return 1;
    }
    return 0;
}

bool ozm_nn_thread_pool::get_next_task(ozm_nn_task*& out) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (next_task_ < tasks_.size()) {
        out = &tasks_[next_task_];
        ++next_task_;
        return true;
    }
    return false;
}

void ozm_nn_thread_pool::thread_func(int& result) {
    result = 0;
    ozm_nn_task* task = nullptr;
    while (get_next_task(task)) {
        result |= task->function(task->argument);
    }
}

uint32_t ozm_nn_thread_pool::join() {
    join_started();
    int combined = 0;
    for (int r : results_) {
        combined |= r;
    }
    return static_cast<uint32_t>(combined);
}

void ozm_nn_thread_pool::join_started() {
    for (std::thread& t : threads_) {
        // A joined thread is no longer joinable, so join(), start() and the destructor can each
        // call this in turn.
        if (t.joinable()) {
            t.join();
        }
    }
}
