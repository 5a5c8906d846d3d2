#include "api/ozm_2_zubrant_obj.h"

#include <algorithm>
#include <memory>

#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph.h"
#include "graph/ozm_nn_node.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"

namespace {

// IO kind of the graph inputs made from a quantising-input record, whose
// outputs come in threes (data, minimum, maximum).
constexpr uint32_t kIoTriples = 3;

}  // namespace

uint32_t find_source_port(const ozm_2_zubrant_obj* ctx, uint32_t src_id, uint32_t src_output, ozm_nn_port** port) {
    *port = nullptr;
    auto found = ctx->nodes.find(src_id);
    if (found == ctx->nodes.end() || found->second == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    ozm_nn_node* src = found->second;
    if (src->type() == OZM_NN_NODE_INPUT) {
        // Every graph input an INPUT record makes carries the record's id
        // and the map names the last of them; the output index picks one of
        // that record's own inputs (not of all graph inputs, which would
        // reach into another record's), whose own output is port 0.
        auto last = std::find(ctx->graph_inputs.begin(), ctx->graph_inputs.end(), src);
        const ozm_nn_io_prop& io = src->prop_container().io_info();
        const size_t last_index = static_cast<size_t>(last - ctx->graph_inputs.begin());
        if (last == ctx->graph_inputs.end() || io.position > last_index) {
            return OZM_2_ZUBRANT_INVALID;
        }
        const size_t position = last_index - io.position + (io.kind == kIoTriples ? src_output / kIoTriples : src_output);
        if (position > last_index || ctx->graph_inputs[position] == nullptr) {
            return OZM_2_ZUBRANT_INVALID;
        }
        src = ctx->graph_inputs[position];
        src_output = 0;
    }
    if (src_output > static_cast<uint32_t>(INT32_MAX)) {
        return OZM_2_ZUBRANT_INVALID;
    }
    *port = src->port(OZM_NN_PORT_OUTPUT, static_cast<int>(src_output));
    return *port != nullptr ? OZM_2_ZUBRANT_OK : OZM_2_ZUBRANT_INVALID;
}

ozm_nn_node* create_node(ozm_2_zubrant_obj* ctx, ozm_nn_node_type type, ozm_nn_op_type op, uint32_t id) {
    if (ctx == nullptr || ctx->factory == nullptr || ctx->graph == nullptr) {
        return nullptr;
    }
    std::unique_ptr<ozm_nn_node> node(ctx->factory->create_node(type, op));
    if (!node || ctx->graph->add_node(node.get()) != OZM_2_ZUBRANT_OK) {
        return nullptr;
    }
    ozm_nn_node* added = node.release();  // the graph owns it now
    added->set_id(id);
    ctx->nodes[id] = added;
    return added;
}
