#ifndef GRAPH_TEST_BUILDER_H
#define GRAPH_TEST_BUILDER_H

#include <memory>
#include <string>
#include <vector>

#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor_base.h"

// A tuning-table text row for one convolution layer, values 1 to 18.
inline const char* const sample_lut_text_row =
    "a,1,c,d,{{(npu_op_type)0,{8,8,16},{8,8,32},{3,3,16,32},{1,1},{1,1},219},1,"
    "{1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18}}";

// Builds graphs node by node through the global factory, the way the front
// end does: every node's output ports get a tensor, edges go through the
// graph.
class graph_test_builder {
public:
    graph_test_builder()
        : graph_(static_cast<ozm_nn_graph_base*>(ozm_nn_factory::get().create_graph("g"))) {}

    ozm_nn_graph_base& graph() { return *graph_; }
    ozm_nn_graph_base* release() { return graph_.release(); }

    ozm_nn_node_base* add(ozm_nn_node_type type, ozm_nn_op_type op, uint32_t id, const std::string& name = "") {
        auto* node = static_cast<ozm_nn_node_base*>(ozm_nn_factory::get().create_node(type, op));
        node->set_id(id);
        node->set_name(name.empty() ? "n" + std::to_string(id) : name);
        const uint32_t outputs = node->port_count(OZM_NN_PORT_OUTPUT);
        for (uint32_t i = 0; i < outputs; ++i) {
            ozm_nn_tensor* t = ozm_nn_factory::get().create_tensor(
                node->name() + ":" + std::to_string(i), OZM_NN_DATA_UINT8, {1, 2, 2, 3},
                ozm_nn_quant(OZM_NN_QUANT_TF8, -1.0f, 1.0f, false, false));
            node->port(OZM_NN_PORT_OUTPUT, static_cast<int>(i))->set_tensor(t);
        }
        graph_->add_node(node);
        return node;
    }
    ozm_nn_node_base* input(uint32_t id) { return add(OZM_NN_NODE_INPUT, OZM_NN_OP_NOP, id); }
    ozm_nn_node_base* output(uint32_t id) { return add(OZM_NN_NODE_OUTPUT, OZM_NN_OP_NOP, id); }
    ozm_nn_node_base* constant(uint32_t id) { return add(OZM_NN_NODE_CONSTANT_DATA, OZM_NN_OP_NOP, id); }
    ozm_nn_node_base* op(uint32_t id, ozm_nn_op_type type = OZM_NN_OP_RELU) { return add(OZM_NN_NODE_OP, type, id); }

    // Output port `out` of `from` to input port `in` of `to`.
    uint32_t connect(ozm_nn_node_base* from, ozm_nn_node_base* to, int in = 0, int out = 0) {
        return graph_->add_edge(*from->port(OZM_NN_PORT_OUTPUT, out), *to->port(OZM_NN_PORT_INPUT, in));
    }

private:
    std::unique_ptr<ozm_nn_graph_base> graph_;
};

#endif
