// Throughput of the conversion module beside memcpy of the same bytes.
//
// Every conversion is reported in bytes of the larger of its two buffers
// (what it must at least move); "memcpy" copies that many bytes between two
// buffers of the same size in the same process. "one_core" runs a prepared
// job on the calling thread; "workers" goes through the module, which shares
// large buffers among its four workers.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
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
};

constexpr int D32 = test_buffer::kD32;

constexpr path kPaths[] = {
    {"copy_u8", U8, 4, U8, 4},
    {"quantise_f32_u8", F32, 4, U8, 4},
    {"quantise_f32_u16", F32, 4, U16, 4},
    {"dequantise_u8_f32", U8, 4, F32, 4},
    {"dequantise_u16_f32", U16, 4, F32, 4},
    {"to_d32_u8", U8, 4, U8, D32},
    {"from_d32_u8", U8, D32, U8, 4},
    {"quantise_f32_to_d32_u8", F32, 4, U8, D32},
    {"dequantise_d32_u8_f32", U8, D32, F32, 4},
};

struct pair_buffers {
  std::unique_ptr<test_buffer> src;
  std::unique_ptr<test_buffer> dst;
  uint64_t bytes() const { return std::max(src->data.size(), dst->data.size()); }
};

pair_buffers make(const path& p, const shape& s) {
  const float lo = p.src_kind == F32 ? 0.0f : -1.0f;
  pair_buffers b;
  b.src = std::make_unique<test_buffer>(p.src_layout, p.src_kind, test_extent{s.w}, test_extent{s.h}, test_extent{s.d},
                                        lo, 1.0f);
  b.dst = std::make_unique<test_buffer>(p.dst_layout, p.dst_kind, test_extent{s.w}, test_extent{s.h}, test_extent{s.d},
                                        -1.0f, 1.0f);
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

void bench_one_core(benchmark::State& state, path p, shape s) {
  pair_buffers b = make(p, s);
  wyx_convert_job job;
  for (auto _ : state) {
    wyx_convert_next next = wyx_convert_next::nothing;
    if (wyx_convert_prepare(b.src->rec, b.dst->rec, 1, job, next) != 0) {
      state.SkipWithError("conversion refused");
      return;
    }
    if (next != wyx_convert_next::nothing) wyx_convert_run_share(job, 0, 1);
    benchmark::DoNotOptimize(b.dst->data.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes()));
}

void bench_workers(benchmark::State& state, path p, shape s) {
  pair_buffers b = make(p, s);
  wyx_controller_convert_init();
  for (auto _ : state) {
    if (wyx_controller_convert_buffer(&b.src->rec, &b.dst->rec) != 0) {
      state.SkipWithError("conversion refused");
      break;
    }
    benchmark::DoNotOptimize(b.dst->data.data());
    benchmark::ClobberMemory();
  }
  wyx_controller_convert_deinit();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * b.bytes()));
}

void bench_memcpy(benchmark::State& state, path p, shape s) {
  const pair_buffers b = make(p, s);
  std::vector<uint8_t> from(b.bytes(), 1);
  std::vector<uint8_t> to(b.bytes(), 0);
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
      benchmark::RegisterBenchmark((base + "/memcpy").c_str(), bench_memcpy, p, s);
      benchmark::RegisterBenchmark((base + "/one_core").c_str(), bench_one_core, p, s);
      benchmark::RegisterBenchmark((base + "/workers").c_str(), bench_workers, p, s)->UseRealTime();
    }
  }
  return true;
}();

}  // namespace
