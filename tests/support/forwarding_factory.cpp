/*
 * Passes factory requests on, with arguments and results unchanged, to the factory that
 * ozm_nn_factory::get() returns.
 */
#include "support/forwarding_factory.h"

namespace {

// Looked up anew at each request, so forwarding_factory keeps no pointer of its own. get() must
// not return an object that inherits these methods unchanged: the request would come back to the
// same method and recurse without end.
ozm_nn_factory& global() { return ozm_nn_factory::get(); }

}  // namespace

ozm_nn_compiler* forwarding_factory::create_compiler() { return global().create_compiler(); }

ozm_nn_node* forwarding_factory::create_node(ozm_nn_node_type type, ozm_nn_op_type op) {
    return global().create_node(type, op);
}

ozm_nn_graph* forwarding_factory::create_graph(const std::string& name) { return global().create_graph(name); }

ozm_nn_tensor* forwarding_factory::create_tensor(const std::string& name, ozm_nn_data_type type,
                                                 const ozm_nn_tensor_shape& shape, const ozm_nn_quant& quant) {
    return global().create_tensor(name, type, shape, quant);
}

ozm_nn_partition* forwarding_factory::create_partition() { return global().create_partition(); }
ozm_nn_blob* forwarding_factory::create_blob() { return global().create_blob(); }
ozm_nn_lut* forwarding_factory::create_lut() { return global().create_lut(); }
ozm_nn_graph_resize* forwarding_factory::create_graph_resize() { return global().create_graph_resize(); }
uint32_t forwarding_factory::add_reserve_id(uint32_t id) { return global().add_reserve_id(id); }
uint32_t forwarding_factory::reset_reserved_id() { return global().reset_reserved_id(); }
