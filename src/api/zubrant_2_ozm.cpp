#include "api/zubrant_2_ozm.h"

#include <exception>
#include <memory>
#include <string>

#include "api/op_handler_table.h"
#include "api/ozm_2_zubrant_op_data.h"
#include "runtime/wyx_log.h"
#include "api/zubrant_2_ozm_operands.h"
#include "api/wyx_graph_context.h"
#include "compiler/ozm_nn_graph_resize.h"
#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph.h"
#include "graph/ozm_nn_node.h"
#include "graph/ozm_nn_port.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_prop_container_base.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"

namespace {

// The most dimensions an output record can describe.
constexpr uint32_t kMaxOutputRank = sizeof(static_cast<output*>(nullptr)->max_sizes) / sizeof(uint32_t);

// Walks at most the list's record count along the next links, so a list
// whose count and chain disagree is never followed past either.
template <typename Visit>
uint32_t walk_records(const _graph_node_list* list, Visit visit) {
    const _node* rec = list->head;
    for (uint32_t taken = 0; rec != nullptr && taken < list->count; ++taken, rec = rec->next) {
        uint32_t status = visit(*rec);
        if (status != OZM_2_ZUBRANT_OK) {
            return status;
        }
    }
    return OZM_2_ZUBRANT_OK;
}

}  // namespace

_append_std_node_ext_obj operation_view(const _node& rec) {
    return {rec.node_id, rec.words[0], rec.words[1], rec.words[2], rec.words[3], rec.inputs, rec.outputs};
}

_append_constant_node_ext_obj constant_view(const _node& rec) {
    return {rec.node_id, rec.words[0], rec.words[1], rec.words[2], rec.words[3], rec.data, rec.data_len};
}

uint32_t handle_input_port(ozm_2_zubrant_obj* ctx, ozm_nn_port* port, const input* in,
                           const ozm_2_zubrant_data_def* def) {
    if (port == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    if (ctx->constants.count(in->src_id) != 0 && ctx->nodes.count(in->src_id) == 0) {
        uint32_t status = create_const_node(ctx, in, def->type, def->quant, true);
        if (status != OZM_2_ZUBRANT_OK) {
            return status;
        }
    }
    ctx->edges.push_back({in->src_id, in->output_idx, port, def});
    return OZM_2_ZUBRANT_OK;
}

uint32_t handle_output_port(ozm_2_zubrant_obj* ctx, ozm_nn_port* port, const output* out, ozm_nn_data_type type,
                            ozm_nn_quant_type kind) {
    if (ctx == nullptr || port == nullptr || out == nullptr || out->rank == 0 || out->rank > kMaxOutputRank) {
        return OZM_2_ZUBRANT_INVALID;
    }
    ozm_nn_tensor_shape shape;
    if (get_ozm_shape(out, &shape) != OZM_2_ZUBRANT_OK) {
        return OZM_2_ZUBRANT_INVALID;
    }
    // An output's range comes only from the min/max inputs its handler
    // reads later; the record's zero offset and step size are not used.
    ozm_nn_quant quant;
    quant.type = kind;
    quant.is_signed = false;
    std::unique_ptr<ozm_nn_tensor> tensor(ctx->factory->create_tensor("", type, shape, quant));
    if (!tensor) {
        return OZM_2_ZUBRANT_NO_OBJECT;
    }
    uint32_t status = port->set_tensor(tensor.get());
    if (status == OZM_2_ZUBRANT_OK) {
        tensor.release();  // held by the port now
    }
    return status;
}

uint32_t create_edge(ozm_2_zubrant_obj* ctx) {
    if (ctx == nullptr || ctx->factory == nullptr || ctx->graph == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    uint32_t status = OZM_2_ZUBRANT_OK;
    for (const ozm_2_zubrant_edge& edge : ctx->edges) {
        ozm_nn_port* src = nullptr;
        status = find_source_port(ctx, edge.src_id, edge.src_output, &src);
        if (status == OZM_2_ZUBRANT_OK && edge.dst == nullptr) {
            status = OZM_2_ZUBRANT_INVALID;
        }
        if (status == OZM_2_ZUBRANT_OK) {
            status = ctx->graph->add_edge(*src, *edge.dst);
        }
        if (status != OZM_2_ZUBRANT_OK) {
            WYX_LOGV(nullptr, "cannot make edge from node id=0x%x output=%u ret=%d\n", edge.src_id, edge.src_output,
                              status);
            break;
        }
    }
    WYX_LOGV(nullptr, "create edge ret=%d\n", status);
    return status;
}

uint32_t handle_unsupported_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec) {
    if (rec->num_outputs != 3) {
        return OZM_2_ZUBRANT_UNSUPPORTED;
    }
    ozm_nn_node* node = create_node(ctx, OZM_NN_NODE_OP, OZM_NN_OP_UNKNOWN, rec->node_id);
    if (node == nullptr) {
        return OZM_2_ZUBRANT_NO_OBJECT;
    }
    // Only data inputs are kept: constants and the min/max outputs (index
    // 1 and 2) of other operations carry nothing an unknown node can use.
    int port_index = 0;
    for (uint32_t i = 0; i < rec->num_inputs; ++i) {
        const input* in = &rec->inputs[i];
        if (ctx->constants.count(in->src_id) != 0 || in->output_idx != 0) {
            continue;
        }
        ozm_nn_port* port = node->port(OZM_NN_PORT_INPUT, port_index);
        if (handle_input_port(ctx, port, in, &op_data_u8.defs[OZM_2_ZUBRANT_ROLE_DATA]) != OZM_2_ZUBRANT_OK) {
            WYX_LOGV(nullptr, "handle unsupported node ret=%d\n", OZM_2_ZUBRANT_INVALID);
            return OZM_2_ZUBRANT_INVALID;
        }
        ++port_index;
    }
    ozm_2_zubrant_data_def def = data_def_from_element_size(rec->outputs[0].elementsize);
    uint32_t status = handle_output_port(ctx, node->port(OZM_NN_PORT_OUTPUT, 0), &rec->outputs[0], def.type, def.quant);
    WYX_LOGV(nullptr, "handle unsupported node ret=%d\n", status);
    return status;
}

uint32_t handle_standard_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec) {
    if (ctx == nullptr || rec == nullptr) {
        return OZM_2_ZUBRANT_INVALID;
    }
    // Counts come from the caller: an array the record claims must exist
    // before any handler indexes it.
    if ((rec->num_inputs != 0 && rec->inputs == nullptr) || (rec->num_outputs != 0 && rec->outputs == nullptr)) {
        WYX_LOGV(nullptr, "handle node failed node id=0x%x op=0x%x\n", rec->node_id, rec->operation);
        return OZM_2_ZUBRANT_INVALID;
    }
    auto row = op_handler_table.find(static_cast<int32_t>(rec->operation));
    uint32_t status;
    if (row != op_handler_table.end()) {
        if (row->second.first == nullptr || row->second.second == nullptr) {
            status = OZM_2_ZUBRANT_UNSUPPORTED;
        } else {
            status = row->second.first(ctx, rec, row->second.second);
        }
    } else {
        status = handle_unsupported_node(ctx, rec);
        WYX_LOGV(nullptr, "handle unsupported op node id=0x%x op=0x%x\n", rec->node_id, rec->operation);
    }
    if (status != OZM_2_ZUBRANT_OK) {
        WYX_LOGV(nullptr, "handle node failed node id=0x%x op=0x%x\n", rec->node_id, rec->operation);
    }
    return status;
}

ozm_nn_graph* create_graph_internal(ozm_2_zubrant_obj* ctx, const char* name, const _graph_node_list* list) {
    if (ctx == nullptr || name == nullptr || list == nullptr || ctx->factory == nullptr) {
        return nullptr;
    }
    ctx->graph = nullptr;
    std::unique_ptr<ozm_nn_graph> graph(ctx->factory->create_graph(name));
    if (!graph) {
        return nullptr;
    }
    ctx->graph = graph.get();

    // Constants first, so that an operation may name a constant appended
    // after it; a later record with the same id replaces an earlier one.
    walk_records(list, [ctx](const _node& rec) {
        if (rec.kind == WYX_NODE_CONSTANT || rec.kind == WYX_NODE_EMPTY_CONSTANT) {
            ctx->constants[rec.node_id] = constant_view(rec);
        }
        return static_cast<uint32_t>(OZM_2_ZUBRANT_OK);
    });

    // Operations strictly in list order: a handler sees only the nodes of
    // earlier records and the constants it makes on demand.
    uint32_t status = walk_records(list, [ctx](const _node& rec) {
        if (rec.kind == WYX_NODE_OPERATION) {
            _append_std_node_ext_obj view = operation_view(rec);
            return handle_standard_node(ctx, &view);
        }
        return static_cast<uint32_t>(rec.kind == WYX_NODE_CONSTANT || rec.kind == WYX_NODE_EMPTY_CONSTANT
                                         ? OZM_2_ZUBRANT_OK
                                         : OZM_2_ZUBRANT_INVALID);
    });
    if (status == OZM_2_ZUBRANT_OK) {
        // A graph with an edge missing would compile into a wrong network,
        // so an edge that cannot be made fails the conversion.
        status = create_edge(ctx);
    }
    if (status != OZM_2_ZUBRANT_OK) {
        WYX_LOGV(nullptr, "graph construction failed ret=%d\n", status);
        ctx->graph = nullptr;
        return nullptr;
    }
    return graph.release();
}

ozm_nn_graph* create_graph(ozm_nn_factory* factory, const char* name, const _graph_node_list* list) {
    try {
        ozm_2_zubrant_obj ctx;
        ctx.factory = factory;
        std::unique_ptr<ozm_nn_graph> graph(create_graph_internal(&ctx, name, list));
        if (graph && ctx.resize != 0) {
            std::unique_ptr<ozm_nn_graph_resize> resizer(factory->create_graph_resize());
            if (!resizer) {
                WYX_LOGV(nullptr, "create graph resize object error");
                return nullptr;
            }
            ozm_nn_resize_param param;
            param.shape.assign(ctx.resize_shape.begin(), ctx.resize_shape.end());
            if (resizer->graph_resize(graph.get(), &param) != 0) {
                WYX_LOGV(nullptr, "graph resize error");
                return nullptr;
            }
        }
        return graph.release();
    } catch (const std::exception& e) {
        // Out of memory while converting: nothing of the partial graph
        // survives, and no exception reaches the C callers above.
        WYX_LOGV(nullptr, "graph construction failed: %s\n", e.what());
        return nullptr;
    }
}
