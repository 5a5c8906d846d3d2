/*
 * Collects the results of a finished compile into lists that callers read through the getters.
 * Compile first closes the device buffers, then runs the setup methods, which append to the lists:
 * graph inputs and outputs, layer outputs, execution order and, if their options are set, the
 * multiply-accumulate counts and configuration texts. Layer outputs and execution order share
 * walk_layers, which pairs each node with its target. The tensors in the records are borrowed from
 * the graph, so those records are usable only while the graph lives. Cleanup releases what the
 * ownership flags still claim and sets the flags again.
 */
#include "compiler/ozm_nn_compiler_meta.h"

#include <sstream>
#include <vector>

#include "compiler/ozm_nn_macc.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_graph_traverser_base.h"
#include "graph/ozm_nn_node_io.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor.h"
#include "runtime/ozm_nn_allocator.h"
#include "runtime/ozm_nn_buffer.h"
#include "targets/ozm_nn_compiler_internal.h"
#include "targets/ozm_nn_target_base.h"

namespace {

bool is_io_node(const ozm_nn_node_base* node) {
    return node->type() == OZM_NN_NODE_INPUT || node->type() == OZM_NN_NODE_OUTPUT;
}

}  // namespace

ozm_nn_compiler_meta::ozm_nn_compiler_meta(ozm_nn_compiler_internal& context)
    : ozm_nn_compiler_stage(context, "meta data generation") {}

// Cleanup asks the context for its allocator, so the context must outlive this stage.
ozm_nn_compiler_meta::~ozm_nn_compiler_meta() { cleanup(); }

// The bound keeps the index inside the three flags. A cleared flag stays cleared until the next
// successful cleanup sets it again.
void ozm_nn_compiler_meta::clear_ownership(ozm_nn_obj_type kind) {
    if (kind <= OZM_NN_OBJ_INTERMEDIATE) {
        owned_[kind] = false;
    }
}

// Without an allocator it returns before touching anything, so the lists and flags stay as they
// were.
uint32_t ozm_nn_compiler_meta::cleanup() {
    ozm_nn_allocator* allocator = context().get_allocator();
    if (allocator == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // With the flag cleared the buffers belong to whoever took them; the records are then dropped
    // without freeing anything.
    if (owned_[OZM_NN_OBJ_BIN]) {
        for (const ozm_nn_bin_item_info& item : bin_) {
            if (item.buffer != nullptr) {
                allocator->free(item.buffer);
            }
        }
    }
    bin_.clear();
    // Buffers listed by a later compile belong to the stage again until the caller takes them.
    owned_[OZM_NN_OBJ_BIN] = true;
    if (owned_[OZM_NN_OBJ_IO]) {
        for (const ozm_nn_io_item_info& item : io_) {
            delete item.tensor;
        }
    }
    io_.clear();
    owned_[OZM_NN_OBJ_IO] = true;
    // Plain texts and borrowed tensor pointers: clearing the lists is enough, nothing in them is
    // deleted.
    config_.clear();
    intermediate_.clear();
    owned_[OZM_NN_OBJ_INTERMEDIATE] = true;
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_meta::compile(ozm_nn_graph_base& graph) {
    // The CPU writes of memory planning and code generation are over:
    // every buffer they opened is closed, the intermediates included.
    for (const ozm_nn_bin_item_info& item : bin_) {
        if (item.buffer != nullptr) {
            item.buffer->complete();
        }
    }
    // Both calls append to the same list, inputs before outputs. Statuses are combined with OR, so
    // a failing step does not stop the later ones; the result is zero only if all succeed, and
    // differing error codes can merge into a value that is neither.
    uint32_t status = setup_io_info(graph, true);
    status |= setup_io_info(graph, false);
    status |= setup_intermediate_info(graph);
    status |= setup_exe_sequence_info(graph);
    if (context().get_compiling_option(OZM_NN_COMPILE_PROP_MACC_INFO) != 0) {
        status |= setup_macc_info(graph);
    }
    if (context().get_compiling_option(OZM_NN_COMPILE_PROP_CONFIG_INFO) != 0) {
        status |= setup_config_info(graph);
    }
    return status;
}

uint32_t ozm_nn_compiler_meta::setup_io_info(ozm_nn_graph_base& graph, bool inputs) {
    std::vector<ozm_nn_node*> nodes;
    const uint32_t listed = inputs ? graph.get_input_nodes(nodes) : graph.get_output_nodes(nodes);
    if (listed != OZM_NN_STATUS_OK) {
        // The flag is dropped on this path too, so cleanup won't delete tensors the graph owns.
        owned_[OZM_NN_OBJ_IO] = false;
        return listed;
    }
    if (nodes.empty()) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The records point at tensors of the graph: never the stage's to
    // delete.
    owned_[OZM_NN_OBJ_IO] = false;
    for (ozm_nn_node* n : nodes) {
        auto* node = dynamic_cast<ozm_nn_node_base*>(n);
        if (node == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        // An input that feeds nothing or an output that nothing feeds gets no record, and the call
        // still succeeds.
        if ((inputs ? node->children() : node->parents()).empty()) {
            continue;
        }
        // A graph input holds its tensor on its output port, a graph output on its input port;
        // only port 0 is read.
        ozm_nn_port_base* port = node->get_port(inputs ? OZM_NN_PORT_OUTPUT : OZM_NN_PORT_INPUT, 0);
        ozm_nn_tensor* tensor = port == nullptr ? nullptr : port->tensor();
        if (tensor == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        const ozm_nn_io_prop& io = node->prop_container().io_info();
        const auto* io_node = dynamic_cast<const ozm_nn_node_io*>(node);
        // A node that is not an ozm_nn_node_io counts as batch 1.
        io_.push_back({inputs, io.kind, node->id(), tensor->id(), tensor, io.position,
                       io_node == nullptr ? 1u : io_node->get_batch_num()});
    }
    return OZM_NN_STATUS_OK;
}

// Records made by earlier visits stay in place when a later node stops the walk.
uint32_t ozm_nn_compiler_meta::walk_layers(const layer_visit& visit) {
    ozm_nn_graph_traverser_base* traverser = context().get_graph_traverser();
    if (traverser == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    for (ozm_nn_node_base* node : *traverser) {
        if (node == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        // Skipped before the target lookup, so graph inputs and outputs need no target.
        if (is_io_node(node)) {
            continue;
        }
        ozm_nn_target_base* target = context().get_target(node);
        if (target == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        const uint32_t status = visit(*node, *target);
        if (status != OZM_NN_STATUS_OK) {
            return status;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_meta::setup_intermediate_info(ozm_nn_graph_base&) {
    return walk_layers([this](ozm_nn_node_base& node, ozm_nn_target_base& target) {
        ozm_nn_intermediate_item_info item{target.name(), {}};
        uint32_t status = OZM_NN_STATUS_OK;
        const uint32_t outputs = node.port_count(OZM_NN_PORT_OUTPUT);
        // With three outputs and a missing tensor on port 1, the record keeps only the tensor of
        // port 0, and the returned error ends the walk.
        for (uint32_t i = 0; i < outputs; ++i) {
            ozm_nn_port_base* port = node.get_port(OZM_NN_PORT_OUTPUT, static_cast<int>(i));
            if (port == nullptr || port->tensor() == nullptr) {
                status = OZM_NN_STATUS_INVALID_ARGUMENT;
                break;
            }
            item.tensors.push_back(port->tensor());
        }
        // A layer whose ports fail is still recorded with what it has.
        intermediate_.push_back(std::move(item));
        return status;
    });
}

uint32_t ozm_nn_compiler_meta::setup_exe_sequence_info(ozm_nn_graph_base&) {
    return walk_layers([this](ozm_nn_node_base& node, ozm_nn_target_base& target) {
        // Layers that generate no code are left out, so this list can be shorter than the
        // intermediate one.
        if (target.can_generate_code()) {
            exe_sequence_.push_back({node.id(), static_cast<uint32_t>(node.op_type()), node.name(),
                                     node.combined_ids(), node.unique_id()});
        }
        return static_cast<uint32_t>(OZM_NN_STATUS_OK);
    });
}

uint32_t ozm_nn_compiler_meta::setup_macc_info(ozm_nn_graph_base&) {
    ozm_nn_graph_traverser_base* traverser = context().get_graph_traverser();
    if (traverser == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_macc counter(macc_);
    return counter.analyze(traverser);
}

uint32_t ozm_nn_compiler_meta::setup_config_info(ozm_nn_graph_base&) {
    ozm_nn_graph_traverser_base* traverser = context().get_graph_traverser();
    if (traverser == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Unlike walk_layers, this loop passes over null nodes instead of failing, and takes operation
    // nodes only.
    for (ozm_nn_node_base* node : *traverser) {
        if (node == nullptr || node->type() != OZM_NN_NODE_OP) {
            continue;
        }
        ozm_nn_target_base* target = context().get_target(node);
        if (target == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        if (!target->can_generate_code()) {
            continue;
        }
        std::ostringstream text;
        const uint32_t status = target->generate_config(text);
        // Stored before the status check, so a failing layer's partial text is the last entry.
        config_.push_back(text.str());
        if (status != OZM_NN_STATUS_OK) {
            return status;
        }
    }
    return OZM_NN_STATUS_OK;
}
