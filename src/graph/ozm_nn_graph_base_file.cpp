// The graph file: writer and reader of ozm_nn_graph_base. The records of
// nodes, property containers and tensors are written and read by those
// classes; this file lays out the sections and numbers the ports.

#include <memory>
#include <mutex>

#include "graph/ozm_nn_factory.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_graph_flat.h"
#include "graph/ozm_nn_graph_traverser_dftop.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_serializer.h"
#include "graph/ozm_nn_stream_limit.h"
#include "graph/ozm_nn_tensor_base.h"

namespace {

// Several methods OR statuses together, so a nonzero result can mix causes: kMissing with
// kStreamFailed gives 7, and kMissing with add_edge's 4 gives 5 again. Rely on zero against
// nonzero rather than on the exact code.
constexpr uint32_t kOk = 0;
constexpr uint32_t kNotMade = 1;
constexpr uint32_t kVersion = 2;
constexpr uint32_t kStreamFailed = 3;
constexpr uint32_t kLeftover = 4;
constexpr uint32_t kMissing = 5;

// Ports a file may make a graph hold in all; nodes that grow ports on
// demand would otherwise let a few bytes ask for millions of them.
constexpr size_t kMaxGraphPorts = size_t{1} << 18;

uint32_t put(std::ostream& os, uint32_t v) { return static_cast<uint32_t>(ozm_nn_serializer::serialize(os, v)); }

bool get(std::istream& is, uint32_t& v) { return ozm_nn_serializer::deserialize(is, v) == 0; }

bool is_data_node(const ozm_nn_node_base& node) {
    return node.type() == OZM_NN_NODE_CONSTANT_DATA || node.type() == OZM_NN_NODE_VARIABLE_DATA;
}

// Leaves number as it was on a miss, so callers must go by the status, not the value, to notice a
// port that was not numbered.
uint32_t port_number(const ozm_nn_graph_flat& flat, ozm_nn_port_base* port, uint32_t& number) {
    auto it = flat.port_numbers.find(port);
    if (it == flat.port_numbers.end()) {
        return kMissing;
    }
    number = it->second;
    return kOk;
}

}  // namespace

// ---- writing ----

uint32_t ozm_nn_graph_base::gather_node_info(ozm_nn_node_base& node, ozm_nn_graph_flat& flat) {
    flat.nodes.push_back(&node);
    // Inputs are numbered before outputs, by index, because deserialize_nodes collects ports in
    // the same order and a number is simply a position in its vector. If the first node has two
    // inputs and one output they get 0, 1 and 2, and the next node starts at 3. Changing the order
    // on one side alone would attach tensors and edges to the wrong ports.
    for (ozm_nn_port_type dir : {OZM_NN_PORT_INPUT, OZM_NN_PORT_OUTPUT}) {
        const uint32_t count = node.port_count(dir);
        for (uint32_t i = 0; i < count; ++i) {
            ozm_nn_port_base* port = node.get_port(dir, static_cast<int>(i));
            if (port == nullptr) {
                return kMissing;
            }
            // The map's size before the insert is the next free number.
            const uint32_t number = static_cast<uint32_t>(flat.port_numbers.size());
            flat.port_numbers.emplace(port, number);
            ozm_nn_tensor_base* tensor = dynamic_cast<ozm_nn_tensor_base*>(port->tensor());
            if (tensor != nullptr) {
                flat.tensor_ports[tensor].push_back(port);
            }
            // Tensors and edges are listed from output ports only. A connection is thus recorded
            // from its source side and not a second time from its input, and a tensor seen only on
            // inputs does not enter flat.tensors.
            if (dir != OZM_NN_PORT_OUTPUT) {
                continue;
            }
            if (tensor != nullptr) {
                auto mark = flat.from_data_node.find(tensor);
                if (mark == flat.from_data_node.end()) {
                    flat.tensors.push_back(tensor);
                    flat.from_data_node.emplace(tensor, is_data_node(node));
                } else {
                    // A tensor met on several outputs is listed once, and its mark stays true as
                    // soon as one of them belongs to a data node.
                    mark->second = mark->second || is_data_node(node);
                }
            }
            for (uint32_t k = 0; k < port->pair_count(); ++k) {
                // The peer may not be numbered yet, so the pair is kept as pointers and turned
                // into numbers by serialize_edges, once the gathering is over.
                flat.edges.emplace_back(port, port->pair_port(static_cast<int>(k)));
            }
        }
    }
    return kOk;
}

uint32_t ozm_nn_graph_base::gather_info(ozm_nn_graph_flat& flat) {
    // The file is written in the current form even when the graph was read from an older one:
    // version_ may be 101, the header still says 103.
    flat.version = current_version;
    flat.name = name_;
    // Data nodes are left out of the mask because the parent loop below places them next to their
    // consumers.
    ozm_nn_graph_traverser_dftop order(*this, TRAVERSE_OP | TRAVERSE_INPUT | TRAVERSE_OUTPUT);
    const uint32_t st = order.init();
    if (st != kOk) {
        return st;
    }
    std::map<const ozm_nn_node_base*, bool> gathered;
    uint32_t result = kOk;
    for (uint32_t i = 0; i < order.count(); ++i) {
        ozm_nn_node_base* node = order[static_cast<int>(i)];
        result |= gather_node_info(*node, flat);
        gathered[node] = true;
        // A data node is written right after its first consumer.
        for (ozm_nn_node_base* parent : node->parents()) {
            // The map lookup inserts false for a parent not seen before, so a constant feeding two
            // ops is gathered at the first and skipped at the second. A data node that is no
            // parent of a listed node is not written.
            if (is_data_node(*parent) && !gathered[parent]) {
                gathered[parent] = true;
                result |= gather_node_info(*parent, flat);
            }
        }
    }
    return result;
}

uint32_t ozm_nn_graph_base::serialize_header(std::ostream& os, ozm_nn_graph_flat& flat) {
    const uint32_t st = put(os, flat.version);
    return st != kOk ? st : static_cast<uint32_t>(ozm_nn_serializer::serialize(os, flat.name));
}

uint32_t ozm_nn_graph_base::serialize_nodes(std::ostream& os, ozm_nn_graph_flat& flat) {
    uint32_t st = put(os, static_cast<uint32_t>(flat.nodes.size()));
    for (ozm_nn_node_base* node : flat.nodes) {
        // Type and op go ahead of the node's own record, since the reader has to create the node
        // from them before that node can read the rest.
        st |= put(os, node->type());
        st |= put(os, node->op_type());
        st |= node->serialize(os);
    }
    return st;
}

uint32_t ozm_nn_graph_base::serialize_tensors(std::ostream& os, ozm_nn_graph_flat& flat, bool with_data) {
    uint32_t st = put(os, static_cast<uint32_t>(flat.tensors.size()));
    if (st != kOk) {
        return st;
    }
    for (ozm_nn_tensor_base* tensor : flat.tensors) {
        const std::vector<ozm_nn_port_base*>& ports = flat.tensor_ports[tensor];
        if (ports.empty()) {
            return kMissing;
        }
        // Data is requested only for tensors that a data node outputs; a tensor passed between two
        // ops gets false even when with_data is true.
        st = tensor->serialize(os, with_data && flat.from_data_node[tensor]);
        st |= put(os, static_cast<uint32_t>(ports.size()));
        for (ozm_nn_port_base* port : ports) {
            uint32_t number = 0;
            st |= port_number(flat, port, number);
            st |= put(os, number);
        }
        // A failed port lookup has already put a 0 in the stream in place of the number; this
        // status is what stops the write.
        if (st != kOk) {
            return st;
        }
    }
    return kOk;
}

uint32_t ozm_nn_graph_base::serialize_edges(std::ostream& os, ozm_nn_graph_flat& flat) {
    uint32_t st = put(os, static_cast<uint32_t>(flat.edges.size()));
    for (const auto& edge : flat.edges) {
        // A peer the traversal never reached has no number; writing any
        // other would connect the wrong port when read.
        uint32_t from = 0;
        uint32_t to = 0;
        st |= port_number(flat, edge.first, from) | port_number(flat, edge.second, to);
        st |= put(os, from);
        st |= put(os, to);
    }
    return st;
}

uint32_t ozm_nn_graph_base::serialize_meta(std::ostream& os) { return meta_.serialize(os); }

uint32_t ozm_nn_graph_base::serialize(std::ostream& os) { return serialize(os, true); }

uint32_t ozm_nn_graph_base::serialize(std::ostream& os, bool with_data) {
    ozm_nn_graph_flat flat;
    // Gathering finishes before the first write, so a failure there leaves the stream untouched. A
    // later failure skips the remaining sections, but what is already written stays in the stream.
    uint32_t st = gather_info(flat);
    if (st == kOk) st = serialize_header(os, flat);
    if (st == kOk) st = serialize_nodes(os, flat);
    if (st == kOk) st = serialize_tensors(os, flat, with_data);
    if (st == kOk) st = serialize_edges(os, flat);
    if (st == kOk) st = serialize_meta(os);
    // Catches a stream that went bad without a section's status reporting it.
    if (st == kOk && !os) st = kStreamFailed;
    return st;
}

// ---- reading ----

uint32_t ozm_nn_graph_base::deserialize_header(std::istream& is) {
    uint32_t version = 0;
    if (!get(is, version)) {
        return kStreamFailed;
    }
    if (version > version_) {
        ozm_nn_logging::error(
            "Error: failed to deserialize graph due to version mismatch, current compiler graph version [%d] < input "
            "graph version [%d]",
            static_cast<int>(version_), static_cast<int>(version));
        return kVersion;
    }
    // From here on the file's version is the graph's: it is handed to the tensors and the meta
    // reader, and it decides whether a meta section is expected.
    version_ = version;
    return static_cast<uint32_t>(ozm_nn_serializer::deserialize(is, name_));
}

uint32_t ozm_nn_graph_base::deserialize_nodes(std::istream& is, std::vector<ozm_nn_port_base*>& ports) {
    uint32_t count = 0;
    if (!get(is, count)) {
        return kStreamFailed;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t type = 0;
        uint32_t op = 0;
        if (!get(is, type) || !get(is, op)) {
            return kStreamFailed;
        }
        ozm_nn_node* made = ozm_nn_factory::get().create_node(static_cast<ozm_nn_node_type>(type),
                                                               static_cast<ozm_nn_op_type>(op));
        if (made == nullptr) {
            return kNotMade;
        }
        ozm_nn_node_base* node = static_cast<ozm_nn_node_base*>(made);
        uint32_t st = node->deserialize(is);
        // The node is added even when its record failed to read, because a held node is deleted by
        // the graph. Only a node the graph refused, for instance one with an op above 77, still
        // belongs to this loop and must be deleted here.
        const uint32_t added = add_node(made);
        if (added != kOk) {
            delete made;
            return st | added;
        }
        if (st != kOk) {
            return st;
        }
        for (ozm_nn_port_type dir : {OZM_NN_PORT_INPUT, OZM_NN_PORT_OUTPUT}) {
            // Counted only after the node has read its record, which may have made it grow ports.
            const uint32_t n = node->port_count(dir);
            for (uint32_t p = 0; p < n; ++p) {
                // A null port still takes an entry, so the numbers after it keep matching the
                // file; the tensor and edge readers test for null.
                ports.push_back(node->get_port(dir, static_cast<int>(p)));
            }
        }
        // Checked after each node, so the vector can overshoot by one node's ports before the read
        // stops. A total of 262144 passes, 262145 does not.
        if (ports.size() > kMaxGraphPorts) {
            return kMissing;
        }
    }
    return kOk;
}

uint32_t ozm_nn_graph_base::deserialize_tensors(std::istream& is, std::vector<ozm_nn_port_base*>& ports) {
    uint32_t count = 0;
    if (!get(is, count)) {
        return kStreamFailed;
    }
    for (uint32_t i = 0; i < count; ++i) {
        ozm_nn_tensor* made = ozm_nn_factory::get().create_tensor("", OZM_NN_DATA_FLOAT32, ozm_nn_tensor_shape(),
                                                                   ozm_nn_quant());
        if (made == nullptr) {
            return kNotMade;
        }
        // Owned here until a port takes a reference.
        std::unique_ptr<ozm_nn_tensor_base> tensor(static_cast<ozm_nn_tensor_base*>(made));
        tensor->set_graph_version(version_);
        uint32_t st = tensor->deserialize(is);
        uint32_t port_count = 0;
        if (st == kOk && !get(is, port_count)) {
            st = kStreamFailed;
        }
        for (uint32_t k = 0; st == kOk && k < port_count; ++k) {
            uint32_t number = 0;
            if (!get(is, number)) {
                st = kStreamFailed;
            } else if (number >= ports.size() || ports[number] == nullptr) {
                // With three ports collected, numbers 0 to 2 are valid and 3 ends the read.
                st = kMissing;
            } else {
                ports[number]->set_tensor(tensor.get());
            }
        }
        // This must come before the status check. If the second of three port numbers is bad, the
        // first port already refers to the tensor, and letting the unique_ptr delete it would
        // leave that port dangling. A tensor that no port took is freed at the end of the
        // iteration.
        if (tensor->ref_count() > 0) {
            tensor.release();
        }
        if (st != kOk) {
            return st;
        }
    }
    return kOk;
}

uint32_t ozm_nn_graph_base::deserialize_edges(std::istream& is, std::vector<ozm_nn_port_base*>& ports) {
    uint32_t count = 0;
    if (!get(is, count)) {
        return kStreamFailed;
    }
    // Statuses are collected instead of returned at once, so one bad edge does not keep the
    // following ones from being added, yet the result is still nonzero.
    uint32_t st = kOk;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t from = 0;
        uint32_t to = 0;
        if (!get(is, from) || !get(is, to)) {
            // Every later read would fail too.
            return st | kStreamFailed;
        }
        // Both numbers are already consumed, so skipping the pair leaves the stream at the start
        // of the next edge.
        if (from >= ports.size() || to >= ports.size() || ports[from] == nullptr || ports[to] == nullptr) {
            st |= kMissing;
            continue;
        }
        st |= add_edge(*ports[from], *ports[to]);
    }
    return st;
}

uint32_t ozm_nn_graph_base::deserialize_meta(std::istream& is) {
    // The file's table is read into a fresh one: a table the graph held
    // before may be shared with a copy of it, and rows it held must not
    // survive into a graph whose file says it has none.
    meta_.init();
    return meta_.deserialize(is, version_);
}

namespace {

// A read empties the factory's reserved tensor ids and refills them with
// its file's; two reads at once would drop each other's reservations, so
// reads of graph files take turns.
std::mutex& graph_file_read_mutex() {
    static std::mutex mutex;
    return mutex;
}

}  // namespace

uint32_t ozm_nn_graph_base::deserialize(std::istream& is) {
    // Held for the whole read. The mutex is not recursive, so nothing called from here may read
    // another graph file on the same thread.
    std::lock_guard<std::mutex> lock(graph_file_read_mutex());
    clear();
    uint32_t st = ozm_nn_factory::get().reset_reserved_id();
    if (st != kOk) {
        return st;
    }
    st = deserialize_header(is);
    // Links the three sections: the nodes fill it, then tensors and edges index it by the numbers
    // in the file. Hence the nodes must be read first.
    std::vector<ozm_nn_port_base*> ports;
    if (st == kOk) st = deserialize_nodes(is, ports);
    if (st == kOk) st = deserialize_tensors(is, ports);
    if (st == kOk) st = deserialize_edges(is, ports);
    // Nodes read before the failure stay in the graph until it is cleared, read again or
    // destroyed.
    if (st != kOk) {
        return st;
    }
    // A version 100 file ends after its edges, so trying to read meta there would only run into
    // the end of the stream.
    if (version_ >= ozm_nn_graph_meta::first_meta_version) {
        deserialize_meta(is);  // its status does not enter the result
    }
    // Input beyond the last section makes the result kLeftover, although the graph has been
    // filled. A stream that cannot tell its remaining length passes.
    const uint64_t left = ozm_nn_stream_limit::remaining(is);
    return left != 0 && left != ozm_nn_stream_limit::unknown ? kLeftover : kOk;
}
