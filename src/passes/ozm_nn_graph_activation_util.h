#ifndef OZM_NN_GRAPH_ACTIVATION_UTIL_H
#define OZM_NN_GRAPH_ACTIVATION_UTIL_H

#include <cstdint>
#include <vector>

#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"

class ozm_nn_factory;
class ozm_nn_graph_base;
class ozm_nn_graph_transform_base;
class ozm_nn_node_base;
class ozm_nn_port_base;
class ozm_nn_prop_container;
class ozm_nn_quant;

// What the activation passes share: swapping a single-input node for a new
// one that carries its activation, and the fused form of the activations the
// non-linear unit approximates.
class OZM_NN_EXPORT ozm_nn_graph_activation_util {
public:
    // The peers of the port, in order.
    static std::vector<ozm_nn_port_base*> consumers(const ozm_nn_port_base& out);
    // A new OP node in the graph with old's id and name; null when the
    // factory cannot make it.
    static ozm_nn_node_base* add_replacement(ozm_nn_factory& factory, ozm_nn_graph_base& graph, ozm_nn_op_type op,
                                             const ozm_nn_node_base& old);
    // Window and stride 1, SAME padding and the fused activation: an
    // identity pool that applies it. The OR of the setters.
    static uint32_t set_unit_pool(ozm_nn_prop_container& props, ozm_nn_fused_activation fused);
    // replacement's output 0 takes old's output tensor and feeds the
    // consumers in order, producer feeds its input 0, then old is removed
    // with its edges. The OR of the edges and the removal; 5 for a missing
    // port of replacement.
    static uint32_t take_over(ozm_nn_graph_transform_base& pass, ozm_nn_graph_base& graph, ozm_nn_node_base& old,
                              ozm_nn_node_base& replacement, ozm_nn_port_base& producer,
                              const std::vector<ozm_nn_port_base*>& consumers);
    // The fused activation of a SIGMOID, TANH, SWISH, HSWISH or LEAKYRELU
    // node; false for any other op.
    static bool cubic_activation(ozm_nn_op_type op, ozm_nn_fused_activation& fused);
    // Gives target the activation node's fused activation (its alpha for a
    // leaky ReLU) and the input range of the cubic fit. The OR of the
    // setters.
    static uint32_t set_cubic(ozm_nn_prop_container& target, ozm_nn_node_base& activation,
                              ozm_nn_fused_activation fused, const ozm_nn_quant& input);
};

#endif
