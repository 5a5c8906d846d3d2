/*
 * Checks the table that maps operation numbers to handlers, first as data and then by running
 * conversions. Each row of kRows names an operation number, the input layout it needs and the node
 * it must become. For each row a fresh harness gets one record built by append, the test writes
 * the operation number into that record, and the converted graph is compared with the row. A
 * separate coverage test ties the two lists together, so a number in the table needs either a row
 * here or a place in the short list of exceptions.
 */
#include "api/op_handler_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "api/converter_fixture.h"
#include "api/zubrant_2_ozm_handlers.h"

namespace {

using nlb = node_list_builder;

// The inputs and outputs an appended record of each family carries; ranges
// of data are -1..1, output ranges 0..6.
enum family {
    // A family describes only the shape of the input and output lists, not the operation. Numbers
    // that become different nodes can share one, as addition, subtraction and multiplication share
    // kElementwise.
    kConv,        // 9 inputs, output range
    kDwConv,
    kSuper,       // 12 inputs
    kDwSuper,
    kTransposed,  // 13 inputs
    kMatMul,      // 8 inputs
    kBiasAdd,
    kElementwise, // 8 inputs
    kPool,        // 7 inputs
    kConcat,      // 7 inputs: two tensors
    kGeneric,     // 5 inputs: data, range, output range
    kReluX,
    kClamp,       // 5 inputs: data, range, clamp 0..6
    kPrelu,
    kPreluV2,
    kDequantize,
    kArg,
    kArgInt32,
    kMean,
    kPad,
    kReshape,
    kFlatten,
    kResize,
    kSoftmaxF,
    kSoftmaxU8,
    kQSoftmax,
    kMinMax,
    kDepth2Space,
    kBatchNorm,
    kNop,
    kOutput,
};

// Appends one record with id kOp and operation number 0; the caller puts the real number in
// afterwards. The order of the inputs is what the handlers are tested against, so it must not be
// rearranged within a case.
void append(nlb& b, family f) {
    const input d = nlb::in(kInputRecord, 0);
    // The second data tensor is another output of the same input record, so two-tensor families
    // need no extra producer.
    const input e = nlb::in(kInputRecord, 1);
    const input mn = nlb::in(kMinusOne), mx = nlb::in(kOne), o0 = nlb::in(kZero), o6 = nlb::in(kSix);
    const std::vector<output> q = nlb::quantized_out({1, 4, 4, 16});
    const std::vector<output> one = {nlb::out({1, 4, 4, 16})};
    switch (f) {
        // Nine inputs: data, weights, the two ranges, stride and output range. There is no bias,
        // which is what separates this layout from kSuper.
        case kConv: b.op(kOp, 0, {d, nlb::in(kWeights), mn, mx, mn, mx, nlb::in(kStride), o0, o6}, q, 1); break;
        case kDwConv: b.op(kOp, 0, {d, nlb::in(kDwWeights), mn, mx, mn, mx, nlb::in(kStride), o0, o6}, q, 1); break;
        case kSuper:
            // The bias and its range sit between the stride and the output range, which moves the
            // output range from inputs 7 and 8 in kConv to 10 and 11 here.
            b.op(kOp, 0, {d, nlb::in(kWeights), mn, mx, mn, mx, nlb::in(kStride), nlb::in(kBias16), mn, mx, o0, o6}, q, 1);
            break;
        case kDwSuper:
            b.op(kOp, 0, {d, nlb::in(kDwWeights), mn, mx, mn, mx, nlb::in(kStride), nlb::in(kBias8), mn, mx, o0, o6}, q, 1);
            break;
        case kTransposed:
            // Explicit pads come before the stride, so every later input is one place further on
            // than in kSuper: stride at 7, bias at 8 and the output range at 11 and 12.
            b.op(kOp, 0, {d, nlb::in(kWeights), mn, mx, mn, mx, nlb::in(kExplicitPads), nlb::in(kStride),
                          nlb::in(kBias16), mn, mx, o0, o6}, q);
            break;
        case kMatMul: b.op(kOp, 0, {d, nlb::in(kWeights), mn, mx, mn, mx, o0, o6}, q); break;
        // No output range is passed, and the rows using this family accordingly expect an output
        // without one.
        case kBiasAdd: b.op(kOp, 0, {d, nlb::in(kBias8), mn, mx, mn, mx}, q); break;
        case kElementwise: b.op(kOp, 0, {d, e, mn, mx, mn, mx, o0, o6}, q); break;
        case kPool: b.op(kOp, 0, {d, mn, mx, nlb::in(kWindow), nlb::in(kStride), o0, o6}, q, 1); break;
        // The axis comes first and the ranges are grouped by limit: both minima, then both maxima.
        // kElementwise instead gives minimum and maximum tensor by tensor.
        case kConcat: b.op(kOp, 0, {nlb::in(kAxis3), d, e, mn, mn, mx, mx}, q); break;
        // The output range passed is 0 to 6, but a row may expect another. Sigmoid rows expect 0
        // to 1 and tanh rows -1 to 1, which shows that their handlers do not take the range from
        // these inputs.
        case kGeneric: b.op(kOp, 0, {d, mn, mx, o0, o6}, q); break;
        // Only the upper limit is an input. The rows expect 0 to 6, so the lower limit of 0 has to
        // come from the handler.
        case kReluX: b.op(kOp, 0, {d, mn, mx, o6}, q); break;
        // The same five inputs as kGeneric. Here the last two serve as clamp limits for operation
        // 167 and as the new output range for the requantize rows.
        case kClamp: b.op(kOp, 0, {d, mn, mx, o0, o6}, q); break;
        case kPrelu: b.op(kOp, 0, {d, mn, mx, nlb::in(kAlpha8), o0, o6}, q); break;
        case kPreluV2: b.op(kOp, 0, {d, mn, mx, nlb::in(kAlpha8), mn, mx, o0, o6}, q); break;
        // Without an output range among the inputs, the row expects the data's own range of -1 to
        // 1 on the float output. The 4 goes with the families whose rows expect FLOAT32.
        case kDequantize: b.op(kOp, 0, {d, mn, mx}, {nlb::out({1, 4, 4, 16}, 4)}); break;
        // The axis stands before the data range here, whereas kMean and kPad give the range first
        // and their parameter tensor after it.
        case kArg: b.op(kOp, 0, {d, nlb::in(kAxis3), mn, mx}, q); break;
        case kArgInt32: b.op(kOp, 0, {d, nlb::in(kAxis3), mn, mx}, one); break;
        case kMean: b.op(kOp, 0, {d, mn, mx, nlb::in(kAxes), o0, o6}, q); break;
        case kPad: b.op(kOp, 0, {d, mn, mx, nlb::in(kPads), nlb::in(kZero)}, q); break;
        case kReshape: b.op(kOp, 0, {d, nlb::in(kShape), mn, mx}, q); break;
        case kFlatten: b.op(kOp, 0, {d, nlb::in(kShape)}, one); break;
        case kResize: b.op(kOp, 0, {d, nlb::in(kShape), mn, mx, nlb::in(kIntOne), o0, o6}, q); break;
        case kSoftmaxF: b.op(kOp, 0, {d}, {nlb::out({1, 4, 4, 16}, 4)}); break;
        case kSoftmaxU8: b.op(kOp, 0, {d, mn, mx}, one); break;
        case kQSoftmax: b.op(kOp, 0, {d, mn, mx, nlb::in(kBeta)}, q); break;
        case kMinMax: b.op(kOp, 0, {d}, {nlb::out({1, 4, 4, 16}, 4)}); break;
        // The block size precedes the range and no output range is given. The rows expect -1 to 1,
        // so the output keeps the range of the input.
        case kDepth2Space: b.op(kOp, 0, {d, nlb::in(kIntOne), mn, mx}, q); break;
        case kBatchNorm:
            // Eleven inputs: the data and scale tensors, a range for each, then the bias with its
            // range, and the output range last.
            b.op(kOp, 0, {d, nlb::in(kScale8), mn, mx, mn, mx, nlb::in(kBias8), mn, mx, o0, o6}, q);
            break;
        case kNop: b.op(kOp, 0, {d, mn, mx}, q); break;
        // An output record only consumes data, so its output list is empty.
        case kOutput: b.op(kOp, 0, {d}, {}); break;
    }
}

// Marks a row whose output must carry no range. It is unequal even to itself, so it has to be
// tested with std::isnan.
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

// For rows of type OZM_NN_OP_INVALID the last four fields are never compared, because the test
// moves on before it looks at an output tensor. The values there only fill the row.
struct row_case {
    int32_t operation;
    family f;
    ozm_nn_op_type type;  // OZM_NN_OP_INVALID: an OUTPUT node
    ozm_nn_data_type out_type;
    ozm_nn_quant_type out_kind;
    float min;  // NaN: no range
    float max;
};

// Each macro expands to two initialisers, so a row written with five entries fills all seven
// fields. The quantization kind follows the width and not the sign: S8 and U8 both use TF8. They
// are undefined again after the table.
#define U8 OZM_NN_DATA_UINT8, OZM_NN_QUANT_TF8
#define S8 OZM_NN_DATA_INT8, OZM_NN_QUANT_TF8
#define U16 OZM_NN_DATA_UINT16, OZM_NN_QUANT_TF16
#define S16 OZM_NN_DATA_INT16, OZM_NN_QUANT_TF16
#define I32 OZM_NN_DATA_INT32, OZM_NN_QUANT_TF32
#define F32 OZM_NN_DATA_FLOAT32, OZM_NN_QUANT_NONE
#define R06 0.0f, 6.0f
#define NOR kNan, kNan

// Every operation number that becomes a node, with the node and output 0
// it must become.
const row_case kRows[] = {
    {1, kOutput, OZM_NN_OP_INVALID, U8, NOR},
    {43, kSuper, OZM_NN_OP_CONV2D, U8, R06},
    {142, kSuper, OZM_NN_OP_CONV2D, U8, R06},
    {174, kSuper, OZM_NN_OP_CONV2D, U8, R06},
    {180, kSuper, OZM_NN_OP_CONV2D, U8, R06},
    {182, kSuper, OZM_NN_OP_CONV2D, U8, R06},
    {184, kSuper, OZM_NN_OP_CONV2D, U8, R06},
    {390, kSuper, OZM_NN_OP_CONV2D, U16, R06},
    {391, kSuper, OZM_NN_OP_CONV2D, U16, R06},
    {392, kSuper, OZM_NN_OP_CONV2D, U16, R06},
    {401, kSuper, OZM_NN_OP_CONV2D, U16, R06},
    {160, kDwSuper, OZM_NN_OP_DEPTHWISE_CONV2D, U8, R06},
    {161, kDwSuper, OZM_NN_OP_DEPTHWISE_CONV2D, U8, R06},
    {181, kDwSuper, OZM_NN_OP_DEPTHWISE_CONV2D, U8, R06},
    {183, kDwSuper, OZM_NN_OP_DEPTHWISE_CONV2D, U8, R06},
    {394, kDwSuper, OZM_NN_OP_DEPTHWISE_CONV2D, U16, R06},
    {395, kDwSuper, OZM_NN_OP_DEPTHWISE_CONV2D, U16, R06},
    {396, kDwSuper, OZM_NN_OP_DEPTHWISE_CONV2D, U16, R06},
    {397, kDwSuper, OZM_NN_OP_DEPTHWISE_CONV2D, U16, R06},
    {400, kDwSuper, OZM_NN_OP_DEPTHWISE_CONV2D, U16, R06},
    {15, kConv, OZM_NN_OP_CONV2D, I32, R06},
    {156, kDwConv, OZM_NN_OP_DEPTHWISE_CONV2D, I32, R06},
    {109, kConv, OZM_NN_OP_DECONV, I32, R06},
    {399, kTransposed, OZM_NN_OP_DECONV, U8, R06},
    {388, kTransposed, OZM_NN_OP_DECONV, U16, R06},
    {402, kTransposed, OZM_NN_OP_DECONV, U16, R06},
    {17, kMatMul, OZM_NN_OP_FULLY_CONNECTED, I32, R06},
    {33, kBiasAdd, OZM_NN_OP_BIAS_ADD, I32, NOR},
    {176, kBiasAdd, OZM_NN_OP_BIAS_ADD, I32, NOR},
    {140, kElementwise, OZM_NN_OP_ELEMENTWISE_ADD, U8, R06},
    {165, kElementwise, OZM_NN_OP_ELEMENTWISE_ADD, U8, R06},
    {298, kElementwise, OZM_NN_OP_ELEMENTWISE_SUB, U8, R06},
    {172, kElementwise, OZM_NN_OP_ELEMENTWISE_SUB, U8, R06},
    {302, kElementwise, OZM_NN_OP_ELEMENTWISE_MUL, U8, R06},
    {162, kElementwise, OZM_NN_OP_ELEMENTWISE_MUL, U8, R06},
    {113, kElementwise, OZM_NN_OP_ELEMENTWISE_ADD, I32, R06},
    {125, kElementwise, OZM_NN_OP_ELEMENTWISE_SUB, I32, R06},
    {111, kElementwise, OZM_NN_OP_ELEMENTWISE_MUL, I32, R06},
    {337, kElementwise, OZM_NN_OP_ELEMENTWISE_ADD, U16, R06},
    {341, kElementwise, OZM_NN_OP_ELEMENTWISE_ADD, U16, R06},
    {338, kElementwise, OZM_NN_OP_ELEMENTWISE_ADD, U16, R06},
    {339, kElementwise, OZM_NN_OP_ELEMENTWISE_SUB, U16, R06},
    {342, kElementwise, OZM_NN_OP_ELEMENTWISE_SUB, U16, R06},
    {340, kElementwise, OZM_NN_OP_ELEMENTWISE_MUL, U16, R06},
    {343, kElementwise, OZM_NN_OP_ELEMENTWISE_MUL, U16, R06},
    {25, kPool, OZM_NN_OP_MAXPOOL, U8, R06},
    {145, kPool, OZM_NN_OP_MAXPOOL, U8, R06},
    {405, kPool, OZM_NN_OP_MAXPOOL, U16, R06},
    {27, kPool, OZM_NN_OP_AVGPOOL, U8, R06},
    {149, kPool, OZM_NN_OP_AVGPOOL, U8, R06},
    {404, kPool, OZM_NN_OP_AVGPOOL, U16, R06},
    {31, kConcat, OZM_NN_OP_CONCAT, U8, NOR},
    {147, kConcat, OZM_NN_OP_CONCAT, U8, NOR},
    {358, kConcat, OZM_NN_OP_CONCAT, U16, NOR},
    {21, kGeneric, OZM_NN_OP_RELU, U8, R06},
    {409, kGeneric, OZM_NN_OP_RELU, U16, R06},
    {23, kReluX, OZM_NN_OP_RELUX, U8, R06},
    {410, kReluX, OZM_NN_OP_RELUX, U16, R06},
    {167, kClamp, OZM_NN_OP_CLAMP, U8, R06},
    {115, kGeneric, OZM_NN_OP_SIGMOID, U8, 0.0f, 1.0f},
    {191, kGeneric, OZM_NN_OP_SIGMOID, U8, 0.0f, 1.0f},
    {262, kGeneric, OZM_NN_OP_SIGMOID, U16, 0.0f, 1.0f},
    {117, kGeneric, OZM_NN_OP_TANH, U8, -1.0f, 1.0f},
    {189, kGeneric, OZM_NN_OP_TANH, U8, -1.0f, 1.0f},
    {261, kGeneric, OZM_NN_OP_SWISH, U16, R06},
    {413, kGeneric, OZM_NN_OP_SWISH, U8, R06},
    {414, kGeneric, OZM_NN_OP_SWISH, U16, R06},
    {411, kGeneric, OZM_NN_OP_HSWISH, U8, R06},
    {412, kGeneric, OZM_NN_OP_HSWISH, U16, R06},
    {89, kPrelu, OZM_NN_OP_PRELU, U8, R06},
    {353, kPreluV2, OZM_NN_OP_PRELU, U8, R06},
    {408, kPreluV2, OZM_NN_OP_PRELU, U16, R06},
    {70, kClamp, OZM_NN_OP_REQUANTIZE, U8, R06},
    {265, kClamp, OZM_NN_OP_REQUANTIZE, S16, R06},
    {403, kClamp, OZM_NN_OP_REQUANTIZE, U8, R06},
    {351, kClamp, OZM_NN_OP_REQUANTIZE, U16, R06},
    {350, kClamp, OZM_NN_OP_REQUANTIZE, U16, R06},
    {415, kClamp, OZM_NN_OP_REQUANTIZE, S16, R06},
    {416, kClamp, OZM_NN_OP_REQUANTIZE, S8, R06},
    {19, kGeneric, OZM_NN_OP_QUANTIZE, U8, R06},
    {258, kGeneric, OZM_NN_OP_QUANTIZE, U16, R06},
    {352, kGeneric, OZM_NN_OP_QUANTIZE, U16, R06},
    {39, kGeneric, OZM_NN_OP_QUANTIZE, U8, R06},
    {41, kDequantize, OZM_NN_OP_DEQUANTIZE, F32, -1.0f, 1.0f},
    {214, kOutput, OZM_NN_OP_INVALID, U8, NOR},
    {317, kArg, OZM_NN_OP_ARGMAX, U8, NOR},
    {379, kArg, OZM_NN_OP_ARGMAX, U8, NOR},
    {316, kArgInt32, OZM_NN_OP_ARGMAX, I32, NOR},
    {333, kArg, OZM_NN_OP_ARGMIN, U8, NOR},
    {380, kArg, OZM_NN_OP_ARGMIN, U8, NOR},
    {355, kMean, OZM_NN_OP_REDUCE, U8, R06},
    {134, kPad, OZM_NN_OP_PAD, U8, NOR},
    {60, kReshape, OZM_NN_OP_RESHAPE, U8, NOR},
    {14, kFlatten, OZM_NN_OP_RESHAPE, U8, NOR},
    {141, kResize, OZM_NN_OP_RESIZE_BILINEAR, U8, R06},
    {204, kResize, OZM_NN_OP_RESIZE_BILINEAR, U8, R06},
    {329, kResize, OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR, U8, R06},
    {406, kResize, OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR, U16, R06},
    {407, kResize, OZM_NN_OP_RESIZE_BILINEAR, U16, R06},
    {46, kSoftmaxF, OZM_NN_OP_SOFTMAX, F32, NOR},
    {271, kSoftmaxU8, OZM_NN_OP_SOFTMAX, U8, NOR},
    {119, kQSoftmax, OZM_NN_OP_SOFTMAX, U8, NOR},
    {35, kMinMax, OZM_NN_OP_MIN, F32, NOR},
    {37, kMinMax, OZM_NN_OP_MAX, F32, NOR},
    {213, kDepth2Space, OZM_NN_OP_DEPTH2SPACE, U8, -1.0f, 1.0f},
    {377, kDepth2Space, OZM_NN_OP_DEPTH2SPACE, U16, -1.0f, 1.0f},
    {215, kBatchNorm, OZM_NN_OP_BATCHNORM, U8, R06},
    {217, kBatchNorm, OZM_NN_OP_BATCHNORM, U8, R06},
    {216, kBatchNorm, OZM_NN_OP_BATCHNORM, U8, R06},
    {218, kBatchNorm, OZM_NN_OP_BATCHNORM, U8, R06},
    {2, kNop, OZM_NN_OP_NOP, U8, NOR},
};

#undef U8
#undef S8
#undef U16
#undef S16
#undef I32
#undef F32
#undef R06
#undef NOR

class op_handler_table_test : public converter_fixture {};

// With 118 rows and 117 entries, at least one number is listed more than once. The loop goes over
// the rows and not the entries, so every row of a repeated number must agree with the single entry
// found for it in both handler and data.
TEST_F(op_handler_table_test, OneEntryPerOperationNumberFromOneHundredEighteenRows) {
    EXPECT_EQ(op_handler_row_count, 118u);
    EXPECT_EQ(op_handler_table.size(), 117u);
    for (size_t i = 0; i < op_handler_row_count; ++i) {
        const op_handler_row& row = op_handler_rows[i];
        auto entry = op_handler_table.find(row.operation);
        // Fatal, because the lines below dereference the iterator.
        ASSERT_NE(entry, op_handler_table.end()) << row.operation;
        EXPECT_EQ(entry->second.first, row.handler) << row.operation;
        EXPECT_EQ(entry->second.second, row.op_data) << row.operation;
    }
}

// Guards against growth of the table: a number added there without a row in kRows or an exception
// here fails, and the message prints that number.
TEST_F(op_handler_table_test, EveryOperationNumberThatMakesANodeIsCovered) {
    std::set<int32_t> covered;
    for (const row_case& c : kRows) {
        covered.insert(c.operation);
    }
    // Rows that make no operation node have their own tests.
    const std::set<int32_t> elsewhere = {0, 205, 164, 7, -1, -2};
    for (const auto& entry : op_handler_table) {
        EXPECT_TRUE(covered.count(entry.first) != 0 || elsewhere.count(entry.first) != 0) << entry.first;
    }
}

// Uses a new harness per row so that no graph state carries over. The trace names the operation,
// which matters because a failed ASSERT ends the whole test and leaves the later rows unchecked.
TEST(op_handler_rows, EachBecomesItsNodeWithItsOutputTensor) {
    for (const row_case& c : kRows) {
        SCOPED_TRACE("operation " + std::to_string(c.operation));
        converter_harness t;
        append(t.b, c.f);
        // The tail is the record append has just added, and its first word holds the operation
        // number. This must happen before convert; otherwise every row would be converted as
        // operation 0.
        t.b.list()->tail->words[0] = static_cast<uint32_t>(c.operation);
        ASSERT_NE(t.convert(), nullptr);
        // An output record becomes an output node and not an operation node, so it is looked up in
        // the graph's list of outputs. Its id must be that of the record and its input must be
        // connected.
        if (c.type == OZM_NN_OP_INVALID) {
            std::vector<ozm_nn_node*> outputs;
            t.graph->get_output_nodes(outputs);
            ASSERT_EQ(outputs.size(), 1u);
            EXPECT_EQ(outputs[0]->id(), static_cast<uint32_t>(kOp));
            EXPECT_NE(converter_harness::in_tensor(outputs[0], 0), nullptr);
            continue;
        }
        ozm_nn_node* node = t.op_node();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->type(), OZM_NN_NODE_OP);
        EXPECT_EQ(node->op_type(), c.type);
        EXPECT_NE(converter_harness::in_tensor(node, 0), nullptr) << "input 0 is joined";
        ozm_nn_tensor* out = converter_harness::out_tensor(node);
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->data_type(), c.out_type);
        EXPECT_EQ(out->quantization().type, c.out_kind);
        // EXPECT_EQ on two NaN values would always fail, so rows without a range check each limit
        // on its own.
        if (std::isnan(c.min)) {
            EXPECT_TRUE(std::isnan(out->quantization().min));
            EXPECT_TRUE(std::isnan(out->quantization().max));
        } else {
            // Exact comparison works because the limits used in the rows, -1, 0, 1 and 6, are all
            // exact as floats.
            EXPECT_EQ(out->quantization().min, c.min);
            EXPECT_EQ(out->quantization().max, c.max);
        }
    }
}

}  // namespace
