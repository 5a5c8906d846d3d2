/*
 * Checks how output shapes are worked out for the nodes of a small graph, first by the shape stage
 * and at the end by the squeeze helper. A test builds producers with known shapes, adds an
 * operation whose output starts as four zeros, sets its properties, runs either that node or the
 * whole graph, and compares the returned status and the shape left in the output tensor. The shape
 * is compared after a failure too, because a refused node may already be partly written.
 * Properties must be set before the node is processed, since the stage reads them to get the
 * shape.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "compiler/ozm_nn_compiler_base.h"
#include "compiler/ozm_nn_compiler_shape.h"
#include "compiler/ozm_nn_graph_resize_util.h"
#include "graph/graph_test_builder.h"
#include "graph/ozm_nn_prop_container_base.h"

namespace {

using shape = ozm_nn_tensor_shape;

// Four zeros are what the stage takes as an output still to be computed. A zero list of another
// length counts as set, which OnlyFourZerosMakeAShapeUnset pins down.
const shape kUnset{0, 0, 0, 0};

// Builds producer nodes with given output shapes and operation nodes whose
// outputs the stage is to fill.
class shape_graph {
public:
    // Members are built in declaration order, so compiler_ exists before stage_ is given it and is
    // destroyed after it. Keep that order when adding members.
    shape_graph() : stage_(compiler_) {}

    // Writes the shape straight into the node's output tensor, so the stage finds a producer that
    // is already set. The caller picks ids that do not clash within one graph.
    ozm_nn_node_base* feed(const shape& s, uint32_t id) {
        ozm_nn_node_base* n = b_.input(id);
        out(n) = s;
        return n;
    }
    // Same as feed but through a constant node, which is how a convolution gets its kernel on port
    // 1.
    ozm_nn_node_base* weights(const shape& s, uint32_t id) {
        ozm_nn_node_base* n = b_.constant(id);
        out(n) = s;
        return n;
    }
    // An operation fed by `inputs` on its ports 0, 1, ..., with an unset
    // output shape.
    ozm_nn_node_base* op(ozm_nn_op_type type, uint32_t id, const std::vector<ozm_nn_node_base*>& inputs) {
        ozm_nn_node_base* n = b_.op(id, type);
        int port = 0;
        for (ozm_nn_node_base* in : inputs) {
            // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
            // functions returning void.
            EXPECT_EQ(b_.connect(in, n, port++), 0u);
        }
        ozm_nn_port_base* output = n->port(OZM_NN_PORT_OUTPUT, 0);
        if (output->tensor() == nullptr) {  // nodes that make their ports on demand
            output->set_tensor(ozm_nn_factory::get().create_tensor("out", OZM_NN_DATA_UINT8, kUnset, ozm_nn_quant()));
        }
        // Done for a tensor that was already there as well as for a new one, so the operation
        // starts unset either way. A test that wants a declared output overwrites this afterwards.
        out(n) = kUnset;
        return n;
    }
    // Returns a reference into the tensor, so it serves both for setting a shape and for reading
    // the result. The node must already have output port 0 with a tensor on it.
    static shape& out(ozm_nn_node_base* n) { return n->port(OZM_NN_PORT_OUTPUT, 0)->tensor()->shape(); }

    // Walks the whole graph. Tests of a single node call stage().process_node instead, which gives
    // that node's own status.
    uint32_t run() { return stage_.compile(b_.graph()); }
    ozm_nn_compiler_shape& stage() { return stage_; }

private:
    graph_test_builder b_;
    ozm_nn_compiler_base compiler_;
    ozm_nn_compiler_shape stage_;
};

// Pads are (before, after) pairs listed by dimension in the order batch, height, width, depth.
// Kinds other than CUSTOM leave the list empty.
ozm_nn_padding padding_of(ozm_nn_padding_type type, std::vector<std::pair<int32_t, int32_t>> pads = {}) {
    ozm_nn_padding p;
    p.type = type;
    p.custom.pads = std::move(pads);
    return p;
}

// A convolution (weights `kernel` on port 1, dilation 1) or a pool
// (window `kernel`) over an input of shape `input`, its output unset.
ozm_nn_node_base* windowed(shape_graph& g, ozm_nn_op_type op, const shape& input, const shape& kernel,
                           const ozm_nn_dims_info& stride, const ozm_nn_padding& padding) {
    // Takes ids 1 to 3 of the graph, the weights' id 2 only for a convolution, so call it once per
    // shape_graph.
    ozm_nn_node_base* in = g.feed(input, 1);
    const bool conv = op == OZM_NN_OP_CONV2D || op == OZM_NN_OP_DEPTHWISE_CONV2D;
    ozm_nn_node_base* node = conv ? g.op(op, 3, {in, g.weights(kernel, 2)}) : g.op(op, 3, {in});
    ozm_nn_prop_container_base& props = node->prop_container();
    EXPECT_EQ(props.set_stride(stride), 0u);
    EXPECT_EQ(props.set_padding(padding), 0u);
    // A pool has no weights input, so its window travels as a property. A convolution takes its
    // window from the weights' shape and needs a dilation instead.
    EXPECT_EQ(conv ? props.set_dilation({1, 1, 1, 1}) : props.set_pooling(kernel), 0u);
    return node;
}

struct window_case {
    const char* what;
    ozm_nn_op_type op;
    shape input;
    shape kernel;  // weights of a convolution, window of a pool
    ozm_nn_dims_info stride;
    ozm_nn_padding padding;
    // In this table 2 stands for a padding kind or stride that gives no size, and 5 for a stride
    // or pad list that is too short.
    uint32_t status;
    // Compared even when status is not 0, so it also fixes what a refused node leaves behind.
    shape expected;
};

// One row above and below and one column left and right; batch and depth get none.
const std::vector<std::pair<int32_t, int32_t>> kOnePixel{{0, 0}, {1, 1}, {1, 1}, {0, 0}};

// VALID gives (in - window) / stride + 1 rounded down: (224 - 3) / 2 + 1 = 111. SAME gives in /
// stride rounded up: 224 / 2 = 112. CUSTOM adds both pads to the input first: (224 + 2 - 3) / 2 +
// 1 = 112. Rows and columns are separate: the 3x5 window with strides 1 and 3 over 10x20 gives 8
// and 6. A convolution's output depth is the first size of its weights, a pool's is that of its
// input. With a zero height stride under VALID the width is still written, hence {1, 0, 8, 4}.
const window_case kWindowCases[] = {
    {"conv valid", OZM_NN_OP_CONV2D, {1, 224, 224, 3}, {32, 3, 3, 3}, {1, 2, 2, 1},
     padding_of(OZM_NN_PADDING_VALID), 0, {1, 111, 111, 32}},
    {"conv same", OZM_NN_OP_CONV2D, {1, 224, 224, 3}, {32, 3, 3, 3}, {1, 2, 2, 1},
     padding_of(OZM_NN_PADDING_SAME), 0, {1, 112, 112, 32}},
    {"conv custom", OZM_NN_OP_CONV2D, {1, 224, 224, 3}, {32, 3, 3, 3}, {1, 2, 2, 1},
     padding_of(OZM_NN_PADDING_CUSTOM, kOnePixel), 0, {1, 112, 112, 32}},
    {"depthwise rectangular", OZM_NN_OP_DEPTHWISE_CONV2D, {2, 10, 20, 8}, {8, 3, 5, 1}, {1, 1, 3, 1},
     padding_of(OZM_NN_PADDING_VALID), 0, {2, 8, 6, 8}},
    {"max pool valid", OZM_NN_OP_MAXPOOL, {1, 112, 112, 32}, {1, 3, 3, 1}, {1, 2, 2, 1},
     padding_of(OZM_NN_PADDING_VALID), 0, {1, 55, 55, 32}},
    {"avg pool same", OZM_NN_OP_AVGPOOL, {1, 112, 112, 32}, {1, 3, 3, 1}, {1, 2, 2, 1},
     padding_of(OZM_NN_PADDING_SAME), 0, {1, 56, 56, 32}},
    {"max pool custom", OZM_NN_OP_MAXPOOL, {1, 112, 112, 32}, {1, 3, 3, 1}, {1, 2, 2, 1},
     padding_of(OZM_NN_PADDING_CUSTOM, kOnePixel), 0, {1, 56, 56, 32}},
    // Batch and depth are written before the padding kind is looked at.
    {"caffe same is not computed", OZM_NN_OP_MAXPOOL, {1, 112, 112, 32}, {1, 3, 3, 1}, {1, 2, 2, 1},
     padding_of(OZM_NN_PADDING_CAFFE_SAME), 2, {1, 0, 0, 32}},
    {"no padding kind", OZM_NN_OP_CONV2D, {1, 8, 8, 3}, {4, 1, 1, 3}, {1, 1, 1, 1},
     padding_of(OZM_NN_PADDING_NONE), 2, {1, 0, 0, 4}},
    {"stride of one", OZM_NN_OP_MAXPOOL, {1, 8, 8, 4}, {1, 2, 2, 1}, {1, 1, 1, 1},
     padding_of(OZM_NN_PADDING_SAME), 0, {1, 8, 8, 4}},
    {"zero width stride", OZM_NN_OP_MAXPOOL, {1, 8, 8, 4}, {1, 2, 2, 1}, {1, 1, 0, 1},
     padding_of(OZM_NN_PADDING_SAME), 2, {1, 0, 0, 4}},
    {"zero height stride", OZM_NN_OP_CONV2D, {1, 8, 8, 3}, {4, 1, 1, 3}, {1, 0, 1, 1},
     padding_of(OZM_NN_PADDING_VALID), 2, {1, 0, 8, 4}},
    {"stride list too short", OZM_NN_OP_MAXPOOL, {1, 8, 8, 4}, {1, 2, 2, 1}, {1, 1},
     padding_of(OZM_NN_PADDING_SAME), 5, {1, 0, 0, 4}},
    {"custom pads for height and width", OZM_NN_OP_MAXPOOL, {1, 8, 8, 4}, {1, 3, 3, 1}, {1, 1, 1, 1},
     padding_of(OZM_NN_PADDING_CUSTOM, {{0, 0}, {1, 1}, {2, 0}}), 0, {1, 8, 8, 4}},
    {"custom pads missing width", OZM_NN_OP_MAXPOOL, {1, 8, 8, 4}, {1, 3, 3, 1}, {1, 1, 1, 1},
     padding_of(OZM_NN_PADDING_CUSTOM, {{0, 0}, {1, 1}}), 5, {1, 0, 0, 4}},
};

TEST(ozm_nn_compiler_shape, WindowFormulasFollowThePaddingKind) {
    // A fresh graph per case keeps ids and shapes from one row out of the next. The trace names
    // the row when a check fails.
    for (const window_case& c : kWindowCases) {
        SCOPED_TRACE(c.what);
        shape_graph g;
        ozm_nn_node_base* node = windowed(g, c.op, c.input, c.kernel, c.stride, c.padding);
        EXPECT_EQ(g.stage().process_node(node), c.status);
        EXPECT_EQ(shape_graph::out(node), c.expected);
    }
}

// A declared output is kept only when the window gives it: one row or
// column more or less than the formula is refused with 2 and left as
// declared. CAFFE_SAME sizes as SAME does, NONE as VALID.
TEST(ozm_nn_compiler_shape, ADeclaredOutputTheWindowDoesNotGiveIsRefused) {
    struct declared_case {
        const char* what;
        ozm_nn_op_type op;
        ozm_nn_padding padding;
        shape declared;
        uint32_t status;
    };
    // 3x3 window, stride 2, over 1x9x9x8 (weights 8x3x3x8): SAME and
    // CAFFE_SAME give 5x5, VALID and NONE 4x4, custom (1, 1) 5x5.
    const declared_case cases[] = {
        {"conv same as given", OZM_NN_OP_CONV2D, padding_of(OZM_NN_PADDING_SAME), {1, 5, 5, 8}, 0},
        {"conv same a row more", OZM_NN_OP_CONV2D, padding_of(OZM_NN_PADDING_SAME), {1, 6, 5, 8}, 2},
        {"conv same a column less", OZM_NN_OP_CONV2D, padding_of(OZM_NN_PADDING_SAME), {1, 5, 4, 8}, 2},
        {"depthwise valid as given", OZM_NN_OP_DEPTHWISE_CONV2D, padding_of(OZM_NN_PADDING_VALID), {1, 4, 4, 8}, 0},
        {"depthwise valid one more", OZM_NN_OP_DEPTHWISE_CONV2D, padding_of(OZM_NN_PADDING_VALID), {1, 5, 5, 8}, 2},
        {"max pool caffe same as given", OZM_NN_OP_MAXPOOL, padding_of(OZM_NN_PADDING_CAFFE_SAME), {1, 5, 5, 8}, 0},
        {"max pool caffe same one less", OZM_NN_OP_MAXPOOL, padding_of(OZM_NN_PADDING_CAFFE_SAME), {1, 4, 4, 8}, 2},
        {"avg pool none as valid", OZM_NN_OP_AVGPOOL, padding_of(OZM_NN_PADDING_NONE), {1, 4, 4, 8}, 0},
        {"avg pool none one more", OZM_NN_OP_AVGPOOL, padding_of(OZM_NN_PADDING_NONE), {1, 5, 5, 8}, 2},
        {"avg pool custom as given", OZM_NN_OP_AVGPOOL, padding_of(OZM_NN_PADDING_CUSTOM, kOnePixel), {1, 5, 5, 8},
         0},
        {"avg pool custom upsampled", OZM_NN_OP_AVGPOOL, padding_of(OZM_NN_PADDING_CUSTOM, kOnePixel),
         {1, 40, 40, 8}, 2},
    };
    for (const declared_case& c : cases) {
        SCOPED_TRACE(c.what);
        shape_graph g;
        const bool conv = c.op == OZM_NN_OP_CONV2D || c.op == OZM_NN_OP_DEPTHWISE_CONV2D;
        ozm_nn_node_base* node =
            windowed(g, c.op, {1, 9, 9, 8}, conv ? shape{8, 3, 3, 8} : shape{1, 3, 3, 1}, {1, 2, 2, 1}, c.padding);
        // Replaces the unset shape that windowed left, which turns the call below from computing a
        // size into checking one. That is why CAFFE_SAME and NONE can pass here while the table
        // above refuses them for an unset output.
        shape_graph::out(node) = c.declared;
        EXPECT_EQ(g.stage().process_node(node), c.status);
        // Holds for accepted and refused cases alike: a declared shape is never corrected.
        EXPECT_EQ(shape_graph::out(node), c.declared);
    }
}

// A dilated window spans (window - 1) * dilation + 1. Height: 2 * 2 + 1 = 5, so 20 - 5 + 1 = 16
// rows. Width: 2 * 3 + 1 = 7, so 20 - 7 + 1 = 14 columns. Unequal dilations would expose a swap of
// the two.
TEST(ozm_nn_compiler_shape, DilationWidensTheConvolutionWindow) {
    shape_graph g;
    ozm_nn_node_base* conv = g.op(OZM_NN_OP_CONV2D, 3, {g.feed({1, 20, 20, 3}, 1), g.weights({8, 3, 3, 3}, 2)});
    conv->prop_container().set_stride({1, 1, 1, 1});
    conv->prop_container().set_padding(padding_of(OZM_NN_PADDING_VALID));
    conv->prop_container().set_dilation({1, 2, 3, 1});
    EXPECT_EQ(g.stage().process_node(conv), 0u);
    EXPECT_EQ(shape_graph::out(conv), (shape{1, 16, 14, 8}));
}

TEST(ozm_nn_compiler_shape, ElementwiseBroadcastsAndConcatSumsTheAxis) {
    shape_graph g;
    ozm_nn_node_base* a = g.feed({1, 8, 8, 16}, 1);
    // The second input has height and width 1, which stretch to the 8x8 of the first.
    ozm_nn_node_base* add = g.op(OZM_NN_OP_ELEMENTWISE_ADD, 3, {a, g.feed({1, 1, 1, 16}, 2)});
    EXPECT_EQ(g.stage().process_node(add), 0u);
    EXPECT_EQ(shape_graph::out(add), (shape{1, 8, 8, 16}));

    ozm_nn_node_base* concat =
        g.op(OZM_NN_OP_CONCAT, 6, {g.feed({1, 8, 8, 16}, 4), g.feed({1, 8, 8, 32}, 5), g.feed({1, 8, 8, 8}, 7)});
    // Axis 3 is depth: 16 + 32 + 8 = 56. Three inputs show that the sum goes on past the second
    // port.
    ASSERT_EQ(concat->prop_container().set_axis(3), 0u);
    EXPECT_EQ(g.stage().process_node(concat), 0u);
    EXPECT_EQ(shape_graph::out(concat), (shape{1, 8, 8, 56}));

    ozm_nn_node_base* rows = g.op(OZM_NN_OP_CONCAT, 8, {g.feed({1, 2, 8, 4}, 9), g.feed({1, 3, 8, 4}, 10)});
    // Axis 1 is height: 2 + 3 = 5, with the other sizes taken over unchanged.
    ASSERT_EQ(rows->prop_container().set_axis(1), 0u);
    EXPECT_EQ(g.stage().process_node(rows), 0u);
    EXPECT_EQ(shape_graph::out(rows), (shape{1, 5, 8, 4}));
}

// Valid axes stop at 3 for four sizes, and -1 does not count from the end. The property setter
// accepts all three values, so it is the stage that refuses, and it leaves the output unset.
TEST(ozm_nn_compiler_shape, ConcatAxisMustNameADimension) {
    for (int axis : {3, 4, -1}) {
        shape_graph g;
        ozm_nn_node_base* concat = g.op(OZM_NN_OP_CONCAT, 3, {g.feed({1, 2, 2, 4}, 1), g.feed({1, 2, 2, 4}, 2)});
        ASSERT_EQ(concat->prop_container().set_axis(axis), 0u);
        EXPECT_EQ(g.stage().process_node(concat), axis == 3 ? 0u : 2u) << axis;
        EXPECT_EQ(shape_graph::out(concat), axis == 3 ? (shape{1, 2, 2, 8}) : kUnset) << axis;
    }
}

TEST(ozm_nn_compiler_shape, ConcatSumThatIsNoShapeSizeIsRefused) {
    // 2^30, so two of them make 2^31, one more than a 32-bit signed size can hold.
    constexpr int kHalf = 1 << 30;
    struct sum_case {
        const char* what;
        std::vector<int> depths;
        uint32_t status;
        int depth;  // of the output: the last sum that fitted
    } cases[] = {
        {"2^30 + 2^30 - 1 fits exactly", {kHalf, kHalf - 1}, 0, 2147483647},
        {"2^30 + 2^30 is one past", {kHalf, kHalf}, 2, kHalf},
        {"a third input takes it past", {kHalf, kHalf - 8, 16}, 2, kHalf + (kHalf - 8)},
    };
    for (const sum_case& c : cases) {
        shape_graph g;
        std::vector<ozm_nn_node_base*> inputs;
        for (int d : c.depths) {
            // The size is read before the push, so ids run 2, 3, 4 and leave 1 for the concat.
            inputs.push_back(g.feed({1, 2, 2, d}, static_cast<uint32_t>(inputs.size() + 2)));
        }
        ozm_nn_node_base* concat = g.op(OZM_NN_OP_CONCAT, 1, inputs);
        ASSERT_EQ(concat->prop_container().set_axis(3), 0u);
        EXPECT_EQ(g.stage().process_node(concat), c.status) << c.what;
        EXPECT_EQ(shape_graph::out(concat), (shape{1, 2, 2, c.depth})) << c.what;
    }
}

TEST(ozm_nn_compiler_shape, ReshapeTakesItsListOfAtMostFourSizes) {
    shape_graph g;
    ozm_nn_node_base* reshape = g.op(OZM_NN_OP_RESHAPE, 2, {g.feed({1, 4, 4, 64}, 1)});
    // Same element count as the input: 4 * 4 * 64 = 1024.
    ASSERT_EQ(reshape->prop_container().set_reshape({1, 1, 1, 1024}), 0u);
    EXPECT_EQ(g.stage().process_node(reshape), 0u);
    EXPECT_EQ(shape_graph::out(reshape), (shape{1, 1, 1, 1024}));

    shape_graph h;
    ozm_nn_node_base* longer = h.op(OZM_NN_OP_RESHAPE, 2, {h.feed({1, 4, 4, 64}, 1)});
    // The product is still 1024, so the refusal comes from the fifth entry and not from a
    // differing element count.
    ASSERT_EQ(longer->prop_container().set_reshape({1, 1, 1, 1, 1024}), 0u);
    EXPECT_EQ(h.stage().process_node(longer), 2u);
    EXPECT_EQ(shape_graph::out(longer), kUnset);
}

TEST(ozm_nn_compiler_shape, PassThroughOperationsCopyTheirInput) {
    for (ozm_nn_op_type op : {OZM_NN_OP_NOP, OZM_NN_OP_SOFTMAX}) {
        shape_graph g;
        // Four different sizes, so a swapped or dropped dimension would show.
        ozm_nn_node_base* node = g.op(op, 2, {g.feed({1, 3, 5, 7}, 1)});
        EXPECT_EQ(g.stage().process_node(node), 0u);
        EXPECT_EQ(shape_graph::out(node), (shape{1, 3, 5, 7}));
    }
}

TEST(ozm_nn_compiler_shape, OnlyFourZerosMakeAShapeUnset) {
    shape_graph g;
    ozm_nn_node_base* in = g.feed({1, 8, 8, 16}, 1);
    ozm_nn_node_base* set = g.op(OZM_NN_OP_NOP, 2, {in});
    shape_graph::out(set) = {1, 8, 8, 16 + 1};  // wrong, but set: kept
    ozm_nn_node_base* short_zeros = g.op(OZM_NN_OP_NOP, 3, {in});
    shape_graph::out(short_zeros) = {0, 0, 0};
    ozm_nn_node_base* five_zeros = g.op(OZM_NN_OP_NOP, 4, {in});
    shape_graph::out(five_zeros) = {0, 0, 0, 0, 0};
    ozm_nn_node_base* unset = g.op(OZM_NN_OP_NOP, 5, {in});

    // All four nodes hang off the same input and go through one walk, yet only the one with
    // exactly four zeros is filled.
    EXPECT_EQ(g.run(), 0u);
    EXPECT_EQ(shape_graph::out(set), (shape{1, 8, 8, 17}));
    EXPECT_EQ(shape_graph::out(short_zeros), (shape{0, 0, 0}));
    EXPECT_EQ(shape_graph::out(five_zeros), (shape{0, 0, 0, 0, 0}));
    EXPECT_EQ(shape_graph::out(unset), (shape{1, 8, 8, 16}));
}

TEST(ozm_nn_compiler_shape, StageWalksProducersFirstAndGoesOnPastAnUnsupportedNode) {
    shape_graph g;
    ozm_nn_node_base* in = g.feed({1, 6, 6, 4}, 1);
    ozm_nn_node_base* first = g.op(OZM_NN_OP_NOP, 2, {in});
    // Shares its producer with the softmax below, so its failure must not keep that branch from
    // being sized.
    ozm_nn_node_base* argmax = g.op(OZM_NN_OP_ARGMAX, 3, {first});
    ozm_nn_node_base* second = g.op(OZM_NN_OP_SOFTMAX, 4, {first});
    ozm_nn_node_base* last = g.op(OZM_NN_OP_NOP, 5, {second});

    testing::internal::CaptureStdout();
    // The walk carries on, but the failure still reaches the caller as the overall status.
    EXPECT_EQ(g.run(), 2u);
    // An exact match: the message is printed once, with no line end, and nothing else goes to
    // stdout.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unsupported op_type: ARGMAX");
    EXPECT_EQ(shape_graph::out(argmax), kUnset);
    // `second` reads the shape `first` was given in the same walk.
    EXPECT_EQ(shape_graph::out(last), (shape{1, 6, 6, 4}));
}

TEST(ozm_nn_compiler_shape, MissingPortsAndTensorsAreRefused) {
    shape_graph g;
    // A null node is reported as 5, the same status as the missing inputs and tensor below.
    EXPECT_EQ(g.stage().process_node(nullptr), 5u);
    // A convolution without its weights.
    ozm_nn_node_base* conv = g.op(OZM_NN_OP_CONV2D, 2, {g.feed({1, 4, 4, 3}, 1)});
    conv->prop_container().set_stride({1, 1, 1, 1});
    conv->prop_container().set_padding(padding_of(OZM_NN_PADDING_SAME));
    EXPECT_EQ(g.stage().process_node(conv), 5u);
    // An element-wise node with one input.
    ozm_nn_node_base* add = g.op(OZM_NN_OP_ELEMENTWISE_ADD, 4, {g.feed({1, 4, 4, 3}, 3)});
    EXPECT_EQ(g.stage().process_node(add), 5u);
    // An output port without a tensor.
    std::unique_ptr<ozm_nn_node> bare(ozm_nn_factory::get().create_node(OZM_NN_NODE_OP, OZM_NN_OP_NOP));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(g.stage().process_node(static_cast<ozm_nn_node_base*>(bare.get())), 5u);
}

// Listed axes become 1 and the rank stays 4: axes 1 and 2 of {2, 3, 5, 7} give {2, 1, 1, 7}. A bad
// axis yields status 2 without undoing the others, so a caller cannot take 2 to mean that the
// output is untouched.
TEST(ozm_nn_compiler_shape, SqueezeSetsListedAxesToOne) {
    struct squeeze_case {
        ozm_nn_multi_axis axes;
        uint32_t status;
        shape expected;
    };
    const squeeze_case cases[] = {
        {{1, 2}, 0, {2, 1, 1, 7}},
        {{3}, 0, {2, 3, 5, 1}},
        {{4, 1}, 2, {2, 1, 5, 7}},   // the bad axis is skipped, the others applied
        {{-1}, 2, {2, 3, 5, 7}},
    };
    for (const squeeze_case& c : cases) {
        shape_graph g;
        ozm_nn_node_base* squeeze = g.op(OZM_NN_OP_SQUEEZE, 2, {g.feed({2, 3, 5, 7}, 1)});
        ozm_nn_multi_axis axes = c.axes;
        ASSERT_EQ(squeeze->prop_container().set_multi_axis(axes), 0u);
        // Calls the resize helper directly, without going through the stage.
        EXPECT_EQ(ozm_nn_graph_resize_util::handle_squeeze(*squeeze), c.status);
        EXPECT_EQ(shape_graph::out(squeeze), c.expected);
    }
}

}  // namespace
