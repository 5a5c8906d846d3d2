#ifndef OZM_NN_GRAPH_QUANT_H
#define OZM_NN_GRAPH_QUANT_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

class ozm_nn_quant;

// Propagation classes: which operations the pass touches.
enum ozm_nn_propagate_quant_config : uint32_t {
    OZM_NN_PROPAGATE_QUANT_PASS_THROUGH = 1,  // NOP, PAD, RESHAPE, CONCAT, PRELU, CONV2D, bilinear resize, multiply
    OZM_NN_PROPAGATE_QUANT_RANGE = 2,         // pools and RELU
    OZM_NN_PROPAGATE_QUANT_ACTIVATION = 4,    // SOFTMAX, the cubic activations, and the graph inputs
};

// Fills in and repairs tensor quantisations, walking the whole graph in
// breadth-first topological order so that a range fixed on a node is seen
// by its consumers in the same run. It uses no pattern.
class OZM_NN_EXPORT ozm_nn_graph_quant : public ozm_nn_graph_transform_base {
public:
    // Starts with no class enabled.
    explicit ozm_nn_graph_quant(ozm_nn_factory& factory);

    void enable_quant(uint32_t bits);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;

    uint32_t propagate_input_node_quant(ozm_nn_node_base& node, bool& changed);
    uint32_t propagate_op_node_quant(ozm_nn_node_base& node, bool& changed);

    // An unset output takes [0, input max].
    uint32_t handle_relu(const ozm_nn_quant& in, ozm_nn_quant& out, bool& changed);
    // All inputs and the output end with one range: the output's own when
    // complete, else the hull of the inputs'.
    uint32_t handle_concat(ozm_nn_node_base& node, ozm_nn_quant& out, bool& changed);
    // Narrows the activation's input range to where its output still
    // changes by half a step; through a 1x1 max pool when the producer is a
    // graph input or constant or feeds other nodes too.
    uint32_t handle_cubic(ozm_nn_node_base& node, ozm_nn_quant& quant, bool& changed);
    // Widens the input scales of a multiply whose products would overflow
    // the accumulator.
    uint32_t handle_elementwise_mul(ozm_nn_node_base& node, ozm_nn_quant& quant, bool& changed);
    // Widens a convolution's input range so that its scale is at least bias
    // scale / weight scale.
    uint32_t adjust_input_quant(ozm_nn_node_base& node);

private:
    uint32_t mask_ = 0;
    // The graph of the running transform, for the nodes the cubic handler
    // inserts; null before the first run.
    ozm_nn_graph_base* graph_ = nullptr;
};

#endif
