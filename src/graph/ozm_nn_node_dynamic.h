#ifndef OZM_NN_NODE_DYNAMIC_H
#define OZM_NN_NODE_DYNAMIC_H

#include <cstdint>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"

// UNKNOWN and CONCAT: inputs and outputs both grown on demand.
class OZM_NN_EXPORT ozm_nn_node_dynamic : public ozm_nn_node_base {
public:
    // Growth stops here: an index beyond it is refused rather than
    // allocating ports for every index up to it.
    static constexpr int kMaxPorts = 4096;

    explicit ozm_nn_node_dynamic(ozm_nn_op_type op);

    ozm_nn_port_base* port(ozm_nn_port_type type, int index) override;
    ozm_nn_prop_container_base& prop_container() override;
    uint32_t init() override;
    virtual void enable_property(ozm_nn_op_prop kind);

private:
    ozm_nn_prop_container_base props_;
    std::vector<ozm_nn_port_base*> grown_inputs_;
    std::vector<ozm_nn_port_base*> grown_outputs_;
};

#endif
