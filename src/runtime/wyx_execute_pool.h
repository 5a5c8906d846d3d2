#pragma once

#include <cstdint>

struct os_signal;
struct wyx_execute_job;

struct wyx_execute_slot {
  uint8_t busy;
  uint8_t stop;
  void* thread;
  wyx_execute_job* job;
  os_signal* wake;
};

// The process-wide execute threads, started and stopped with the runtime.
// They run the engine's jobs (wyx_execute_run_job), and the engine queues
// its jobs and counts its requests on the pool: the pool and the engine
// (wyx_execute.h) use each other.
struct wyx_execute_pool {
  uint32_t capacity;     // slots allocated
  uint32_t num_threads;  // threads running, one per slot from the first
  wyx_execute_slot* slots;
  void* free_threads;  // counting semaphore of idle slots
  void* in_flight;     // counting semaphore of free accelerator requests
  void* mutex;         // guards busy flags and job pointers
};

extern wyx_execute_pool g_wyx_exec;

// Runs one job on the calling execute thread and stores its status; frees a
// job that has a completion callback after calling it.
void wyx_execute_run_job(wyx_execute_job* job);
