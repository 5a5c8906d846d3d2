#include "graph/ozm_nn_tensor_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graph/ozm_nn_logging.h"
#include "support/tensor_bytes.h"

namespace {

using wyx_test::bytes_of;
using wyx_test::set_bytes;
using wyx_test::u16_bytes;

const float kNaN = std::numeric_limits<float>::quiet_NaN();

std::unique_ptr<ozm_nn_tensor_base> make(ozm_nn_data_type type, const ozm_nn_quant& q,
                                         const ozm_nn_tensor_shape& shape = {1, 1, 1, 4}) {
    return std::make_unique<ozm_nn_tensor_base>("t", type, shape, q);
}

class log_level_guard {
public:
    explicit log_level_guard(uint32_t level) : saved_(ozm_nn_logging::level()) {
        ozm_nn_logging::set_level(level);
    }
    ~log_level_guard() { ozm_nn_logging::set_level(saved_); }

private:
    uint32_t saved_;
};

TEST(ozm_nn_tensor_base, NewTensorDefaults) {
    auto t = make(OZM_NN_DATA_UINT8, ozm_nn_quant());
    EXPECT_EQ(t->ref_count(), 0u);
    EXPECT_EQ(t->id(), 0xFFFFFFFFu);
    EXPECT_EQ(t->rank(), 4);
    EXPECT_EQ(t->flag(), 0u);
    EXPECT_EQ(t->storage().data, nullptr);
    EXPECT_EQ(t->storage().size, 0u);
    EXPECT_TRUE(t->storage().layout.empty());
    EXPECT_FALSE(t->data_ownership());
    EXPECT_EQ(t->kwyf_status(), OZM_NN_KWYF_DEFAULT);
    EXPECT_EQ(t->ref_tensor(), nullptr);
}

TEST(ozm_nn_tensor_base, ElementSizeByType) {
    const uint32_t expected[] = {4, 2, 1, 2, 4, 1, 2, 4, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (uint32_t type = 0; type < 10; ++type) {
        auto t = make(static_cast<ozm_nn_data_type>(type), ozm_nn_quant());
        EXPECT_EQ(t->element_size(), expected[type]) << type;
    }
}

TEST(ozm_nn_tensor_base, RankAtMostFour) {
    auto t = make(OZM_NN_DATA_UINT8, ozm_nn_quant());
    EXPECT_EQ(t->set_rank(5), 2u);
    EXPECT_EQ(t->rank(), 4);
    EXPECT_EQ(t->set_rank(3), 0u);
    EXPECT_EQ(t->rank(), 3);
}

TEST(ozm_nn_tensor_base, ReferenceCountDoesNotDropBelowZero) {
    auto t = make(OZM_NN_DATA_UINT8, ozm_nn_quant());
    t->add_ref();
    t->add_ref();
    EXPECT_EQ(t->ref_count(), 2u);
    EXPECT_EQ(t->remove_ref(), 1u);
    EXPECT_EQ(t->remove_ref(), 0u);
    EXPECT_EQ(t->remove_ref(), 0u);
}

TEST(ozm_nn_tensor_base, LayoutNamesStoredDimensions) {
    auto t = make(OZM_NN_DATA_UINT8, ozm_nn_quant());
    t->storage().layout = {{3, 0, 32, 32}, {2, 0, 4, 4}, {3, 0, 1, 1}, {7, 0, 4, 4}};
    EXPECT_EQ(t->layout(), (ozm_nn_tensor_layout{OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH,
                                                 OZM_NN_DIM_DEPTH, OZM_NN_DIM_OTHER}));
}

TEST(ozm_nn_tensor_base, DumpMetaInfo) {
    auto t = make(OZM_NN_DATA_UINT8, ozm_nn_quant(OZM_NN_QUANT_TF8, 0.0f, 1.0f, false, false),
                  {1, 4, 4, 8});
    t->set_id(7);
    t->storage().layout = {{3, 0, 8, 8}, {2, 0, 4, 4}, {1, 0, 4, 4}, {0, 0, 1, 1}};
    std::ostringstream os;
    EXPECT_EQ(t->dump_meta_info(os), 0u);
    EXPECT_EQ(os.str(), " ID:7 DT:2 Shape:[1,4,4,8] Storage:[8,4,4,1] Quantization:TF8:[0,1]:[0,0.00392157]");

    auto unset = make(OZM_NN_DATA_FLOAT32, ozm_nn_quant(), {2});
    std::ostringstream os2;
    unset->dump_meta_info(os2);
    EXPECT_EQ(os2.str(), " ID:4294967295 DT:0 Shape:[2] Storage:[] Quantization:NONE:[nan,nan]:[0,nan]");
}

TEST(ozm_nn_tensor_base, SameTensorComparesTypeShapeKindSignAndRange) {
    const ozm_nn_quant tf8(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false);
    ozm_nn_quant near_min = tf8;
    near_min.min += 1e-8f;
    ozm_nn_quant other_params = tf8;
    other_params.offset = 3;
    other_params.scale = 9.0f;
    ozm_nn_quant far_min = tf8;
    far_min.min = -0.5f;
    ozm_nn_quant signed_q = tf8;
    signed_q.is_signed = true;
    ozm_nn_quant per_channel = tf8;
    per_channel.per_channel_range.push_back({0.0f, 1.0f});
    struct same_case {
        const char* what;
        ozm_nn_data_type type;
        ozm_nn_tensor_shape shape;
        ozm_nn_quant q;
        bool same;
    };
    const same_case cases[] = {
        {"equal", OZM_NN_DATA_UINT8, {1, 1, 1, 4}, tf8, true},
        {"min within epsilon", OZM_NN_DATA_UINT8, {1, 1, 1, 4}, near_min, true},
        {"offset and scale ignored", OZM_NN_DATA_UINT8, {1, 1, 1, 4}, other_params, true},
        {"min differs", OZM_NN_DATA_UINT8, {1, 1, 1, 4}, far_min, false},
        {"data type differs", OZM_NN_DATA_INT8, {1, 1, 1, 4}, tf8, false},
        {"shape differs", OZM_NN_DATA_UINT8, {1, 1, 4}, tf8, false},
        {"sign differs", OZM_NN_DATA_UINT8, {1, 1, 1, 4}, signed_q, false},
        {"channel lists differ", OZM_NN_DATA_UINT8, {1, 1, 1, 4}, per_channel, false},
    };
    auto base = make(OZM_NN_DATA_UINT8, tf8);
    for (const same_case& c : cases) {
        auto other = make(c.type, c.q, c.shape);
        EXPECT_EQ(base->same_tensor(*other), c.same) << c.what;
    }
    // Unset ranges never compare equal, even to themselves.
    auto unset = make(OZM_NN_DATA_UINT8, ozm_nn_quant());
    EXPECT_FALSE(unset->same_tensor(*unset));
}

TEST(ozm_nn_tensor_base, SharedCloneBorrowsTheBytes) {
    auto t = make(OZM_NN_DATA_UINT8, ozm_nn_quant());
    set_bytes(*t, {1, 2, 3, 4}, 16);
    t->set_id(42);
    t->set_flag(OZM_NN_TENSOR_CONSTANT);
    t->storage().kind = 9;
    t->storage().layout = {{3, 0, 4, 4}};
    std::unique_ptr<ozm_nn_tensor> copy(t->clone(true));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->id(), 42u);
    EXPECT_EQ(copy->storage().data, t->storage().data);
    EXPECT_EQ(copy->storage().offset, 16u);
    EXPECT_EQ(copy->storage().size, 4u);
    EXPECT_EQ(copy->storage().kind, 9u);
    EXPECT_EQ(copy->storage().layout.size(), 1u);
    EXPECT_FALSE(copy->data_ownership());
    EXPECT_EQ(copy->flag(), 0u);  // the flag is not copied
    copy.reset();
    EXPECT_EQ(bytes_of(*t), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(ozm_nn_tensor_base, DeepCloneOwnsACopyAtOffsetZero) {
    auto t = make(OZM_NN_DATA_UINT8, ozm_nn_quant());
    set_bytes(*t, {5, 6, 7, 8}, 16);
    std::unique_ptr<ozm_nn_tensor> copy(t->clone(false));
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->storage().data, t->storage().data);
    EXPECT_EQ(copy->storage().offset, 0u);
    EXPECT_TRUE(copy->data_ownership());
    EXPECT_EQ(bytes_of(*copy), (std::vector<uint8_t>{5, 6, 7, 8}));
}

TEST(ozm_nn_tensor_base, DeepCloneOfMissingBytesFails) {
    auto t = make(OZM_NN_DATA_UINT8, ozm_nn_quant());
    t->storage().size = 8;
    EXPECT_EQ(t->clone(false), nullptr);
    std::unique_ptr<ozm_nn_tensor> empty(make(OZM_NN_DATA_UINT8, ozm_nn_quant())->clone(false));
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->storage().size, 0u);
}

// The four conversion modes over the tensors they act on and leave alone.
TEST(ozm_nn_tensor_base, ConversionModes) {
    log_level_guard quiet(0);
    const ozm_nn_quant tf8_01(OZM_NN_QUANT_TF8, 0.0f, 1.0f, false, false);
    const ozm_nn_quant tf16_01(OZM_NN_QUANT_TF16, 0.0f, 1.0f, false, false);
    ozm_nn_quant tf8_nan = tf8_01;
    tf8_nan.min = kNaN;
    struct mode_case {
        const char* what;
        ozm_nn_data_type type;
        ozm_nn_quant q;
        bool with_data;
        uint32_t mode;
        uint32_t status;
        ozm_nn_data_type type_after;
        ozm_nn_quant_type kind_after;
    };
    const mode_case cases[] = {
        {"mode 1 weight", OZM_NN_DATA_UINT8, tf8_01, true, 1, 0, OZM_NN_DATA_UINT16, OZM_NN_QUANT_TF16},
        {"mode 1 activation", OZM_NN_DATA_UINT8, tf8_01, false, 1, 0, OZM_NN_DATA_UINT16, OZM_NN_QUANT_TF16},
        {"mode 1 signed type untouched", OZM_NN_DATA_INT8, tf8_01, true, 1, 0, OZM_NN_DATA_INT8, OZM_NN_QUANT_TF8},
        {"mode 1 unset range", OZM_NN_DATA_UINT8, tf8_nan, false, 1, 5, OZM_NN_DATA_UINT8, OZM_NN_QUANT_TF8},
        {"mode 2 activation", OZM_NN_DATA_UINT8, tf8_01, false, 2, 0, OZM_NN_DATA_UINT16, OZM_NN_QUANT_TF16},
        {"mode 2 unset range", OZM_NN_DATA_UINT8, tf8_nan, false, 2, 0, OZM_NN_DATA_UINT16, OZM_NN_QUANT_TF16},
        {"mode 2 weight untouched", OZM_NN_DATA_UINT8, tf8_01, true, 2, 0, OZM_NN_DATA_UINT8, OZM_NN_QUANT_TF8},
        {"mode 3 weight", OZM_NN_DATA_UINT16, tf16_01, true, 3, 0, OZM_NN_DATA_UINT8, OZM_NN_QUANT_TF8},
        {"mode 3 activation untouched", OZM_NN_DATA_UINT16, tf16_01, false, 3, 0, OZM_NN_DATA_UINT16, OZM_NN_QUANT_TF16},
        {"mode 4 activation", OZM_NN_DATA_UINT16, tf16_01, false, 4, 0, OZM_NN_DATA_UINT8, OZM_NN_QUANT_TF8},
        {"mode 4 on 8-bit untouched", OZM_NN_DATA_UINT8, tf8_01, true, 4, 0, OZM_NN_DATA_UINT8, OZM_NN_QUANT_TF8},
        {"mode 7", OZM_NN_DATA_UINT8, tf8_01, true, 7, 2, OZM_NN_DATA_UINT8, OZM_NN_QUANT_TF8},
        {"mode 0", OZM_NN_DATA_UINT8, tf8_01, true, 0, 2, OZM_NN_DATA_UINT8, OZM_NN_QUANT_TF8},
    };
    for (const mode_case& c : cases) {
        SCOPED_TRACE(c.what);
        auto t = make(c.type, c.q);
        EXPECT_EQ(t->convert(c.with_data, c.mode), c.status);
        EXPECT_EQ(t->data_type(), c.type_after);
        EXPECT_EQ(t->quantization().type, c.kind_after);
    }
}

TEST(ozm_nn_tensor_base, Mode1RewritesWeightsAs16BitValues) {
    auto t = make(OZM_NN_DATA_UINT8, ozm_nn_quant(OZM_NN_QUANT_TF8, 0.0f, 1.0f, false, false));
    set_bytes(*t, {0, 1, 128, 255}, 3);
    EXPECT_EQ(t->convert(true, OZM_NN_CONVERT_W8A8_TO_W16A16), 0u);
    const ozm_nn_quant& q = t->quantization();
    EXPECT_EQ(q.qmin, 0);
    EXPECT_EQ(q.qmax, 65535);
    EXPECT_FLOAT_EQ(q.scale, 1.0f / 65535.0f);
    EXPECT_EQ(q.offset, 0);
    EXPECT_EQ(t->storage().offset, 0u);
    EXPECT_TRUE(t->data_ownership());
    // q * 257 is the 16-bit code of the same real value.
    EXPECT_EQ(bytes_of(*t), u16_bytes({0, 257, 32896, 65535}));
}

TEST(ozm_nn_tensor_base, Mode4RestoresThe8BitValues) {
    auto t = make(OZM_NN_DATA_UINT16, ozm_nn_quant(OZM_NN_QUANT_TF16, -1.0f, 1.0f, false, false));
    set_bytes(*t, u16_bytes({0, 257, 32896, 65535}));
    EXPECT_EQ(t->convert(true, OZM_NN_CONVERT_W16A16_TO_W8A8), 0u);
    EXPECT_EQ(t->data_type(), OZM_NN_DATA_UINT8);
    const ozm_nn_quant& q = t->quantization();
    EXPECT_EQ(q.qmin, 0);
    EXPECT_EQ(q.qmax, 255);
    EXPECT_FLOAT_EQ(q.scale, 2.0f / 255.0f);
    EXPECT_EQ(q.offset, -128);
    EXPECT_EQ(bytes_of(*t), (std::vector<uint8_t>{0, 1, 128, 255}));
}

TEST(ozm_nn_tensor_base, SignedWeightsGetTheSignedRange) {
    log_level_guard quiet(0);
    auto t = make(OZM_NN_DATA_UINT8, ozm_nn_quant(OZM_NN_QUANT_TF8, -1.0f, 1.0f, true, false));
    EXPECT_EQ(t->convert(false, OZM_NN_CONVERT_W8A8_TO_W16A16), 0u);
    EXPECT_EQ(t->quantization().qmin, -32768);
    EXPECT_EQ(t->quantization().qmax, 32767);
    EXPECT_EQ(t->quantization().offset, 0);
}

TEST(ozm_nn_tensor_base, FailedDataConversionKeepsTheNewDescription) {
    log_level_guard quiet(0);
    // The shape is not four-dimensional, so the data cannot be rewritten.
    auto t = make(OZM_NN_DATA_UINT8, ozm_nn_quant(OZM_NN_QUANT_TF8, 0.0f, 1.0f, false, false), {4});
    set_bytes(*t, {1, 2, 3, 4});
    EXPECT_EQ(t->convert(true, OZM_NN_CONVERT_W8A8_TO_W16A16), 5u);
    EXPECT_EQ(t->data_type(), OZM_NN_DATA_UINT16);
    EXPECT_EQ(t->quantization().type, OZM_NN_QUANT_TF16);
    EXPECT_EQ(bytes_of(*t), (std::vector<uint8_t>{1, 2, 3, 4}));
}

TEST(ozm_nn_tensor_base, ZeroScaleWarnsAndGivesOffsetZero) {
    log_level_guard warnings(2);
    auto t = make(OZM_NN_DATA_UINT16, ozm_nn_quant(OZM_NN_QUANT_TF16, 0.5f, 1.0f, false, false));
    t->quantization().min = 0.5f;
    t->quantization().max = 0.5f;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(t->convert(false, OZM_NN_CONVERT_W16A16_TO_W8A8), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Bad quantization: zero scale!\n");
    EXPECT_EQ(t->quantization().scale, 0.0f);
    EXPECT_EQ(t->quantization().offset, 0);
}

TEST(ozm_nn_tensor_base, WidenAndNarrowKeepIntegerValues) {
    auto t = make(OZM_NN_DATA_UINT8, ozm_nn_quant(OZM_NN_QUANT_TF8, 0.0f, 1.0f, false, false));
    set_bytes(*t, {0, 7, 255}, 2);
    EXPECT_EQ(t->convert_to_16(), 0u);
    EXPECT_EQ(bytes_of(*t), u16_bytes({0, 7, 255}));
    EXPECT_EQ(t->storage().offset, 0u);

    auto n = make(OZM_NN_DATA_UINT16, ozm_nn_quant(OZM_NN_QUANT_TF16, 0.0f, 1.0f, false, false));
    n->quantization().offset = -300;
    set_bytes(*n, u16_bytes({300, 65535}));
    float scale = n->quantization().scale;
    EXPECT_EQ(n->convert_to_8(), 0u);
    EXPECT_EQ(bytes_of(*n), (std::vector<uint8_t>{1, 255}));
    EXPECT_EQ(n->storage().size, 2u);
    EXPECT_EQ(n->quantization().scale, scale * 256.0f);
    EXPECT_EQ(n->quantization().offset, -2);  // arithmetic shift of -300

    auto none = make(OZM_NN_DATA_UINT8, ozm_nn_quant());
    EXPECT_EQ(none->convert_to_16(), 5u);
    EXPECT_EQ(none->convert_to_8(), 5u);
    ozm_nn_quant target;
    EXPECT_EQ(none->requantize_to_16(target), 5u);
    EXPECT_EQ(none->requantize_to_8(target), 5u);
}

TEST(ozm_nn_tensor_base, RequantizeKeepsKindAndType) {
    auto t = make(OZM_NN_DATA_UINT8, ozm_nn_quant(OZM_NN_QUANT_TF8, 0.0f, 255.0f, false, false));
    set_bytes(*t, {0, 1, 2, 3});
    ozm_nn_quant target(OZM_NN_QUANT_TF16, 0.0f, 510.0f, false, 0, 2.0f, false);
    EXPECT_EQ(t->requantize_to_16(target), 0u);
    EXPECT_EQ(t->data_type(), OZM_NN_DATA_UINT8);
    EXPECT_EQ(t->quantization().type, OZM_NN_QUANT_TF8);
    EXPECT_EQ(bytes_of(*t), u16_bytes({0, 1, 1, 2}));
}

TEST(ozm_nn_tensor_base, DumpDataWritesTheBytes) {
    std::string path = ::testing::TempDir() + "ozm_nn_tensor_dump.bin";
    std::remove(path.c_str());
    auto empty = make(OZM_NN_DATA_UINT8, ozm_nn_quant());
    EXPECT_EQ(empty->dump_data(path), 5u);
    EXPECT_FALSE(std::ifstream(path).good());

    auto t = make(OZM_NN_DATA_UINT8, ozm_nn_quant());
    set_bytes(*t, {9, 8, 7}, 5);
    EXPECT_EQ(t->dump_data(path), 0u);
    std::ifstream in(path, std::ios::binary);
    std::vector<char> got((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(got, (std::vector<char>{9, 8, 7}));
    std::remove(path.c_str());
    // An unwritable path is not reported.
    EXPECT_EQ(t->dump_data("/nonexistent-dir/x.bin"), 0u);
}

}  // namespace
