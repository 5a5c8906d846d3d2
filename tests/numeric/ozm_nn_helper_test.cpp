/*
 * Exercises the numeric helpers one at a time: deriving scale and offset from a real range,
 * converting stored codes between widths, printing vectors and layouts, and allocating tensor
 * storage. Most tests run a table of cases through one loop, with a trace label naming the failing
 * row. Throughout, a code is round(real / scale) - offset, and the offset is round(min / scale) -
 * qmin. The conversion and allocation tests also check who owns the buffer afterwards and that a
 * refused call leaves the storage as it was.
 */
#include "numeric/ozm_nn_helper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "graph/ozm_nn_logging.h"
#include "support/tensor_bytes.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor_base.h"

namespace {

using wyx_test::bytes_of;
using wyx_test::set_bytes;
using wyx_test::u16_bytes;

// Marks a quantization value as unset in the refusal cases.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The logging level is shared by the whole process, while some tests compare printed text exactly.
// The fixture therefore fixes the level for each test and puts the old one back, so test order
// does not matter.
class helper_test : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = ozm_nn_logging::level();
        ozm_nn_logging::set_level(2);
    }
    void TearDown() override { ozm_nn_logging::set_level(saved_); }

    uint32_t saved_ = 2;
};

// One row of inputs and the complete result expected for it. Scale is compared for exact equality,
// so rows write it as the expression that yields the same float rather than as a rounded decimal.
struct requant_case {
    const char* what;
    ozm_nn_quant_type kind;
    bool is_signed;
    float min;
    float max;
    bool symmetric;
    uint32_t status;
    int64_t qmin;
    int64_t qmax;
    float scale;
    int32_t offset;
    // The exact standard output, where an empty string means that nothing may be printed.
    const char* log;
};

TEST_F(helper_test, ReQuantizationWorkedExamples) {
    // Symmetric signed ranges drop the lowest code: -127..127 has 254 steps, so -1..1 gives 2/254
    // = 1/127 and offset round(-127) + 127 = 0. A scale below the epsilon only logs a message; the
    // status stays 0 and the tiny scale is kept. Symmetric with unsigned always gives 5 in these
    // rows, but the message appears only when the offset is not zero, and the computed fields are
    // written either way.
    const requant_case cases[] = {
        {"unsigned TF8 -1..1", OZM_NN_QUANT_TF8, false, -1.0f, 1.0f, false, 0, 0, 255,
         2.0f / 255.0f, -128, ""},
        {"signed TF8 -1..1", OZM_NN_QUANT_TF8, true, -1.0f, 1.0f, false, 0, -128, 127,
         2.0f / 255.0f, 0, ""},
        {"signed symmetric TF8", OZM_NN_QUANT_TF8, true, -1.0f, 1.0f, true, 0, -127, 127,
         1.0f / 127.0f, 0, ""},
        {"unsigned TF8 0..6", OZM_NN_QUANT_TF8, false, 0.0f, 6.0f, false, 0, 0, 255,
         6.0f / 255.0f, 0, ""},
        {"unsigned TF8 0..1", OZM_NN_QUANT_TF8, false, 0.0f, 1.0f, false, 0, 0, 255,
         1.0f / 255.0f, 0, ""},
        {"unsigned TF16 -1..1", OZM_NN_QUANT_TF16, false, -1.0f, 1.0f, false, 0, 0, 65535,
         2.0f / 65535.0f, -32768, ""},
        {"signed symmetric TF16", OZM_NN_QUANT_TF16, true, -2.0f, 2.0f, true, 0, -32767, 32767,
         4.0f / 65534.0f, 0, ""},
        // Every 32-bit step of a small range is below FLT_EPSILON.
        {"signed TF32 -4..4", OZM_NN_QUANT_TF32_PER_CHAN, true, -4.0f, 4.0f, false, 0,
         -2147483648LL, 2147483647LL, static_cast<float>(8.0 / 4294967295.0), 0,
         "Bad quantization: zero scale!\n"},
        {"unsigned TF32 wide range", OZM_NN_QUANT_TF32, false, -2048.0f, 2048.0f, false, 0, 0,
         4294967295LL, static_cast<float>(4096.0 / 4294967295.0), -2147483648LL, ""},
        {"zero range", OZM_NN_QUANT_TF8, false, 0.5f, 0.5f, false, 0, 0, 255, 0.0f, 0,
         "Bad quantization: zero scale!\n"},
        {"symmetric unsigned", OZM_NN_QUANT_TF8, false, -1.0f, 1.0f, true, 5, 0, 255,
         2.0f / 255.0f, -128, "Bad symetric quantization!\n"},
        {"symmetric unsigned, zero offset", OZM_NN_QUANT_TF8, false, 0.0f, 1.0f, true, 5, 0, 255,
         1.0f / 255.0f, 0, ""},
    };
    for (const requant_case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only kind and sign are set beforehand; the call has to fill in the limits, code range,
        // scale and offset.
        ozm_nn_quant q;
        q.type = c.kind;
        q.is_signed = c.is_signed;
        ::testing::internal::CaptureStdout();
        EXPECT_EQ(ozm_nn_helper::re_quantization(q, c.min, c.max, c.symmetric), c.status);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.log);
        EXPECT_EQ(q.min, c.min);
        EXPECT_EQ(q.max, c.max);
        EXPECT_EQ(q.qmin, c.qmin);
        EXPECT_EQ(q.qmax, c.qmax);
        EXPECT_EQ(q.scale, c.scale);
        EXPECT_EQ(q.offset, c.offset);
    }
}

// These kinds return 2, yet scale and offset are still computed from the code range the caller put
// in the record: (2 - -1) / (7 - -8) = 3 / 15 = 0.2.
TEST_F(helper_test, ReQuantizationKeepsTheRangeOfKindsWithoutOne) {
    for (ozm_nn_quant_type kind : {OZM_NN_QUANT_QMN8, OZM_NN_QUANT_QMN16, OZM_NN_QUANT_TF64,
                                   static_cast<ozm_nn_quant_type>(11)}) {
        ozm_nn_quant q;
        q.type = kind;
        q.qmin = -8;
        q.qmax = 7;
        EXPECT_EQ(ozm_nn_helper::re_quantization(q, -1.0f, 2.0f, false), 2u) << kind;
        EXPECT_EQ(q.qmin, -8);
        EXPECT_EQ(q.qmax, 7);
        EXPECT_EQ(q.scale, 0.2f);
        EXPECT_EQ(q.offset, 3);  // round(-5) + 8
    }
    // NONE keeps its range too but is not refused; an empty range must not
    // make the offset undefined.
    ozm_nn_quant none;
    EXPECT_EQ(ozm_nn_helper::re_quantization(none, -1.0f, 1.0f, false), 0u);
    EXPECT_EQ(none.offset, 0);
}

// Real 0.0 of a TF8 range over -1..1 sits half-way between two codes; the
// offset puts it on 128 for the unsigned range and 0 for the signed one.
TEST_F(helper_test, ZeroOfASymmetricRealRangeQuantisesToTheMiddleCode) {
    ozm_nn_quant u(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false);
    // The offset is subtracted, so -128 raises the code of real 0.0 to 128.
    EXPECT_EQ(std::round(0.0f / u.scale) - u.offset, 128.0f);
    ozm_nn_quant s(OZM_NN_QUANT_TF8, -1.0f, 1.0f, true, false);
    EXPECT_EQ(s.offset, 0);
    EXPECT_EQ(std::round(0.0f / s.scale) - s.offset, 0.0f);
}

// With scale going from 1 to 2 and both offsets 0, code 1 becomes 0.5 and rounds to 1, 3 becomes
// 1.5 and rounds to 2, and 255 becomes 127.5 and rounds to 128.
TEST_F(helper_test, RequantData8To16HalvesAwayFromZero) {
    ozm_nn_tensor_base t("t", OZM_NN_DATA_UINT8, {1, 1, 1, 5},
                         ozm_nn_quant(OZM_NN_QUANT_TF8, 0.0f, 255.0f, false, 0, 1.0f, false));
    set_bytes(t, {0, 1, 2, 3, 255}, 4);
    ozm_nn_quant target(OZM_NN_QUANT_TF16, 0.0f, 1.0f, false, 0, 2.0f, false);
    // The template arguments are source type, then destination type. The extra parentheses stop
    // the preprocessor from splitting the macro argument at the comma between them.
    EXPECT_EQ((ozm_nn_helper::requant_data<unsigned char, unsigned short>(t, target)), 0);
    EXPECT_EQ(bytes_of(t), u16_bytes({0, 1, 1, 2, 128}));
    EXPECT_EQ(t.storage().offset, 0u);
    // Size counts bytes: five elements of two bytes.
    EXPECT_EQ(t.storage().size, 10u);
    EXPECT_TRUE(t.data_ownership());
    // The conversion rewrites the data but does not store the target record, so the caller has to
    // do that or the codes will be read with the old scale.
    EXPECT_EQ(t.quantization().type, OZM_NN_QUANT_TF8);
}

// The source offset of -10 makes codes 0, 9, 20 and 5000 stand for -10, -1, 10 and 4990. The 8-bit
// target holds 0..255, so the first two clamp to 0 and the last to 255.
TEST_F(helper_test, RequantData16To8ClampsAndFreesBorrowedDataNever) {
    ozm_nn_tensor_base t("t", OZM_NN_DATA_UINT16, {1, 2, 1, 2},
                         ozm_nn_quant(OZM_NN_QUANT_TF16, 0.0f, 1.0f, false, -10, 1.0f, false));
    std::vector<uint8_t> borrowed = u16_bytes({0, 9, 20, 5000});
    // The vector keeps ownership of this buffer and frees it itself, so the tensor must never
    // release it.
    t.storage().data = borrowed.data();
    t.storage().size = static_cast<uint32_t>(borrowed.size());
    ozm_nn_quant target(OZM_NN_QUANT_TF8, 0.0f, 1.0f, false, 0, 1.0f, false);
    EXPECT_EQ((ozm_nn_helper::requant_data<unsigned short, unsigned char>(t, target)), 0);
    // (q - 10) clamped to 0..255
    EXPECT_EQ(bytes_of(t), (std::vector<uint8_t>{0, 0, 10, 255}));
    EXPECT_EQ(t.storage().size, 4u);
    EXPECT_TRUE(t.data_ownership());
    // The result lives in a new buffer that the tensor owns; the borrowed one is simply let go.
    EXPECT_NE(t.storage().data, borrowed.data());
}

TEST_F(helper_test, RequantDataRefusesWhatItCannotConvert) {
    const ozm_nn_quant good(OZM_NN_QUANT_TF8, 0.0f, 1.0f, false, false);
    ozm_nn_quant nan_scale = good;
    nan_scale.scale = kNaN;
    // Equal limits leave a single code, which is not a usable target range.
    ozm_nn_quant empty_range = good;
    empty_range.qmin = 0;
    empty_range.qmax = 0;
    // A per-channel kind needs channel entries, and this record has none.
    ozm_nn_quant per_channel_empty;
    per_channel_empty.type = OZM_NN_QUANT_TF8_PER_CHAN;
    struct refuse_case {
        const char* what;
        ozm_nn_quant own;
        ozm_nn_quant target;
        ozm_nn_tensor_shape shape;
        uint32_t size;
    };
    // Each row breaks one precondition. In the last, the shape needs 1 * 1 * 2 * 4 = 8 bytes and
    // the storage has 4.
    const refuse_case cases[] = {
        {"own scale unset", nan_scale, good, {1, 1, 1, 4}, 4},
        {"target range empty", good, empty_range, {1, 1, 1, 4}, 4},
        {"per-channel without channels", per_channel_empty, good, {1, 1, 1, 4}, 4},
        {"three dimensions", good, good, {1, 1, 4}, 4},
        {"no elements", good, good, {1, 0, 1, 4}, 4},
        {"negative dimension", good, good, {1, -1, 1, 4}, 4},
        {"storage shorter than the shape", good, good, {1, 1, 2, 4}, 4},
    };
    for (const refuse_case& c : cases) {
        SCOPED_TRACE(c.what);
        ozm_nn_tensor_base t("t", OZM_NN_DATA_UINT8, c.shape, c.own);
        set_bytes(t, std::vector<uint8_t>(c.size, 7), 0);
        // An unchanged pointer and size after the call show that the refusal came before any
        // buffer was replaced.
        uint8_t* before = t.storage().data;
        ozm_nn_quant target = c.target;
        EXPECT_EQ((ozm_nn_helper::requant_data<unsigned char, unsigned short>(t, target)), 5);
        EXPECT_EQ(t.storage().data, before);
        EXPECT_EQ(t.storage().size, c.size);
    }
}

TEST_F(helper_test, DumpVector) {
    std::ostringstream os;
    ozm_nn_helper::dump_vector(std::vector<int>{}, os);
    os << "|";
    // The last value equals the first and the middle two repeat, so a separator chosen by
    // comparing values instead of positions would show up here.
    ozm_nn_helper::dump_vector(std::vector<int>{1, 2, 2, 1}, os);
    os << "|";
    ozm_nn_helper::dump_vector(std::vector<int>{-3, 40}, os);
    os << "|";
    ozm_nn_helper::dump_vector(std::vector<unsigned int>{4294967295u}, os);
    os << "|";
    // Floats use the stream's default precision of six digits, hence 0.333333.
    ozm_nn_helper::dump_vector(std::vector<float>{0.5f, 1.0f / 3.0f}, os);
    EXPECT_EQ(os.str(), "[]|[1,2,2,1]|[-3,40]|[4294967295]|[0.5,0.333333]");
}

// The offset is a byte offset into one layout entry, whose four values are four bytes apart: 8
// selects the third, giving 30, 7 and 5. An offset of 16 lies past the last value and prints 0 for
// each entry instead of reading beyond it.
TEST_F(helper_test, DumpTensorLayoutPicksTheField) {
    std::vector<ozm_nn_layout_per_dim> layout = {{3, 1, 30, 32}, {2, 0, 7, 7}, {1, 2, 5, 9}};
    struct field_case {
        unsigned long offset;
        const char* expected;
    };
    const field_case cases[] = {
        {0, "[3,2,1]"}, {4, "[1,0,2]"}, {8, "[30,7,5]"}, {12, "[32,7,9]"}, {16, "[0,0,0]"},
    };
    for (const field_case& c : cases) {
        std::ostringstream os;
        ozm_nn_helper::dump_tensor_layout(layout, os, c.offset);
        EXPECT_EQ(os.str(), c.expected) << c.offset;
    }
    std::ostringstream empty;
    ozm_nn_helper::dump_tensor_layout({}, empty, 12);
    EXPECT_EQ(empty.str(), "[]");
}

// The order lists dimensions from innermost to outermost, and the byte size is the product of the
// extents times the element size. Shapes are batch, height, width, depth. When depth appears
// twice, the first is a block of 32 and the second the number of blocks, rounded up: depth 40
// needs 2 blocks, so 32 * 7 * 2 * 5 = 2240. A dimension left out of the order does not count, and
// an empty order still allocates one element, 4 bytes for a float.
TEST_F(helper_test, AllocTensorLaysOutTheOrder) {
    struct alloc_case {
        const char* what;
        ozm_nn_data_type type;
        ozm_nn_tensor_shape shape;
        ozm_nn_tensor_layout order;
        std::vector<ozm_nn_layout_per_dim> layout;
        uint32_t bytes;
    };
    const alloc_case cases[] = {
        {"plain order", OZM_NN_DATA_UINT8, {1, 5, 7, 3},
         {OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_HEIGHT, OZM_NN_DIM_BATCH},
         {{3, 0, 3, 3}, {2, 0, 7, 7}, {1, 0, 5, 5}, {0, 0, 1, 1}}, 105},
        {"depth-32 order", OZM_NN_DATA_UINT8, {1, 5, 7, 40},
         {OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_DEPTH, OZM_NN_DIM_HEIGHT},
         {{3, 0, 32, 32}, {2, 0, 7, 7}, {3, 0, 2, 2}, {1, 0, 5, 5}}, 2240},
        // A depth that is a multiple of 32 fills its blocks exactly: one
        // block for 32, two for 64, none more.
        {"depth-32 order, depth 32", OZM_NN_DATA_UINT8, {1, 5, 7, 32},
         {OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_DEPTH, OZM_NN_DIM_HEIGHT},
         {{3, 0, 32, 32}, {2, 0, 7, 7}, {3, 0, 1, 1}, {1, 0, 5, 5}}, 1120},
        {"depth-32 order, depth 64", OZM_NN_DATA_UINT8, {1, 5, 7, 64},
         {OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_DEPTH, OZM_NN_DIM_HEIGHT},
         {{3, 0, 32, 32}, {2, 0, 7, 7}, {3, 0, 2, 2}, {1, 0, 5, 5}}, 2240},
        {"two-byte elements", OZM_NN_DATA_UINT16, {2, 1, 1, 3},
         {OZM_NN_DIM_DEPTH, OZM_NN_DIM_BATCH}, {{3, 0, 3, 3}, {0, 0, 2, 2}}, 12},
        {"empty order", OZM_NN_DATA_FLOAT32, {2, 2, 2, 2}, {}, {}, 4},
        // From 64 KiB on the storage is mapped rather than array new; both
        // kinds read as zero.
        {"one byte short of a mapped block", OZM_NN_DATA_UINT8, {1, 1, 255, 257},
         {OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH}, {{3, 0, 257, 257}, {2, 0, 255, 255}}, 65535},
        {"exactly a mapped block", OZM_NN_DATA_UINT16, {1, 1, 128, 256},
         {OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH}, {{3, 0, 256, 256}, {2, 0, 128, 128}}, 65536},
    };
    for (const alloc_case& c : cases) {
        SCOPED_TRACE(c.what);
        ozm_nn_tensor_base t("t", c.type, c.shape, ozm_nn_quant());
        // Old data, an offset and a non-zero kind are put in place first, so the checks below
        // prove that allocation resets them all.
        set_bytes(t, {1, 2, 3}, 2);
        t.storage().kind = 4;
        ASSERT_EQ(ozm_nn_helper::alloc_tensor(t, c.order), 0u);
        const ozm_nn_data_storage& s = t.storage();
        // This must stop the test on a mismatch, because the loop below indexes the actual layout
        // by the expected length.
        ASSERT_EQ(s.layout.size(), c.layout.size());
        for (size_t i = 0; i < c.layout.size(); ++i) {
            EXPECT_EQ(s.layout[i].dim, c.layout[i].dim) << i;
            EXPECT_EQ(s.layout[i].start, 0u) << i;
            EXPECT_EQ(s.layout[i].size, c.layout[i].size) << i;
            EXPECT_EQ(s.layout[i].extent, c.layout[i].extent) << i;
        }
        EXPECT_EQ(s.size, c.bytes);
        EXPECT_EQ(s.offset, 0u);
        EXPECT_EQ(s.kind, 0u);
        EXPECT_TRUE(t.data_ownership());
        EXPECT_EQ(bytes_of(t), std::vector<uint8_t>(c.bytes, 0));
    }
}

// Unlike requant_data, which moves borrowed data into a buffer of its own, allocation refuses a
// tensor whose data it does not own and leaves the pointer as it is.
TEST_F(helper_test, AllocTensorRefusesBorrowedDataAndOddShapes) {
    const ozm_nn_tensor_layout order = {OZM_NN_DIM_DEPTH};
    ozm_nn_tensor_base borrowed("t", OZM_NN_DATA_UINT8, {1, 1, 1, 4}, ozm_nn_quant());
    uint8_t bytes[4] = {1, 2, 3, 4};
    borrowed.storage().data = bytes;
    borrowed.storage().size = 4;
    EXPECT_EQ(ozm_nn_helper::alloc_tensor(borrowed, order), 5u);
    EXPECT_EQ(borrowed.storage().data, bytes);

    struct shape_case {
        ozm_nn_data_type type;
        ozm_nn_tensor_shape shape;
    };
    // The float row needs 2147483647 * 4 = 8589934588 bytes, more than the 32-bit size field can
    // hold, so the product has to be checked before it is narrowed.
    const shape_case cases[] = {
        {OZM_NN_DATA_UINT8, {1, 4}},
        {OZM_NN_DATA_UINT8, {1, 1, 1, -4}},
        {OZM_NN_DATA_FLOAT32, {1, 1, 1, 0x7FFFFFFF}},  // byte size beyond 32 bits
        {OZM_NN_DATA_INVALID, {1, 1, 1, 1}},
    };
    for (const shape_case& c : cases) {
        ozm_nn_tensor_base t("t", c.type, c.shape, ozm_nn_quant());
        EXPECT_EQ(ozm_nn_helper::alloc_tensor(t, order), 5u);
        // A refused allocation leaves the tensor without storage, not with a partly set up one.
        EXPECT_EQ(t.storage().data, nullptr);
    }
}

}  // namespace
