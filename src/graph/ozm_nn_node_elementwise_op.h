#ifndef OZM_NN_NODE_ELEMENTWISE_OP_H
#define OZM_NN_NODE_ELEMENTWISE_OP_H

#include <cstdint>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"

// Element-wise add, subtract, multiply and divide: any number of inputs,
// grown on demand, and one output.
class OZM_NN_EXPORT ozm_nn_node_elementwise_op : public ozm_nn_node_base {
public:
    // Growth stops here: an input index beyond it is refused rather than
    // allocating ports for every index up to it.
    static constexpr int kMaxInputs = 4096;

    explicit ozm_nn_node_elementwise_op(ozm_nn_op_type op);

    // Asking for an input beyond the last creates the missing ones, named
    // "Input".
    ozm_nn_port_base* port(ozm_nn_port_type type, int index) override;
    ozm_nn_prop_container_base& prop_container() override;
    uint32_t init() override;

    // Deletes input port i (releasing its tensor); later ports move down.
    // The caller removes the port's edges first. 5 for an index outside.
    uint32_t remove_input_port(int index);

private:
    ozm_nn_prop_container_base props_;
    std::vector<ozm_nn_port_base*> grown_inputs_;
};

#endif
