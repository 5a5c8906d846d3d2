/*
 * Keeps a set of execute threads, each with a slot of its own, and hands every slot at most one
 * job at a time. Queuing takes a count from free_threads, claims an idle slot under the mutex and
 * sets its wake signal; the thread runs the job, reports completion, clears the slot and returns
 * the count. All of this state lives in g_wyx_exec, so init has to succeed before the first job
 * and deinit must come after the last.
 */
#include <cstdlib>

#include "runtime/os_layer.h"
#include "runtime/wyx_execute.h"
#include "runtime/wyx_execute_pool.h"
#include "runtime/wyx_log.h"

wyx_execute_pool g_wyx_exec = {0, 0, nullptr, nullptr, nullptr, nullptr};

namespace {

void* execute_thread(void* arg) {
  auto* slot = static_cast<wyx_execute_slot*>(arg);
  for (;;) {
    os_signal_wait(slot->wake);
    if (slot->stop || slot->job == nullptr) break;
    wyx_execute_job* job = slot->job;
    // Read before the run, because wyx_execute_run_job frees a prepared job that has a callback.
    const bool has_callback = job->callback != nullptr;
    wyx_execute_run_job(job);
    // The waiter may free the job as soon as this is set, so the job is not read again below.
    if (!has_callback) os_signal_set(job->done);
    // A stop request set while this job ran is cleared with the wake-up
    // below, so it is read under the same lock that deinit sets it under.
    os_mutex_lock(g_wyx_exec.mutex);
    // The slot is reset under the mutex that queuing holds when it fills one; otherwise this clear
    // could wipe out the wake-up of a new job.
    slot->job = nullptr;
    os_signal_clear(slot->wake);
    slot->busy = 0;
    const bool stop = slot->stop != 0;
    os_mutex_unlock(g_wyx_exec.mutex);
    // Raised only after busy is cleared, so that a caller who gets the count finds an idle slot.
    os_sem_up(g_wyx_exec.free_threads);
    if (stop) break;
  }
  return nullptr;
}

}  // namespace

extern "C" {

int wyx_controller_execute_init(uint32_t num_threads, uint32_t num_in_flight) {
  // A thread count of 0 still allocates one slot, so a null result can only mean failure.
  g_wyx_exec.slots = static_cast<wyx_execute_slot*>(std::calloc(num_threads == 0 ? 1 : num_threads,
                                                                sizeof(wyx_execute_slot)));
  if (g_wyx_exec.slots == nullptr) {
    WYX_LOGE(nullptr, "Could not create execute thread data structure");
    return -1;
  }
  g_wyx_exec.capacity = num_threads;
  if (os_mutex_create(&g_wyx_exec.mutex) != 0) {
    WYX_LOGE(nullptr, "Could not create execute thread data structure");
    wyx_controller_execute_deinit(nullptr);
    return -1;
  }
  if (os_sem_init(num_threads, &g_wyx_exec.free_threads) != 0) {
    WYX_LOGE(nullptr, "Could not create execute thread semaphore");
    wyx_controller_execute_deinit(nullptr);
    return -1;
  }
  if (os_sem_init(num_in_flight, &g_wyx_exec.in_flight) != 0) {
    WYX_LOGE(nullptr, "Could not create max num inflight semaphore");
    wyx_controller_execute_deinit(nullptr);
    return -1;
  }
  for (uint32_t i = 0; i < num_threads; ++i) {
    wyx_execute_slot& slot = g_wyx_exec.slots[i];
    if (os_signal_create(&slot.wake) != 0) {
      WYX_LOGE(nullptr, "Could not create execute thread signal");
      wyx_controller_execute_deinit(nullptr);
      return -1;
    }
    uint32_t word = 0;
    if (os_thread_create(execute_thread, &slot, &slot.thread, &word) != 0) {
      WYX_LOGE(nullptr, "Could not create execute thread");
      wyx_controller_execute_deinit(nullptr);
      return -1;
    }
    // Counted as it starts, so a failure part-way stops exactly these.
    g_wyx_exec.num_threads = i + 1;
  }
  return 0;
}

// Also cleans up after a partly failed init, hence the null checks. It walks capacity, not
// num_threads, because a slot can own a wake signal although its thread failed to start.
uint32_t wyx_controller_execute_deinit(wyx_network_context* ctx) {
  for (uint32_t i = 0; g_wyx_exec.slots != nullptr && i < g_wyx_exec.capacity; ++i) {
    wyx_execute_slot& slot = g_wyx_exec.slots[i];
    if (slot.thread != nullptr) {
      os_mutex_lock(g_wyx_exec.mutex);
      slot.stop = 1;
      os_signal_set(slot.wake);
      os_mutex_unlock(g_wyx_exec.mutex);
      os_thread_destroy(slot.thread);
    }
    if (slot.wake != nullptr) os_signal_destroy(slot.wake);
  }
  if (g_wyx_exec.free_threads != nullptr && os_sem_destroy(g_wyx_exec.free_threads) != 0)
    WYX_LOGE(ctx, "Could not destroy execute thread semaphore");
  if (g_wyx_exec.in_flight != nullptr && os_sem_destroy(g_wyx_exec.in_flight) != 0)
    WYX_LOGE(ctx, "Could not destroy execute in flight semaphore");
  if (g_wyx_exec.mutex != nullptr) os_mutex_destroy(g_wyx_exec.mutex);
  std::free(g_wyx_exec.slots);
  g_wyx_exec = wyx_execute_pool{0, 0, nullptr, nullptr, nullptr, nullptr};
  return 0;
}

// Blocks until a thread is free. If no idle slot turns up even so, the job fails with status 1
// through its usual channel: the done signal, or the callback followed by the free.
void wyx_controller_execute_network_async(wyx_execute_job* job) {
  os_sem_down(g_wyx_exec.free_threads);
  os_mutex_lock(g_wyx_exec.mutex);
  for (uint32_t i = 0; i < g_wyx_exec.num_threads; ++i) {
    wyx_execute_slot& slot = g_wyx_exec.slots[i];
    if (!slot.busy) {
      slot.busy = 1;
      slot.job = job;
      os_signal_set(slot.wake);
      os_mutex_unlock(g_wyx_exec.mutex);
      return;
    }
  }
  os_mutex_unlock(g_wyx_exec.mutex);
  os_sem_up(g_wyx_exec.free_threads);
  WYX_LOGE(job->ctx, "No available thread");
  job->status = 1;
  if (job->callback == nullptr) {
    os_signal_set(job->done);
    return;
  }
  // No thread will ever call back or free a job it never got.
  job->callback(job->user_data, job->status);
  std::free(job);
}

}  // extern "C"
