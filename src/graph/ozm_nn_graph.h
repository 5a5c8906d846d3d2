#ifndef OZM_NN_GRAPH_H
#define OZM_NN_GRAPH_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"

class ozm_nn_lut;
class ozm_nn_node;
class ozm_nn_port;

// A graph of nodes: what the rest of the system holds graphs by.
class OZM_NN_EXPORT ozm_nn_graph {
public:
    virtual ~ozm_nn_graph() {}

    virtual uint32_t version() const = 0;
    virtual uint32_t set_name(const std::string& name) = 0;
    virtual const std::string& name() const = 0;
    // The graph takes ownership of the node.
    virtual uint32_t add_node(ozm_nn_node* node) = 0;
    // Connects an output port to an input port.
    virtual uint32_t add_edge(ozm_nn_port& out, ozm_nn_port& in) = 0;
    // The graph file, with the tensors' data.
    virtual uint32_t serialize(std::ostream& os) = 0;
    virtual uint32_t serialize(std::ostream& os, bool with_data) = 0;
    virtual uint32_t deserialize(std::istream& is) = 0;
    virtual uint32_t get_input_nodes(std::vector<ozm_nn_node*>& nodes) const = 0;
    virtual uint32_t get_output_nodes(std::vector<ozm_nn_node*>& nodes) const = 0;
    // The graph holds a reference on the table from now on.
    virtual uint32_t set_ozm_lut(ozm_nn_lut& lut) = 0;
    virtual uint32_t get_op_nodes(std::vector<ozm_nn_node*>& nodes, ozm_nn_op_type op) const = 0;
    virtual ozm_nn_node* get_node_by_id(uint32_t id) = 0;
    virtual ozm_nn_node* get_node_by_name(std::string& name) = 0;
};

#endif
