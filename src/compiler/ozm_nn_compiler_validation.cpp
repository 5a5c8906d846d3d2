#include "compiler/ozm_nn_compiler_validation.h"

#include <algorithm>
#include <cstdio>
#include <new>
#include <sstream>
#include <unordered_map>
#include <vector>

#include "compiler/ozm_nn_node_name.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_graph_traverser_dftop.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_node_io.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor_base.h"
#include "numeric/ozm_nn_helper.h"

namespace {

constexpr uint32_t kListed = TRAVERSE_OP | TRAVERSE_INPUT | TRAVERSE_OUTPUT | TRAVERSE_CONSTANT_DATA;

// The operations whose input 1 holds weights and input 2 a bias.
constexpr ozm_nn_op_type kWeightedOps[] = {
    OZM_NN_OP_CONV2D,
    OZM_NN_OP_DEPTHWISE_CONV2D,
    OZM_NN_OP_DECONV,
    OZM_NN_OP_DEPTHWISE_DECONV,
    OZM_NN_OP_FULLY_CONNECTED,
};

ozm_nn_tensor_base* tensor_at(const ozm_nn_node_base& node, ozm_nn_port_type type, int index) {
    ozm_nn_port_base* port = node.get_port(type, index);
    return port != nullptr ? dynamic_cast<ozm_nn_tensor_base*>(port->tensor()) : nullptr;
}

bool is_io(const ozm_nn_node_base& node) {
    return node.type() == OZM_NN_NODE_INPUT || node.type() == OZM_NN_NODE_OUTPUT;
}

bool lists(const std::vector<ozm_nn_node_base*>& nodes, const ozm_nn_node_base* node) {
    return std::find(nodes.begin(), nodes.end(), node) != nodes.end();
}

// A constant whose shape asks for elements but which carries none.
bool lacks_data(const ozm_nn_tensor_base& tensor) {
    const ozm_nn_data_storage& storage = tensor.storage();
    if (storage.data != nullptr && !storage.layout.empty()) {
        return false;
    }
    const ozm_nn_tensor_shape& shape = tensor.shape();
    if (shape.size() != 4) {
        return false;
    }
    int64_t elements = 1;
    for (int size : shape) {
        elements *= size;
    }
    return elements >= 1;
}

std::string hex(uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof(text), "%x", value);
    return text;
}

// The tensor on the one port of a graph input (its output) or output (its
// input) with the role and the buffer id of its node; 5 when the node is
// not an io node with exactly one such port and a tensor on it.
uint32_t mark_io_tensor(ozm_nn_node* node, ozm_nn_port_type side, uint32_t flag) {
    auto* io = dynamic_cast<ozm_nn_node_io*>(node);
    if (io == nullptr || io->port_count(side) != 1) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_tensor_base* tensor = tensor_at(*io, side, 0);
    if (tensor == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    tensor->set_flag(flag);
    if (tensor->id() != io->get_buffer_id()) {
        tensor->set_id(io->get_buffer_id());
    }
    return OZM_NN_STATUS_OK;
}

}  // namespace

ozm_nn_compiler_validation::ozm_nn_compiler_validation(ozm_nn_compiler_internal& context)
    : ozm_nn_compiler_stage(context, "graph validation") {}

ozm_nn_compiler_validation::~ozm_nn_compiler_validation() = default;

uint32_t ozm_nn_compiler_validation::compile(ozm_nn_graph_base& graph) {
    order_.reset();
    // The traverser orders the graph when it is made; nodes it could not
    // place are simply not checked.
    order_.reset(new (std::nothrow) ozm_nn_graph_traverser_dftop(graph, kListed));
    if (!order_) {
        return OZM_NN_STATUS_FAILURE;
    }
    std::unordered_map<uint32_t, ozm_nn_node_type> node_ids;
    std::unordered_map<uint32_t, ozm_nn_node_type> tensor_ids;
    for (ozm_nn_node_base* node : *order_) {
        if (node == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        // Several INPUT (or OUTPUT) nodes may share an id: they name one
        // caller buffer. Any other repeat would merge two layers' records.
        if (node->id() != ozm_nn_node_base::kNoId) {
            auto seen = node_ids.find(node->id());
            if (seen == node_ids.end()) {
                node_ids.emplace(node->id(), node->type());
            } else if (!is_io(*node) || seen->second != node->type()) {
                ozm_nn_logging::error("Duplicate node id: %i\n", static_cast<int>(node->id()));
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
        }
        std::vector<ozm_nn_node_base*> children;
        if (node->get_children(children) != OZM_NN_STATUS_OK) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        // A tensor feeding a graph output takes the output's buffer id
        // later, so only the other activations must be unique now.
        if (!is_io(*node) && !node->has_node_in_children(OZM_NN_NODE_OUTPUT)) {
            ozm_nn_tensor_base* tensor = tensor_at(*node, OZM_NN_PORT_OUTPUT, 0);
            if (tensor == nullptr) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            if (!tensor_ids.emplace(tensor->id(), node->type()).second) {
                ozm_nn_logging::error("Duplicate tensor id: %i\n", static_cast<int>(tensor->id()));
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
        }
        const uint32_t status = validate_node(*node);
        if (status != OZM_NN_STATUS_OK) {
            std::ostringstream description;
            node->dump(description);
            ozm_nn_logging::error("Validation failed in node:\n%s\n", description.str());
            return status;
        }
    }
    const uint32_t status = fix_or_validate_tensor_id_and_flag(graph);
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    return single_batch_ ? modify_graph_batch_size(graph) : OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_validation::validate_node(ozm_nn_node_base& node) {
    if (!node.name().empty()) {
        node.set_name(ozm_nn_normalized_name(node.name(), true));
    } else if (node.id() != ozm_nn_node_base::kNoId) {
        node.set_name("_" + hex(node.id()));
    } else {
        node.set_name("$" + hex(generated_names_++));
    }
    std::vector<ozm_nn_node_base*> children;
    std::vector<ozm_nn_node_base*> parents;
    node.get_children(children);
    node.get_parents(parents);
    if (node.type() == OZM_NN_NODE_INPUT && children.empty()) {
        return OZM_NN_STATUS_OK;  // an unused input gets no buffer
    }
    for (ozm_nn_port_type side : {OZM_NN_PORT_INPUT, OZM_NN_PORT_OUTPUT}) {
        const std::vector<ozm_nn_node_base*>& neighbours = side == OZM_NN_PORT_OUTPUT ? children : parents;
        const uint32_t count = node.port_count(side);
        for (uint32_t i = 0; i < count; ++i) {
            ozm_nn_port_base* port = node.get_port(side, static_cast<int>(i));
            auto* tensor = port != nullptr ? dynamic_cast<ozm_nn_tensor_base*>(port->tensor()) : nullptr;
            if (tensor == nullptr) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            // The io roles are given again from the io nodes once every
            // node passed, so a tensor a pass moved inward loses its old one.
            if (tensor->flag() == OZM_NN_TENSOR_GRAPH_INPUT || tensor->flag() == OZM_NN_TENSOR_GRAPH_OUTPUT) {
                tensor->set_flag(OZM_NN_TENSOR_PLAIN);
            }
            if (side == OZM_NN_PORT_OUTPUT && node.type() == OZM_NN_NODE_CONSTANT_DATA) {
                if (lacks_data(*tensor)) {
                    ozm_nn_logging::warn("Const tensor has no data: " + tensor->name() + node.name());
                }
                tensor->set_flag(OZM_NN_TENSOR_CONSTANT);
            }
            const uint32_t peers = port->pair_count();
            for (uint32_t k = 0; k < peers; ++k) {
                ozm_nn_port_base* peer = port->pair_port(static_cast<int>(k));
                if (peer == nullptr) {
                    return OZM_NN_STATUS_INVALID_ARGUMENT;
                }
                uint32_t status = lists(neighbours, peer->owner()) ? OZM_NN_STATUS_OK
                                                                   : OZM_NN_STATUS_INVALID_ARGUMENT;
                status |= validate_connection(*port, *peer, *tensor);
                if (status != OZM_NN_STATUS_OK) {
                    return status;
                }
            }
            ozm_nn_helper::is_valid_quant(*tensor);
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_validation::validate_connection(ozm_nn_port_base& port, ozm_nn_port_base& peer,
                                                         ozm_nn_tensor_base& tensor) {
    if (port.tensor() != &tensor || peer.tensor() != &tensor) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    const uint32_t back = peer.pair_count();
    for (uint32_t k = 0; k < back; ++k) {
        if (peer.pair_port(static_cast<int>(k)) == &port) {
            return OZM_NN_STATUS_OK;
        }
    }
    return OZM_NN_STATUS_INVALID_ARGUMENT;
}

uint32_t ozm_nn_compiler_validation::fix_or_validate_tensor_id_and_flag(ozm_nn_graph_base& graph) {
    std::vector<ozm_nn_node*> weighted;
    uint32_t status = OZM_NN_STATUS_OK;
    for (ozm_nn_op_type op : kWeightedOps) {
        status |= graph.get_op_nodes(weighted, op);
    }
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    for (ozm_nn_node* n : weighted) {
        auto* node = static_cast<ozm_nn_node_base*>(n);
        const uint32_t inputs = node->port_count(OZM_NN_PORT_INPUT);
        ozm_nn_tensor_base* weights = inputs > 1 ? tensor_at(*node, OZM_NN_PORT_INPUT, 1) : nullptr;
        ozm_nn_tensor_base* bias = inputs > 2 ? tensor_at(*node, OZM_NN_PORT_INPUT, 2) : nullptr;
        if (weights != nullptr) {
            weights->set_flag(OZM_NN_TENSOR_WEIGHTS);
        }
        if (bias != nullptr) {
            bias->set_flag(OZM_NN_TENSOR_BIAS);
        }
    }
    std::vector<ozm_nn_node*> inputs;
    graph.get_input_nodes(inputs);
    for (ozm_nn_node* node : inputs) {
        status = mark_io_tensor(node, OZM_NN_PORT_OUTPUT, OZM_NN_TENSOR_GRAPH_INPUT);
        if (status != OZM_NN_STATUS_OK) {
            return status;
        }
    }
    std::vector<ozm_nn_node*> outputs;
    graph.get_output_nodes(outputs);
    for (ozm_nn_node* node : outputs) {
        status = mark_io_tensor(node, OZM_NN_PORT_INPUT, OZM_NN_TENSOR_GRAPH_OUTPUT);
        if (status != OZM_NN_STATUS_OK) {
            return status;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_validation::modify_graph_batch_size(ozm_nn_graph_base&) {
    if (!order_) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    int batch = 0;  // none seen yet: the first output tensor sets it
    for (ozm_nn_node_base* node : *order_) {
        if (node == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        const uint32_t outputs = node->port_count(OZM_NN_PORT_OUTPUT);
        for (uint32_t i = 0; i < outputs; ++i) {
            ozm_nn_tensor_base* tensor = tensor_at(*node, OZM_NN_PORT_OUTPUT, static_cast<int>(i));
            // A shape without a batch entry has no batch to agree on.
            if (tensor == nullptr || tensor->shape().empty() || tensor->shape()[0] < 1) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            const int own = tensor->shape()[0];
            const uint32_t flag = tensor->flag();
            const bool constant = flag == OZM_NN_TENSOR_WEIGHTS || flag == OZM_NN_TENSOR_BIAS ||
                                  flag == OZM_NN_TENSOR_CONSTANT;
            if (batch == 0) {
                batch = own;
            } else if (own != batch && !constant) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            // Memory planning lays every activation out anew.
            if (node->type() != OZM_NN_NODE_CONSTANT_DATA) {
                ozm_nn_data_storage& storage = tensor->storage();
                storage.layout.clear();
                storage.offset = 0;
                storage.size = 0;
            }
        }
        if (is_io(*node)) {
            auto* io = dynamic_cast<ozm_nn_node_io*>(node);
            if (io == nullptr) {
                return OZM_NN_STATUS_INVALID_ARGUMENT;
            }
            io->set_batch_num(static_cast<uint32_t>(batch));
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_compiler_validation::enforce_single_batch(bool enable) {
    single_batch_ = enable;
    return OZM_NN_STATUS_OK;
}
