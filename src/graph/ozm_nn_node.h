#ifndef OZM_NN_NODE_H
#define OZM_NN_NODE_H

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <vector>

#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"

class ozm_nn_node_base;
class ozm_nn_port_base;
class ozm_nn_prop_container_base;

// Old port to new port, filled by node clones so that the graph can re-create
// the edges of a copy.
typedef std::map<ozm_nn_port_base*, ozm_nn_port_base*> ozm_nn_port_map;

// A vertex of the graph: an input, output, operation or data node with its
// ports and operation parameters.
class OZM_NN_EXPORT ozm_nn_node {
public:
    virtual ~ozm_nn_node() {}

    virtual ozm_nn_node_type type() const = 0;
    virtual ozm_nn_op_type op_type() const = 0;
    virtual uint32_t version() const = 0;
    virtual uint32_t set_name(const std::string& name) = 0;
    virtual const std::string& name() const = 0;
    virtual uint32_t set_id(uint32_t id) = 0;
    virtual uint32_t id() const = 0;
    // Null for a direction other than INPUT or OUTPUT or an index outside
    // the ports; classes with growing ports create them on demand.
    virtual ozm_nn_port_base* port(ozm_nn_port_type type, int index) = 0;
    // 0xFFFFFFFF for a direction other than INPUT or OUTPUT.
    virtual uint32_t port_count(ozm_nn_port_type type) const = 0;
    virtual ozm_nn_prop_container_base& prop_container() = 0;
    // Append to the caller's vector without clearing it.
    virtual uint32_t get_children(std::vector<ozm_nn_node_base*>& out) const = 0;
    virtual uint32_t get_parents(std::vector<ozm_nn_node_base*>& out) const = 0;
    // Completes construction (registers the fixed ports); a node whose init
    // fails is discarded.
    virtual uint32_t init() = 0;
    // An unconnected copy whose output ports hold data-sharing copies of the
    // tensors; null on failure.
    virtual ozm_nn_node* clone(ozm_nn_port_map* map) = 0;
    virtual uint32_t serialize(std::ostream& os) = 0;
    virtual uint32_t deserialize(std::istream& is) = 0;
    virtual uint32_t dump(std::ostream& os) = 0;
};

#endif
