// Convolution weights into the accelerator's weight layouts, beside memcpy of
// the same bytes: every weight of a network passes through convert at
// prepare, so the copy-like layouts should stay within a small factor of
// memcpy. Every row counts the bytes it writes, and memcpy is timed for
// both widths the conversions write (8 and 16 bits an element), so each
// row's rate compares with the memcpy row of its shape and width.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor_base.h"
#include "numeric/ozm_nn_tensor_util.h"

namespace {

using tensor_ptr = std::unique_ptr<ozm_nn_tensor_base>;

struct conv_shape {
    uint32_t n, h, w, d;  // output channels, kernel height and width, input channels
    uint64_t elements() const { return static_cast<uint64_t>(n) * h * w * d; }
};

// Two layers of a mid-sized network and two of VGG-16: its widest 3x3
// convolution and its first classifier layer (25088 inputs, 4096 outputs).
const conv_shape kShapes[] = {
    {256, 3, 3, 256}, {1024, 1, 1, 1024}, {512, 3, 3, 512}, {4096, 1, 1, 25088}};

ozm_nn_tensor_shape shape_of(const conv_shape& s) {
    return {static_cast<int>(s.n), static_cast<int>(s.h), static_cast<int>(s.w),
            static_cast<int>(s.d)};
}

tensor_ptr with_buffer(ozm_nn_data_type type, const conv_shape& s, const ozm_nn_quant& q,
                       ozm_nn_data_layout layout) {
    tensor_ptr t(new ozm_nn_tensor_base("w", type, shape_of(s), q));
    uint64_t elements = 1;
    for (const auto& e : layout) {
        elements *= e.extent;
    }
    const uint64_t bytes = elements * t->element_size();
    t->storage().data = new uint8_t[bytes];
    t->storage().size = static_cast<uint32_t>(bytes);
    t->storage().layout = std::move(layout);
    t->set_data_ownership(true);
    for (uint64_t i = 0; i < bytes; ++i) {
        t->storage().data[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return t;
}

ozm_nn_data_layout entries(std::initializer_list<std::pair<uint32_t, uint32_t>> list) {
    ozm_nn_data_layout layout;
    for (const auto& e : list) {
        layout.push_back({e.first, 0, e.second, e.second});
    }
    return layout;
}

// Depth innermost: the order weights arrive in.
ozm_nn_data_layout plain(const conv_shape& s) {
    return entries({{3, s.d}, {2, s.w}, {1, s.h}, {0, s.n}});
}

// Depth tiles of 32 and batch tiles of 16 around the kernel window.
ozm_nn_data_layout nine(const conv_shape& s) {
    return entries({{3, 32}, {0, 16}, {2, s.w}, {1, s.h}, {3, s.d / 32}, {2, 1}, {1, 1}, {3, 1},
                    {0, s.n / 16}});
}

ozm_nn_data_layout six(const conv_shape& s) {
    return entries({{3, s.d}, {2, s.w}, {2, 1}, {1, s.h}, {1, 1}, {0, s.n}});
}

ozm_nn_data_layout eleven(const conv_shape& s) {
    return entries({{3, 32}, {0, 16}, {2, s.w}, {1, s.h}, {3, s.d / 32}, {2, 1}, {1, 1}, {2, 1},
                    {1, 1}, {3, 1}, {0, s.n / 16}});
}

// The same weights read as an activation of batch 1: height N, width H x W,
// depth D, depth innermost or in the depth-32 form.
conv_shape as_activation(const conv_shape& s) { return {1, s.n, s.h * s.w, s.d}; }

ozm_nn_data_layout depth32(const conv_shape& a) {
    return entries({{3, 32}, {2, a.w}, {3, a.d / 32}, {1, a.h}});
}

ozm_nn_quant tf8() { return ozm_nn_quant(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, -128, 2.0f / 255, false); }

// Per-channel scales as post-training quantisation gives them: spread 50
// times across the channels, in no order (a seeded generator), codes of
// [-128, 127].
std::vector<float> channel_scales(const conv_shape& s) {
    std::vector<float> scales(s.n);
    uint32_t state = 12345;
    for (float& scale : scales) {
        state = state * 1664525u + 1013904223u;
        const double u = static_cast<double>(state >> 8) / static_cast<double>(1u << 24);
        scale = static_cast<float>(0.0004 * std::pow(50.0, u));
    }
    return scales;
}

ozm_nn_quant per_channel(const conv_shape& s) {
    ozm_nn_quant q(OZM_NN_QUANT_TF8_PER_CHAN, -1.0f, 1.0f, true, 0, 1.0f, false);
    for (float scale : channel_scales(s)) {
        ozm_nn_quant_tf entry;
        entry.scale = scale;
        entry.qmin = -128;
        entry.qmax = 127;
        q.per_channel.push_back(entry);
    }
    return q;
}

// The per-tensor record the per-channel pass gives such weights: symmetric
// over the widest channel's range, in 16 bits (or, for the 8-bit rows, in
// 8 bits).
ozm_nn_quant per_tensor(const conv_shape& s, bool wide) {
    float widest = 0.0f;
    for (float scale : channel_scales(s)) {
        widest = scale > widest ? scale : widest;
    }
    const float a = 128.0f * widest;
    return ozm_nn_quant(wide ? OZM_NN_QUANT_TF16 : OZM_NN_QUANT_TF8, -a, a, true, 0,
                        a / (wide ? 32767.0f : 127.0f), true);
}

void run(benchmark::State& state, const ozm_nn_tensor& src, ozm_nn_tensor& dst, uint64_t bytes) {
    for (auto _ : state) {
        const uint32_t status = ozm_nn_tensor_util::convert(src, dst);
        if (status != 0) {
            state.SkipWithError("convert refused the layout");
            return;
        }
        benchmark::DoNotOptimize(dst.storage().data);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

// Argument 1: bytes per element.
void BM_Memcpy(benchmark::State& state) {
    const conv_shape& s = kShapes[state.range(0)];
    const uint64_t bytes = s.elements() * static_cast<uint64_t>(state.range(1));
    std::vector<uint8_t> src(bytes, 1);
    std::vector<uint8_t> dst(bytes);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

void BM_NineEntryCopy(benchmark::State& state) {
    const conv_shape& s = kShapes[state.range(0)];
    tensor_ptr src = with_buffer(OZM_NN_DATA_UINT8, s, tf8(), plain(s));
    tensor_ptr dst = with_buffer(OZM_NN_DATA_UINT8, s, tf8(), nine(s));
    run(state, *src, *dst, s.elements());
}

void BM_NineEntryPerChannel(benchmark::State& state) {
    const conv_shape& s = kShapes[state.range(0)];
    tensor_ptr src = with_buffer(OZM_NN_DATA_INT8, s, per_channel(s), plain(s));
    tensor_ptr dst = with_buffer(OZM_NN_DATA_INT16, s, per_tensor(s, true), nine(s));
    run(state, *src, *dst, 2 * s.elements());
}

void BM_ElevenEntryCopy(benchmark::State& state) {
    const conv_shape& s = kShapes[state.range(0)];
    tensor_ptr src = with_buffer(OZM_NN_DATA_UINT8, s, tf8(), six(s));
    tensor_ptr dst = with_buffer(OZM_NN_DATA_UINT8, s, tf8(), eleven(s));
    run(state, *src, *dst, s.elements());
}

void BM_ElevenEntryPerChannel(benchmark::State& state) {
    const conv_shape& s = kShapes[state.range(0)];
    tensor_ptr src = with_buffer(OZM_NN_DATA_INT8, s, per_channel(s), six(s));
    tensor_ptr dst = with_buffer(OZM_NN_DATA_INT16, s, per_tensor(s, true), eleven(s));
    run(state, *src, *dst, 2 * s.elements());
}

// Argument 1: bytes per destination element; the per-channel pass makes
// 16-bit weights where the channels' scales spread widely.
void BM_PerChannelToPerTensor(benchmark::State& state) {
    const conv_shape& s = kShapes[state.range(0)];
    const bool wide = state.range(1) == 2;
    tensor_ptr src = with_buffer(OZM_NN_DATA_INT8, s, per_channel(s), plain(s));
    tensor_ptr dst =
        with_buffer(wide ? OZM_NN_DATA_INT16 : OZM_NN_DATA_INT8, s, per_tensor(s, wide), plain(s));
    run(state, *src, *dst, s.elements() * (wide ? 2 : 1));
}

void BM_ToDepth32(benchmark::State& state) {
    const conv_shape a = as_activation(kShapes[state.range(0)]);
    tensor_ptr src = with_buffer(OZM_NN_DATA_UINT8, a, tf8(), plain(a));
    tensor_ptr dst = with_buffer(OZM_NN_DATA_UINT8, a, tf8(), depth32(a));
    run(state, *src, *dst, a.elements());
}

void BM_FromDepth32(benchmark::State& state) {
    const conv_shape a = as_activation(kShapes[state.range(0)]);
    tensor_ptr src = with_buffer(OZM_NN_DATA_UINT8, a, tf8(), depth32(a));
    tensor_ptr dst = with_buffer(OZM_NN_DATA_UINT8, a, tf8(), plain(a));
    run(state, *src, *dst, a.elements());
}

// Argument 0: the shape, 0 the 3x3x256x256 weights, 1 the 1x1x1024x1024
// weights, 2 the 3x3x512x512 weights, 3 the 1x1x25088x4096 classifier.
void shapes(benchmark::internal::Benchmark* b) {
    for (int64_t k = 0; k < 4; ++k) {
        b->Arg(k);
    }
}

void shapes_and_widths(benchmark::internal::Benchmark* b) {
    for (int64_t k = 0; k < 4; ++k) {
        b->Args({k, 1})->Args({k, 2});
    }
}

BENCHMARK(BM_Memcpy)->Apply(shapes_and_widths);
BENCHMARK(BM_NineEntryCopy)->Apply(shapes);
BENCHMARK(BM_ElevenEntryCopy)->Apply(shapes);
BENCHMARK(BM_ToDepth32)->Apply(shapes);
BENCHMARK(BM_FromDepth32)->Apply(shapes);
BENCHMARK(BM_NineEntryPerChannel)->Apply(shapes);
BENCHMARK(BM_ElevenEntryPerChannel)->Apply(shapes);
BENCHMARK(BM_PerChannelToPerTensor)->Apply(shapes_and_widths);

}  // namespace
