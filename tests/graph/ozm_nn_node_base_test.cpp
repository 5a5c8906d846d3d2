/*
 * Checks what nodes share through their base: defaults, parent and child lists, port lookup,
 * conversion between data widths, the text dump and cloning. The tests build nodes directly,
 * without a graph, so links come from add_parent and add_child, and tensors are hung on ports with
 * set_tensor. A node whose ports are used gets init() first, because fixed ports are not listed
 * before that. Calls answer with a status, 0 for success and 5 for the failures expected here. The
 * conversion test changes the process-wide log level and puts it back, and the clone tests need a
 * working process-wide factory, which their fixture probes.
 */
#include "graph/ozm_nn_node_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_const.h"
#include "graph/ozm_nn_node_conv2d.h"
#include "graph/ozm_nn_node_generic.h"
#include "graph/ozm_nn_node_input.h"
#include "graph/ozm_nn_node_output.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor_base.h"
#include "support/tensor_bytes.h"

namespace {

// The caller hands the result to a port with set_tensor and does not delete it: the tensor starts
// without a reference, and the port's becomes the first. The shape gives four elements, which is
// why the byte lists below have four values.
ozm_nn_tensor_base* new_tensor(ozm_nn_data_type type, const ozm_nn_quant& q) {
    return new ozm_nn_tensor_base("t", type, {1, 1, 1, 4}, q);
}

TEST(ozm_nn_node_base, NewNodeDefaults) {
    ozm_nn_node_base node(OZM_NN_NODE_OP, OZM_NN_OP_CONV2D);
    EXPECT_EQ(node.version(), 100u);
    EXPECT_EQ(node.id(), 0xFFFFFFFFu);
    EXPECT_EQ(node.unique_id(), 0xFFFFFFFFu);
    EXPECT_TRUE(node.name().empty());
    EXPECT_TRUE(node.parents().empty());
    EXPECT_TRUE(node.children().empty());
    EXPECT_TRUE(node.combined_ids().empty());
    EXPECT_EQ(node.port_count(OZM_NN_PORT_INPUT), 0u);
    EXPECT_EQ(node.port_count(OZM_NN_PORT_OUTPUT), 0u);
    // An invalid direction is told apart from a direction without ports: the first counts
    // 0xFFFFFFFF, the second 0. A loop bounded by port_count must therefore be given a valid
    // direction.
    EXPECT_EQ(node.port_count(OZM_NN_PORT_INVALID), 0xFFFFFFFFu);
    EXPECT_EQ(node.port(OZM_NN_PORT_INPUT, 0), nullptr);
    EXPECT_EQ(node.port(OZM_NN_PORT_OUTPUT, -1), nullptr);
    EXPECT_EQ(node.init(), 0u);
    EXPECT_EQ(node.append_combined_id(4), 0u);
    EXPECT_EQ(node.append_combined_id(2), 0u);
    // Combined ids keep the order in which they were appended; they are not sorted.
    EXPECT_EQ(node.combined_ids(), (std::vector<uint32_t>{4, 2}));
}

TEST(ozm_nn_node_base, NodesWithoutParametersShareOneEmptyContainer) {
    ozm_nn_node_base a(OZM_NN_NODE_OP, OZM_NN_OP_NOP);
    ozm_nn_node_const b;
    // The addresses are compared, not the contents: an operation without parameters and a constant
    // node answer with the very same object.
    EXPECT_EQ(&a.prop_container(), &b.prop_container());
    for (uint32_t k = 0; k <= OZM_NN_PROP_INVALID; ++k) {
        EXPECT_FALSE(a.prop_container().is_supported(static_cast<ozm_nn_op_prop>(k)));
    }
}

TEST(ozm_nn_node_base, ParentAndChildListsHoldNoDuplicates) {
    ozm_nn_node_base node(OZM_NN_NODE_OP, OZM_NN_OP_RELU);
    ozm_nn_node_base p(OZM_NN_NODE_INPUT, OZM_NN_OP_NOP);
    ozm_nn_node_base c1(OZM_NN_NODE_OP, OZM_NN_OP_RELU);
    ozm_nn_node_base c2(OZM_NN_NODE_OUTPUT, OZM_NN_OP_NOP);
    EXPECT_EQ(node.add_parent(&p), 0u);
    // Adding a parent again is not an error. It answers 0 like the first time and leaves the list
    // at one entry, whereas removing a node that is not in the list gives 5.
    EXPECT_EQ(node.add_parent(&p), 0u);
    EXPECT_EQ(node.parents().size(), 1u);
    EXPECT_EQ(node.remove_parent(&c1), 5u);
    node.add_child(&c1);
    node.add_child(&c2);
    // The list starts with two entries to show that get_children appends: it neither clears what
    // the caller passed in nor drops duplicates already there. Hence the clear() before
    // get_parents further down.
    std::vector<ozm_nn_node_base*> out = {&p, &p};
    EXPECT_EQ(node.get_children(out), 0u);
    EXPECT_EQ(out, (std::vector<ozm_nn_node_base*>{&p, &p, &c1, &c2}));
    EXPECT_TRUE(node.has_node_in_children(OZM_NN_NODE_OUTPUT));
    EXPECT_FALSE(node.has_node_in_children(OZM_NN_NODE_CONSTANT_DATA));
    EXPECT_EQ(node.remove_child(&c1), 0u);
    EXPECT_EQ(node.remove_child(&c1), 5u);
    out.clear();
    node.get_parents(out);
    EXPECT_EQ(out, (std::vector<ozm_nn_node_base*>{&p}));
}

TEST(ozm_nn_node_base, PortIndexIsByIdentity) {
    ozm_nn_node_conv2d conv(OZM_NN_OP_CONV2D);
    conv.init();
    ozm_nn_node_conv2d other(OZM_NN_OP_CONV2D);
    other.init();
    // Input 2 is the bias port on both convolutions, with the same name and direction, yet only
    // the node's own port object is found. A port looked up under the wrong direction gives the
    // same 0xFFFFFFFF as a foreign one.
    EXPECT_EQ(conv.get_port_index(conv.get_port(OZM_NN_PORT_INPUT, 2), OZM_NN_PORT_INPUT), 2u);
    EXPECT_EQ(conv.get_port_index(other.get_port(OZM_NN_PORT_INPUT, 2), OZM_NN_PORT_INPUT), 0xFFFFFFFFu);
    EXPECT_EQ(conv.get_port_index(conv.get_port(OZM_NN_PORT_INPUT, 0), OZM_NN_PORT_OUTPUT), 0xFFFFFFFFu);
    EXPECT_EQ(conv.get_port_index(conv.get_port(OZM_NN_PORT_INPUT, 0), OZM_NN_PORT_INVALID), 0xFFFFFFFFu);

    std::vector<ozm_nn_port_base*> made;
    EXPECT_EQ(conv.create_ports(made, OZM_NN_PORT_OUTPUT, 2), 0u);
    // A negative count is accepted and makes nothing, so the vector still holds the two ports of
    // the call before.
    EXPECT_EQ(conv.create_ports(made, OZM_NN_PORT_OUTPUT, -1), 0u);
    ASSERT_EQ(made.size(), 2u);
    EXPECT_EQ(made[0]->name(), "Output");
    EXPECT_EQ(made[1]->owner(), &conv);
}

TEST(ozm_nn_node_base, ConvertByNodeType) {
    // The level is process-wide, so it is restored at the end. The checks in between are EXPECTs,
    // which carry on after a failure; an ASSERT here could return early and leave later tests with
    // level 0.
    uint32_t saved = ozm_nn_logging::level();
    ozm_nn_logging::set_level(0);
    const ozm_nn_quant tf8(OZM_NN_QUANT_TF8, 0.0f, 1.0f, false, false);

    ozm_nn_node_output out;
    out.init();
    auto* out_tensor = new_tensor(OZM_NN_DATA_UINT8, tf8);
    out.get_port(OZM_NN_PORT_INPUT, 0)->set_tensor(out_tensor);
    // An output node reports success but leaves the tensor on its input port as it was.
    EXPECT_EQ(out.convert(OZM_NN_CONVERT_W8A8_TO_W16A16), 0u);
    EXPECT_EQ(out_tensor->data_type(), OZM_NN_DATA_UINT8);

    ozm_nn_node_base odd(static_cast<ozm_nn_node_type>(5), OZM_NN_OP_NOP);
    // This node type has no conversion rule, and the answer is status 5, not the type value that
    // happens to be the same number.
    EXPECT_EQ(odd.convert(OZM_NN_CONVERT_W8A8_TO_W16A16), 5u);

    // A constant's data is converted with its description.
    ozm_nn_node_const weights;
    weights.init();
    auto* w = new_tensor(OZM_NN_DATA_UINT8, tf8);
    wyx_test::set_bytes(*w, {0, 1, 2, 255});
    weights.get_port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(w);
    EXPECT_EQ(weights.convert(OZM_NN_CONVERT_W8A8_TO_W16A16), 0u);
    EXPECT_EQ(w->data_type(), OZM_NN_DATA_UINT16);
    // Both widths cover the range 0 to 1, so full scale must map to full scale: each value is
    // multiplied by 65535 / 255 = 257. Thus 1 becomes 257, 2 becomes 514 and 255 becomes 65535.
    EXPECT_EQ(wyx_test::bytes_of(*w), wyx_test::u16_bytes({0, 257, 514, 65535}));

    // An operation's output only in its description; mode 2 needs no data.
    ozm_nn_node_generic op(OZM_NN_OP_SOFTMAX);
    op.init();
    auto* act = new_tensor(OZM_NN_DATA_UINT8, tf8);
    wyx_test::set_bytes(*act, {7, 7, 7, 7});
    op.get_port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(act);
    EXPECT_EQ(op.convert(OZM_NN_CONVERT_W8A8_TO_W8A16), 0u);
    EXPECT_EQ(act->data_type(), OZM_NN_DATA_UINT16);
    // The four bytes are unchanged although the type now says 16 bits: the data of an operation's
    // output is not rewritten, unlike that of a constant.
    EXPECT_EQ(wyx_test::bytes_of(*act), (std::vector<uint8_t>{7, 7, 7, 7}));

    // The first failing port's status ends the walk.
    ozm_nn_node_generic two(OZM_NN_OP_SOFTMAX, 1, 2);
    two.init();
    ozm_nn_quant unset = tf8;
    // The NaN scale is what makes the first port fail. The second tensor is convertible, so its
    // unchanged type shows that the walk stopped rather than that it failed too.
    unset.scale = std::numeric_limits<float>::quiet_NaN();
    auto* bad = new_tensor(OZM_NN_DATA_UINT8, unset);
    auto* later = new_tensor(OZM_NN_DATA_UINT8, tf8);
    two.get_port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(bad);
    two.get_port(OZM_NN_PORT_OUTPUT, 1)->set_tensor(later);
    EXPECT_EQ(two.convert(OZM_NN_CONVERT_W8A8_TO_W16A16), 5u);
    EXPECT_EQ(later->data_type(), OZM_NN_DATA_UINT8);

    // No tensors, nothing to do.
    ozm_nn_node_generic empty(OZM_NN_OP_SOFTMAX);
    empty.init();
    EXPECT_EQ(empty.convert(OZM_NN_CONVERT_W8A8_TO_W16A16), 0u);
    ozm_nn_logging::set_level(saved);
}

TEST(ozm_nn_node_base, DumpOfABareNode) {
    ozm_nn_node_base node(OZM_NN_NODE_OP, OZM_NN_OP_CONV2D);
    node.set_name("c");
    node.set_id(26);
    std::ostringstream os;
    EXPECT_EQ(node.dump(os), 0u);
    // The id is written in hex, 26 as 1a. A node without ports or properties ends after the
    // parents line.
    EXPECT_EQ(os.str(), "Name: c\nID: 1a\n2: 2\nParents: None\n\n");
    // The stream is back in decimal.
    os << 26;
    // Had the dump left the stream in hex, the number appended here would read 1a.
    EXPECT_EQ(os.str().substr(os.str().size() - 2), "26");

    ozm_nn_node_base fresh(OZM_NN_NODE_OP, OZM_NN_OP_NOP);
    std::ostringstream os2;
    fresh.dump(os2);
    EXPECT_EQ(os2.str(), "Name: \nID: ffffffff\n2: 1\nParents: None\n\n");
}

TEST(ozm_nn_node_base, DumpOfAConnectedConvolution) {
    ozm_nn_node_conv2d conv(OZM_NN_OP_CONV2D);
    conv.init();
    conv.set_name("conv");
    conv.set_id(0x2a);
    ozm_nn_node_input in;
    in.set_id(1);
    ozm_nn_node_const weights;
    weights.set_id(2);
    ozm_nn_node_base relu(OZM_NN_NODE_OP, OZM_NN_OP_RELU);
    relu.set_id(0x10);
    conv.add_parent(&in);
    conv.add_parent(&weights);
    conv.add_parent(&relu);

    auto* t = new ozm_nn_tensor_base("x", OZM_NN_DATA_UINT8, {1, 4, 4, 8},
                                     ozm_nn_quant(OZM_NN_QUANT_TF8, 0.0f, 1.0f, false, false));
    t->set_id(7);
    // The entries run from axis 3 down to axis 0 and the dump follows that order, so storage
    // prints as [8,4,4,1] beside the shape [1,4,4,8].
    t->storage().layout = {{3, 0, 8, 8}, {2, 0, 4, 4}, {1, 0, 4, 4}, {0, 0, 1, 1}};
    conv.get_port(OZM_NN_PORT_INPUT, 0)->set_tensor(t);
    ozm_nn_prop_container_base& p = conv.prop_container();
    p.set_stride({1, 2, 2, 1});
    ozm_nn_padding same;
    same.type = OZM_NN_PADDING_SAME;
    p.set_padding(same);
    p.set_fused_activation(OZM_NN_ACTIVATION_RELU6);

    std::ostringstream os;
    conv.dump(os);
    // Parents appear in the order added, with the id in hex after the #, so 0x10 prints as 10. The
    // quantization step is 1 / 255 = 0.00392157. Then comes one line for each of the seven enabled
    // kinds, by rising number. The last four show a label without a value, even though the
    // constructor sets a dilation and a group.
    EXPECT_EQ(os.str(),
              "Name: conv\n"
              "ID: 2a\n"
              "2: 2\n"
              "Parents: 0#1,3#2,15#10\n"
              "Input\n"
              " ID:7 DT:2 Shape:[1,4,4,8] Storage:[8,4,4,1] Quantization:TF8:[0,1]:[0,0.00392157]\n"
              "Weight\n"
              "\tno tensor defined!\n"
              "Bias\n"
              "\tno tensor defined!\n"
              "Output\n"
              "\tno tensor defined!\n"
              "0:[1,2,2,1]\n"
              "1:[3]\n"
              "7:[3]\n"
              "11:\n"
              "12:\n"
              "15:\n"
              "17:\n"
              "\n");
}

TEST(ozm_nn_node_base, DumpOfScalarAndCustomPaddingProperties) {
    ozm_nn_node_generic node(OZM_NN_OP_SOFTMAX);
    node.init();
    node.set_id(3);
    for (ozm_nn_op_prop kind : {OZM_NN_PROP_PADDING, OZM_NN_PROP_WORKING_AXIS, OZM_NN_PROP_SOFTMAX_BETA,
                                OZM_NN_PROP_QUANTIZATION, OZM_NN_PROP_POOLING_SIZE, OZM_NN_PROP_RESHAPE}) {
        // A generic node enables no kinds itself, and a setter for a kind that is not enabled is
        // refused, so this must come before the setters. The dump lists the kinds by number, not
        // in this order.
        node.enable_property(kind);
    }
    ozm_nn_prop_container_base& p = node.prop_container();
    ozm_nn_padding custom;
    // Custom padding prints its type, then the fill mode and fill value, and a line break of its
    // own. That gives "1:[4]2 : 0.5" followed by an empty line.
    custom.type = OZM_NN_PADDING_CUSTOM;
    custom.custom.fill_value = 0.5f;
    custom.custom.fill_mode = 2;
    p.set_padding(custom);
    p.set_axis(1);
    p.set_softmax_beta(0.25f);
    p.set_quantization(ozm_nn_quant(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false));
    p.set_pooling({1, 3, 3, 1});
    p.set_reshape({-1, 16});
    std::ostringstream os;
    node.dump(os);
    EXPECT_EQ(os.str(),
              "Name: \n"
              "ID: 3\n"
              "2: 17\n"
              "Parents: None\n"
              "Input\n"
              "\tno tensor defined!\n"
              "Output\n"
              "\tno tensor defined!\n"
              "1:[4]2 : 0.5\n"
              "\n"
              "2:[1,3,3,1]\n"
              "3:[1]\n"
              "4:[0.25]\n"
              "6:[-1,16]\n"
              "8:[3,-1,1]\n"
              "\n");
}

// Clone goes through the process-wide factory's node creation.
class ozm_nn_node_clone : public ::testing::Test {
protected:
    // A skip in SetUp also keeps GoogleTest from running the test body, so the clone tests are not
    // run against a factory that returns null.
    void SetUp() override {
        std::unique_ptr<ozm_nn_node> probe(ozm_nn_factory::get().create_node(OZM_NN_NODE_OP, OZM_NN_OP_CONV2D));
        if (!probe) {
            GTEST_SKIP() << "the factory makes no nodes yet";
        }
    }
};

TEST_F(ozm_nn_node_clone, CopiesIdentityPropertiesAndSharesOutputData) {
    ozm_nn_node_conv2d conv(OZM_NN_OP_CONV2D);
    conv.init();
    conv.set_name("conv");
    conv.set_id(5);
    conv.set_unique_id(9);
    conv.prop_container().set_stride({1, 2, 2, 1});
    auto* t = new ozm_nn_tensor_base("y", OZM_NN_DATA_UINT8, {1, 1, 1, 2}, ozm_nn_quant());
    t->set_id(77);
    wyx_test::set_bytes(*t, {1, 2});
    conv.get_port(OZM_NN_PORT_OUTPUT, 0)->set_tensor(t);
    auto* input = new ozm_nn_tensor_base("x", OZM_NN_DATA_UINT8, {1, 1, 1, 2}, ozm_nn_quant());
    conv.get_port(OZM_NN_PORT_INPUT, 0)->set_tensor(input);

    ozm_nn_port_map map;
    std::unique_ptr<ozm_nn_node> copy_node(conv.clone(&map));
    ASSERT_NE(copy_node, nullptr);
    auto* copy = dynamic_cast<ozm_nn_node_base*>(copy_node.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name(), "conv");
    EXPECT_EQ(copy->id(), 5u);
    EXPECT_EQ(copy->unique_id(), 9u);
    EXPECT_EQ(copy->prop_container().stride(), (ozm_nn_dims_info{1, 2, 2, 1}));
    // The map pairs each port of the source with its counterpart in the copy: three inputs and one
    // output make four entries.
    EXPECT_EQ(map.size(), 4u);
    EXPECT_EQ(map[conv.get_port(OZM_NN_PORT_INPUT, 2)], copy->get_port(OZM_NN_PORT_INPUT, 2));
    ozm_nn_tensor* shared = copy->get_port(OZM_NN_PORT_OUTPUT, 0)->tensor();
    ASSERT_NE(shared, nullptr);
    EXPECT_NE(shared, t);
    EXPECT_EQ(shared->id(), 77u);
    // The copy gets a tensor object of its own with the same id, pointing at the same data.
    // Sharing is at the level of the storage, so each tensor object still counts one reference,
    // from its own port.
    EXPECT_EQ(shared->storage().data, t->storage().data);
    EXPECT_EQ(t->ref_count(), 1u);
    EXPECT_EQ(static_cast<ozm_nn_tensor_base*>(shared)->ref_count(), 1u);
    // Input tensors are not carried over, although the source has one on this port; the port map
    // lets the caller find the port to fill.
    EXPECT_EQ(copy->get_port(OZM_NN_PORT_INPUT, 0)->tensor(), nullptr);
    EXPECT_TRUE(copy->parents().empty());
}

TEST_F(ozm_nn_node_clone, WithoutMapTouchesNoInputPort) {
    ozm_nn_node_input in;
    in.init();
    // A null map is accepted. The copy still arrives with its output port listed.
    std::unique_ptr<ozm_nn_node> copy(in.clone(nullptr));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->type(), OZM_NN_NODE_INPUT);
    EXPECT_EQ(copy->port_count(OZM_NN_PORT_OUTPUT), 1u);
}

}  // namespace
