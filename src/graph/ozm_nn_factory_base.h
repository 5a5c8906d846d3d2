#ifndef OZM_NN_FACTORY_BASE_H
#define OZM_NN_FACTORY_BASE_H

#include <cstdint>
#include <mutex>
#include <unordered_set>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_factory.h"

// Keeps the tensor ids: one counter and the reserved set under one mutex,
// the only lock of the graph model. Ids run 1 .. 0xFFFFFFFD and then restart
// at 0; 0xFFFFFFFE and 0xFFFFFFFF are never given out.
class OZM_NN_EXPORT ozm_nn_factory_base : public ozm_nn_factory {
public:
    ozm_nn_factory_base();
    ~ozm_nn_factory_base() override;

    ozm_nn_node* create_node(ozm_nn_node_type type, ozm_nn_op_type op) override;
    ozm_nn_graph* create_graph(const std::string& name) override;
    ozm_nn_tensor* create_tensor(const std::string& name, ozm_nn_data_type type,
                                 const ozm_nn_tensor_shape& shape,
                                 const ozm_nn_quant& quant) override;
    uint32_t add_reserve_id(uint32_t id) override;
    uint32_t reset_reserved_id() override;

    // The operation node of that op type, before its init(); null (with an
    // error) for an op type above 77.
    ozm_nn_node* create_op_node(ozm_nn_op_type op);

    uint32_t next_tensor_id();
    bool is_valid_id(uint32_t id);

protected:
    uint32_t tensor_id_ = 0;  // the last id given out

private:
    uint32_t next_tensor_id_locked();

    std::mutex tensor_id_mutex_;
    std::unordered_set<uint32_t> reserved_ids_;
};

#endif
