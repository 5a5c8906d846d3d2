#include "graph/ozm_nn_prop_container_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <sstream>
#include <string>

namespace {

// Calls every setter once with a value unlike the initial one; returns the
// statuses in slot order.
std::vector<uint32_t> set_all(ozm_nn_prop_container_base& p) {
    ozm_nn_padding padding;
    padding.type = OZM_NN_PADDING_CUSTOM;
    padding.custom.pads = {{1, 2}};
    ozm_nn_multi_axis axes = {1, 2};
    ozm_nn_quant quant(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false);
    ozm_nn_resize resize;
    resize.mode_flag = false;
    ozm_nn_io_prop io;
    io.kind = 3;
    ozm_nn_float_range range;
    range.lower = -2.0f;
    range.upper = 2.0f;
    ozm_nn_slice_vectors slices;
    slices.lists[3] = {9};
    ozm_nn_rnn_config rnn;
    rnn.activations = {OZM_NN_ACTIVATION_TANH};
    ozm_nn_framer_config framer;
    framer.flag = true;
    ozm_nn_int_range clip;
    clip.upper = 6;
    ozm_nn_constfill_config fill;
    fill.value = 2.5f;
    return {
        p.set_stride({1, 2, 2, 1}),
        p.set_padding(padding),
        p.set_pooling({1, 3, 3, 1}),
        p.set_softmax_beta(0.5f),
        p.set_elementwise_coefficient({0.5f}),
        p.set_reshape({1, 8}),
        p.set_axis(1),
        p.set_multi_axis(axes),
        p.set_fused_activation(OZM_NN_ACTIVATION_RELU),
        p.set_quantization(quant),
        p.set_resize(resize),
        p.set_io_info(io),
        p.set_dilation({1, 2, 2, 1}),
        p.set_group(4),
        p.set_channel_multiplier(2),
        p.set_include_padding(false),
        p.set_cubic_input_range(range),
        p.set_permute_order({0, 3, 1, 2}),
        p.set_leakyrelu_alpha(0.1f),
        p.set_reduce_type(OZM_NN_REDUCE_MAX),
        p.set_slice_vectors(slices),
        p.set_rnn_config(rnn),
        p.set_framer_config(framer),
        p.set_clip_range(clip),
        p.set_hardtanh_range(clip),
        p.set_constfill_config(fill),
    };
}

// The kinds the setters test, in the same order as set_all.
const ozm_nn_op_prop kSetterKinds[] = {
    OZM_NN_PROP_STRIDE,           OZM_NN_PROP_PADDING,         OZM_NN_PROP_POOLING_SIZE,
    OZM_NN_PROP_SOFTMAX_BETA,     OZM_NN_PROP_ELEMENTWISE_COEFFICIENT, OZM_NN_PROP_RESHAPE,
    OZM_NN_PROP_WORKING_AXIS,     OZM_NN_PROP_MULTI_AXES,      OZM_NN_PROP_FUSED_ACTIVATION,
    OZM_NN_PROP_QUANTIZATION,     OZM_NN_PROP_RESIZE,          OZM_NN_PROP_IO,
    OZM_NN_PROP_DILATION,         OZM_NN_PROP_GROUP,           OZM_NN_PROP_CHANNEL_MULTIPLIER,
    OZM_NN_PROP_INCLUDE_PADDING,  OZM_NN_PROP_CUBIC_INPUT_RANGE, OZM_NN_PROP_PERMUTE_ORDER,
    OZM_NN_PROP_LEAKYRELU_ALPHA,  OZM_NN_PROP_REDUCE_TYPE,     OZM_NN_PROP_SLICE_VECTORS,
    OZM_NN_PROP_RNN_CONFIG,       OZM_NN_PROP_FRAMER_CONFIG,   OZM_NN_PROP_CLIP_RANGE,
    OZM_NN_PROP_HARDTANH_RANGE,   OZM_NN_PROP_CONSTFILL_CONFIG,
};

void expect_initial_values(const ozm_nn_prop_container_base& p) {
    EXPECT_TRUE(p.stride().empty());
    EXPECT_EQ(p.padding().type, OZM_NN_PADDING_NONE);
    EXPECT_TRUE(p.padding().custom.pads.empty());
    EXPECT_EQ(p.axis(), 3);
    EXPECT_EQ(p.fused_activation(), OZM_NN_ACTIVATION_NONE);
    EXPECT_EQ(p.quantization().type, OZM_NN_QUANT_NONE);
    EXPECT_EQ(p.quantization().min, 0.0f);
    EXPECT_EQ(p.quantization().max, 0.0f);
    EXPECT_TRUE(p.quantization().is_signed);
    EXPECT_TRUE(std::isnan(p.quantization().scale));
    EXPECT_TRUE(p.resize().mode_flag);
    EXPECT_TRUE(p.resize().align_corners);
    EXPECT_EQ(p.io_info().kind, 0u);
    EXPECT_EQ(p.io_info().position, 0u);
    EXPECT_EQ(p.reduce_type(), OZM_NN_REDUCE_NONE);
    EXPECT_TRUE(p.include_padding());
    EXPECT_EQ(p.cubic_input_range().lower, 1.0f);
    EXPECT_EQ(p.cubic_input_range().upper, -1.0f);
    EXPECT_EQ(p.leakyrelu_alpha(), 0.0f);
    EXPECT_TRUE(p.rnn_config().activations.empty());
}

TEST(ozm_nn_prop_container_base, NewContainerRefusesEverySetter) {
    ozm_nn_prop_container_base p;
    for (uint32_t k = 0; k <= OZM_NN_PROP_INVALID; ++k) {
        EXPECT_FALSE(p.is_supported(static_cast<ozm_nn_op_prop>(k))) << k;
    }
    for (uint32_t status : set_all(p)) {
        EXPECT_EQ(status, 2u);
    }
    expect_initial_values(p);
    EXPECT_EQ(p.set_node_version(103), 0u);
    EXPECT_EQ(p.node_version(), 103u);
}

// Each setter stores exactly when its own kind is enabled.
TEST(ozm_nn_prop_container_base, EachSetterTestsItsOwnKind) {
    const size_t count = sizeof(kSetterKinds) / sizeof(kSetterKinds[0]);
    for (size_t i = 0; i < count; ++i) {
        ozm_nn_prop_container_base p;
        p.enable_property(kSetterKinds[i]);
        std::vector<uint32_t> statuses = set_all(p);
        ASSERT_EQ(statuses.size(), count);
        for (size_t j = 0; j < count; ++j) {
            EXPECT_EQ(statuses[j], i == j ? 0u : 2u) << "enabled " << kSetterKinds[i] << ", setter " << j;
        }
    }
}

TEST(ozm_nn_prop_container_base, StoresValuesOfEnabledKinds) {
    ozm_nn_prop_container_base p;
    for (ozm_nn_op_prop kind : kSetterKinds) {
        p.enable_property(kind);
    }
    for (uint32_t status : set_all(p)) {
        EXPECT_EQ(status, 0u);
    }
    EXPECT_EQ(p.stride(), (ozm_nn_dims_info{1, 2, 2, 1}));
    EXPECT_EQ(p.padding().type, OZM_NN_PADDING_CUSTOM);
    ASSERT_EQ(p.padding().custom.pads.size(), 1u);
    EXPECT_EQ(p.padding().custom.pads[0].second, 2);
    EXPECT_EQ(p.axis(), 1);
    EXPECT_EQ(p.fused_activation(), OZM_NN_ACTIVATION_RELU);
    EXPECT_EQ(p.quantization().offset, -128);
    EXPECT_FALSE(p.resize().mode_flag);
    EXPECT_EQ(p.group(), 4);
    EXPECT_FALSE(p.include_padding());
    EXPECT_EQ(p.reduce_type(), OZM_NN_REDUCE_MAX);
    EXPECT_EQ(p.slice_vectors().lists[3], (std::vector<int32_t>{9}));
    EXPECT_EQ(p.rnn_config().activations.size(), 1u);
    EXPECT_TRUE(p.framer_config().flag);
    EXPECT_EQ(p.hardtanh_range().upper, 6);
    EXPECT_EQ(p.constfill_config().value, 2.5f);
    // The stored record passed back to its own setter stays as it is.
    EXPECT_EQ(p.set_stride(p.stride()), 0u);
    EXPECT_EQ(p.stride(), (ozm_nn_dims_info{1, 2, 2, 1}));
}

TEST(ozm_nn_prop_container_base, EnablingTwiceKeepsOneEntry) {
    ozm_nn_prop_container_base p;
    p.enable_property(OZM_NN_PROP_FUSED_ACTIVATION);
    p.enable_property(OZM_NN_PROP_FUSED_ACTIVATION);
    EXPECT_EQ(p.set_fused_activation(OZM_NN_ACTIVATION_RELU), 0u);
    EXPECT_EQ(p.fused_activation(), OZM_NN_ACTIVATION_RELU);
    EXPECT_EQ(p.set_stride({1}), 2u);
    int enabled = 0;
    for (uint32_t k = 0; k < OZM_NN_PROP_INVALID; ++k) {
        enabled += p.is_supported(static_cast<ozm_nn_op_prop>(k)) ? 1 : 0;
    }
    EXPECT_EQ(enabled, 1);
}

TEST(ozm_nn_prop_container_base, CopyCarriesValuesOfKindsNotEnabled) {
    ozm_nn_prop_container_base source;
    source.enable_property(OZM_NN_PROP_GROUP);
    source.set_group(8);
    source.enable_property(OZM_NN_PROP_STRIDE);
    source.set_stride({1, 2, 2, 1});
    source.set_node_version(101);

    // clone replaces both the enabled set and the values.
    ozm_nn_prop_container_base target;
    target.enable_property(OZM_NN_PROP_PADDING);
    EXPECT_EQ(target.clone(source), 0u);
    EXPECT_FALSE(target.is_supported(OZM_NN_PROP_PADDING));
    EXPECT_TRUE(target.is_supported(OZM_NN_PROP_STRIDE));
    EXPECT_EQ(target.stride(), (ozm_nn_dims_info{1, 2, 2, 1}));
    EXPECT_EQ(target.group(), 8);
    EXPECT_EQ(target.node_version(), 101u);

}

// Setters ask the virtual is_supported, so a container that offers every
// kind stores values without any kind in its enabled set.
class open_container : public ozm_nn_prop_container_base {
public:
    bool is_supported(ozm_nn_op_prop) const override { return true; }
};

TEST(ozm_nn_prop_container_base, CopiedValuesOfKindsNotEnabledStayRefused) {
    open_container open;
    EXPECT_EQ(open.set_group(8), 0u);
    EXPECT_EQ(open.set_axis(1), 0u);
    ozm_nn_prop_container_base copy;
    copy = open;
    EXPECT_EQ(copy.group(), 8);
    EXPECT_EQ(copy.axis(), 1);
    EXPECT_FALSE(copy.is_supported(OZM_NN_PROP_GROUP));
    EXPECT_EQ(copy.set_group(2), 2u);
    EXPECT_EQ(copy.group(), 8);
}

// Bytes of a property block, field by field as the graph file lays them out.
struct block_bytes {
    std::string s;
    block_bytes& u32(uint32_t v) { return raw(&v, 4); }
    block_bytes& i32(int32_t v) { return raw(&v, 4); }
    block_bytes& f32(float v) { return raw(&v, 4); }
    block_bytes& u8(uint8_t v) { return raw(&v, 1); }
    block_bytes& raw(const void* p, size_t n) {
        s.append(static_cast<const char*>(p), n);
        return *this;
    }
};

TEST(ozm_nn_prop_container_base, EachKindIsStoredInItsFileForm) {
    const float tf8_scale = ozm_nn_quant(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false).scale;
    // The values set_all gives, after the block's count (1) and the kind.
    const struct {
        ozm_nn_op_prop kind;
        block_bytes value;
    } cases[] = {
        {OZM_NN_PROP_STRIDE, block_bytes().u32(4).i32(1).i32(2).i32(2).i32(1)},
        {OZM_NN_PROP_PADDING, block_bytes().u32(4).f32(0.0f).u32(0).u32(1).i32(1).i32(2)},
        {OZM_NN_PROP_POOLING_SIZE, block_bytes().u32(4).i32(1).i32(3).i32(3).i32(1)},
        {OZM_NN_PROP_WORKING_AXIS, block_bytes().i32(1)},
        {OZM_NN_PROP_SOFTMAX_BETA, block_bytes().f32(0.5f)},
        {OZM_NN_PROP_ELEMENTWISE_COEFFICIENT, block_bytes().u32(1).f32(0.5f)},
        {OZM_NN_PROP_RESHAPE, block_bytes().u32(2).i32(1).i32(8)},
        {OZM_NN_PROP_FUSED_ACTIVATION, block_bytes().u32(OZM_NN_ACTIVATION_RELU)},
        {OZM_NN_PROP_QUANTIZATION,
         block_bytes().u32(OZM_NN_QUANT_TF8).f32(-1.0f).f32(1.0f).u32(0).i32(-128).f32(tf8_scale)},
        {OZM_NN_PROP_RESIZE, block_bytes().u32(0).u32(1)},
        {OZM_NN_PROP_IO, block_bytes().u32(3).u32(0)},
        {OZM_NN_PROP_DILATION, block_bytes().u32(4).i32(1).i32(2).i32(2).i32(1)},
        {OZM_NN_PROP_GROUP, block_bytes().i32(4)},
        {OZM_NN_PROP_CHANNEL_MULTIPLIER, block_bytes().i32(2)},
        {OZM_NN_PROP_INCLUDE_PADDING, block_bytes().u8(0)},
        {OZM_NN_PROP_CUBIC_INPUT_RANGE, block_bytes().f32(-2.0f).f32(2.0f)},
        {OZM_NN_PROP_PERMUTE_ORDER, block_bytes().u32(4).u32(0).u32(3).u32(1).u32(2)},
        {OZM_NN_PROP_LEAKYRELU_ALPHA, block_bytes().f32(0.1f)},
        {OZM_NN_PROP_MULTI_AXES, block_bytes().u32(2).i32(1).i32(2)},
        {OZM_NN_PROP_REDUCE_TYPE, block_bytes().u8(OZM_NN_REDUCE_MAX)},
        {OZM_NN_PROP_SLICE_VECTORS, block_bytes().u32(0).u32(0).u32(0).u32(1).i32(9)},
        {OZM_NN_PROP_RNN_CONFIG,
         block_bytes().u32(0).f32(0.0f).f32(0.0f).u32(0).u32(1).u32(OZM_NN_ACTIVATION_TANH)},
        {OZM_NN_PROP_FRAMER_CONFIG, block_bytes().u32(0).u32(1).u32(0).u32(0)},
        {OZM_NN_PROP_CLIP_RANGE, block_bytes().i32(0).i32(6)},
        {OZM_NN_PROP_HARDTANH_RANGE, block_bytes().i32(0).i32(6)},
        {OZM_NN_PROP_CONSTFILL_CONFIG, block_bytes().u32(0).f32(2.5f).u32(0)},
    };
    static_assert(sizeof cases / sizeof cases[0] == OZM_NN_PROP_INVALID, "one row per kind");
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const std::string expected = block_bytes().u32(1).u32(c.kind).s + c.value.s;
        ozm_nn_prop_container_base p;
        p.enable_property(c.kind);
        set_all(p);
        std::ostringstream os;
        ASSERT_EQ(p.serialize(os), 0u);
        EXPECT_EQ(os.str(), expected);

        // The same bytes read into a fresh container give the value back.
        ozm_nn_prop_container_base back;
        back.enable_property(c.kind);
        std::istringstream is(expected);
        ASSERT_EQ(back.deserialize(is), 0u);
        EXPECT_EQ(is.peek(), std::char_traits<char>::eof());
        std::ostringstream again;
        ASSERT_EQ(back.serialize(again), 0u);
        EXPECT_EQ(again.str(), expected);
    }
}

}  // namespace
