#include "targets/ozm_nn_target_io.h"

#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor.h"
#include "targets/ozm_nn_compiler_internal.h"

uint32_t ozm_nn_target_io::do_process() { return OZM_NN_STATUS_OK; }

uint32_t ozm_nn_target_io::get_data_size(uint32_t& static_size, uint32_t& dynamic_size) {
    static_size = 0;
    dynamic_size = 0;
    std::list<ozm_nn_node_base*>& children = node().children();
    if (node().type() == OZM_NN_NODE_INPUT && children.empty()) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    if (node().type() == OZM_NN_NODE_OUTPUT) {
        return OZM_NN_STATUS_OK;
    }
    if (children.size() > 1) {
        ozm_nn_logging::info("Same input feed to multiple ops: check tensor layout compatbility\n");
    }
    ozm_nn_node_base* consumer = children.front();
    ozm_nn_target_base* target = consumer == nullptr ? nullptr : context().get_target(consumer);
    if (target == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    int index = 0;
    const uint32_t inputs = consumer->port_count(OZM_NN_PORT_INPUT);
    for (uint32_t k = 0; k < inputs; ++k) {
        ozm_nn_port_base* port = consumer->get_port(OZM_NN_PORT_INPUT, static_cast<int>(k));
        ozm_nn_port_base* peer = port == nullptr || port->pair_count() == 0 ? nullptr : port->pair_port(0);
        if (peer != nullptr && peer->owner() == &node()) {
            index = static_cast<int>(k);
            break;
        }
    }
    uint32_t size = 0;
    const uint32_t status = target->setup_input_tensor_storage(size, index);
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    if (context().get_compiling_option(OZM_NN_COMPILE_PROP_IO_IN_INTERMEDIATE) != 0) {
        dynamic_size = size;
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_target_io::set_dynamic_base_addr(uint8_t* base, uint32_t offset, int) {
    uint32_t static_offset = 0, dynamic_offset = 0;
    get_data_offset(static_offset, dynamic_offset);
    if (dynamic_offset == unset_offset || node().type() != OZM_NN_NODE_INPUT ||
        context().get_compiling_option(OZM_NN_COMPILE_PROP_IO_IN_INTERMEDIATE) == 0) {
        return OZM_NN_STATUS_OK;
    }
    ozm_nn_tensor* out = port_tensor(OZM_NN_PORT_OUTPUT, 0);
    uint64_t at = 0;
    if (out == nullptr ||
        !ozm_nn_checked_size::add(offset, dynamic_offset, ozm_nn_checked_size::kU32Limit - 1, at)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    out->storage().data = base;
    out->storage().offset = static_cast<uint32_t>(at);
    return OZM_NN_STATUS_OK;
}
