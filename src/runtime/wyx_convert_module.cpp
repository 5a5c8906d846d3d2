#include "runtime/wyx_convert_module.h"

#include <atomic>
#include <cstdlib>
#include <initializer_list>

#include "runtime/os_layer.h"
#include "runtime/wyx_buffer_desc.h"
#include "runtime/wyx_convert_job.h"
#include "runtime/wyx_log.h"

namespace {

// ---------------------------------------------------------------------------
// Module state.

struct module_state {
  void* mutex = nullptr;
  wyx_convert_worker* workers = nullptr;
  uint32_t worker_count = WYX_CONVERT_WORKERS;
  std::atomic<bool> initialised{false};
  wyx_convert_job job;
};

module_state g_module;

void destroy_sems(wyx_convert_worker& w) {
  for (void** sem : {&w.start_sem, &w.done_sem}) {
    if (*sem != nullptr && os_sem_destroy(*sem) != 0) WYX_LOGE(nullptr, "Signal destruction failed");
    *sem = nullptr;
  }
}

// Stops and releases the first `n` workers, which are running threads.
void stop_workers(uint32_t n) {
  for (uint32_t i = 0; i < n; ++i) {
    wyx_convert_worker& w = g_module.workers[i];
    w.stop = 1;
    os_sem_up(w.start_sem);
    os_sem_down(w.done_sem);
    destroy_sems(w);
    os_thread_destroy(w.thread);
    w.thread = nullptr;
  }
}

// Publishes the job (already written) and waits for all of it. The calling
// thread takes share 0 itself instead of waking a worker for it and then
// idling: the conversion starts at once and needs one wake-up fewer, which
// is what keeps mid-sized buffers from getting slower on the workers.
void run_on_workers() {
  const uint32_t shares = g_module.worker_count;
  for (uint32_t i = 1; i < shares; ++i) {
    wyx_convert_worker& w = g_module.workers[i];
    w.index = i;
    w.count = shares;
    os_sem_up(w.start_sem);
  }
  wyx_convert_run_share(g_module.job, 0, shares);
  for (uint32_t i = 1; i < shares; ++i) os_sem_down(g_module.workers[i].done_sem);
}

void run_inline() {
  wyx_convert_worker inline_worker{};
  convert_worker_thread_func(&inline_worker);
}

}  // namespace

int32_t wyx_controller_convert_init() {
  if (g_module.initialised.load()) return 0;
  if (os_mutex_create(&g_module.mutex) != 0) {
    WYX_LOGE(nullptr, "Problem in mutex creation");
    g_module.mutex = nullptr;
    return 1;
  }
  g_module.workers = static_cast<wyx_convert_worker*>(std::calloc(WYX_CONVERT_WORKERS, sizeof(wyx_convert_worker)));
  if (g_module.workers == nullptr) {
    WYX_LOGE(nullptr, "Convert module: couldn't allocate space");
    os_mutex_destroy(g_module.mutex);
    g_module.mutex = nullptr;
    return -1;
  }
  g_module.worker_count = WYX_CONVERT_WORKERS;
  for (uint32_t i = 0; i < WYX_CONVERT_WORKERS; ++i) {
    wyx_convert_worker& w = g_module.workers[i];
    uint32_t word = 0;
    bool ok = os_sem_init(0, &w.start_sem) == 0 && os_sem_init(0, &w.done_sem) == 0;
    w.is_thread = 1;
    ok = ok && os_thread_create(convert_worker_thread_func, &w, &w.thread, &word) == 0 && w.thread != nullptr;
    if (!ok) {
      // The workers started so far are stopped before anything is freed, so
      // none is left waiting on a destroyed semaphore.
      destroy_sems(w);
      for (uint32_t j = 0; j < i; ++j) os_sem_down(g_module.workers[j].done_sem);
      stop_workers(i);
      std::free(g_module.workers);
      g_module.workers = nullptr;
      os_mutex_destroy(g_module.mutex);
      g_module.mutex = nullptr;
      return -1;
    }
  }
  for (uint32_t i = 0; i < WYX_CONVERT_WORKERS; ++i) os_sem_down(g_module.workers[i].done_sem);
  g_module.initialised.store(true);
  return 0;
}

int32_t wyx_controller_convert_deinit() {
  if (!g_module.initialised.load()) return 0;
  os_mutex_lock(g_module.mutex);
  stop_workers(g_module.worker_count);
  std::free(g_module.workers);
  g_module.workers = nullptr;
  g_module.initialised.store(false);
  os_mutex_unlock(g_module.mutex);
  os_mutex_destroy(g_module.mutex);
  g_module.mutex = nullptr;
  return 0;
}

uint32_t wyx_controller_convert_buffer(const _wyx_buffer_v2_t* src, _wyx_buffer_v2_t* dst) {
  if (!g_module.initialised.load()) {
    WYX_LOGE(nullptr, "Convert Module Not Initialized");
    return WYX_CONVERT_NOT_INITIALIZED;
  }
  if (src == nullptr || dst == nullptr) {
    WYX_LOGE(nullptr, "Conversion: missing buffer");
    return WYX_CONVERT_UNSUPPORTED;
  }
  os_mutex_lock(g_module.mutex);
  os_platform_sync_start(&src->mem);
  if (dst != src) os_platform_sync_start(&dst->mem);
  wyx_convert_next next = wyx_convert_next::nothing;
  const uint32_t status = wyx_convert_prepare(*src, *dst, g_module.worker_count, g_module.job, next);
  if (next == wyx_convert_next::inline_run) run_inline();
  if (next == wyx_convert_next::worker_run) run_on_workers();
  os_platform_sync_end(&src->mem);
  if (dst != src) os_platform_sync_end(&dst->mem);
  os_mutex_unlock(g_module.mutex);
  return status;
}

float wyx_controller_convert_tf8_to_float(uint8_t q, float minimum, float maximum, float offset, float scale) {
  const float real = (static_cast<float>(q) + offset) * scale;
  return real < minimum ? minimum : (real > maximum ? maximum : real);
}

void* convert_worker_thread_func(void* arg) {
  auto* w = static_cast<wyx_convert_worker*>(arg);
  if (w->is_thread == 0) {
    wyx_convert_run_share(g_module.job, 0, 1);
    return nullptr;
  }
  os_set_thread_priority_max();
  os_sem_up(w->done_sem);
  for (;;) {
    os_sem_down(w->start_sem);
    if (w->stop) break;
    wyx_convert_run_share(g_module.job, w->index, w->count);
    os_sem_up(w->done_sem);
  }
  os_sem_up(w->done_sem);
  return nullptr;
}

void copy_to_d32(uint32_t group, uint32_t w, uint32_t h) { wyx_convert_copy_to_d32(g_module.job, group, w, h); }
