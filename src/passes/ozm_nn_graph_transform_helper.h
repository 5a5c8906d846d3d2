#ifndef OZM_NN_GRAPH_TRANSFORM_HELPER_H
#define OZM_NN_GRAPH_TRANSFORM_HELPER_H

#include <cstdint>
#include <vector>

#include "graph/ozm_nn_data_type.h"
#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_tensor_shape.h"

class ozm_nn_factory;
class ozm_nn_graph_base;
class ozm_nn_node;
class ozm_nn_node_base;
class ozm_nn_port_base;
class ozm_nn_quant;
class ozm_nn_tensor;

// Builds the small nodes passes insert: an identity 1x1 max pool on an edge,
// and a 1x1 convolution with generated weights that copies, reorders and
// packs channel groups. Created nodes get the id 0xFFFFFFFF. Holds no graph
// state.
//
// Statuses: 0; 1 the factory could not make a node or tensor; 2 an
// unsupported data type; 5 a missing port, peer or tensor, or an empty
// list. A failure after a node was added leaves it in the graph.
class OZM_NN_EXPORT ozm_nn_graph_transform_helper {
public:
    explicit ozm_nn_graph_transform_helper(ozm_nn_factory& factory);
    virtual ~ozm_nn_graph_transform_helper();

    // A pool behind the port, taking over all of its consumers.
    uint32_t insert_1x1_maxpool_after(ozm_nn_graph_base& graph, ozm_nn_port_base& out_port);
    // A pool in front of this one input port; other consumers of its
    // producer keep reading the producer's tensor.
    uint32_t insert_1x1_maxpool(ozm_nn_graph_base& graph, ozm_nn_port_base& in_port);
    // An unconnected identity pool in the graph whose output tensor "MaxPool"
    // has this type, shape and quantisation; null on failure.
    ozm_nn_node* create_pool_node(ozm_nn_graph_base& graph, ozm_nn_data_type type, const ozm_nn_tensor_shape& shape,
                                  const ozm_nn_quant& quant);
    // An unconnected constant-data node in the graph; null when it cannot be
    // made.
    ozm_nn_node_base* add_constant_node(ozm_nn_graph_base& graph);
    // A constant of `shape` feeding conv's input port `kind` (1 weights, 2
    // bias), typed and quantised after conv's output so that a stored value
    // is its real value; its data is allocated, not initialised.
    uint32_t create_const_node(ozm_nn_graph_base& graph, ozm_nn_node_base& conv, ozm_nn_tensor_shape& shape, int kind);
    // Ones on the diagonal, group by group (g[3] channels each); each group's
    // input channels start at a multiple of 32. 5 when a group would place a
    // one outside the weights.
    uint32_t generate_weights_data(ozm_nn_node_base& conv, std::vector<std::vector<int>>& groups);
    uint32_t generate_bias_data(ozm_nn_node_base& conv);
    // A 1x1 convolution between producer's output port 0 and the ports of
    // `consumer` it feeds (every consumer when null).
    uint32_t insert_1x1_conv2d(ozm_nn_graph_base& graph, ozm_nn_node_base& producer, ozm_nn_node_base* consumer,
                               std::vector<std::vector<int>>& groups, int out_channels, int in_channels);
    uint32_t insert_1x1_conv2d(ozm_nn_graph_base& graph, ozm_nn_node_base& producer,
                               std::vector<ozm_nn_port_base*>& consumer_ports, std::vector<std::vector<int>>& groups,
                               int out_channels, int in_channels);

private:
    // An OP node in the graph with id 0xFFFFFFFF, SAME padding and stride 1;
    // status is the OR of the two setters. Null when it cannot be made.
    ozm_nn_node_base* add_unit_node(ozm_nn_graph_base& graph, ozm_nn_op_type op, uint32_t& status);
    // A pool copying `like`'s type, shape and quantisation, and its ports.
    uint32_t make_pool(ozm_nn_graph_base& graph, const ozm_nn_tensor* like, ozm_nn_port_base*& pool_in,
                       ozm_nn_port_base*& pool_out);

    ozm_nn_factory& factory_;
};

#endif
