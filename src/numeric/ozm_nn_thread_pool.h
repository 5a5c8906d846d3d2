#ifndef OZM_NN_THREAD_POOL_H
#define OZM_NN_THREAD_POOL_H

#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "numeric/ozm_nn_task.h"

// A fixed set of workers that drains a task list filled before start() and
// reports the OR of every task's status from join(). Workers end by
// themselves once the list is exhausted; there is no cancellation.
class OZM_NN_EXPORT ozm_nn_thread_pool {
public:
    // 0 threads means one worker per hardware thread.
    explicit ozm_nn_thread_pool(uint32_t thread_count);
    // Joins any worker still running, so destroying a started pool that was
    // never joined cannot end the process.
    virtual ~ozm_nn_thread_pool();

    ozm_nn_thread_pool(const ozm_nn_thread_pool&) = delete;
    ozm_nn_thread_pool& operator=(const ozm_nn_thread_pool&) = delete;

    // Only before start(): the workers read the list without a lock.
    void add_new_task(ozm_nn_task& task);

    // 0; 5 when neither the constructor nor the platform gives a thread
    // count; 1 when a worker cannot be created (the workers already started
    // have then been joined, so every task they took has finished).
    uint32_t start();

    bool get_next_task(ozm_nn_task*& out);
    void thread_func(int& result);

    // OR of the result slots once every worker has ended.
    uint32_t join();

private:
    void join_started();

    std::vector<int> results_;
    std::vector<std::thread> threads_;
    uint32_t thread_count_;
    std::vector<ozm_nn_task> tasks_;
    std::mutex mutex_;
    uint32_t next_task_;
};

#endif
