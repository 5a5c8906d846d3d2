#include "runtime/wyx_convert_module.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <initializer_list>

#include "platform/wyx_buffer_desc.h"
#include "runtime/os_layer.h"
#include "runtime/wyx_convert_job.h"
#include "runtime/wyx_log.h"

namespace {

// ---------------------------------------------------------------------------
// What conversions cost, learnt from the conversions themselves.
//
// A conversion large enough to be split is shared with the workers only when
// that is expected to be faster than converting it on the calling thread.
// The expectation comes from running estimates: for each kind of job the
// time per unit of work (an element, or a depth group of the group moves)
// on the calling thread alone and in runs shared with workers, and the time
// from posting a worker to its start. Until a kind of job has been timed
// once it runs on the calling thread.

// Kinds of job: element code x source layout x destination layout, staged
// through a packed row or not.
constexpr uint32_t kLayouts = 7;
constexpr uint32_t kKinds = WYX_CONV_CODE_COUNT * kLayouts * kLayouts * 2;

uint32_t kind_of(const wyx_convert_job& job) {
  const uint32_t pair = static_cast<uint32_t>(job.src_layout.kind) * kLayouts + static_cast<uint32_t>(job.dst_layout.kind);
  return (job.code * kLayouts * kLayouts + pair) * 2 + (job.staged ? 1 : 0);
}

// At least 1, so that a job without elements divides nothing by zero.
uint64_t units_of(const wyx_convert_job& job) {
  return std::max<uint64_t>(1, static_cast<uint64_t>(job.count[0]) * job.count[1] * job.count[2]);
}

// Moves an estimate a sixteenth of itself towards a new observation, so
// that it follows the median of what the conversions take: neither a slow
// moment (another program, a cold cache) nor a lucky one moves it far. The
// first observation replaces an unknown (zero) estimate.
void learn(float& estimate, float observed) {
  if (estimate == 0.0f || observed <= 0.0f) {
    estimate = observed;
    return;
  }
  estimate *= observed > estimate ? 17.0f / 16.0f : 15.0f / 16.0f;
}

// The way the last conversions of a kind went, and for how many in a row.
struct choice {
  bool shared = false;
  uint8_t kept = 0;
};

// ---------------------------------------------------------------------------
// Module state.

struct module_state {
  void* mutex = nullptr;
  wyx_convert_worker* workers = nullptr;
  uint32_t worker_count = WYX_CONVERT_WORKERS;
  std::atomic<bool> initialised{false};
  wyx_convert_plan plan;  // the published job, kept for the same buffers' next conversion

  // The run of the published job: its chunks go to whoever claims them
  // first, the calling thread included, so a worker that starts late takes
  // less. The workers are woken in a chain, each waking the next while
  // chunks are left, so the calling thread posts only one semaphore.
  uint32_t chunks = 0;
  std::atomic<uint32_t> next_chunk{0};
  uint32_t helpers = 0;                         // workers taking part
  uint32_t chain[WYX_CONVERT_WORKERS] = {};       // worker ids in the order they are woken
  uint32_t chain_pos[WYX_CONVERT_WORKERS] = {};   // each worker's place in the chain
  int32_t last_cpu[WYX_CONVERT_WORKERS] = {};     // where each worker last took up a job
  int64_t started_ns[WYX_CONVERT_WORKERS] = {};   // by chain place: when the job was taken up
  uint8_t woke_next[WYX_CONVERT_WORKERS] = {};    // by chain place: whether the next was posted

  float ns_per_unit[kKinds] = {};     // on the calling thread alone
  float shared_per_unit[kKinds] = {};  // whole runs shared with workers
  choice last_choice[kKinds] = {};
  float wake_ns = 0.0f;  // posting a worker until it starts, per link of the chain
  std::atomic<int32_t> fixed_helpers{-1};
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

// Claims and converts chunks of the published job until none is left.
void run_chunks() {
  for (;;) {
    const uint32_t chunk = g_module.next_chunk.fetch_add(1, std::memory_order_relaxed);
    if (chunk >= g_module.chunks) return;
    wyx_convert_run_share(g_module.plan.job, chunk, g_module.chunks);
  }
}

// How many workers to wake for work of `work_ns` on one thread. The k-th
// worker of the chain starts about k wake-ups after the post; it is woken
// only when the work still left then, shared among all threads running,
// gives it at least one wake-up's worth of work, so that every wake-up pays
// for itself and the whole is faster than one thread.
uint32_t helpers_for(float work_ns, float wake_ns, uint32_t workers) {
  uint32_t helpers = 0;
  float late = 0.0f;  // sum of the start delays of the workers so far
  for (uint32_t k = 1; k <= workers; ++k) {
    late += static_cast<float>(k) * wake_ns;
    const float finish = (work_ns + late) / static_cast<float>(k + 1);
    if (finish - static_cast<float>(k) * wake_ns < wake_ns) break;
    helpers = k;
  }
  return helpers;
}

// Publishes the run of the job (already written) to `helpers` workers and
// takes part in it. A worker that has not taken up its post by the time the
// chunks are gone gets its post back unseen, so a late wake-up costs the
// calling thread nothing.
//
// Workers run at the highest priority, and a woken worker starts on the
// processor it last ran on, displacing whatever runs there: were that this
// thread, it would stand still in its post while the worker converts. So the
// chain starts with the workers last seen elsewhere.
void run_on_workers(uint32_t helpers, uint32_t kind) {
  const uint64_t units = units_of(g_module.plan.job);
  const uint32_t longest = std::max({g_module.plan.job.count[0], g_module.plan.job.count[1], g_module.plan.job.count[2]});
  g_module.helpers = helpers;
  g_module.chunks = std::min(8 * (helpers + 1), longest);
  g_module.next_chunk.store(0, std::memory_order_relaxed);
  const int32_t here = os_current_cpu();
  uint32_t n = 0;
  for (int pass = 0; pass < 2; ++pass)
    for (uint32_t id = 0; id < g_module.worker_count; ++id)
      if ((g_module.last_cpu[id] == here) == (pass == 1)) g_module.chain[n++] = id;
  for (uint32_t pos = 0; pos < g_module.worker_count; ++pos) {
    wyx_convert_worker& w = g_module.workers[g_module.chain[pos]];
    w.count = helpers + 1;
    g_module.chain_pos[g_module.chain[pos]] = pos;
  }
  const int64_t posted = os_now_ns();
  os_sem_up(g_module.workers[g_module.chain[0]].start_sem);
  run_chunks();
  const int64_t ended = os_now_ns();
  uint32_t started = 0;  // workers that took up the job, in chain order
  for (uint32_t pos = 0; pos < helpers; ++pos) {
    wyx_convert_worker& w = g_module.workers[g_module.chain[pos]];
    if (os_sem_try_down(w.start_sem) == 0) break;
    os_sem_down(w.done_sem);
    ++started;
    if (!g_module.woke_next[pos]) break;
  }
  // A worker not started while this thread converted everything tells only
  // that a wake-up takes longer than that.
  const float per_link = started == 0 ? static_cast<float>(ended - posted)
                                      : static_cast<float>(g_module.started_ns[started - 1] - posted) /
                                            static_cast<float>(started);
  learn(g_module.wake_ns, std::max(per_link, 1.0f));
  learn(g_module.shared_per_unit[kind], static_cast<float>(os_now_ns() - posted) / static_cast<float>(units));
}

void run_inline(uint32_t kind, bool timed) {
  wyx_convert_worker inline_worker{};
  const int64_t begun = timed ? os_now_ns() : 0;
  convert_worker_thread_func(&inline_worker);
  if (timed) {
    const uint64_t units = units_of(g_module.plan.job);
    learn(g_module.ns_per_unit[kind], static_cast<float>(os_now_ns() - begun) / static_cast<float>(units));
  }
}

// Runs a prepared conversion that may be split: on the workers when they are
// expected to be faster, else on this thread. The wake-up model above says
// how many workers could pay for themselves; what shared runs of the kind
// have actually taken then decides between sharing and not (memory traffic
// between the threads' caches, or processors busy with other work, can eat
// the gain), and sharing is chosen when it has clearly been faster. Each
// choice refreshes only its own estimate, so the estimate of the way not
// taken is lowered a little each time until it is tried again: a slow
// moment does not decide for good.
void run_large() {
  const uint32_t kind = kind_of(g_module.plan.job);
  const int32_t fixed_helpers = g_module.fixed_helpers.load();
  if (fixed_helpers >= 0) {
    const uint32_t fixed = std::min(static_cast<uint32_t>(fixed_helpers), g_module.worker_count);
    fixed != 0 ? run_on_workers(fixed, kind) : run_inline(kind, true);
    return;
  }
  constexpr float kForgetting = 127.0f / 128.0f;
  // Sharing must have been clearly faster: near parity the traffic it
  // leaves in other caches slows the conversions after it.
  constexpr float kClearly = 0.8f;
  // A way once taken is kept for a few conversions, so that it is timed
  // with its own traffic in the caches, not the other's.
  constexpr uint8_t kKeep = 4;
  float& rate = g_module.ns_per_unit[kind];
  float& shared = g_module.shared_per_unit[kind];
  choice& last = g_module.last_choice[kind];
  const float work_ns = rate * static_cast<float>(units_of(g_module.plan.job));
  const uint32_t helpers = rate == 0.0f ? 0 : helpers_for(work_ns, g_module.wake_ns, g_module.worker_count);
  bool share = helpers != 0 && shared < kClearly * rate;
  if (helpers != 0 && last.kept < kKeep) share = last.shared;
  last.kept = share == last.shared ? static_cast<uint8_t>(std::min(255, last.kept + 1)) : 1;
  last.shared = share;
  if (share) {
    rate *= kForgetting;
    run_on_workers(helpers, kind);
    return;
  }
  if (helpers != 0)
    shared *= kForgetting;
  else if (work_ns >= 1.5f * g_module.wake_ns)
    g_module.wake_ns *= kForgetting;
  run_inline(kind, true);
}

// The first wake-up estimate: the quickest of a few empty runs through a
// worker.
void calibrate_wake_up() {
  for (uint32_t id = 0; id < g_module.worker_count; ++id) {
    g_module.chain[id] = id;
    g_module.chain_pos[id] = id;
    g_module.last_cpu[id] = -1;
  }
  g_module.chunks = 0;
  g_module.helpers = 1;
  g_module.next_chunk.store(0, std::memory_order_relaxed);
  float quickest = 0.0f;
  for (int round = 0; round < 3; ++round) {
    const int64_t posted = os_now_ns();
    os_sem_up(g_module.workers[0].start_sem);
    os_sem_down(g_module.workers[0].done_sem);
    const float took = std::max(1.0f, static_cast<float>(g_module.started_ns[0] - posted));
    quickest = round == 0 ? took : std::min(quickest, took);
  }
  g_module.wake_ns = quickest;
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
    w.index = i;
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
  calibrate_wake_up();
  g_module.plan.valid = false;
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
  const uint32_t status = wyx_convert_prepare_plan(*src, *dst, g_module.worker_count, g_module.plan, next);
  if (next == wyx_convert_next::inline_run) run_inline(0, false);
  if (next == wyx_convert_next::worker_run) run_large();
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
    wyx_convert_run_share(g_module.plan.job, 0, 1);
    return nullptr;
  }
  os_set_thread_priority_max();
  os_sem_up(w->done_sem);
  for (;;) {
    os_sem_down(w->start_sem);
    if (w->stop) break;
    const uint32_t pos = g_module.chain_pos[w->index];
    g_module.started_ns[pos] = os_now_ns();
    g_module.last_cpu[w->index] = os_current_cpu();
    const bool wake_next = pos + 1 < g_module.helpers &&
                           g_module.next_chunk.load(std::memory_order_relaxed) < g_module.chunks;
    g_module.woke_next[pos] = wake_next ? 1 : 0;
    if (wake_next) os_sem_up(g_module.workers[g_module.chain[pos + 1]].start_sem);
    run_chunks();
    os_sem_up(w->done_sem);
  }
  os_sem_up(w->done_sem);
  return nullptr;
}

int32_t wyx_convert_set_helpers(int32_t helpers) {
  return g_module.fixed_helpers.exchange(helpers < 0 ? -1 : helpers);
}

void copy_to_d32(uint32_t group, uint32_t w, uint32_t h) { wyx_convert_copy_to_d32(g_module.plan.job, group, w, h); }
