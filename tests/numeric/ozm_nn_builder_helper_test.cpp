/*
 * Checks the padding and output size arithmetic of convolutions and deconvolutions against results
 * worked out by hand. Shapes are written as batch, height, width and depth, and filters start with
 * the number of output channels. The padding functions write one before/after pair per dimension
 * into the padding they are given, and the output shape function reads such a list, so in normal
 * use padding is computed first. Refusals are told apart by their status, 0 being success.
 */
#include "numeric/ozm_nn_builder_helper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

namespace {

typedef std::pair<int32_t, int32_t> pad_pair;

// Without pads the list stays empty, which is the state the compute functions start from for the
// automatic types.
ozm_nn_padding padding(ozm_nn_padding_type type, std::vector<pad_pair> pads = {}) {
    ozm_nn_padding p;
    p.type = type;
    p.custom.pads = std::move(pads);
    return p;
}

// One row of a table. The sizes apply to the height only, and out is used by the deconvolution
// test alone; the convolution rows set it to 0.
struct pad_case {
    const char* what;
    ozm_nn_padding_type type;
    int in, kernel, stride, dilation, out;
    uint32_t status;
    pad_pair height;
};

// For SAME the output is the input over the stride, rounded up. Height 5 with stride 2 gives 3
// rows, which need 2 x 2 + 3 = 7 input rows, so 2 are padded, one on each side. Height 6 also
// gives 3 rows but lacks only 1. With dilation 2 the kernel spans 5 rows, and 3 + 5 - 4 = 4 splits
// into 2 and 2.
TEST(builder_helper, ConvPaddingSplitsTheTotal) {
    const pad_case cases[] = {
        {"SAME odd height", OZM_NN_PADDING_SAME, 5, 3, 2, 1, 0, 0, {1, 1}},
        {"SAME even height puts the odd unit after", OZM_NN_PADDING_SAME, 6, 3, 2, 1, 0, 0, {0, 1}},
        {"CAFFE_SAME puts it before", OZM_NN_PADDING_CAFFE_SAME, 6, 3, 2, 1, 0, 0, {1, 0}},
        {"dilated SAME", OZM_NN_PADDING_SAME, 4, 3, 1, 2, 0, 0, {2, 2}},
        {"VALID", OZM_NN_PADDING_VALID, 4, 3, 1, 2, 0, 0, {0, 0}},
        {"NONE", OZM_NN_PADDING_NONE, 4, 3, 1, 1, 0, 0, {0, 0}},
    };
    for (const pad_case& c : cases) {
        SCOPED_TRACE(c.what);
        ozm_nn_padding p = padding(c.type);
        EXPECT_EQ(ozm_nn_builder_helper::compute_conv_padding({1, c.in, 8, 3}, {4, c.kernel, 1, 3},
                                                              {1, c.stride, 1, 1},
                                                              {1, c.dilation, 1, 1}, p),
                  c.status);
        // Stops the test before the indexing below if the list has another length.
        ASSERT_EQ(p.custom.pads.size(), 4u);
        EXPECT_EQ(p.custom.pads[0], pad_pair(0, 0));
        EXPECT_EQ(p.custom.pads[1], c.height);
        EXPECT_EQ(p.custom.pads[2], pad_pair(0, 0));  // a 1-wide kernel needs none
        EXPECT_EQ(p.custom.pads[3], pad_pair(0, 0));
    }
}

// Without padding, 4 rows at stride 2 under a 3-high kernel spread to 3 x 2 + 3 = 9. The total is
// 9 minus the requested output: 1 for 8, 0 for 9 and -1 for 10, where the negative unit goes
// after, like a positive odd one.
TEST(builder_helper, DeconvPaddingMayBeNegative) {
    const pad_case cases[] = {
        {"output 8", OZM_NN_PADDING_SAME, 4, 3, 2, 1, 8, 0, {0, 1}},
        {"output 9", OZM_NN_PADDING_SAME, 4, 3, 2, 1, 9, 0, {0, 0}},
        {"output 10", OZM_NN_PADDING_SAME, 4, 3, 2, 1, 10, 0, {0, -1}},
        {"CAFFE_SAME swaps", OZM_NN_PADDING_CAFFE_SAME, 4, 3, 2, 1, 8, 0, {1, 0}},
    };
    for (const pad_case& c : cases) {
        SCOPED_TRACE(c.what);
        ozm_nn_padding p = padding(c.type);
        EXPECT_EQ(ozm_nn_builder_helper::compute_deconv_padding({1, c.in, 1, 3}, {4, c.kernel, 1, 3},
                                                                {1, c.stride, 1, 1},
                                                                {1, c.dilation, 1, 1},
                                                                {1, c.out, 1, 4}, p),
                  c.status);
        ASSERT_EQ(p.custom.pads.size(), 4u);
        EXPECT_EQ(p.custom.pads[1], c.height);
    }
}

TEST(builder_helper, PaddingRefusals) {
    const ozm_nn_tensor_shape in = {1, 5, 5, 3}, filter = {4, 3, 3, 3};
    // Custom pads of full length are accepted and left as they were.
    ozm_nn_padding custom = padding(OZM_NN_PADDING_CUSTOM, {{0, 0}, {1, 2}, {3, 4}, {0, 0}});
    EXPECT_EQ(ozm_nn_builder_helper::compute_conv_padding(in, filter, {1, 1, 1, 1}, {1, 1, 1, 1}, custom), 0u);
    EXPECT_EQ(custom.custom.pads[1], pad_pair(1, 2));
    // One pair where four dimensions need one each.
    ozm_nn_padding short_custom = padding(OZM_NN_PADDING_CUSTOM, {{0, 0}});
    EXPECT_EQ(ozm_nn_builder_helper::compute_conv_padding(in, filter, {1, 1, 1, 1}, {1, 1, 1, 1}, short_custom), 5u);
    for (ozm_nn_padding_type t : {OZM_NN_PADDING_UNKNOWN, OZM_NN_PADDING_INVALID}) {
        ozm_nn_padding p = padding(t);
        EXPECT_EQ(ozm_nn_builder_helper::compute_conv_padding(in, filter, {1, 1, 1, 1}, {1, 1, 1, 1}, p), 5u);
    }
    ozm_nn_padding same = padding(OZM_NN_PADDING_SAME);
    // A shape of three dimensions is refused, and on the next line a stride of 0, by which the
    // size would have to be divided.
    EXPECT_EQ(ozm_nn_builder_helper::compute_conv_padding({1, 5, 5}, filter, {1, 1, 1, 1}, {1, 1, 1, 1}, same), 5u);
    EXPECT_EQ(ozm_nn_builder_helper::compute_conv_padding(in, filter, {1, 0, 1, 1}, {1, 1, 1, 1}, same), 5u);
    // The same object went through both refused calls, so this shows that a refusal writes no
    // pads.
    EXPECT_TRUE(same.custom.pads.empty());
}

TEST(builder_helper, ConvOutputShape) {
    ozm_nn_tensor_shape out;
    const ozm_nn_padding pads = padding(OZM_NN_PADDING_CUSTOM, {{0, 0}, {1, 1}, {1, 1}, {0, 0}});
    EXPECT_EQ(ozm_nn_builder_helper::compute_conv_output_shape({1, 5, 5, 8}, {16, 3, 3, 8}, {1, 2, 2, 1},
                                                               {1, 1, 1, 1}, pads, out),
              0u);
    // (5 + 1 + 1 - 3) / 2 + 1 = 3 in both directions; the depth comes from the first entry of the
    // filter.
    EXPECT_EQ(out, (ozm_nn_tensor_shape{1, 3, 3, 16}));

    // The kernel term is formed in 64 bits for any filter size a file can
    // give: 6 - (INT32_MIN - 1) rows, beyond int and saturated.
    EXPECT_EQ(ozm_nn_builder_helper::compute_conv_output_shape({1, 5, 5, 8}, {16, INT32_MIN, 3, 8},
                                                               {1, 1, 2, 1}, {1, 1, 1, 1}, pads, out),
              0u);
    // Only the height saturates, and the status stays 0. The width is computed as usual: (5 + 2 -
    // 3) / 2 + 1 = 3.
    EXPECT_EQ(out, (ozm_nn_tensor_shape{1, INT32_MAX, 3, 16}));

    // VALID padding of a height-4 input under a dilated 3-high kernel: no rows.
    const ozm_nn_padding valid = padding(OZM_NN_PADDING_VALID, {{0, 0}, {0, 0}, {0, 0}, {0, 0}});
    // Dilation 2 stretches the 3-high kernel to 5 rows, so the height is 4 - 5 + 1 = 0.
    EXPECT_EQ(ozm_nn_builder_helper::compute_conv_output_shape({1, 4, 4, 8}, {16, 3, 1, 8}, {1, 1, 1, 1},
                                                               {1, 2, 1, 1}, valid, out),
              5u);
    // The shape is written although the call reports 5, so a caller has to look at the status, not
    // at whether out was filled.
    EXPECT_EQ(out, (ozm_nn_tensor_shape{1, 0, 4, 16}));

    // Status 2 answers a stride, dilation, padding or size in the batch or depth dimension that
    // the function does not take. Status 5 answers input it cannot compute with: a zero stride, or
    // a SAME padding whose pads were not computed beforehand.
    const struct {
        const char* what;
        ozm_nn_tensor_shape in;
        ozm_nn_dims_info stride, dilation;
        ozm_nn_padding pad;
        uint32_t status;
    } refusals[] = {
        {"batch of two", {2, 5, 5, 8}, {1, 1, 1, 1}, {1, 1, 1, 1}, pads, 2},
        {"depth stride", {1, 5, 5, 8}, {1, 1, 1, 2}, {1, 1, 1, 1}, pads, 2},
        {"batch dilation", {1, 5, 5, 8}, {1, 1, 1, 1}, {2, 1, 1, 1}, pads, 2},
        {"depth padding", {1, 5, 5, 8}, {1, 1, 1, 1}, {1, 1, 1, 1},
         padding(OZM_NN_PADDING_CUSTOM, {{0, 0}, {1, 1}, {1, 1}, {0, 1}}), 2},
        {"short pad list", {1, 5, 5, 8}, {1, 1, 1, 1}, {1, 1, 1, 1}, padding(OZM_NN_PADDING_SAME), 5},
        {"zero stride", {1, 5, 5, 8}, {1, 0, 1, 1}, {1, 1, 1, 1}, pads, 5},
    };
    for (const auto& r : refusals) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(ozm_nn_builder_helper::compute_conv_output_shape(r.in, {16, 3, 3, 8}, r.stride,
                                                                   r.dilation, r.pad, out),
                  r.status);
    }
}

}  // namespace
