// How a compiled network's io tensor becomes the runtime's buffer
// descriptor: the plain and depth-32 storage forms, the quantisation kinds
// and the refusals.
#include <gtest/gtest.h>

#include <vector>

#include "api/translate_tensor_to_buffer.h"
#include "graph/ozm_nn_tensor_base.h"
#include "platform/android_log_capture.h"
#include "platform/wyx_buffer_desc.h"

namespace {

// {type, length, offset, element size, count, alignment, block, padding,
// stride, flags}
using dim_words = std::vector<uint32_t>;

dim_words words(const wyx_buffer_dim& d) {
    return {d.dim_type, d.length, d.offset, d.element_size, d.num_elements, d.alignment, d.block_size,
            d.padding, d.stride, d.flags};
}

struct layout_case {
    const char* what;
    ozm_nn_quant_type kind;
    ozm_nn_data_type type;
    ozm_nn_tensor_shape shape;  // batch, height, width, depth
    ozm_nn_data_layout layout;
    uint32_t quant_kind;
    dim_words dims[4];
};

const layout_case kLayouts[] = {
    {"plain depth, width, height; unsigned 8-bit",
     OZM_NN_QUANT_TF8,
     OZM_NN_DATA_UINT8,
     {1, 3, 5, 7},
     {{3, 0, 7, 8}, {2, 1, 5, 7}, {1, 0, 3, 3}},
     WYX_QUANT_TF8,
     {{2, 8, 0, 1, 7, 0, 1, 0, 8, 0},
      {0, 7, 0, 1, 5, 0, 1, 1, 7, 0},
      {1, 3, 0, 1, 3, 0, 1, 0, 3, 0},
      {3, 0, 0, 1, 0, 0, 0, 0, 1000, 0}}},
    {"plain with batch last; signed 16-bit scales the innermost by 2",
     OZM_NN_QUANT_TF16,
     OZM_NN_DATA_INT16,
     {2, 4, 6, 3},
     {{3, 1, 3, 5}, {2, 0, 6, 6}, {1, 0, 4, 4}, {0, 0, 2, 2}},
     WYX_QUANT_SIGNED_TF16,
     {{2, 10, 0, 2, 3, 0, 1, 2, 10, 0},
      {0, 6, 0, 1, 6, 0, 1, 0, 6, 0},
      {1, 4, 0, 1, 4, 0, 1, 0, 4, 0},
      {3, 0, 0, 1, 0, 0, 0, 0, 1000, 0}}},
    {"plain width innermost; unsigned 16-bit",
     OZM_NN_QUANT_TF16,
     OZM_NN_DATA_UINT16,
     {1, 2, 9, 4},
     {{2, 0, 9, 16}, {1, 0, 2, 2}, {3, 0, 4, 4}},
     WYX_QUANT_TF16,
     {{0, 32, 0, 2, 9, 0, 1, 0, 32, 0},
      {1, 2, 0, 1, 2, 0, 1, 0, 2, 0},
      {2, 4, 0, 1, 4, 0, 1, 0, 4, 0},
      {3, 0, 0, 1, 0, 0, 0, 0, 1000, 0}}},
    {"depth-32; signed 8-bit",
     OZM_NN_QUANT_TF8,
     OZM_NN_DATA_INT8,
     {1, 5, 10, 40},
     {{3, 4, 32, 32}, {2, 2, 10, 16}, {3, 0, 2, 2}, {1, 1, 5, 8}},
     WYX_QUANT_SIGNED_TF8,
     {{0, 12, 0, 1, 10, 0, 32, 2, 16, 0},
      {2, 44, 0, 1, 40, 0, 1, 4, 44, 0},
      {1, 8, 0, 1, 5, 0, 1, 1, 8, 0},
      {3, 0, 0, 1, 0, 0, 0, 0, 1000, 0}}},
    {"depth-32; unsigned 16-bit doubles the depth record",
     OZM_NN_QUANT_TF16,
     OZM_NN_DATA_UINT16,
     {1, 2, 3, 32},
     {{3, 0, 32, 32}, {2, 0, 3, 3}, {3, 0, 1, 1}, {1, 0, 2, 2}},
     WYX_QUANT_TF16,
     {{0, 3, 0, 1, 3, 0, 32, 0, 3, 0},
      {2, 64, 0, 2, 32, 0, 1, 0, 64, 0},
      {1, 2, 0, 1, 2, 0, 1, 0, 2, 0},
      {3, 0, 0, 1, 0, 0, 0, 0, 1000, 0}}},
};

_wyx_buffer_v2_t fresh_record() {
    _wyx_buffer_v2_t r{};
    r.mem.size = 1000;
    return r;
}

TEST(translate_tensor_to_buffer, storage_forms_become_four_dimension_records) {
    for (const layout_case& c : kLayouts) {
        ozm_nn_quant q(c.kind, -1.0f, 1.0f, c.type, false);
        ozm_nn_tensor_base t("t", c.type, c.shape, q);
        t.storage().layout = c.layout;
        _wyx_buffer_v2_t r = fresh_record();
        ASSERT_EQ(translate_tensor_to_buffer(&t, &r), 0) << c.what;
        EXPECT_EQ(r.desc.num_dims, 4u) << c.what;
        EXPECT_EQ(r.desc.quant_kind, c.quant_kind) << c.what;
        EXPECT_EQ(r.desc.min, -1.0f) << c.what;
        EXPECT_EQ(r.desc.max, 1.0f) << c.what;
        EXPECT_EQ(r.desc.offset, static_cast<float>(q.offset)) << c.what;
        EXPECT_EQ(r.desc.delta, q.scale) << c.what;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(words(r.desc.dims[i]), c.dims[i]) << c.what << " dim " << i;
        }
    }
}

struct refusal_case {
    const char* what;
    ozm_nn_quant_type kind;
    ozm_nn_data_type type;
    ozm_nn_tensor_shape shape;
    ozm_nn_data_layout layout;
    const char* message;
};

const ozm_nn_data_layout kPlain = {{3, 0, 4, 4}, {2, 0, 4, 4}, {1, 0, 4, 4}};

const refusal_case kRefusals[] = {
    {"32-bit quantisation", OZM_NN_QUANT_TF32, OZM_NN_DATA_INT32, {1, 4, 4, 4}, kPlain,
     "Invalid Quant Type for D32 buffer"},
    {"no quantisation", OZM_NN_QUANT_NONE, OZM_NN_DATA_FLOAT32, {1, 4, 4, 4}, kPlain,
     "Invalid Quant Type for D32 buffer"},
    {"two stored dimensions", OZM_NN_QUANT_TF8, OZM_NN_DATA_UINT8, {1, 4, 4, 4},
     {{3, 0, 4, 4}, {2, 0, 4, 4}}, "Unsupported type"},
    {"four entries, last not the batch, not depth-32", OZM_NN_QUANT_TF8, OZM_NN_DATA_UINT8, {1, 4, 4, 4},
     {{3, 0, 4, 4}, {2, 0, 4, 4}, {1, 0, 4, 4}, {3, 0, 1, 1}}, "Unsupported type"},
    {"depth-32 block of another width", OZM_NN_QUANT_TF8, OZM_NN_DATA_UINT8, {1, 4, 4, 40},
     {{3, 0, 16, 16}, {2, 0, 4, 4}, {3, 0, 3, 3}, {1, 0, 4, 4}}, "Unsupported type"},
    {"dimension id beyond depth", OZM_NN_QUANT_TF8, OZM_NN_DATA_UINT8, {1, 4, 4, 4},
     {{4, 0, 4, 4}, {2, 0, 4, 4}, {1, 0, 4, 4}}, "Unsupported type"},
    {"shape of three sizes", OZM_NN_QUANT_TF8, OZM_NN_DATA_UINT8, {4, 4, 4}, kPlain, "Unsupported type"},
    {"negative size", OZM_NN_QUANT_TF8, OZM_NN_DATA_UINT8, {1, -4, 4, 4}, kPlain, "Unsupported type"},
    {"length past 32 bits", OZM_NN_QUANT_TF16, OZM_NN_DATA_UINT16, {1, 4, 4, 4},
     {{3, 0, 4, 0x80000000u}, {2, 0, 4, 4}, {1, 0, 4, 4}}, "Unsupported type"},
};

TEST(translate_tensor_to_buffer, undescribable_tensors_are_refused) {
    for (const refusal_case& c : kRefusals) {
        ozm_nn_quant q(c.kind, -1.0f, 1.0f, c.type, false);
        ozm_nn_tensor_base t("t", c.type, c.shape, q);
        t.storage().layout = c.layout;
        _wyx_buffer_v2_t r = fresh_record();
        android_log_capture::instance().clear();
        EXPECT_EQ(translate_tensor_to_buffer(&t, &r), -1) << c.what;
        EXPECT_TRUE(android_log_capture::instance().contains(c.message)) << c.what;
    }
    _wyx_buffer_v2_t r = fresh_record();
    EXPECT_EQ(translate_tensor_to_buffer(nullptr, &r), -1);
}

TEST(translate_tensor_to_buffer, scale_is_copied_only_for_quantised_kinds) {
    ozm_nn_quant q(OZM_NN_QUANT_NONE, -2.0f, 2.0f, OZM_NN_DATA_FLOAT32, false);
    q.offset = 5;
    q.scale = 0.5f;
    ozm_nn_tensor_base t("t", OZM_NN_DATA_FLOAT32, {1, 4, 4, 4}, q);
    t.storage().layout = kPlain;
    _wyx_buffer_v2_t r = fresh_record();
    translate_tensor_to_buffer(&t, &r);
    EXPECT_EQ(r.desc.quant_kind, 0u);
    EXPECT_EQ(r.desc.min, -2.0f);
    EXPECT_EQ(r.desc.max, 2.0f);
    EXPECT_EQ(r.desc.offset, 0.0f);
    EXPECT_EQ(r.desc.delta, 0.0f);
}

}  // namespace
