// Throughput of the conversion module beside memcpy of the same bytes.
//
// Every conversion is reported in bytes of the larger of its two buffers
// (what it must at least move); "memcpy" copies that many bytes between two
// buffers of the same size in the same process. Each path is measured three
// ways in one run: "memcpy"; "one_core", a prepared job run whole on the
// calling thread with the row kernels the processor selects; and "exported",
// the call `wyx_controller_convert_buffer` as the execute threads make it,
// which shares a large conversion with the workers when that is faster.
// Quantising paths add "one_core_baseline": the same job with the row
// kernels every processor of the target runs.
//
// The rows "shared_N" run the exported call with exactly N workers taking
// part, to show what the module's choice is choosing between.
//
// All ways of one path and shape convert the same two buffers, made once,
// and every row is timed by the wall clock on the calling thread held on
// one processor (the workers keep every processor), so that the ratios
// between them compare the code, not where the buffers landed in the caches
// or which processor of a shared machine the row ran on.
#include <benchmark/benchmark.h>
#include <sched.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../tests/runtime/wyx_test_buffer.h"
#include "runtime/wyx_convert_job.h"
#include "runtime/wyx_convert_module.h"

namespace {

using namespace test_kinds;

struct shape {
  uint32_t h, w, d;
};

constexpr shape kShapes[] = {{224, 224, 3}, {112, 112, 32}, {1, 1, 1001}};

struct path {
  const char* name;
  uint32_t src_kind;
  int src_layout;
  uint32_t dst_kind;
  int dst_layout;
  float dst_min;  // the destination's range, -1 .. 1 unless given
};

constexpr int D32 = test_buffer::kD32;

constexpr path kPaths[] = {
    {"copy_u8", U8, 4, U8, 4, -1.0f},
    {"requantise_u8", U8, 4, U8, 4, -0.5f},
    {"requantise_s8", S8, 4, S8, 4, -0.5f},
    {"requantise_u16", U16, 4, U16, 4, -0.5f},
    {"requantise_s16", S16, 4, S16, 4, -0.5f},
    {"requantise_to_d32_u8", U8, 4, U8, D32, -0.5f},
    {"transpose_u8", U8, 0, U8, 4, -0.5f},
    {"transpose_copy_u8", U8, 0, U8, 4, -1.0f},
    {"untranspose_u8", U8, 4, U8, 0, -0.5f},
    {"transpose_u16", U16, 0, U16, 4, -0.5f},
    {"quantise_f32_u8", F32, 4, U8, 4, -1.0f},
    {"quantise_f32_s8", F32, 4, S8, 4, -1.0f},
    {"quantise_f32_u16", F32, 4, U16, 4, -1.0f},
    {"quantise_f32_s16", F32, 4, S16, 4, -1.0f},
    {"dequantise_u8_f32", U8, 4, F32, 4, -1.0f},
    {"dequantise_s8_f32", S8, 4, F32, 4, -1.0f},
    {"dequantise_u16_f32", U16, 4, F32, 4, -1.0f},
    {"dequantise_s16_f32", S16, 4, F32, 4, -1.0f},
    {"to_d32_u8", U8, 4, U8, D32, -1.0f},
    {"from_d32_u8", U8, D32, U8, 4, -1.0f},
    {"to_d32_u16", U16, 4, U16, D32, -1.0f},
    {"quantise_f32_to_d32_u8", F32, 4, U8, D32, -1.0f},
    {"quantise_f32_to_d32_s8", F32, 4, S8, D32, -1.0f},
    {"quantise_f32_to_d32_u16", F32, 4, U16, D32, -1.0f},
    {"quantise_f32_to_d32_s16", F32, 4, S16, D32, -1.0f},
    {"dequantise_d32_u8_f32", U8, D32, F32, 4, -1.0f},
};

bool quantising(const path& p) { return p.src_kind == F32 && p.dst_kind != F32; }

struct pair_buffers {
  std::unique_ptr<test_buffer> src;
  std::unique_ptr<test_buffer> dst;
  uint64_t bytes() const { return std::max(src->data.size(), dst->data.size()); }
};

pair_buffers make(const path& p, const shape& s) {
  pair_buffers b;
  b.src = std::make_unique<test_buffer>(p.src_layout, p.src_kind, test_extent{s.w}, test_extent{s.h}, test_extent{s.d},
                                        -1.0f, 1.0f);
  b.dst = std::make_unique<test_buffer>(p.dst_layout, p.dst_kind, test_extent{s.w}, test_extent{s.h}, test_extent{s.d},
                                        p.dst_min, 1.0f);
  for (size_t i = 0; i < b.src->data.size(); ++i) b.src->data[i] = static_cast<uint8_t>(i * 37 + (i >> 7));
  if (p.src_kind == F32) {
    for (uint32_t h = 0; h < s.h; ++h)
      for (uint32_t w = 0; w < s.w; ++w)
        for (uint32_t d = 0; d < s.d; ++d)
          b.src->set<float>(w, h, d, static_cast<float>(static_cast<int>((h * 7 + w * 3 + d) % 400) - 200) / 150.0f);
  }
  return b;
}

std::string label(const shape& s) {
  return std::to_string(s.h) + "x" + std::to_string(s.w) + "x" + std::to_string(s.d);
}

// Holds the calling thread on the processor the program started on for the
// life of the guard.
class pinned_caller {
 public:
  pinned_caller() {
    static const int home = std::max(0, sched_getcpu());
    if (sched_getaffinity(0, sizeof saved_, &saved_) != 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(home, &one);
    pinned_ = sched_setaffinity(0, sizeof one, &one) == 0;
  }
  ~pinned_caller() {
    if (pinned_) sched_setaffinity(0, sizeof saved_, &saved_);
  }
  pinned_caller(const pinned_caller&) = delete;
  pinned_caller& operator=(const pinned_caller&) = delete;

 private:
  cpu_set_t saved_;
  bool pinned_ = false;
};

// The buffers of a path and shape, shared by all its rows.
pair_buffers& buffers_of(const path& p, const shape& s) {
  static std::map<std::string, pair_buffers> made;
  const std::string key = std::string(p.name) + "/" + label(s);
  auto it = made.find(key);
  if (it == made.end()) it = made.emplace(key, make(p, s)).first;
  return it->second;
}

// Two buffers of `bytes` for memcpy, shared by every path of that size.
std::vector<uint8_t>* copy_buffers_of(uint64_t bytes) {
  static std::map<uint64_t, std::vector<uint8_t>[2]> made;
  auto it = made.find(bytes);
  if (it == made.end()) {
    it = made.emplace(std::piecewise_construct, std::forward_as_tuple(bytes), std::forward_as_tuple()).first;
    it->second[0].assign(bytes, 1);
    it->second[1].assign(bytes, 0);
  }
  return it->second;
}

void one_core(benchmark::State& state, path p, shape s, bool baseline) {
  pair_buffers& b = buffers_of(p, s);
  const pinned_caller pin;
  wyx_convert_job job;
  for (auto _ : state) {
    wyx_convert_next next = wyx_convert_next::nothing;
    if (wyx_convert_prepare(b.src->rec, b.dst->rec, 1, job, next) != 0) {
      state.SkipWithError("conversion refused");
      return;
    }
    if (baseline) {
      job.row = wyx_convert_row_select_baseline(job.code);
      if (job.groups != nullptr) job.groups = wyx_convert_groups_select_baseline(job.dst_layout.elem_size);
    }
    if (next != wyx_convert_next::nothing) wyx_convert_run_share(job, 0, 1);
    benchmark::DoNotOptimize(b.dst->data.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes()));
}

void bench_one_core(benchmark::State& state, path p, shape s) { one_core(state, p, s, false); }
void bench_one_core_baseline(benchmark::State& state, path p, shape s) { one_core(state, p, s, true); }

// helpers: -1 for the module's own choice.
void exported(benchmark::State& state, path p, shape s, int32_t helpers) {
  pair_buffers& b = buffers_of(p, s);
  wyx_controller_convert_init();  // before the pin: the workers keep every processor
  const pinned_caller pin;
  const int32_t previous = wyx_convert_set_helpers(helpers);
  for (auto _ : state) {
    if (wyx_controller_convert_buffer(&b.src->rec, &b.dst->rec) != 0) {
      state.SkipWithError("conversion refused");
      break;
    }
    benchmark::DoNotOptimize(b.dst->data.data());
    benchmark::ClobberMemory();
  }
  wyx_convert_set_helpers(previous);
  wyx_controller_convert_deinit();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes()));
}

void bench_exported(benchmark::State& state, path p, shape s) { exported(state, p, s, -1); }
void bench_shared(benchmark::State& state, path p, shape s) {
  exported(state, p, s, static_cast<int32_t>(state.range(0)));
}

void bench_memcpy(benchmark::State& state, path p, shape s) {
  std::vector<uint8_t>* copy = copy_buffers_of(buffers_of(p, s).bytes());
  const std::vector<uint8_t>& from = copy[0];
  std::vector<uint8_t>& to = copy[1];
  const pinned_caller pin;
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), to.size());
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * to.size()));
}

const bool kRegistered = [] {
  for (const shape& s : kShapes) {
    for (const path& p : kPaths) {
      const std::string base = std::string(p.name) + "/" + label(s);
      benchmark::RegisterBenchmark((base + "/memcpy").c_str(), bench_memcpy, p, s)->UseRealTime();
      benchmark::RegisterBenchmark((base + "/one_core").c_str(), bench_one_core, p, s)->UseRealTime();
      if (quantising(p))
        benchmark::RegisterBenchmark((base + "/one_core_baseline").c_str(), bench_one_core_baseline, p, s)
            ->UseRealTime();
      benchmark::RegisterBenchmark((base + "/exported").c_str(), bench_exported, p, s)->UseRealTime();
      benchmark::RegisterBenchmark((base + "/shared").c_str(), bench_shared, p, s)
          ->Arg(1)
          ->Arg(WYX_CONVERT_WORKERS)
          ->UseRealTime();
    }
  }
  return true;
}();

}  // namespace
