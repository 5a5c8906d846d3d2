/*
 * Checks how single operation records become graph nodes. A test adds records to the fixture's
 * builder b, with constants and graph inputs referred to by id, and then runs the conversion.
 * run_records() gives the status of handling the records, while convert() gives the finished
 * graph, or null when a step fails. Tests then look nodes up by record id and compare their
 * tensors, quantisation and properties. The later tests cover records that act on the whole graph,
 * resizing its inputs or attaching a lookup table made by a factory defined here.
 */
#include "api/zubrant_2_ozm_handlers.h"

#include <gtest/gtest.h>

#include <vector>

#include "api/converter_fixture.h"
#include "graph/ozm_nn_factory_base.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_graph_meta.h"
#include "targets/ozm_nn_lut_base.h"

namespace {

using nlb = node_list_builder;

// Adds the operands most records share, so that a test spells out just what is special to its
// operation.
class handlers_test : public converter_fixture {
protected:
    // Handles to scalar constants that serve as range ends. mn and mx span -1..1, o0 and o6 span
    // 0..6; two different ranges let a test tell which pair a handler has read.
    input mn = in(kMinusOne), mx = in(kOne), o0 = in(kZero), o6 = in(kSix);
    std::vector<output> q = nlb::quantized_out({1, 4, 4, 16});

    // The twelve inputs a super node must have, by position: weights at 1, stride at 6, bias at 7
    // and the 0..6 pair last. Optional inputs are appended after these, so dilation is input 12
    // and the per-channel scales are input 13.
    std::vector<input> super_inputs(uint32_t weights, uint32_t bias) {
        return {data(), in(weights), mn, mx, mn, mx, in(kStride), in(bias), mn, mx, o0, o6};
    }

    ozm_nn_prop_container_base& props(ozm_nn_node* node) { return node->prop_container(); }

    std::vector<ozm_nn_node*> constant_nodes() {
        std::vector<ozm_nn_node*> nodes;
        // The cast is needed because the constant nodes are asked of the base implementation. It
        // needs a graph, so call this after a conversion that succeeded.
        static_cast<ozm_nn_graph_base*>(graph.get())->get_constant_nodes(nodes);
        return nodes;
    }
};

TEST_F(handlers_test, SuperNodeRelabelsWeightsAndBiasAndSetsItsProperties) {
    b.op(kOp, 43, super_inputs(kWeights, kBias16), q, 1);
    ASSERT_NE(convert(), nullptr);
    ozm_nn_node* node = op_node();
    ASSERT_NE(node, nullptr);
    ozm_nn_tensor* weights = in_tensor(node, 1);
    ozm_nn_tensor* bias = in_tensor(node, 2);
    ASSERT_NE(weights, nullptr);
    ASSERT_NE(bias, nullptr);
    // The output channels move to the front: the constant is stored as {3, 3, 8, 16}, and its last
    // dimension, 16, becomes the first. The bias likewise carries its 16 values in the first
    // dimension.
    EXPECT_EQ(weights->shape(), (ozm_nn_tensor_shape{16, 3, 3, 8}));
    EXPECT_EQ(bias->shape(), (ozm_nn_tensor_shape{16, 1, 1, 1}));
    EXPECT_EQ(weights->quantization().type, OZM_NN_QUANT_TF8);
    EXPECT_EQ(weights->quantization().min, -1.0f);
    EXPECT_EQ(props(node).group(), 1);
    EXPECT_EQ(props(node).stride(), (ozm_nn_dims_info{1, 2, 2, 1}));
    // The padding comes from the last argument of b.op, where 1 stands for SAME and 2 for VALID.
    EXPECT_EQ(props(node).padding().type, OZM_NN_PADDING_SAME);
    EXPECT_EQ(props(node).dilation(), (ozm_nn_dims_info{1, 1, 1, 1}));
    // Without a scales input the bias keeps a single quantisation; the next test covers the other
    // case.
    EXPECT_TRUE(bias->quantization().per_channel.empty());
}

TEST_F(handlers_test, SuperNodeTakesDilationAndPerChannelScalesFromItsOptionalInputs) {
    std::vector<input> inputs = super_inputs(kWeights, kBias16);
    inputs.push_back(in(kDilation));
    inputs.push_back(in(kScales16));
    b.op(kOp, 180, inputs, q, 1);  // int32 bias
    ASSERT_NE(convert(), nullptr);
    ozm_nn_node* node = op_node();
    EXPECT_EQ(props(node).dilation(), (ozm_nn_dims_info{1, 2, 2, 1}));
    ozm_nn_tensor* weights = in_tensor(node, 1);
    ozm_nn_tensor* bias = in_tensor(node, 2);
    EXPECT_EQ(weights->quantization().type, OZM_NN_QUANT_TF8_PER_CHAN);
    EXPECT_EQ(weights->data_type(), OZM_NN_DATA_INT8);
    EXPECT_EQ(bias->quantization().type, OZM_NN_QUANT_TF32_PER_CHAN);
    EXPECT_EQ(bias->data_type(), OZM_NN_DATA_INT32);
    // Asserted rather than expected, because element 1 is read below and a shorter list would be
    // indexed past its end.
    ASSERT_EQ(weights->quantization().per_channel.size(), 16u);
    ASSERT_EQ(bias->quantization().per_channel.size(), 16u);
    EXPECT_EQ(weights->quantization().per_channel[1].scale, 0.02f);
    EXPECT_EQ(weights->quantization().per_channel_range.size(), 16u);
}

TEST_F(handlers_test, DepthwiseSuperNodeGetsTheDepthMultiplierOfItsRelabelledWeights) {
    b.op(kOp, 161, super_inputs(kDwWeights, kBias8), q, 2);
    ASSERT_NE(convert(), nullptr);
    ozm_nn_node* node = op_node();
    EXPECT_EQ(in_tensor(node, 1)->shape(), (ozm_nn_tensor_shape{8, 3, 3, 1}));
    // The multiplier follows the weights, whose last dimension is 1. The input depth of 8 and the
    // declared output depth of 16 would give 16 / 8 = 2 instead.
    EXPECT_EQ(props(node).channel_multiplier(), 1);
    EXPECT_EQ(props(node).padding().type, OZM_NN_PADDING_VALID);
}

TEST_F(handlers_test, ConsumersOfOneWeightConstantEachOwnANodeOverTheSameData) {
    b.op(kOp, 43, super_inputs(kWeights, kBias16), q);
    b.op(kOp + 1, 43, super_inputs(kWeights, kBias16), q);
    ASSERT_NE(convert(), nullptr);
    ozm_nn_tensor* first = in_tensor(op_node(kOp), 1);
    ozm_nn_tensor* second = in_tensor(op_node(kOp + 1), 1);
    // Relabelling changes a tensor's shape, so consumers must not share the tensor. They do share
    // the bytes, which is why the data pointers below are equal.
    ASSERT_NE(first, second);
    EXPECT_EQ(first->storage().data, second->storage().data);
    EXPECT_EQ(first->shape(), second->shape());
    // Two super nodes with a weights node and a bias node each make 2 * 2 = 4.
    EXPECT_EQ(constant_nodes().size(), 4u) << "weights and bias per consumer; range scalars are only read";
}

TEST_F(handlers_test, PlainConsumersOfAConstantShareOneNodeInTheStandardLayout) {
    b.op(kOp, 140, {data(), in(kBias8), mn, mx, mn, mx}, q);
    // Its place between the two plain consumers matters: if relabelling touched the shared tensor,
    // the third record would see {8, 1, 1, 1} instead of {1, 1, 1, 8}.
    b.op(kOp + 1, 43, super_inputs(kWeights, kBias8), q);  // relabels its own copy in between
    b.op(kOp + 2, 140, {data2(), in(kBias8), mn, mx, mn, mx}, q);
    ASSERT_NE(convert(), nullptr);
    ozm_nn_tensor* shared = in_tensor(op_node(kOp), 1);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(in_tensor(op_node(kOp + 2), 1), shared);
    EXPECT_EQ(shared->shape(), (ozm_nn_tensor_shape{1, 1, 1, 8}));
    const ozm_nn_data_layout& layout = shared->storage().layout;
    ASSERT_EQ(layout.size(), 4u);
    // A layout lists the innermost dimension first, so entry 0 is dimension 3 with its 8 values
    // and entry 3 is dimension 0.
    EXPECT_EQ(layout[0].dim, 3u);
    EXPECT_EQ(layout[0].size, 8u);
    EXPECT_EQ(layout[3].dim, 0u);
    EXPECT_EQ(in_tensor(op_node(kOp + 1), 2)->shape(), (ozm_nn_tensor_shape{8, 1, 1, 1}));
    EXPECT_EQ(constant_nodes().size(), 3u) << "one shared, two of the super node";
}

TEST_F(handlers_test, SuperNodeWhoseWeightsComeFromAnOperationFails) {
    b.op(kOp - 1, 21, {data(), mn, mx}, q);
    std::vector<input> inputs = super_inputs(kWeights, kBias16);
    // Input 1 now names the output of the record before it. That tensor exists, but it is no
    // constant that could be relabelled, so the handler answers 5.
    inputs[1] = in(kOp - 1);
    b.op(kOp, 43, inputs, q);
    EXPECT_EQ(run_records(), 5u);
    EXPECT_EQ(convert(), nullptr);
}

TEST_F(handlers_test, ElementwiseCoefficientsAndOutputTypes) {
    b.op(kOp, 140, {data(), data2(), mn, mx, mn, mx, o0, o6}, q);
    b.op(kOp + 1, 302, {data(), data2(), mn, mx, mn, mx, o0, o6}, q);
    // This record has six inputs and the two above have eight: the closing pair with the output
    // range is optional. Its result is 32 bits wide and quantised as TF32.
    b.op(kOp + 2, 113, {data(), data2(), mn, mx, mn, mx}, q);
    ASSERT_NE(convert(), nullptr);
    EXPECT_EQ(props(op_node(kOp)).elementwise_coefficient(), (ozm_nn_multi_scalars{1.0f, 1.0f}));
    EXPECT_TRUE(props(op_node(kOp + 1)).elementwise_coefficient().empty());
    ozm_nn_tensor* wide = out_tensor(op_node(kOp + 2));
    EXPECT_EQ(wide->data_type(), OZM_NN_DATA_INT32);
    EXPECT_EQ(wide->quantization().type, OZM_NN_QUANT_TF32);
}

TEST_F(handlers_test, TanhSixteenIsASwishWithTheInputsRangeAndTanhEightIsFixed) {
    b.op(kOp, 261, {data(), mn, mx}, q);
    // This record and the next offer 0..6 as output range. The expected ends, -1 and 1, show that
    // the offered range is not the one used.
    b.op(kOp + 1, 117, {data(), mn, mx, o0, o6}, q);
    b.op(kOp + 2, 115, {data(), mn, mx, o0, o6}, q);
    ASSERT_NE(convert(), nullptr);
    EXPECT_EQ(op_node(kOp)->op_type(), OZM_NN_OP_SWISH);
    EXPECT_EQ(out_tensor(op_node(kOp))->quantization().min, -1.0f);
    EXPECT_EQ(out_tensor(op_node(kOp))->quantization().max, 1.0f);
    EXPECT_EQ(out_tensor(op_node(kOp + 1))->quantization().min, -1.0f);
    EXPECT_EQ(out_tensor(op_node(kOp + 2))->quantization().max, 1.0f);
}

TEST_F(handlers_test, ReluXOfSixQuantisesZeroToSix) {
    b.op(kOp, 23, {data(), mn, mx, o6}, q);
    ASSERT_NE(convert(), nullptr);
    const ozm_nn_quant& quant = out_tensor(op_node())->quantization();
    // The one range input is the upper end and the lower end is zero. The 255 steps of eight bits
    // then give 6 / 255, and a range starting at zero needs no offset.
    EXPECT_EQ(quant.scale, 6.0f / 255.0f);
    EXPECT_EQ(quant.offset, 0);
    EXPECT_EQ(quant.qmin, 0);
    EXPECT_EQ(quant.qmax, 255);
}

TEST_F(handlers_test, AveragePoolIncludesPaddingUnlessItIsSame) {
    const std::vector<input> inputs = {data(), mn, mx, in(kWindow), in(kStride)};
    b.op(kOp, 27, inputs, q, 1);
    b.op(kOp + 1, 27, inputs, q, 2);
    b.op(kOp + 2, 25, inputs, q, 1);
    ASSERT_NE(convert(), nullptr);
    EXPECT_FALSE(props(op_node(kOp)).include_padding());
    EXPECT_TRUE(props(op_node(kOp + 1)).include_padding());
    // Operation 25 has no such property at all, so the test asks whether it is supported instead
    // of reading a value.
    EXPECT_FALSE(props(op_node(kOp + 2)).is_supported(OZM_NN_PROP_INCLUDE_PADDING));
    EXPECT_EQ(props(op_node(kOp)).pooling(), (ozm_nn_dims_info{1, 3, 3, 1}));
}

TEST_F(handlers_test, ResizeTakesAlignCornersFromItsFifthInput) {
    b.op(kOp, 141, {data(), in(kShape), mn, mx}, q);
    b.op(kOp + 1, 141, {data(), in(kShape), mn, mx, in(kIntOne)}, q);
    ASSERT_NE(convert(), nullptr);
    EXPECT_FALSE(props(op_node(kOp)).resize().mode_flag);
    // With four inputs there is no align word, and the flag stays false.
    EXPECT_FALSE(props(op_node(kOp)).resize().align_corners);
    EXPECT_TRUE(props(op_node(kOp + 1)).resize().align_corners);
}

TEST_F(handlers_test, ResizeWithAMissingAlignWordStillSetsItsPropertyAndFails) {
    b.op(kOp, 141, {data(), in(kShape), mn, mx, in(999)}, q);
    EXPECT_EQ(run_records(), 5u);
    // The status is 5, yet the node is there with its property set. The node is therefore looked
    // up through the record mapping and not in a finished graph.
    ozm_nn_node* node = mapped(kOp);
    ASSERT_NE(node, nullptr);
    EXPECT_FALSE(props(node).resize().align_corners);
    EXPECT_FALSE(props(node).resize().mode_flag);
}

// One row per record with a count its handler does not take. The inputs are copies of one graph
// input, so the refusal has to come from the count and not from what an input holds.
struct count_case {
    const char* what;
    // Unsigned, so the rows written as -1 and -2 hold 0xFFFFFFFF and 0xFFFFFFFE.
    uint32_t operation;
    size_t inputs;
    size_t outputs;
    // Mostly 5. The unknown operation expects 2 and FullyConnected_u8 expects 0xFFFFFFFF.
    uint32_t status;
};

// Wrong counts are refused before an input is read.
const count_case kCountCases[] = {
    {"ArgMax_8toInt32 with three outputs", 316, 4, 3, 5},
    {"ArgMax_8 with one output", 317, 4, 1, 5},
    {"concatenation of six inputs", 31, 6, 3, 5},
    {"super node of eleven inputs", 43, 11, 3, 5},
    {"convolution of eight inputs", 15, 8, 3, 5},
    {"element-wise of seven inputs", 140, 7, 3, 5},
    {"pool of six inputs", 25, 6, 3, 5},
    {"relu of four inputs", 21, 4, 3, 5},
    {"requantize of four inputs", 70, 4, 3, 5},
    {"reshape of three inputs", 60, 3, 3, 5},
    {"flatten without outputs", 14, 2, 0, 5},
    {"softmax of two inputs", 46, 2, 1, 5},
    {"min without inputs", 35, 0, 1, 5},
    {"INPUT with an input", 0, 1, 1, 5},
    {"OUTPUT with an output", 1, 1, 1, 5},
    {"graph resize without inputs", static_cast<uint32_t>(-2), 0, 0, 5},
    {"lookup table without inputs", static_cast<uint32_t>(-1), 0, 0, 5},
    {"unknown operation with two outputs", 500, 1, 2, 2},
    {"FullyConnected_u8", 164, 1, 3, 0xFFFFFFFFu},
};

TEST_F(handlers_test, CountsOutsideWhatTheHandlerTakesAreRefused) {
    for (const count_case& c : kCountCases) {
        SCOPED_TRACE(c.what);
        // A new harness for each row keeps the records of one case out of the next.
        converter_harness h;
        std::vector<input> inputs(c.inputs, data());
        std::vector<output> outputs(c.outputs, nlb::out({1, 4, 4, 16}));
        h.b.op(kOp, c.operation, inputs, outputs);
        EXPECT_EQ(h.run_records(), c.status);
        EXPECT_EQ(h.convert(), nullptr);
    }
}

TEST_F(handlers_test, ConcatenationJoinsItsTensorsWithTheirRangesAndAxis) {
    // After the axis come n tensors, then n minimums, then n maximums, so the count is 1 + 3n.
    // Here n is 2: tensor 0 takes inputs 3 and 5 (-1 and 1), tensor 1 takes inputs 4 and 6 (0 and
    // 6).
    b.op(kOp, 31, {in(kAxis3), data(), data2(), mn, o0, mx, o6}, q);
    ASSERT_NE(convert(), nullptr);
    ozm_nn_node* node = op_node();
    // The axis and the range scalars are read into properties and quantisation, and so take no
    // port.
    EXPECT_EQ(node->port_count(OZM_NN_PORT_INPUT), 2u);
    EXPECT_EQ(props(node).axis(), 3);
    EXPECT_EQ(in_tensor(node, 0)->quantization().min, -1.0f);
    EXPECT_EQ(in_tensor(node, 0)->quantization().max, 1.0f);
    EXPECT_EQ(in_tensor(node, 1)->quantization().min, 0.0f);
    EXPECT_EQ(in_tensor(node, 1)->quantization().max, 6.0f);
}

TEST_F(handlers_test, BoundaryRecordsWithoutTensorsMakeNothing) {
    b.op(kOp, 0, {}, {});
    b.op(kOp + 1, 1, {}, {});
    b.op(kOp + 2, 7, {data()}, {});  // Close_q_quint8
    ASSERT_NE(convert(), nullptr);
    std::vector<ozm_nn_node*> inputs;
    std::vector<ozm_nn_node*> outputs;
    graph->get_input_nodes(inputs);
    graph->get_output_nodes(outputs);
    EXPECT_EQ(inputs.size(), 2u) << "only the fixture's graph inputs";
    EXPECT_TRUE(outputs.empty());
}

TEST_F(handlers_test, AConsumerOfAClosedRecordFailsTheConversion) {
    // The record declares outputs, but a closed record makes no node. The next record then refers
    // to a tensor that does not exist.
    b.op(kOp, 7, {data()}, nlb::quantized_out({1, 4, 4, 8}));
    b.op(kOp + 1, 21, {in(kOp), mn, mx}, q);
    EXPECT_EQ(convert(), nullptr);
}

TEST_F(handlers_test, TransposedConvolutionPadsHeightAndWidthFromItsPaddingConstant) {
    b.op(kOp, 399,
         {data(), in(kWeights), mn, mx, mn, mx, in(kExplicitPads), in(kStride), in(kBias16), mn, mx, o0, o6}, q);
    ASSERT_NE(convert(), nullptr);
    const ozm_nn_padding& padding = props(op_node()).padding();
    EXPECT_EQ(padding.type, OZM_NN_PADDING_CUSTOM);
    // The constant holds 1, 2, 3, 4: the first two pad height before and after, the last two pad
    // width. Batch and depth get zero pairs.
    const std::vector<std::pair<int32_t, int32_t>> pads = {{0, 0}, {1, 2}, {3, 4}, {0, 0}};
    EXPECT_EQ(padding.custom.pads, pads);
    // Unlike a super node's weights, these keep the dimension order in which the constant is
    // stored.
    EXPECT_EQ(in_tensor(op_node(), 1)->shape(), (ozm_nn_tensor_shape{3, 3, 8, 16}));
}

TEST_F(handlers_test, PadTakesItsPairsAndFillValue) {
    b.op(kOp, 134, {data(), mn, mx, in(kPads), in(kSix)}, q);
    ASSERT_NE(convert(), nullptr);
    const ozm_nn_padding& padding = props(op_node()).padding();
    EXPECT_EQ(padding.type, OZM_NN_PADDING_CUSTOM);
    EXPECT_EQ(padding.custom.fill_value, 6.0f);
    // One pair for each of the four dimensions; the fill value is the plain 6.0 of the last input,
    // not a quantised one.
    const std::vector<std::pair<int32_t, int32_t>> pads = {{0, 0}, {1, 1}, {2, 2}, {0, 0}};
    EXPECT_EQ(padding.custom.pads, pads);
}

TEST_F(handlers_test, ReshapeTakesTheShapeConstantsValues) {
    b.op(kOp, 60, {data(), in(kShape), mn, mx}, q);
    b.op(kOp + 1, 14, {data(), in(kShape)}, {nlb::out({1, 128})});
    ASSERT_NE(convert(), nullptr);
    EXPECT_EQ(props(op_node(kOp)).reshape(), (ozm_nn_dims_info{1, 16, 8, 1}));
    // Both records name the same shape constant, but the flatten ends up with the two dimensions
    // of its declared output: 16 * 8 = 128.
    EXPECT_EQ(props(op_node(kOp + 1)).reshape(), (ozm_nn_dims_info{1, 128}));
}

TEST_F(handlers_test, ReshapeRefusesAShapeConstantShorterThanItsDepth) {
    // The dimensions promise four values and only three are stored, 12 bytes instead of 16. The
    // handler must notice before it reads the fourth.
    b.values<int32_t>(99, 1, 1, 1, 4, {1, 16, 8});
    b.op(kOp, 60, {data(), in(99), mn, mx}, q);
    EXPECT_EQ(run_records(), 5u);
}

TEST_F(handlers_test, RequantizeCarriesItsTargetRangeAsAProperty) {
    b.op(kOp, 70, {data(), mn, mx, o0, o6}, q);
    ASSERT_NE(convert(), nullptr);
    const ozm_nn_quant& property = props(op_node()).quantization();
    EXPECT_EQ(property.type, OZM_NN_QUANT_TF8);
    // The target is the second pair, 0..6, and not the -1..1 range of the input.
    EXPECT_EQ(property.min, 0.0f);
    EXPECT_EQ(property.max, 6.0f);
}

TEST_F(handlers_test, MeanReducesOverItsAxes) {
    b.op(kOp, 355, {data(), mn, mx, in(kAxes)}, q);
    ASSERT_NE(convert(), nullptr);
    EXPECT_EQ(props(op_node()).multi_axis(), (ozm_nn_multi_axis{1, 2}));
    EXPECT_EQ(props(op_node()).reduce_type(), OZM_NN_REDUCE_MEAN);
}

TEST_F(handlers_test, QuantizedSoftmaxTakesItsBeta) {
    b.op(kOp, 119, {data(), mn, mx, in(kBeta)}, q);
    ASSERT_NE(convert(), nullptr);
    EXPECT_EQ(props(op_node()).softmax_beta(), 1.5f);
}

TEST_F(handlers_test, GraphResizeGivesTheInputsTheShapeOfItsConstant) {
    // The new shape is carried by the constant's dimensions, so the constant needs no data.
    b.empty_constant(98, 1, 480, 640, 8);
    b.op(kOp, static_cast<uint32_t>(-2), {in(98)}, {});
    EXPECT_EQ(run_records(), 0u);
    // Handling the record just notes the request in the context. The inputs themselves are
    // reshaped by the conversion, and both of the fixture's inputs get the new shape.
    EXPECT_EQ(ctx.resize, 1);
    EXPECT_EQ(ctx.resize_shape, (std::vector<uint32_t>{1, 480, 640, 8}));
    ASSERT_NE(convert(), nullptr);
    std::vector<ozm_nn_node*> inputs;
    graph->get_input_nodes(inputs);
    ASSERT_FALSE(inputs.empty());
    for (ozm_nn_node* n : inputs) {
        EXPECT_EQ(n->port(OZM_NN_PORT_OUTPUT, 0)->tensor()->shape(), (ozm_nn_tensor_shape{1, 480, 640, 8}));
    }
}

TEST_F(handlers_test, GraphResizeOfTheDepthFailsTheConversion) {
    // Height and width may change but the depth may not: 3 against 8 makes the conversion return
    // null.
    b.empty_constant(98, 1, 480, 640, 3);  // the inputs have depth 8
    b.op(kOp, static_cast<uint32_t>(-2), {in(98)}, {});
    EXPECT_EQ(convert(), nullptr);
}

// The library's factory makes no tuning table until the compiler's creators
// exist; this one makes real ones and remembers the last.
class lut_factory : public ozm_nn_factory_base {
public:
    ozm_nn_compiler* create_compiler() override { return nullptr; }
    ozm_nn_partition* create_partition() override { return nullptr; }
    ozm_nn_blob* create_blob() override { return nullptr; }
    ozm_nn_lut* create_lut() override { return last = new ozm_nn_lut_base(); }
    ozm_nn_graph_resize* create_graph_resize() override { return nullptr; }
    // An observer that owns nothing. It may be read while the graph holds the table, which is the
    // case as long as the test has not dropped the graph.
    ozm_nn_lut_base* last = nullptr;
};

TEST_F(handlers_test, LookupTableRecordGivesTheGraphItsTable) {
    b.values<uint32_t>(98, 1, 1, 1, 1, {0});  // the stored form of a table without rows
    b.op(kOp, static_cast<uint32_t>(-1), {in(98)}, {});
    lut_factory factory;
    // Called directly so that the table is made by this factory.
    graph.reset(create_graph(&factory, "test-graph", b.list()));
    ASSERT_NE(graph, nullptr);
    ASSERT_NE(factory.last, nullptr);
    EXPECT_EQ(static_cast<ozm_nn_graph_base*>(graph.get())->meta().held_lut(), factory.last);
    // The one reference left belongs to the graph's meta data. A count of 2 would mean a leak,
    // since nobody would drop the second reference.
    EXPECT_EQ(factory.last->ref_count(), 1u) << "the converter let go of its own reference";
}

TEST_F(handlers_test, LookupTableRecordWithAnUnreadableTableFails) {
    b.values<uint32_t>(98, 1, 1, 1, 2, {5, 9});  // five rows on an unknown platform
    b.op(kOp, static_cast<uint32_t>(-1), {in(98)}, {});
    lut_factory factory;
    graph.reset(create_graph(&factory, "test-graph", b.list()));
    EXPECT_EQ(graph, nullptr);
}

TEST_F(handlers_test, LookupTableRecordWithoutBytesFails) {
    // The dimensions speak of 16 elements but there is no data behind them, so the record is
    // refused with 5 before a graph is made.
    b.empty_constant(98, 1, 1, 1, 16, 16);
    b.op(kOp, static_cast<uint32_t>(-1), {in(98)}, {});
    lut_factory factory;
    EXPECT_EQ(run_records(&factory), 5u);
}

}  // namespace
