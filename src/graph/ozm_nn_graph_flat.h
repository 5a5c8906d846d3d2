#ifndef OZM_NN_GRAPH_FLAT_H
#define OZM_NN_GRAPH_FLAT_H

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

class ozm_nn_node_base;
class ozm_nn_port_base;
class ozm_nn_tensor_base;

// The graph as the file writer lays it out: nodes and tensors in write
// order, every port numbered, edges as pairs of ports.
struct ozm_nn_graph_flat {
    uint32_t version = 0;
    std::string name;
    std::vector<ozm_nn_node_base*> nodes;
    std::vector<ozm_nn_tensor_base*> tensors;
    std::map<ozm_nn_tensor_base*, std::vector<ozm_nn_port_base*>> tensor_ports;
    std::vector<std::pair<ozm_nn_port_base*, ozm_nn_port_base*>> edges;  // (output, input)
    std::map<ozm_nn_port_base*, uint32_t> port_numbers;
    std::map<ozm_nn_tensor_base*, bool> from_data_node;
};

#endif
