/*
 * Checks the counter ozm_nn_macc on graphs of a single operation between an input and an output,
 * with constant weights where a case needs them. one_layer builds the graph with plain layouts,
 * and count() walks it and lets analyze() fill an ozm_nn_macc_info. The tests compare two numbers
 * of a record: macc follows the logical shapes, hw_macc the extents of the storage layout. A
 * layout or stride that a test changes must be set before the count, which reads both.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler/ozm_nn_macc.h"
#include "graph/graph_test_builder.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_traverser_top.h"
#include "graph/ozm_nn_prop_container_base.h"

namespace {

using shape = ozm_nn_tensor_shape;

// Callers dereference the result unchecked, so the tensor on output port 0 must exist first; the
// one_layer constructor makes it for a node that has none.
ozm_nn_tensor* out_tensor(ozm_nn_node_base* n) { return n->port(OZM_NN_PORT_OUTPUT, 0)->tensor(); }

// Depth innermost, no padding: every extent equals its logical size. A
// shape of another rank keeps an empty layout.
void plain_layout(ozm_nn_tensor& t) {
    const shape& s = t.shape();
    if (s.size() != 4) {
        return;
    }
    // Entries run from the innermost dimension outwards while the shape is batch, height, width,
    // depth, hence the indices 3 down to 0. Shape {1, 56, 56, 32} gives depth 32/32, width 56/56,
    // height 56/56, batch 1/1.
    t.storage().layout = {{OZM_NN_DIM_DEPTH, 0, static_cast<uint32_t>(s[3]), static_cast<uint32_t>(s[3])},
                          {OZM_NN_DIM_WIDTH, 0, static_cast<uint32_t>(s[2]), static_cast<uint32_t>(s[2])},
                          {OZM_NN_DIM_HEIGHT, 0, static_cast<uint32_t>(s[1]), static_cast<uint32_t>(s[1])},
                          {OZM_NN_DIM_BATCH, 0, static_cast<uint32_t>(s[0]), static_cast<uint32_t>(s[0])}};
}

// input -> one operation (weights on port 1 when given) -> output, with
// plain layouts everywhere.
class one_layer {
public:
    // Node ids are fixed at 1 input, 2 operation, 3 weights, 4 output, and layer_record() searches
    // for id 2. Empty weights leave port 1 unconnected.
    one_layer(ozm_nn_op_type op, const shape& in, const shape& out, const shape& weights = {}) {
        ozm_nn_node_base* source = b_.input(1);
        layer_ = b_.op(2, op);
        b_.connect(source, layer_, 0);
        out_tensor(source)->shape() = in;
        plain_layout(*out_tensor(source));
        if (!weights.empty()) {
            ozm_nn_node_base* w = b_.constant(3);
            out_tensor(w)->shape() = weights;
            plain_layout(*out_tensor(w));
            b_.connect(w, layer_, 1);
        }
        ozm_nn_port_base* result = layer_->port(OZM_NN_PORT_OUTPUT, 0);
        if (result->tensor() == nullptr) {  // nodes that make their ports on demand
            result->set_tensor(ozm_nn_factory::get().create_tensor("out", OZM_NN_DATA_UINT8, out, ozm_nn_quant()));
        }
        // A tensor that was already there has not been given this shape yet. It must be set before
        // plain_layout(), which reads it.
        out_tensor(layer_)->shape() = out;
        plain_layout(*out_tensor(layer_));
        b_.connect(layer_, b_.output(4), 0);
    }

    ozm_nn_node_base& layer() { return *layer_; }
    ozm_nn_tensor& output() { return *out_tensor(layer_); }

    // A new traverser per call lets one graph be counted repeatedly. The mask includes input and
    // output nodes, so they get records too. Returns the status of analyze(), 0 on success.
    uint32_t count(ozm_nn_macc_info& info) {
        ozm_nn_graph_traverser_top order(b_.graph(), TRAVERSE_OP | TRAVERSE_INPUT | TRAVERSE_OUTPUT);
        order.init();
        return ozm_nn_macc(info).analyze(&order);
    }

    // The layer's record of a fresh count.
    ozm_nn_macc_item_info layer_record() {
        ozm_nn_macc_info info;
        EXPECT_EQ(count(info), 0u);
        for (const ozm_nn_macc_item_info& r : info.items) {
            if (r.node_id == 2) {
                return r;
            }
        }
        ADD_FAILURE() << "no record of the layer";
        return {};
    }

private:
    graph_test_builder b_;
    ozm_nn_node_base* layer_;
};

// Stride and window are ordered like the shapes: the window {1, 3, 2, 1} is 3 high and 2 wide.
struct macc_case {
    const char* what;
    ozm_nn_op_type op;
    shape in, out, weights;
    ozm_nn_dims_info stride, window;
    uint64_t macc;
};

TEST(macc, CountsEachLayerFamilyOverItsLogicalShapes) {
    // The convolution takes 3 * 3 * 16 products for each of 56 * 56 * 32 outputs, 14450688 in all.
    // The deconvolutions multiply by the 8x8 input positions instead of the output's, and a
    // bilinear resize counts four per output value, 10 * 10 * 8 * 4 = 3200.
    const macc_case cases[] = {
        {"3x3 convolution 16 to 32 on 56x56", OZM_NN_OP_CONV2D, {1, 56, 56, 16}, {1, 56, 56, 32}, {32, 3, 3, 16},
         {}, {}, 14450688},
        {"3x3 depthwise on 28x28x64", OZM_NN_OP_DEPTHWISE_CONV2D, {1, 28, 28, 64}, {1, 28, 28, 64}, {64, 3, 3, 1},
         {}, {}, 3ull * 3 * 64 * 28 * 28},
        {"deconvolution 8x8x16 by 3x3 to 32", OZM_NN_OP_DECONV, {1, 8, 8, 16}, {1, 16, 16, 32}, {32, 3, 3, 16},
         {1, 2, 2, 1}, {}, 3ull * 3 * 16 * 32 * 8 * 8},
        {"depthwise deconvolution", OZM_NN_OP_DEPTHWISE_DECONV, {1, 8, 8, 16}, {1, 16, 16, 16}, {16, 4, 4, 1},
         {1, 2, 2, 1}, {}, 4ull * 4 * 16 * 8 * 8},
        {"3x2 max pool", OZM_NN_OP_MAXPOOL, {1, 20, 20, 8}, {1, 10, 10, 8}, {}, {1, 2, 2, 1}, {1, 3, 2, 1},
         3ull * 2 * 8 * 10 * 10},
        {"addition", OZM_NN_OP_ELEMENTWISE_ADD, {1, 10, 10, 8}, {1, 10, 10, 8}, {}, {}, {}, 800},
        {"fully connected 256 to 10", OZM_NN_OP_FULLY_CONNECTED, {1, 1, 1, 256}, {1, 1, 1, 10}, {}, {}, {}, 2560},
        {"bilinear resize to 10x10x8", OZM_NN_OP_RESIZE_BILINEAR, {1, 5, 5, 8}, {1, 10, 10, 8}, {}, {}, {}, 3200},
        {"nearest resize to 10x10x8", OZM_NN_OP_RESIZE_NEAREST_NEIGHBOR, {1, 5, 5, 8}, {1, 10, 10, 8}, {}, {}, {},
         800},
        {"batch norm", OZM_NN_OP_BATCHNORM, {1, 10, 12, 8}, {1, 10, 12, 8}, {}, {}, {}, 960},
        {"concat counts nothing", OZM_NN_OP_CONCAT, {1, 10, 10, 8}, {1, 10, 10, 8}, {}, {}, {}, 0},
        {"activation counts nothing", OZM_NN_OP_RELU, {1, 10, 10, 8}, {1, 10, 10, 8}, {}, {}, {}, 0},
        {"output of rank 3 counts 0", OZM_NN_OP_CONV2D, {1, 56, 56, 16}, {56, 56, 32}, {32, 3, 3, 16}, {}, {}, 0},
    };
    for (const macc_case& c : cases) {
        one_layer g(c.op, c.in, c.out, c.weights);
        g.layer().prop_container().set_stride(c.stride);
        g.layer().prop_container().set_pooling(c.window);
        const ozm_nn_macc_item_info r = g.layer_record();
        EXPECT_EQ(r.macc, c.macc) << c.what;
        EXPECT_EQ(r.op_type, static_cast<uint32_t>(c.op)) << c.what;
        EXPECT_EQ(r.name, "n2") << c.what;
        // With every extent equal to its size the hardware does the same
        // work, except where the stride splits a deconvolution's kernel.
        if (c.op != OZM_NN_OP_DECONV && c.op != OZM_NN_OP_DEPTHWISE_DECONV && c.out.size() == 4) {
            EXPECT_EQ(r.hw_macc, c.macc) << c.what;
        }
    }
}

TEST(macc, HardwareCountFollowsPaddedExtents) {
    one_layer g(OZM_NN_OP_CONV2D, {1, 8, 8, 16}, {1, 8, 8, 20}, {20, 3, 3, 16});
    // Depth 20 held in one block of 32.
    g.output().storage().layout = {{OZM_NN_DIM_DEPTH, 0, 20, 32},
                                   {OZM_NN_DIM_WIDTH, 0, 8, 8},
                                   {OZM_NN_DIM_DEPTH, 0, 1, 1},
                                   {OZM_NN_DIM_HEIGHT, 0, 8, 8}};
    const ozm_nn_macc_item_info r = g.layer_record();
    EXPECT_EQ(r.macc, 3ull * 3 * 16 * 20 * 8 * 8);
    // The two depth entries hold 32 * 1 channels for 20 logical ones. The logical count 184320
    // divides exactly by 20, giving 9216 * 32 = 294912.
    EXPECT_EQ(r.hw_macc, r.macc / 20 * 32);
}

TEST(macc, DeconvolutionHardwareCountTakesTheTapsOfOneStridePhase) {
    one_layer g(OZM_NN_OP_DECONV, {1, 8, 8, 16}, {1, 16, 16, 32}, {32, 3, 3, 16});
    g.layer().prop_container().set_stride({1, 2, 2, 1});
    // ceil(3 / 2) taps per direction over 16 input channels.
    EXPECT_EQ(g.layer_record().hw_macc, 16ull * 16 * 32 * (2 * 16 * 2));
    // A zero stride has to yield 0 instead of a division by zero, and layer_record() still expects
    // status 0.
    g.layer().prop_container().set_stride({1, 0, 0, 1});
    EXPECT_EQ(g.layer_record().hw_macc, 0u);
    // A stride list too short for the height and width entries.
    g.layer().prop_container().set_stride({1});
    EXPECT_EQ(g.layer_record().hw_macc, 0u);
}

// An input without four sizes counts as zeros, so the logical count is 0;
// the depth of the taps is then the weights' last size, W3 = 16.
TEST(macc, DeconvolutionWithoutAFourDimensionalInputTakesTheWeightsDepth) {
    one_layer g(OZM_NN_OP_DECONV, {8, 8, 16}, {1, 16, 16, 32}, {32, 3, 3, 16});
    g.layer().prop_container().set_stride({1, 2, 2, 1});
    const ozm_nn_macc_item_info r = g.layer_record();
    EXPECT_EQ(r.macc, 0u);
    EXPECT_EQ(r.hw_macc, 16ull * 16 * 32 * (2 * 16 * 2));
}

TEST(macc, RecordsEveryNodeAndTotalsThemOnceACount) {
    one_layer g(OZM_NN_OP_ELEMENTWISE_ADD, {1, 10, 10, 8}, {1, 10, 10, 8});
    ozm_nn_macc_info info;
    ASSERT_EQ(g.count(info), 0u);
    ASSERT_EQ(info.items.size(), 3u);  // input, addition, output
    EXPECT_EQ(info.items[0].macc + info.items[2].macc, 0u);
    EXPECT_EQ(info.total_macc, 800u);
    EXPECT_EQ(info.total_hw_macc, 800u);
    // A second count appends its records, and its totals start again.
    ASSERT_EQ(g.count(info), 0u);
    // Now 3 + 3 records, yet the total is 800 and not 1600, so summing the items of a reused info
    // does not give its total.
    EXPECT_EQ(info.items.size(), 6u);
    EXPECT_EQ(info.total_macc, 800u);
}

TEST(macc, AMissingTensorStopsTheCountWithTheFailingRecordKept) {
    // The convolution has no weights on port 1.
    one_layer g(OZM_NN_OP_CONV2D, {1, 8, 8, 16}, {1, 8, 8, 16});
    ozm_nn_macc_info info;
    // The walk ends at the layer, so the output node after it gets no record.
    EXPECT_EQ(g.count(info), 5u);
    ASSERT_EQ(info.items.size(), 2u);  // the input, then the failing layer
    EXPECT_EQ(info.items[1].node_id, 2u);
    EXPECT_EQ(info.items[1].macc, 0u);
    EXPECT_EQ(info.total_macc, 0u);
}

TEST(macc, ScalingServesOnlyTheTwoResizes) {
    one_layer g(OZM_NN_OP_ELEMENTWISE_MUL, {1, 4, 4, 8}, {1, 4, 4, 8});
    ozm_nn_macc_info info;
    ozm_nn_macc counter(info);
    uint64_t macc = 7;
    uint64_t hw_macc = 7;
    // Any operation but the two resizes gets status 2, and macc keeps the 7 it came with.
    EXPECT_EQ(counter.handle_scaling(g.layer(), macc, hw_macc), 2u);
    EXPECT_EQ(macc, 7u);
    EXPECT_EQ(counter.analyze(nullptr), 5u);
}

}  // namespace
