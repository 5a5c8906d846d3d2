#ifndef FORWARDING_FACTORY_H
#define FORWARDING_FACTORY_H

#include <cstdint>
#include <string>

#include "graph/ozm_nn_factory.h"

// Hands every request to the global factory; a test derives from it to
// change the one creator it is about.
class forwarding_factory : public ozm_nn_factory {
public:
    ozm_nn_compiler* create_compiler() override;
    ozm_nn_node* create_node(ozm_nn_node_type type, ozm_nn_op_type op) override;
    ozm_nn_graph* create_graph(const std::string& name) override;
    ozm_nn_tensor* create_tensor(const std::string& name, ozm_nn_data_type type, const ozm_nn_tensor_shape& shape,
                                 const ozm_nn_quant& quant) override;
    ozm_nn_partition* create_partition() override;
    ozm_nn_blob* create_blob() override;
    ozm_nn_lut* create_lut() override;
    ozm_nn_graph_resize* create_graph_resize() override;
    uint32_t add_reserve_id(uint32_t id) override;
    uint32_t reset_reserved_id() override;
};

#endif
