/*
 * Checks what the process-wide factory hands out: the class, ports, property kinds and starting
 * values of a node for a given node type and operation, and the state of a new graph. make() wraps
 * create_node so that each node is deleted at the end of its scope and a refusal shows as a null
 * pointer. One case sweeps the whole range of operations for the basics, while a table pins down
 * the details for selected ones.
 */
#include "graph/ozm_nn_factory_base.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_node_conv2d.h"
#include "graph/ozm_nn_node_dynamic.h"
#include "graph/ozm_nn_node_elementwise_op.h"
#include "graph/ozm_nn_node_generic.h"
#include "graph/ozm_nn_node_pool.h"
#include "graph/ozm_nn_node_uniseq_lstm.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "targets/ozm_nn_lut_base.h"

namespace {

// The caller of create_node owns the node. A null result stays null through static_cast, so
// callers can compare with nullptr to detect a refusal.
std::unique_ptr<ozm_nn_node_base> make(ozm_nn_node_type type, ozm_nn_op_type op) {
    return std::unique_ptr<ozm_nn_node_base>(
        static_cast<ozm_nn_node_base*>(ozm_nn_factory::get().create_node(type, op)));
}

TEST(ozm_nn_factory_base_objects, every_operation_type_makes_an_initialised_node) {
    // OZM_NN_OP_INVALID serves as the end of the range, so an operation added before it is covered
    // without a change here, and fails until the factory can create it.
    for (uint32_t op = 0; op < OZM_NN_OP_INVALID; ++op) {
        auto node = make(OZM_NN_NODE_OP, static_cast<ozm_nn_op_type>(op));
        ASSERT_NE(node, nullptr) << "op " << op;
        EXPECT_EQ(node->type(), OZM_NN_NODE_OP);
        EXPECT_EQ(node->op_type(), op);
        // The factory assigns no node id; all bits set is the value before set_id is called.
        EXPECT_EQ(node->id(), 0xFFFFFFFFu);
    }
}

TEST(ozm_nn_factory_base_objects, classes_ports_and_kinds_by_operation) {
    const struct {
        ozm_nn_op_type op;
        // dynamic_cast also accepts classes derived from the one named, so a row checks what the
        // node can be used as, not its exact class. The lambdas capture nothing, which is what
        // lets them convert to this function pointer.
        bool (*is_class)(ozm_nn_node_base*);
        uint32_t inputs;
        uint32_t outputs;
        // There are always two entries. A row with a single kind to check repeats it, as CONCAT
        // does, and GEMM fills both with OZM_NN_PROP_INVALID, which the loop below skips.
        ozm_nn_op_prop factory_kinds[2];
    } cases[] = {
        {OZM_NN_OP_CONV2D, [](ozm_nn_node_base* n) { return dynamic_cast<ozm_nn_node_conv2d*>(n) != nullptr; }, 3, 1,
         {OZM_NN_PROP_STRIDE, OZM_NN_PROP_GROUP}},
        {OZM_NN_OP_CONV1D, [](ozm_nn_node_base* n) { return dynamic_cast<ozm_nn_node_conv2d*>(n) != nullptr; }, 3, 1,
         {OZM_NN_PROP_DILATION, OZM_NN_PROP_PADDING}},
        {OZM_NN_OP_GLOBAL_AVERAGE_POOL, [](ozm_nn_node_base* n) { return dynamic_cast<ozm_nn_node_pool*>(n) != nullptr; },
         1, 1, {OZM_NN_PROP_POOLING_SIZE, OZM_NN_PROP_STRIDE}},
        {OZM_NN_OP_ELEMENTWISE_DIV,
         [](ozm_nn_node_base* n) { return dynamic_cast<ozm_nn_node_elementwise_op*>(n) != nullptr; }, 0, 1,
         {OZM_NN_PROP_ELEMENTWISE_COEFFICIENT, OZM_NN_PROP_FUSED_ACTIVATION}},
        {OZM_NN_OP_CONCAT, [](ozm_nn_node_base* n) { return dynamic_cast<ozm_nn_node_dynamic*>(n) != nullptr; }, 0, 0,
         {OZM_NN_PROP_WORKING_AXIS, OZM_NN_PROP_WORKING_AXIS}},
        {OZM_NN_OP_SOFTMAX, [](ozm_nn_node_base* n) { return dynamic_cast<ozm_nn_node_generic*>(n) != nullptr; }, 1, 1,
         {OZM_NN_PROP_SOFTMAX_BETA, OZM_NN_PROP_WORKING_AXIS}},
        {OZM_NN_OP_GATHER, [](ozm_nn_node_base* n) { return dynamic_cast<ozm_nn_node_generic*>(n) != nullptr; }, 2, 1,
         {OZM_NN_PROP_WORKING_AXIS, OZM_NN_PROP_PADDING}},
        {OZM_NN_OP_GEMM, [](ozm_nn_node_base* n) { return dynamic_cast<ozm_nn_node_generic*>(n) != nullptr; }, 3, 1,
         {OZM_NN_PROP_INVALID, OZM_NN_PROP_INVALID}},
        {OZM_NN_OP_CONSTANT_FILL, [](ozm_nn_node_base* n) { return dynamic_cast<ozm_nn_node_generic*>(n) != nullptr; },
         1, 1, {OZM_NN_PROP_CONSTFILL_CONFIG, OZM_NN_PROP_PADDING}},
        {OZM_NN_OP_UNISEQ_LSTM,
         [](ozm_nn_node_base* n) { return dynamic_cast<ozm_nn_node_uniseq_lstm*>(n) != nullptr; }, 20, 1,
         {OZM_NN_PROP_RNN_CONFIG, OZM_NN_PROP_RNN_CONFIG}},
    };
    for (const auto& c : cases) {
        auto node = make(OZM_NN_NODE_OP, c.op);
        ASSERT_NE(node, nullptr) << c.op;
        EXPECT_TRUE(c.is_class(node.get())) << c.op;
        // Counts are taken on the untouched node. Element-wise and concat nodes start with 0
        // inputs because port() adds theirs on demand, so a port() call before this line would
        // change the result.
        EXPECT_EQ(node->port_count(OZM_NN_PORT_INPUT), c.inputs) << c.op;
        EXPECT_EQ(node->port_count(OZM_NN_PORT_OUTPUT), c.outputs) << c.op;
        for (ozm_nn_op_prop kind : c.factory_kinds) {
            if (kind != OZM_NN_PROP_INVALID) {
                // A row lists kinds that must be offered. It does not claim that the node offers
                // no others.
                EXPECT_TRUE(node->prop_container().is_supported(kind)) << c.op << " kind " << kind;
            }
        }
    }
}

TEST(ozm_nn_factory_base_objects, prelu_carries_its_activation) {
    auto prelu = make(OZM_NN_NODE_OP, OZM_NN_OP_PRELU);
    ASSERT_NE(prelu, nullptr);
    EXPECT_TRUE(prelu->prop_container().is_supported(OZM_NN_PROP_FUSED_ACTIVATION));
    // No setter has been called, so the activation must come from creation itself.
    EXPECT_EQ(prelu->prop_container().fused_activation(), OZM_NN_ACTIVATION_PRELU);
    EXPECT_EQ(prelu->port_count(OZM_NN_PORT_INPUT), 2u);
}

TEST(ozm_nn_factory_base_objects, node_types_that_are_not_operations) {
    // The operation passed for a node that is not an operation is ignored: CONV2D goes in, NOP
    // comes out.
    auto constant = make(OZM_NN_NODE_CONSTANT_DATA, OZM_NN_OP_CONV2D);
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(constant->type(), OZM_NN_NODE_CONSTANT_DATA);
    EXPECT_EQ(constant->op_type(), OZM_NN_OP_NOP);
    EXPECT_EQ(constant->port_count(OZM_NN_PORT_OUTPUT), 1u);
    // Even OZM_NN_OP_INVALID is accepted here, though it is refused for OZM_NN_NODE_OP below.
    auto input = make(OZM_NN_NODE_INPUT, OZM_NN_OP_INVALID);
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->op_type(), OZM_NN_OP_NOP);
    EXPECT_EQ(input->port_count(OZM_NN_PORT_OUTPUT), 1u);
    auto output = make(OZM_NN_NODE_OUTPUT, OZM_NN_OP_RELU);
    ASSERT_NE(output, nullptr);
    EXPECT_EQ(output->port_count(OZM_NN_PORT_INPUT), 1u);

    // These two calls come before the capture starts, so their null result is checked but not what
    // they print.
    EXPECT_EQ(make(OZM_NN_NODE_VARIABLE_DATA, OZM_NN_OP_NOP), nullptr);
    EXPECT_EQ(make(OZM_NN_NODE_INVALID, OZM_NN_OP_NOP), nullptr);
    testing::internal::CaptureStdout();
    EXPECT_EQ(make(OZM_NN_NODE_OP, OZM_NN_OP_INVALID), nullptr);
    // 1000 is refused in the same way as OZM_NN_OP_INVALID, so the factory does not merely compare
    // with that one value. Each refusal logs one line, which gives the two expected below.
    EXPECT_EQ(make(OZM_NN_NODE_OP, static_cast<ozm_nn_op_type>(1000)), nullptr);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log, "not supported op code\nnot supported op code\n");
}

TEST(ozm_nn_factory_base_objects, graphs_come_named_with_a_fresh_table) {
    std::unique_ptr<ozm_nn_graph> graph(ozm_nn_factory::get().create_graph("test-graph"));
    ASSERT_NE(graph, nullptr);
    auto* base = static_cast<ozm_nn_graph_base*>(graph.get());
    EXPECT_EQ(base->name(), "test-graph");
    ASSERT_NE(base->meta().held_lut(), nullptr);
    // The graph holds the sole reference to its table. The count is still 1 after held_lut() has
    // been called again, so that call hands out the pointer without adding a reference.
    EXPECT_EQ(base->meta().held_lut()->ref_count(), 1u);
    // The table object exists but holds no rows yet, so code that reads rows has to check lut()
    // for null first.
    EXPECT_EQ(base->meta().held_lut()->lut(), nullptr);
    EXPECT_EQ(base->meta().held_lut()->platform(), 1u);
    EXPECT_EQ(base->meta().flags(), 0u);
}

}  // namespace
