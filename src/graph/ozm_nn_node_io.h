#ifndef OZM_NN_NODE_IO_H
#define OZM_NN_NODE_IO_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_prop_container_base.h"

// A graph input (one output port "Output") or graph output (one input port
// "Input"), with the network buffer and batch count the compiler gives it.
class OZM_NN_EXPORT ozm_nn_node_io : public ozm_nn_node_base {
public:
    explicit ozm_nn_node_io(bool is_input);

    ozm_nn_prop_container_base& prop_container() override;
    // 5 and no port for a node type other than INPUT or OUTPUT.
    uint32_t init() override;

    virtual uint32_t set_buffer_id(uint32_t id);
    virtual uint32_t get_buffer_id() const;
    virtual uint32_t set_batch_num(uint32_t count);
    virtual uint32_t get_batch_num() const;

private:
    ozm_nn_prop_container_base props_;
    uint32_t buffer_id_ = 0;
    uint32_t batch_num_ = 1;
};

#endif
