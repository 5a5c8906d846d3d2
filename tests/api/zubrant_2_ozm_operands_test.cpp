/*
 * Checks the helpers that turn operand constants into quantisation, axis, padding and tensor
 * layout. The plain tests pass numbers straight in. The fixture tests first add constants to the
 * builder and call run_records(), which fills the context ctx in which the helpers look up their
 * input handles. Besides the status, many tests check what a refused call leaves behind, since
 * some helpers keep the old value and others reset it.
 */
#include "api/zubrant_2_ozm_operands.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "api/converter_fixture.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_quant.h"

namespace {

using nlb = node_list_builder;

struct range_case {
    const char* what;
    ozm_nn_quant_type kind;
    float min;
    float max;
    // Compared exactly, so the table spells out the division instead of a rounded decimal.
    float scale;
    // The range minimum in steps of the scale, which is why it is negative or zero here.
    int32_t offset;
    int64_t qmin;
    int64_t qmax;
    bool is_signed;
};

// In the first row 255 steps over a width of 2 give a scale of 2 / 255, and -1 divided by that is
// -127.5, which rounds to -128. The TF16 row does the same with 65535 steps: -32767.5 becomes
// -32768. TF32 is signed and symmetric, so its offset is 0, and its scale is the width 8 times 2
// to the power -32.
const range_case kRangeCases[] = {
    {"TF8 over -1..1", OZM_NN_QUANT_TF8, -1.0f, 1.0f, 2.0f / 255.0f, -128, 0, 255, false},
    {"TF8 over 0..6", OZM_NN_QUANT_TF8, 0.0f, 6.0f, 6.0f / 255.0f, 0, 0, 255, false},
    {"TF16 over -1..1", OZM_NN_QUANT_TF16, -1.0f, 1.0f, 2.0f / 65535.0f, -32768, 0, 65535, false},
    {"TF32 over -4..4", OZM_NN_QUANT_TF32, -4.0f, 4.0f, 8.0f * 2.3283064e-10f, 0, -2147483647, 2147483647, true},
};

TEST(zubrant_2_ozm_operands, RangesQuantiseByKind) {
    for (const range_case& c : kRangeCases) {
        SCOPED_TRACE(c.what);
        ozm_nn_quant q;
        ASSERT_EQ(get_range_quant(c.kind, c.min, c.max, &q), 0u);
        EXPECT_EQ(q.type, c.kind);
        EXPECT_EQ(q.min, c.min);
        EXPECT_EQ(q.max, c.max);
        EXPECT_EQ(q.scale, c.scale);
        EXPECT_EQ(q.offset, c.offset);
        EXPECT_EQ(q.qmin, c.qmin);
        EXPECT_EQ(q.qmax, c.qmax);
        EXPECT_EQ(q.is_signed, c.is_signed);
        EXPECT_TRUE(q.per_channel.empty());
    }
    // A kind of NONE is accepted but has no scale. NaN compares unequal even to itself, hence the
    // isnan check.
    ozm_nn_quant none;
    ASSERT_EQ(get_range_quant(OZM_NN_QUANT_NONE, -1.0f, 1.0f, &none), 0u);
    EXPECT_TRUE(std::isnan(none.scale));
    EXPECT_EQ(none.qmax, 0);
    for (ozm_nn_quant_type kind : {OZM_NN_QUANT_QMN8, OZM_NN_QUANT_TF64, OZM_NN_QUANT_TF8_PER_CHAN}) {
        EXPECT_EQ(get_range_quant(kind, -1.0f, 1.0f, &none), 2u) << kind;
    }
}

TEST(zubrant_2_ozm_operands, RangeFromMinMaxRule) {
    ozm_nn_quant q;
    // With both flags set the range is symmetric: -127..127 is 254 steps, so the scale is 2 / 254
    // and zero maps to zero without an offset.
    EXPECT_EQ(get_ozm_q_from_min_max(-1.0f, 1.0f, OZM_NN_QUANT_TF8, q, true, true), 0u);
    EXPECT_EQ(q.qmin, -127);
    EXPECT_EQ(q.qmax, 127);
    EXPECT_EQ(q.scale, 2.0f / 254.0f);
    EXPECT_EQ(q.offset, 0);
    // Switching off just the first flag is refused with 5; switching off both gives the unsigned
    // form with its offset of -128.
    EXPECT_EQ(get_ozm_q_from_min_max(-1.0f, 1.0f, OZM_NN_QUANT_TF8, q, false, true), 5u);
    EXPECT_EQ(get_ozm_q_from_min_max(-1.0f, 1.0f, OZM_NN_QUANT_TF8, q, false, false), 0u);
    EXPECT_EQ(q.offset, -128);
    EXPECT_EQ(get_ozm_q_from_min_max(-1.0f, 1.0f, OZM_NN_QUANT_TF32, q, false, false), 0u);
    // TF32 comes out signed although the flags passed are false.
    EXPECT_TRUE(q.is_signed);
    EXPECT_EQ(q.qmin, -2147483647);
    EXPECT_EQ(get_ozm_q_from_min_max(-1.0f, 1.0f, OZM_NN_QUANT_QMN8, q, false, false), 2u);
}

class operands_test : public converter_fixture {
protected:
    // A weight tensor of the given range, as a super node's weights are.
    ozm_nn_tensor* tensor(float min, float max, ozm_nn_quant_type kind = OZM_NN_QUANT_TF8) {
        // Only the kind and the range are filled in. The helpers under test have to work out
        // scale, offset and limits from them.
        ozm_nn_quant q;
        q.type = kind;
        q.min = min;
        q.max = max;
        owned.emplace_back(ozm_nn_factory::get().create_tensor("", OZM_NN_DATA_UINT8, {2, 1, 1, 1}, q));
        // The pointer is borrowed. It stays good while the list grows, because the tensors live on
        // the heap and just their owners move.
        return owned.back().get();
    }

    // These tensors are in no graph that would delete them, so the fixture keeps them until the
    // test ends.
    std::vector<std::unique_ptr<ozm_nn_tensor>> owned;
};

TEST_F(operands_test, PerChannelWeightsOfASymmetricRange) {
    b.values<float>(90, 1, 1, 1, 2, {0.01f, 0.02f});
    run_records();
    ozm_nn_tensor* t = tensor(-2.54f, 2.54f);
    // Without a scales input there is nothing to apply, and the call is refused with 5.
    EXPECT_EQ(handle_per_channel_scales_weights(&ctx, t, nullptr, 2), 5u);
    input scales = in(90);
    ASSERT_EQ(handle_per_channel_scales_weights(&ctx, t, &scales, 2), 0u);
    const ozm_nn_quant& q = t->quantization();
    EXPECT_EQ(q.type, OZM_NN_QUANT_TF8_PER_CHAN);
    EXPECT_EQ(t->data_type(), OZM_NN_DATA_INT8);
    // The whole tensor's scale comes from its range: 5.08 / 254 = 0.02.
    EXPECT_FLOAT_EQ(q.scale, 0.02f);
    EXPECT_EQ(q.qmin, -127);
    EXPECT_EQ(q.qmax, 127);
    EXPECT_EQ(q.offset, 0);
    ASSERT_EQ(q.per_channel.size(), 2u);
    // Channel scales are taken over from the constant unchanged, so they can be compared exactly.
    // The ranges below are computed, 127 * 0.01 = 1.27 and 127 * 0.02 = 2.54, and need the
    // tolerant comparison.
    EXPECT_EQ(q.per_channel[0].scale, 0.01f);
    EXPECT_EQ(q.per_channel[1].scale, 0.02f);
    EXPECT_EQ(q.per_channel[1].qmin, -127);
    ASSERT_EQ(q.per_channel_range.size(), 2u);
    EXPECT_FLOAT_EQ(q.per_channel_range[0].first, -1.27f);
    EXPECT_FLOAT_EQ(q.per_channel_range[1].second, 2.54f);
}

TEST_F(operands_test, PerChannelWarnsAboutAsymmetricAndEmptyRanges) {
    b.values<float>(90, 1, 1, 1, 2, {0.01f, 0.02f});
    run_records();
    input scales = in(90);
    // A prepare earlier in the process leaves the compiler's log level at
    // the 0 the compile driver sets; these are warnings (level 2).
    const uint32_t level = ozm_nn_logging::level();
    ozm_nn_logging::set_level(2);
    testing::internal::CaptureStdout();
    ozm_nn_tensor* asymmetric = tensor(0.0f, 2.54f);
    // A lopsided range is still converted with status 0. The warning in the output and the offset
    // other than zero are the only signs of it.
    EXPECT_EQ(handle_per_channel_scales_weights(&ctx, asymmetric, &scales, 2), 0u);
    EXPECT_NE(asymmetric->quantization().offset, 0);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Bad symetric quantization!"), std::string::npos) << out;
    // googletest allows one capture of stdout at a time, so the first had to be collected before
    // this one starts.
    testing::internal::CaptureStdout();
    ozm_nn_tensor* empty = tensor(0.0f, 0.0f);
    EXPECT_EQ(handle_per_channel_scales_weights(&ctx, empty, &scales, 2), 0u);
    EXPECT_EQ(empty->quantization().offset, 0);
    out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Bad quantization: zero scale!"), std::string::npos) << out;
    // The level is global to the process, so it is put back for later tests. The checks above are
    // EXPECTs, which carry on after a failure, so this line is still reached.
    ozm_nn_logging::set_level(level);
}

TEST_F(operands_test, PerChannelRefusesTooFewScalesAndOtherKinds) {
    b.values<float>(90, 1, 1, 1, 2, {0.01f, 0.02f});
    run_records();
    input scales = in(90);
    ozm_nn_tensor* t = tensor(-1.0f, 1.0f);
    // Three channels are asked for and the constant has two scales.
    EXPECT_EQ(handle_per_channel_scales_weights(&ctx, t, &scales, 3), 5u);
    ozm_nn_tensor* wide = tensor(-1.0f, 1.0f, OZM_NN_QUANT_TF32);
    EXPECT_EQ(handle_per_channel_scales_weights(&ctx, wide, &scales, 2), 2u) << "TF32 only for a bias";
    EXPECT_EQ(handle_per_channel_scales_bias(&ctx, wide, &scales, 2, 0.5f), 0u);
    EXPECT_EQ(wide->quantization().type, OZM_NN_QUANT_TF32_PER_CHAN);
    // The last argument of the bias call multiplies the scales: 0.02 * 0.5 = 0.01.
    EXPECT_EQ(wide->quantization().per_channel[1].scale, 0.01f);
    EXPECT_EQ(t->quantization().type, OZM_NN_QUANT_TF8) << "a refused tensor keeps its quantisation";
}

TEST_F(operands_test, AxisWrapsNegativeValuesAndRefusesOthers) {
    b.scalar_int(91, -1);
    b.scalar_int(92, 4);
    b.scalar_int(93, -5);
    b.op(kOp, 317, {data(), in(kAxis3), in(kMinusOne), in(kOne)}, nlb::quantized_out({1, 4, 4, 8}));
    ASSERT_EQ(run_records(), 0u);
    ozm_nn_node* node = mapped(kOp);
    input minus_one = in(91), four = in(92), minus_five = in(93), missing = in(999);
    // A negative axis counts from the end, so with four dimensions -1 becomes 3. Adding 4 to -5
    // still leaves -1, which is refused like 4 itself.
    EXPECT_EQ(handle_axis(&ctx, node, &minus_one), 0u);
    EXPECT_EQ(node->prop_container().axis(), 3);
    EXPECT_EQ(handle_axis(&ctx, node, &four), 2u);
    EXPECT_EQ(handle_axis(&ctx, node, &minus_five), 2u);
    // A value out of range leaves the property alone, whereas a missing constant, below, fails
    // with 5 and sets the axis to 0.
    EXPECT_EQ(node->prop_container().axis(), 3);
    EXPECT_EQ(handle_axis(&ctx, node, &missing), 5u);
    EXPECT_EQ(node->prop_container().axis(), 0);
}

TEST_F(operands_test, WeightRelabellingMovesNoData) {
    ASSERT_EQ(run_records(), 0u);
    input weights = in(kWeights);
    // This makes the tensor that the relabelling and the lookup below work on, so it has to come
    // first.
    ASSERT_EQ(create_const_node(&ctx, &weights, OZM_NN_DATA_UINT8, OZM_NN_QUANT_TF8, false), 0u);
    // Entry i says where old dimension i goes. The stored {3, 3, 8, 16} becomes {16, 3, 3, 8},
    // since old dimension 3 moves to place 0.
    const int order[4] = {1, 2, 3, 0};
    ASSERT_EQ(rearrange_weight_tensor_shape(&ctx, &weights, 4, order), 0u);
    ozm_nn_tensor* t = get_constant_tensor(&ctx, &weights);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->shape(), (ozm_nn_tensor_shape{16, 3, 3, 8}));
    const ozm_nn_data_layout& layout = t->storage().layout;
    ASSERT_EQ(layout.size(), 4u);
    // Innermost first. The 16 values still lie next to each other in memory, but that dimension is
    // now called 0; the sizes keep their order and only the labels change.
    const uint32_t expected[4][2] = {{0, 16}, {3, 8}, {2, 3}, {1, 3}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(layout[i].dim, expected[i][0]) << i;
        EXPECT_EQ(layout[i].size, expected[i][1]) << i;
        EXPECT_EQ(layout[i].extent, expected[i][1]) << i;
        EXPECT_EQ(layout[i].start, 0u) << i;
    }
    EXPECT_EQ(t->storage().data, ctx.constants[kWeights].data) << "the caller's bytes";
    const int bad_order[4] = {0, 1, 2, 4};
    EXPECT_EQ(rearrange_weight_tensor_shape(&ctx, &weights, 4, bad_order), 5u);
    // The first three entries of this order are valid, so what is refused here is a count of 3 for
    // a tensor of four dimensions.
    EXPECT_EQ(rearrange_weight_tensor_shape(&ctx, &weights, 3, bad_order), 5u);
}

TEST_F(operands_test, StorageLayoutsLargerThanTheirStorageAreRefused) {
    ozm_nn_tensor* t = tensor(0.0f, 1.0f);
    t->storage().size = 8;
    t->storage().offset = 4;
    // Pairs of dimension and size. 2 * 4 = 8 bytes just fill the storage of 8 and are accepted,
    // while 3 * 4 = 12 are too many.
    const int fits[2][2] = {{0, 2}, {3, 4}};
    const int too_big[2][2] = {{0, 3}, {3, 4}};
    EXPECT_EQ(set_tensor_storage(t, 2, too_big), 2u);
    EXPECT_TRUE(t->storage().layout.empty());
    EXPECT_EQ(set_tensor_storage(t, 2, fits), 0u);
    EXPECT_EQ(t->storage().layout.size(), 2u);
    // A layout that is accepted also resets the offset, which was 4 before.
    EXPECT_EQ(t->storage().offset, 0u);
}

struct padding_case {
    uint32_t code;
    ozm_nn_padding_type kind;
    uint32_t status;
};

// Codes 3 and 4 are refused although 5 is valid, so a check against an upper bound would not be
// enough.
const padding_case kPaddingCases[] = {
    {0, OZM_NN_PADDING_NONE, 0},    {1, OZM_NN_PADDING_SAME, 0},    {2, OZM_NN_PADDING_VALID, 0},
    {3, OZM_NN_PADDING_UNKNOWN, 5}, {4, OZM_NN_PADDING_UNKNOWN, 5}, {5, OZM_NN_PADDING_CAFFE_SAME, 0},
    {6, OZM_NN_PADDING_UNKNOWN, 5}, {0xFFFFFFFFu, OZM_NN_PADDING_UNKNOWN, 5},
};

TEST(zubrant_2_ozm_operands, PaddingCodes) {
    for (const padding_case& c : kPaddingCases) {
        ozm_nn_padding padding;
        EXPECT_EQ(get_ozm_padding(c.code, &padding), c.status) << c.code;
        // Checked for refused codes too: the type must then read UNKNOWN.
        EXPECT_EQ(padding.type, c.kind) << c.code;
    }
}

TEST_F(operands_test, ExplicitPaddingTakesFourValuesOrNone) {
    b.constant(94, 1, 1, 1, 4, {});
    b.values<int32_t>(95, 1, 1, 1, 3, {1, 2, 3});
    run_records();
    // Starts with a value of its own to show that the helper replaces the list and does not append
    // to it.
    std::vector<int32_t> values = {7};
    input four = in(kExplicitPads), empty = in(94), three = in(95), missing = in(999);
    EXPECT_EQ(get_explicit_padding(&ctx, &four, &values), 0u);
    EXPECT_EQ(values, (std::vector<int32_t>{1, 2, 3, 4}));
    // A constant without data means no explicit padding: the call succeeds and empties the list. A
    // constant that does not exist is an error, as is one with three values.
    EXPECT_EQ(get_explicit_padding(&ctx, &empty, &values), 0u);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(get_explicit_padding(&ctx, &three, &values), 5u);
    EXPECT_EQ(get_explicit_padding(&ctx, &missing, &values), 5u);
}

TEST_F(operands_test, MinMaxReadsTheFirstValueOfEachConstant) {
    b.constant(96, 1, 1, 1, 1, {0, 0, 0});  // too short for one f32
    run_records();
    input mn = in(kMinusOne), mx = in(kSix), short_one = in(96);
    // 9 is in neither constant, so a value that was not written can be recognised.
    float min = 9.0f;
    float max = 9.0f;
    EXPECT_EQ(get_min_max(&ctx, &mn, &mx, &min, &max), 0u);
    EXPECT_EQ(min, -1.0f);
    EXPECT_EQ(max, 6.0f);
    // Set again because the call above succeeded and wrote -1 into it.
    min = 9.0f;
    EXPECT_EQ(get_min_max(&ctx, &short_one, &mx, &min, &max), 5u);
    EXPECT_EQ(min, 9.0f) << "a failed half leaves its output";
}

}  // namespace
