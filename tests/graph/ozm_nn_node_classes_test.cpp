// Every node class: its node and operation type, its fixed ports with their
// names, and the property kinds its constructor enables.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "graph/ozm_nn_node_activation.h"
#include "graph/ozm_nn_node_const.h"
#include "graph/ozm_nn_node_conv2d.h"
#include "graph/ozm_nn_node_dynamic.h"
#include "graph/ozm_nn_node_elementwise_op.h"
#include "graph/ozm_nn_node_generic.h"
#include "graph/ozm_nn_node_gru.h"
#include "graph/ozm_nn_node_input.h"
#include "graph/ozm_nn_node_lstm.h"
#include "graph/ozm_nn_node_one_aux.h"
#include "graph/ozm_nn_node_output.h"
#include "graph/ozm_nn_node_pool.h"
#include "graph/ozm_nn_node_reshape.h"
#include "graph/ozm_nn_node_rnn.h"
#include "graph/ozm_nn_node_uniseq_lstm.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_tensor_base.h"

namespace {

using names = std::vector<std::string>;
using kinds = std::set<ozm_nn_op_prop>;

// One row of expectations for a node class. Port names are vectors because their position is the
// port index, while the enabled kinds are a set, so their order does not matter. The make function
// returns a new node that the test must own.
struct class_case {
    const char* what;
    std::function<ozm_nn_node_base*()> make;
    ozm_nn_node_type type;
    ozm_nn_op_type op;
    names inputs;
    names outputs;
    kinds enabled;
};

// These shared sets and name lists must stay above kClasses. They are built at run time, in order
// of definition within the file, and the table copies them while it is being built. Fully
// connected has exactly this set; the other convolutions add one kind each.
const kinds kConvKinds = {OZM_NN_PROP_STRIDE,           OZM_NN_PROP_PADDING,
                          OZM_NN_PROP_FUSED_ACTIVATION, OZM_NN_PROP_DILATION,
                          OZM_NN_PROP_CUBIC_INPUT_RANGE, OZM_NN_PROP_LEAKYRELU_ALPHA};
// Max pooling has exactly this set, while average pooling adds the kind for including the padding.
const kinds kPoolKinds = {OZM_NN_PROP_STRIDE,           OZM_NN_PROP_PADDING,
                          OZM_NN_PROP_POOLING_SIZE,     OZM_NN_PROP_FUSED_ACTIVATION,
                          OZM_NN_PROP_CUBIC_INPUT_RANGE, OZM_NN_PROP_LEAKYRELU_ALPHA};
// There is no stride or padding here, but the three kinds that go with a fused activation are the
// same as for convolution and pooling.
const kinds kEltwiseKinds = {OZM_NN_PROP_ELEMENTWISE_COEFFICIENT, OZM_NN_PROP_FUSED_ACTIVATION,
                             OZM_NN_PROP_CUBIC_INPUT_RANGE, OZM_NN_PROP_LEAKYRELU_ALPHA};
// The recurrent classes name their ports in lower case, "input" and "output", where the other
// classes use "Input" and "Output". The comparison is exact, so the spelling matters.
const names kRecurrentInputs = {"input", "weight_input", "weight_recurrent", "bias_input",
                                "bias_recurrent"};
// The position of a name is its port index: "input" is 0, "bias_input" is 12 and "cell_state" is
// 19, twenty in all. There are three peephole weights and none for the cell, so the groups are not
// all of the same size.
const names kUniseqInputs = {
    "input",          "weight_input",          "weight_forget",          "weight_cell",
    "weight_output",  "recur_weight_input",    "recur_weight_forget",    "recur_weight_cell",
    "recur_weight_output", "peephole_weight_input", "peephole_weight_forget",
    "peephole_weight_output", "bias_input",    "bias_forget",            "bias_cell",
    "bias_output",    "proj_weight",           "proj_bias",              "activation_state",
    "cell_state"};

// The base set is taken by value, so adding to it leaves the shared constant as it was for the
// rows that follow.
kinds with(kinds base, std::initializer_list<ozm_nn_op_prop> more) {
    base.insert(more);
    return base;
}

// A new node class needs a row here to be covered by the test below. The port lists describe the
// node right after init: elementwise add has no inputs and concat has no ports at all, because
// those grow on request. Generic nodes take their port counts as constructor arguments and have
// one input and one output by default.
const class_case kClasses[] = {
    {"input", [] { return new ozm_nn_node_input(); }, OZM_NN_NODE_INPUT, OZM_NN_OP_NOP, {},
     {"Output"}, {OZM_NN_PROP_IO}},
    {"output", [] { return new ozm_nn_node_output(); }, OZM_NN_NODE_OUTPUT, OZM_NN_OP_NOP,
     {"Input"}, {}, {OZM_NN_PROP_IO}},
    {"io as input", [] { return new ozm_nn_node_io(true); }, OZM_NN_NODE_INPUT, OZM_NN_OP_NOP, {},
     {"Output"}, {OZM_NN_PROP_IO}},
    {"const", [] { return new ozm_nn_node_const(); }, OZM_NN_NODE_CONSTANT_DATA, OZM_NN_OP_NOP, {},
     {"Output"}, {}},
    {"relu", [] { return new ozm_nn_node_activation(OZM_NN_OP_RELU); }, OZM_NN_NODE_OP,
     OZM_NN_OP_RELU, {"Input"}, {"Output"}, {}},
    {"leaky relu", [] { return new ozm_nn_node_activation(OZM_NN_OP_LEAKYRELU); }, OZM_NN_NODE_OP,
     OZM_NN_OP_LEAKYRELU, {"Input"}, {"Output"}, {OZM_NN_PROP_LEAKYRELU_ALPHA}},
    {"conv2d", [] { return new ozm_nn_node_conv2d(OZM_NN_OP_CONV2D); }, OZM_NN_NODE_OP,
     OZM_NN_OP_CONV2D, {"Input", "Weight", "Bias"}, {"Output"}, with(kConvKinds, {OZM_NN_PROP_GROUP})},
    {"deconv", [] { return new ozm_nn_node_conv2d(OZM_NN_OP_DECONV); }, OZM_NN_NODE_OP,
     OZM_NN_OP_DECONV, {"Input", "Weight", "Bias"}, {"Output"}, with(kConvKinds, {OZM_NN_PROP_GROUP})},
    {"depthwise", [] { return new ozm_nn_node_conv2d(OZM_NN_OP_DEPTHWISE_CONV2D); }, OZM_NN_NODE_OP,
     OZM_NN_OP_DEPTHWISE_CONV2D, {"Input", "Weight", "Bias"}, {"Output"},
     with(kConvKinds, {OZM_NN_PROP_CHANNEL_MULTIPLIER})},
    {"fully connected", [] { return new ozm_nn_node_conv2d(OZM_NN_OP_FULLY_CONNECTED); },
     OZM_NN_NODE_OP, OZM_NN_OP_FULLY_CONNECTED, {"Input", "Weight", "Bias"}, {"Output"}, kConvKinds},
    {"avgpool", [] { return new ozm_nn_node_pool(OZM_NN_OP_AVGPOOL); }, OZM_NN_NODE_OP,
     OZM_NN_OP_AVGPOOL, {"Input"}, {"Output"}, with(kPoolKinds, {OZM_NN_PROP_INCLUDE_PADDING})},
    {"maxpool", [] { return new ozm_nn_node_pool(OZM_NN_OP_MAXPOOL); }, OZM_NN_NODE_OP,
     OZM_NN_OP_MAXPOOL, {"Input"}, {"Output"}, kPoolKinds},
    {"reshape", [] { return new ozm_nn_node_reshape(); }, OZM_NN_NODE_OP, OZM_NN_OP_RESHAPE,
     {"Input"}, {"Output"}, {OZM_NN_PROP_RESHAPE}},
    {"prelu", [] { return new ozm_nn_node_one_aux(OZM_NN_OP_PRELU); }, OZM_NN_NODE_OP,
     OZM_NN_OP_PRELU, {"Input", "aux"}, {"Output"}, {}},
    {"elementwise add", [] { return new ozm_nn_node_elementwise_op(OZM_NN_OP_ELEMENTWISE_ADD); },
     OZM_NN_NODE_OP, OZM_NN_OP_ELEMENTWISE_ADD, {}, {"Output"}, kEltwiseKinds},
    {"concat", [] { return new ozm_nn_node_dynamic(OZM_NN_OP_CONCAT); }, OZM_NN_NODE_OP,
     OZM_NN_OP_CONCAT, {}, {}, {}},
    {"generic", [] { return new ozm_nn_node_generic(OZM_NN_OP_SOFTMAX); }, OZM_NN_NODE_OP,
     OZM_NN_OP_SOFTMAX, {"Input"}, {"Output"}, {}},
    {"generic 2 in", [] { return new ozm_nn_node_generic(OZM_NN_OP_MATMUL, 2, 1); }, OZM_NN_NODE_OP,
     OZM_NN_OP_MATMUL, {"Input", "Input"}, {"Output"}, {}},
    {"generic 3 in", [] { return new ozm_nn_node_generic(OZM_NN_OP_BATCHNORM, 3, 1); },
     OZM_NN_NODE_OP, OZM_NN_OP_BATCHNORM, {"Input", "Input", "Input"}, {"Output"}, {}},
    {"rnn", [] { return new ozm_nn_node_rnn(); }, OZM_NN_NODE_OP, OZM_NN_OP_RNN, kRecurrentInputs,
     {"output"}, {OZM_NN_PROP_RNN_CONFIG}},
    {"gru", [] { return new ozm_nn_node_gru(); }, OZM_NN_NODE_OP, OZM_NN_OP_GRU, kRecurrentInputs,
     {"output"}, {OZM_NN_PROP_RNN_CONFIG}},
    {"lstm", [] { return new ozm_nn_node_lstm(); }, OZM_NN_NODE_OP, OZM_NN_OP_LSTM, kRecurrentInputs,
     {"output"}, {OZM_NN_PROP_RNN_CONFIG}},
    {"uniseq lstm", [] { return new ozm_nn_node_uniseq_lstm(); }, OZM_NN_NODE_OP,
     OZM_NN_OP_UNISEQ_LSTM, kUniseqInputs, {"output"}, {OZM_NN_PROP_RNN_CONFIG}},
};

// Besides collecting the names, this checks that each port points back to its node and carries the
// direction it is listed under. The index stays below port_count, so reading the names does not
// make a growing node add ports.
names port_names(ozm_nn_node_base& node, ozm_nn_port_type type) {
    names out;
    for (uint32_t i = 0; i < node.port_count(type); ++i) {
        ozm_nn_port_base* p = node.get_port(type, static_cast<int>(i));
        EXPECT_EQ(p->owner(), &node);
        EXPECT_EQ(p->type(), type);
        out.push_back(p->name());
    }
    return out;
}

// The container is asked about each possible kind in turn. The loop includes OZM_NN_PROP_INVALID
// itself, so a container that claimed to support it would show up as an extra member and fail the
// comparison.
kinds enabled_kinds(ozm_nn_node_base& node) {
    kinds out;
    for (uint32_t k = 0; k <= OZM_NN_PROP_INVALID; ++k) {
        if (node.prop_container().is_supported(static_cast<ozm_nn_op_prop>(k))) {
            out.insert(static_cast<ozm_nn_op_prop>(k));
        }
    }
    return out;
}

TEST(ozm_nn_node_classes, FixedPortsNamesAndEnabledKinds) {
    for (const class_case& c : kClasses) {
        SCOPED_TRACE(c.what);
        // The pointer owns the node for one pass, so each row starts with a fresh object and a
        // failed ASSERT leaves nothing behind.
        std::unique_ptr<ozm_nn_node_base> node(c.make());
        // Nothing is registered before init.
        EXPECT_EQ(node->port_count(OZM_NN_PORT_INPUT) + node->port_count(OZM_NN_PORT_OUTPUT), 0u);
        ASSERT_EQ(node->init(), 0u);
        EXPECT_EQ(node->type(), c.type);
        EXPECT_EQ(node->op_type(), c.op);
        EXPECT_EQ(port_names(*node, OZM_NN_PORT_INPUT), c.inputs);
        EXPECT_EQ(port_names(*node, OZM_NN_PORT_OUTPUT), c.outputs);
        EXPECT_EQ(enabled_kinds(*node), c.enabled);
        // A class with parameters answers with its own container.
        bool shared = &node->prop_container() == &ozm_nn_node_base::default_prop_container();
        // Having no enabled kinds is not the same as sharing the default container: relu and
        // concat enable nothing, yet each has a container of its own, to which enable_property can
        // add. Constant nodes are the ones that share.
        EXPECT_EQ(shared, c.type == OZM_NN_NODE_CONSTANT_DATA);
        // A second init lists nothing twice.
        ASSERT_EQ(node->init(), 0u);
        EXPECT_EQ(node->port_count(OZM_NN_PORT_INPUT), c.inputs.size());
        EXPECT_EQ(node->port_count(OZM_NN_PORT_OUTPUT), c.outputs.size());
    }
}

TEST(ozm_nn_node_classes, ConstructorValues) {
    struct conv_case {
        ozm_nn_op_type op;
        bool group;
        bool multiplier;
    };
    // Group and channel multiplier exclude each other: plain convolution has the first, depthwise
    // the second and fully connected neither. All three start with a dilation of 1 on each axis.
    for (const conv_case& c : {conv_case{OZM_NN_OP_CONV2D, true, false},
                               conv_case{OZM_NN_OP_DEPTHWISE_CONV2D, false, true},
                               conv_case{OZM_NN_OP_FULLY_CONNECTED, false, false}}) {
        ozm_nn_node_conv2d conv(c.op);
        const ozm_nn_prop_container_base& p = conv.prop_container();
        EXPECT_EQ(p.dilation(), (ozm_nn_dims_info{1, 1, 1, 1})) << c.op;
        EXPECT_EQ(p.is_supported(OZM_NN_PROP_GROUP), c.group) << c.op;
        EXPECT_EQ(p.is_supported(OZM_NN_PROP_CHANNEL_MULTIPLIER), c.multiplier) << c.op;
        // The value is read just where the kind is enabled, since it is not a parameter of the
        // other operations.
        if (c.group) {
            EXPECT_EQ(p.group(), 1);
        }
        if (c.multiplier) {
            EXPECT_EQ(p.channel_multiplier(), 1);
        }
    }

    struct recurrent_case {
        std::function<ozm_nn_node_base*()> make;
        std::vector<ozm_nn_fused_activation> activations;
    };
    // The lists are compared in order and by length: one activation for rnn, three for gru and
    // four for both lstm classes. Moving the tanh from the last place would fail the check.
    const std::vector<ozm_nn_fused_activation> sst = {OZM_NN_ACTIVATION_SIGMOID, OZM_NN_ACTIVATION_SIGMOID,
                                                      OZM_NN_ACTIVATION_TANH};
    const std::vector<ozm_nn_fused_activation> ssst = {OZM_NN_ACTIVATION_SIGMOID, OZM_NN_ACTIVATION_SIGMOID,
                                                       OZM_NN_ACTIVATION_SIGMOID, OZM_NN_ACTIVATION_TANH};
    const recurrent_case recurrent[] = {
        {[] { return new ozm_nn_node_rnn(); }, {OZM_NN_ACTIVATION_TANH}},
        {[] { return new ozm_nn_node_gru(); }, sst},
        {[] { return new ozm_nn_node_lstm(); }, ssst},
        {[] { return new ozm_nn_node_uniseq_lstm(); }, ssst},
    };
    for (const recurrent_case& c : recurrent) {
        std::unique_ptr<ozm_nn_node_base> node(c.make());
        // This reference points into the node's own container, so it is good until the unique_ptr
        // frees the node at the end of the pass.
        const ozm_nn_rnn_config& config = node->prop_container().rnn_config();
        EXPECT_EQ(config.activations, c.activations) << node->op_type();
        EXPECT_EQ(config.word0, 0u);
        EXPECT_EQ(config.value1, 0.0f);
        EXPECT_EQ(config.value2, 0.0f);
        EXPECT_EQ(config.word3, 0u);
    }

    // Buffer id and batch number belong to the node and not to its ports, so they can be read and
    // set before init. The batch number starts at 1, the buffer id at 0.
    ozm_nn_node_input in;
    EXPECT_EQ(in.get_buffer_id(), 0u);
    EXPECT_EQ(in.get_batch_num(), 1u);
    EXPECT_EQ(in.set_buffer_id(7), 0u);
    EXPECT_EQ(in.set_batch_num(4), 0u);
    EXPECT_EQ(in.get_buffer_id(), 7u);
    EXPECT_EQ(in.get_batch_num(), 4u);
}

TEST(ozm_nn_node_classes, ConstantNodesShareTheDefaultContainer) {
    ozm_nn_node_const a;
    ozm_nn_node_const b;
    EXPECT_EQ(&a.prop_container(), &b.prop_container());
    // Because all constant nodes answer with this one object, a write must be refused: status 2
    // keeps one node from changing the parameters of the others.
    EXPECT_EQ(a.prop_container().set_stride({1}), 2u);
}

TEST(ozm_nn_node_classes, EnablePropertyAddsAKindOnce) {
    ozm_nn_node_generic node(OZM_NN_OP_SOFTMAX);
    node.enable_property(OZM_NN_PROP_SOFTMAX_BETA);
    node.enable_property(OZM_NN_PROP_SOFTMAX_BETA);
    EXPECT_EQ(enabled_kinds(node), kinds{OZM_NN_PROP_SOFTMAX_BETA});
    // Setters check the enabled kinds. Beta has been enabled and is accepted with 0, while the
    // axis, which has not, is refused with 2.
    EXPECT_EQ(node.prop_container().set_softmax_beta(0.5f), 0u);
    EXPECT_EQ(node.prop_container().set_axis(1), 2u);
}

// A subclass that empties names before init, as a reader restoring ports
// would; init numbers the emptied ones per direction.
class emptied_generic : public ozm_nn_node_generic {
public:
    // The base constructor has already made the three inputs and two outputs when this body runs,
    // so the ports can be reached here although they are not listed until init.
    emptied_generic() : ozm_nn_node_generic(OZM_NN_OP_GEMM, 3, 2) {
        fixed_inputs_[0]->set_name("");
        fixed_inputs_[2]->set_name("");
        fixed_outputs_[1]->set_name("");
    }
};

TEST(ozm_nn_node_classes, GenericNamesEmptiedPortsInInit) {
    emptied_generic node;
    ASSERT_EQ(node.init(), 0u);
    // The number counts the emptied ports, not positions: input 2 is the second one without a name
    // and becomes "Input1", while input 1 keeps its "Input". The count starts again for outputs,
    // so output 1 becomes "Output0".
    EXPECT_EQ(port_names(node, OZM_NN_PORT_INPUT), (names{"Input0", "Input", "Input1"}));
    EXPECT_EQ(port_names(node, OZM_NN_PORT_OUTPUT), (names{"Output", "Output0"}));
}

TEST(ozm_nn_node_classes, ElementwiseGrowsInputsOnDemand) {
    ozm_nn_node_elementwise_op node(OZM_NN_OP_ELEMENTWISE_ADD);
    ASSERT_EQ(node.init(), 0u);
    // Asking for index 2 on an empty list also makes inputs 0 and 1, so the indices stay without
    // gaps and the count goes straight to 3.
    ozm_nn_port_base* third = node.port(OZM_NN_PORT_INPUT, 2);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(node.port_count(OZM_NN_PORT_INPUT), 3u);
    EXPECT_EQ(port_names(node, OZM_NN_PORT_INPUT), (names{"Input", "Input", "Input"}));
    ozm_nn_port_base* second = node.port(OZM_NN_PORT_INPUT, 1);
    // A request for an index that exists returns the same port object and adds nothing, so
    // pointers to ports already handed out stay good while the list is read.
    EXPECT_EQ(node.port(OZM_NN_PORT_INPUT, 1), second);
    EXPECT_EQ(node.port_count(OZM_NN_PORT_INPUT), 3u);
    EXPECT_EQ(node.get_port_index(third, OZM_NN_PORT_INPUT), 2u);
    // Outputs do not grow; odd directions and negative indices give null.
    EXPECT_EQ(node.port(OZM_NN_PORT_OUTPUT, 1), nullptr);
    EXPECT_EQ(node.port(OZM_NN_PORT_INVALID, 0), nullptr);
    EXPECT_EQ(node.port(OZM_NN_PORT_INPUT, -1), nullptr);
    // The limit is one past the highest index allowed. A request at the limit gives null and, as
    // the count below shows, makes no ports on the way.
    EXPECT_EQ(node.port(OZM_NN_PORT_INPUT, ozm_nn_node_elementwise_op::kMaxInputs), nullptr);
    EXPECT_EQ(node.port_count(OZM_NN_PORT_INPUT), 3u);

    // Here the first 5 is an index beyond the three inputs and the second is the status for it; a
    // negative index gets the same answer.
    EXPECT_EQ(node.remove_input_port(5), 5u);
    EXPECT_EQ(node.remove_input_port(-1), 5u);
    EXPECT_EQ(node.remove_input_port(1), 0u);
    EXPECT_EQ(node.port_count(OZM_NN_PORT_INPUT), 2u);
    // Removal closes the gap: the port that was input 2 is now input 1. An index kept from before
    // the removal may therefore name another port, while the pointer still names the same one.
    EXPECT_EQ(node.get_port(OZM_NN_PORT_INPUT, 1), third);
}

TEST(ozm_nn_node_classes, RemovedInputPortReleasesItsTensor) {
    ozm_nn_node_elementwise_op node(OZM_NN_OP_ELEMENTWISE_MUL);
    node.init();
    auto* t = new ozm_nn_tensor_base("t", OZM_NN_DATA_UINT8, {1}, ozm_nn_quant());
    node.port(OZM_NN_PORT_INPUT, 0)->set_tensor(t);
    // This second holder keeps the tensor alive after the node's port is gone, so that its count
    // can still be read. With two ports holding it the count is 2, and removing the input gives
    // back one reference.
    ozm_nn_port_base holder(OZM_NN_PORT_OUTPUT, nullptr);
    holder.set_tensor(t);
    EXPECT_EQ(t->ref_count(), 2u);
    EXPECT_EQ(node.remove_input_port(0), 0u);
    EXPECT_EQ(t->ref_count(), 1u);
}

TEST(ozm_nn_node_classes, DynamicGrowsBothDirections) {
    ozm_nn_node_dynamic node(OZM_NN_OP_CONCAT);
    ASSERT_EQ(node.init(), 0u);
    // Unlike the elementwise node, which has one fixed output, this class also makes outputs when
    // they are asked for.
    EXPECT_NE(node.port(OZM_NN_PORT_OUTPUT, 0), nullptr);
    EXPECT_EQ(node.port_count(OZM_NN_PORT_OUTPUT), 1u);
    // Index 3 brings four inputs into being, all with the same name, so ports of this node are
    // told apart by index and not by name.
    EXPECT_NE(node.port(OZM_NN_PORT_INPUT, 3), nullptr);
    EXPECT_EQ(port_names(node, OZM_NN_PORT_INPUT), (names{"Input", "Input", "Input", "Input"}));
    EXPECT_EQ(node.port(OZM_NN_PORT_INVALID, 0), nullptr);
    EXPECT_EQ(node.port(OZM_NN_PORT_INPUT, -2), nullptr);
    EXPECT_EQ(node.port(OZM_NN_PORT_OUTPUT, ozm_nn_node_dynamic::kMaxPorts), nullptr);
    EXPECT_EQ(node.port_count(OZM_NN_PORT_INPUT), 4u);
    EXPECT_EQ(node.port_count(OZM_NN_PORT_OUTPUT), 1u);
    // The constructor enables no kinds, so the axis has to be enabled before it can be set.
    node.enable_property(OZM_NN_PROP_WORKING_AXIS);
    EXPECT_EQ(node.prop_container().set_axis(2), 0u);
}

TEST(ozm_nn_node_classes, IoInitRefusesOtherNodeTypes) {
    // The node type of an io node is fixed by its constructor; a subclass
    // that reports another type gets no port.
    class confused_io : public ozm_nn_node_io {
    public:
        // The base is built as an input node, which would normally get one output port. Only the
        // override below disagrees.
        confused_io() : ozm_nn_node_io(true) {}
        ozm_nn_node_type type() const override { return OZM_NN_NODE_OP; }
    };
    confused_io node;
    // init asks the virtual type() and so sees the operation type. It answers 5 and lists nothing,
    // which is why the output count stays 0.
    EXPECT_EQ(node.init(), 5u);
    EXPECT_EQ(node.port_count(OZM_NN_PORT_OUTPUT), 0u);
}

}  // namespace
