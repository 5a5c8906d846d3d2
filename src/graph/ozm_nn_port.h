#ifndef OZM_NN_PORT_H
#define OZM_NN_PORT_H

#include <cstdint>
#include <string>

#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"

class ozm_nn_node_base;
class ozm_nn_port_base;
class ozm_nn_tensor;

// One connection point of a node. An edge from output port O to input port
// I is I holding O's tensor and each listing the other among its peers.
class OZM_NN_EXPORT ozm_nn_port {
public:
    virtual ~ozm_nn_port() {}

    virtual ozm_nn_port_type type() const = 0;
    virtual uint32_t set_name(const std::string& name) = 0;
    virtual const std::string& name() const = 0;
    // Holds one reference to the tensor; 5 for null.
    virtual uint32_t set_tensor(ozm_nn_tensor* tensor) = 0;
    virtual ozm_nn_tensor* tensor() const = 0;
    virtual uint32_t set_owner(ozm_nn_node_base* owner) = 0;
    virtual ozm_nn_node_base* owner() const = 0;
    virtual uint32_t add_pair_port(ozm_nn_port_base* peer) = 0;
    virtual uint32_t remove_pair_port(ozm_nn_port_base* peer) = 0;
    virtual ozm_nn_port_base* pair_port(int index) const = 0;
    virtual uint32_t pair_count() const = 0;
    // Ports have no record of their own; the graph stores them as indices.
    virtual uint32_t serialize(std::ostream& os) = 0;
    virtual uint32_t deserialize(std::istream& is) = 0;
};

#endif
