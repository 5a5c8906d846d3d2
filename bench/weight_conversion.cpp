// Convolution weights into the accelerator's weight layouts, beside memcpy of
// the same bytes: every weight of a network passes through convert at
// prepare, so the copy-like layouts should stay within a small factor of
// memcpy.

#include <benchmark/benchmark.h>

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

const conv_shape kShapes[] = {{256, 3, 3, 256}, {1024, 1, 1, 1024}};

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

ozm_nn_quant tf8() { return ozm_nn_quant(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, -128, 2.0f / 255, false); }

ozm_nn_quant per_channel(const conv_shape& s) {
    ozm_nn_quant q(OZM_NN_QUANT_TF8_PER_CHAN, -1.0f, 1.0f, true, 0, 1.0f, false);
    for (uint32_t c = 0; c < s.n; ++c) {
        ozm_nn_quant_tf entry;
        entry.scale = 0.01f + 0.0001f * static_cast<float>(c);
        entry.qmin = -128;
        entry.qmax = 127;
        q.per_channel.push_back(entry);
    }
    return q;
}

ozm_nn_quant tf16_symmetric() {
    return ozm_nn_quant(OZM_NN_QUANT_TF16, -1.0f, 1.0f, true, 0, 1.0f / 32767, true);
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

void BM_Memcpy(benchmark::State& state) {
    const conv_shape& s = kShapes[state.range(0)];
    std::vector<uint8_t> src(s.elements(), 1);
    std::vector<uint8_t> dst(s.elements());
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
    tensor_ptr dst = with_buffer(OZM_NN_DATA_INT16, s, tf16_symmetric(), nine(s));
    run(state, *src, *dst, s.elements());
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
    tensor_ptr dst = with_buffer(OZM_NN_DATA_INT16, s, tf16_symmetric(), eleven(s));
    run(state, *src, *dst, s.elements());
}

void BM_PerChannelToPerTensor(benchmark::State& state) {
    const conv_shape& s = kShapes[state.range(0)];
    tensor_ptr src = with_buffer(OZM_NN_DATA_INT8, s, per_channel(s), plain(s));
    tensor_ptr dst = with_buffer(OZM_NN_DATA_INT8, s,
                                 ozm_nn_quant(OZM_NN_QUANT_TF8, -1.0f, 1.0f, true, 0, 0.02f, true),
                                 plain(s));
    run(state, *src, *dst, s.elements());
}

// Argument: 0 the 3x3x256x256 weights, 1 the 1x1x1024x1024 weights.
BENCHMARK(BM_Memcpy)->Arg(0)->Arg(1);
BENCHMARK(BM_NineEntryCopy)->Arg(0)->Arg(1);
BENCHMARK(BM_ElevenEntryCopy)->Arg(0)->Arg(1);
BENCHMARK(BM_NineEntryPerChannel)->Arg(0)->Arg(1);
BENCHMARK(BM_ElevenEntryPerChannel)->Arg(0)->Arg(1);
BENCHMARK(BM_PerChannelToPerTensor)->Arg(0)->Arg(1);

}  // namespace
