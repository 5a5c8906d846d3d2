/*
 * Runs the helpers that work on a whole graph: saving and restoring, switching signedness,
 * requantizing chosen nodes and telling whether a model is fixed-point. Each test builds its own
 * small convolution network, calls a helper and reads the result back from the tensors on the
 * nodes' output ports. The quantization record, the data type and the stored weight bytes have to
 * change together, since the bytes mean nothing without the record's offset and scale.
 */
#include "numeric/ozm_nn_helper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graph/graph_test_builder.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_tensor_base.h"
#include "numeric/numeric_test_support.h"

namespace {

using wyx_test::bytes_of;
using wyx_test::logged;
using wyx_test::set_bytes;

// The result is null when the port carries no tensor, as for the bare node further down.
ozm_nn_tensor* out_tensor(ozm_nn_node_base* node) { return node->port(OZM_NN_PORT_OUTPUT, 0)->tensor(); }

// input -> conv (weights from a constant) -> output; every tensor unsigned
// TF8 over [-1, 1], the weights holding 0, 128, 255.
struct conv_graph {
    // Must stay the first member: members are initialised in declaration order, and the node
    // pointers below come from this builder.
    graph_test_builder b;
    ozm_nn_node_base* input = b.input(1);
    ozm_nn_node_base* weights = b.constant(2);
    ozm_nn_node_base* conv = b.op(3, OZM_NN_OP_CONV2D);
    ozm_nn_node_base* output = b.output(4);

    conv_graph() {
        // Three elements, to match the three bytes stored next.
        out_tensor(weights)->shape() = {1, 1, 1, 3};
        set_bytes(*out_tensor(weights), {0, 128, 255});
        b.connect(input, conv, 0);
        b.connect(weights, conv, 1);
        b.connect(conv, output, 0);
    }
};

// Two graphs count as equal when their serialized text is the same, which spares the test a walk
// over nodes and ports.
std::string file_form(ozm_nn_graph& g) {
    std::ostringstream os;
    g.serialize(os, true);
    return os.str();
}

TEST(helper_graph, SavedGraphRestoresEqual) {
    conv_graph net;
    const std::string path = ::testing::TempDir() + "helper_graph_saved.ozm";
    ASSERT_TRUE(ozm_nn_helper::save(net.b.graph(), path));
    std::unique_ptr<ozm_nn_graph> back(ozm_nn_factory::get().create_graph("restored"));
    ASSERT_TRUE(ozm_nn_helper::restore(*back, path));
    EXPECT_EQ(file_form(*back), file_form(net.b.graph()));
    std::remove(path.c_str());

    // The file has just been removed, so restoring has to report failure. The save after it fails
    // because its directory does not exist.
    EXPECT_FALSE(ozm_nn_helper::restore(*back, path));
    EXPECT_FALSE(ozm_nn_helper::save(net.b.graph(), ::testing::TempDir() + "no-such-dir/g.ozm"));
}

TEST(helper_graph, ForcedSignednessKeepsRealValues) {
    conv_graph net;
    ASSERT_EQ(ozm_nn_helper::update_graph_signedness(net.b.graph(), true), 0u);
    for (ozm_nn_node_base* node : {net.input, net.weights, net.conv}) {
        const ozm_nn_tensor* t = out_tensor(node);
        EXPECT_EQ(t->data_type(), OZM_NN_DATA_INT8);
        EXPECT_TRUE(t->quantization().is_signed);
        EXPECT_EQ(t->quantization().qmin, -128);
        EXPECT_EQ(t->quantization().qmax, 127);
        EXPECT_EQ(t->quantization().offset, 0);
    }
    // 0, 128, 255 at offset -128 are the same reals as -128, 0, 127 at 0.
    EXPECT_EQ(bytes_of(*out_tensor(net.weights)), (std::vector<uint8_t>{0x80, 0x00, 0x7F}));
    // The output node is not visited.
    EXPECT_EQ(out_tensor(net.conv)->data_type(), OZM_NN_DATA_INT8);

    // Already signed: nothing changes.
    ASSERT_EQ(ozm_nn_helper::update_graph_signedness(net.b.graph(), true), 0u);
    EXPECT_EQ(bytes_of(*out_tensor(net.weights)), (std::vector<uint8_t>{0x80, 0x00, 0x7F}));

    // Going back brings the offset to -128 and the bytes to their first values, so the round trip
    // loses nothing here.
    ASSERT_EQ(ozm_nn_helper::update_graph_signedness(net.b.graph(), false), 0u);
    EXPECT_EQ(out_tensor(net.weights)->data_type(), OZM_NN_DATA_UINT8);
    EXPECT_EQ(out_tensor(net.weights)->quantization().offset, -128);
    EXPECT_EQ(bytes_of(*out_tensor(net.weights)), (std::vector<uint8_t>{0, 128, 255}));

    std::unique_ptr<ozm_nn_graph> empty(ozm_nn_factory::get().create_graph("empty"));
    // A graph without nodes is a success with nothing to do.
    EXPECT_EQ(ozm_nn_helper::update_graph_signedness(*empty, true), 0u);
}

TEST(helper_graph, SignednessWithoutARealRangeMovesTheIntegerRange) {
    conv_graph net;
    // The reference is taken before the call and read after it, so the checks see the tensor's own
    // record as it was changed in place.
    ozm_nn_quant& q = out_tensor(net.weights)->quantization();
    // With NaN bounds there is no real range to derive a scale from. The integer range 0..255 is
    // moved down by 128 instead, and the bytes move with it: 0 becomes -128, stored as 0x80.
    q.min = std::numeric_limits<float>::quiet_NaN();
    q.max = std::numeric_limits<float>::quiet_NaN();
    ASSERT_EQ(ozm_nn_helper::update_graph_signedness(net.b.graph(), 1), 0u);
    EXPECT_EQ(q.qmin, -128);
    EXPECT_EQ(q.qmax, 127);
    EXPECT_EQ(out_tensor(net.weights)->data_type(), OZM_NN_DATA_INT8);
    EXPECT_EQ(bytes_of(*out_tensor(net.weights)), (std::vector<uint8_t>{0x80, 0x00, 0x7F}));
}

// A scale that does not fit the record's range (as a graph file may carry)
// sends the re-encoded values far beyond any integer: they saturate.
TEST(helper_graph, SignednessWithAnOutsizedScaleSaturates) {
    conv_graph net;
    // The weights now stand for about -1.28e32, 0 and 1.27e32. The outer two must clamp to -128
    // and 127 before they are narrowed to a byte, and the middle one stays 0.
    out_tensor(net.weights)->quantization().scale = 1e30f;
    ASSERT_EQ(ozm_nn_helper::update_graph_signedness(net.b.graph(), 1), 0u);
    EXPECT_EQ(bytes_of(*out_tensor(net.weights)), (std::vector<uint8_t>{0x80, 0x00, 0x7F}));
}

TEST(helper_graph, SignednessNeedsEveryOutputTensor) {
    conv_graph net;
    // A node added without a tensor on its output.
    auto* bare = static_cast<ozm_nn_node_base*>(
        ozm_nn_factory::get().create_node(OZM_NN_NODE_OP, OZM_NN_OP_RELU));
    bare->set_id(9);
    net.b.graph().add_node(bare);
    net.b.connect(net.conv, bare, 0);
    // Guards the premise: had connecting given this port a tensor, the status below would prove
    // nothing.
    ASSERT_EQ(bare->port(OZM_NN_PORT_OUTPUT, 0)->tensor(), nullptr);
    EXPECT_EQ(ozm_nn_helper::update_graph_signedness(net.b.graph(), true), 5u);
}

TEST(helper_graph, RequantByNameAndId) {
    conv_graph net;
    uint32_t status = 0;
    // The valid name comes first, so a helper that changed nodes while still looking up names
    // would already have widened the convolution. It must still be UINT8 afterwards.
    std::string log = logged(
        [&] { status = ozm_nn_helper::requant_node_by_name(net.b.graph(), {"n3", "missing"}, 1); });
    EXPECT_EQ(status, 5u);
    EXPECT_EQ(log, "Error: Invalid node name: missing\n\n");
    EXPECT_EQ(out_tensor(net.conv)->data_type(), OZM_NN_DATA_UINT8);

    log = logged([&] { status = ozm_nn_helper::requant_node_by_id(net.b.graph(), {3, 77}, 1); });
    EXPECT_EQ(status, 5u);
    EXPECT_EQ(log, "Error: Invalid node id: 77\n\n");
    // An empty list is refused with status 5 rather than accepted as nothing to do.
    EXPECT_EQ(ozm_nn_helper::requant_node_by_name(net.b.graph(), {}, 1), 5u);
    EXPECT_EQ(ozm_nn_helper::requant_node_by_id(net.b.graph(), {}, 1), 5u);

    // With valid ids only, the call widens the convolution's output and also the constant feeding
    // it, which is what the warning is about.
    log = logged([&] { status = ozm_nn_helper::requant_node_by_id(net.b.graph(), {3}, 1); });
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(log, "Warn: node n3: potential saturation loss on 16-bit weight\n\n");
    EXPECT_EQ(out_tensor(net.conv)->data_type(), OZM_NN_DATA_UINT16);
    EXPECT_EQ(out_tensor(net.weights)->data_type(), OZM_NN_DATA_UINT16);
}

TEST(helper_graph, FixedModelLooksAtTheFirstInput) {
    conv_graph net;
    EXPECT_TRUE(ozm_nn_helper::is_fixed_model(net.b.graph()));
    // Only the input's record loses its kind. The weights and the convolution stay quantized, yet
    // the answer turns false.
    out_tensor(net.input)->quantization().type = OZM_NN_QUANT_NONE;
    EXPECT_FALSE(ozm_nn_helper::is_fixed_model(net.b.graph()));
    std::unique_ptr<ozm_nn_graph> empty(ozm_nn_factory::get().create_graph("empty"));
    // With no input to look at, the answer is false.
    EXPECT_FALSE(ozm_nn_helper::is_fixed_model(*empty));
}

}  // namespace
