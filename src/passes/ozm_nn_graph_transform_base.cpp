/*
 * Edits a graph of nodes whose ports are paired by edges: cutting nodes out, bypassing, inserting
 * or replacing them, and swapping the tensor a group of connected ports shares. The larger edits
 * follow one path: check the port shape, copy the peer ports into a local list, remove the old
 * edges, then add new ones from that list. The copy has to come first because a port no longer
 * knows its peers once its edges are gone. Results are status codes, and a failure halfway is
 * returned without undoing the edges already changed.
 */
#include "passes/ozm_nn_graph_transform_base.h"

#include <unordered_set>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"
#include "graph/ozm_nn_tensor_base.h"

namespace {

uint32_t port_count(const ozm_nn_node_base& node, ozm_nn_port_type type) { return node.port_count(type); }

// The last port of that direction whose connectedness is `connected`, and
// how many such ports there are.
uint32_t count_ports(const ozm_nn_node_base& node, ozm_nn_port_type type, bool connected, ozm_nn_port_base*& last) {
    // When no port qualifies, last keeps the caller's value. Callers here start it at null and
    // insist on a count of exactly 1, which makes "the last" also the only one.
    uint32_t n = 0;
    for (uint32_t i = 0; i < port_count(node, type); ++i) {
        ozm_nn_port_base* p = node.get_port(type, static_cast<int>(i));
        if (p != nullptr && (p->pair_count() > 0) == connected) {
            last = p;
            ++n;
        }
    }
    return n;
}

// The peers of a port in order; false when one is null.
bool peers_of(const ozm_nn_port_base& port, std::vector<ozm_nn_port_base*>& peers) {
    // Peers are appended, so the caller's list is not cleared, and after a false return it still
    // holds the peers found before the null one.
    for (uint32_t i = 0; i < port.pair_count(); ++i) {
        ozm_nn_port_base* peer = port.pair_port(static_cast<int>(i));
        if (peer == nullptr) {
            return false;
        }
        peers.push_back(peer);
    }
    return true;
}

// Edges from `from` to each consumer in order; the first failure is
// returned, with the edges before it kept.
uint32_t feed_all(ozm_nn_graph_base& graph, ozm_nn_port_base* from, const std::vector<ozm_nn_port_base*>& consumers) {
    for (ozm_nn_port_base* c : consumers) {
        // The null test sits inside the loop, so a null source with no consumers counts as
        // success: there is nothing to join.
        const uint32_t st = from != nullptr ? graph.add_edge(*from, *c) : OZM_NN_STATUS_INVALID_ARGUMENT;
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
    }
    return OZM_NN_STATUS_OK;
}

}  // namespace

// The factory is kept by reference and must outlive the pass; the name is copied.
ozm_nn_graph_transform_base::ozm_nn_graph_transform_base(ozm_nn_factory& factory, const std::string& name)
    : factory_(factory), name_(name) {}

ozm_nn_graph_transform_base::~ozm_nn_graph_transform_base() {}

const std::string& ozm_nn_graph_transform_base::name() const { return name_; }

uint32_t ozm_nn_graph_transform_base::remove_node(ozm_nn_graph_base& graph, ozm_nn_node_base* node) {
    if (node == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    for (ozm_nn_port_type type : {OZM_NN_PORT_INPUT, OZM_NN_PORT_OUTPUT}) {
        for (uint32_t i = 0; i < port_count(*node, type); ++i) {
            ozm_nn_port_base* port = node->get_port(type, static_cast<int>(i));
            if (port == nullptr) {
                continue;
            }
            // The count is taken once up front because the port's peer list shrinks with each
            // removal.
            const uint32_t peers = port->pair_count();
            for (uint32_t k = 0; k < peers; ++k) {
                // Peer 0 is read each time: removing an edge moves the next peer to the front,
                // while a rising index would skip every second one.
                ozm_nn_port_base* peer = port->pair_port(0);
                if (peer == nullptr) {
                    return OZM_NN_STATUS_INVALID_ARGUMENT;
                }
                // Edges are named output port first, so for an input port the peer is the source
                // and for an output port it is the target.
                const uint32_t st =
                    type == OZM_NN_PORT_INPUT ? graph.remove_edge(*peer, *port) : graph.remove_edge(*port, *peer);
                if (st != OZM_NN_STATUS_OK) {
                    return st;
                }
            }
        }
    }
    // Reached only when every edge removal succeeded. The node is gone afterwards, so callers must
    // not use the pointer again.
    graph.remove_node(node);
    return OZM_NN_STATUS_OK;
}

ozm_nn_node_base* ozm_nn_graph_transform_base::subgraph_op_node(ozm_nn_sub_graph& sg, int index, int op_type) {
    // The sign is tested before the cast to size_t, which would turn a negative index into a huge
    // one. A null entry in the match is treated like a missing one.
    if (index < 0 || static_cast<size_t>(index) >= sg.size() || sg[static_cast<size_t>(index)] == nullptr) {
        return nullptr;
    }
    ozm_nn_node_base* node = sg[static_cast<size_t>(index)];
    if (op_type == -1 || node->op_type() == static_cast<uint32_t>(op_type)) {
        return node;
    }
    return nullptr;
}

uint32_t ozm_nn_graph_transform_base::disconnect_nodes(ozm_nn_graph_base& graph, ozm_nn_node_base& first,
                                                       ozm_nn_node_base& last) {
    // Counts the constant parents so that the port check below can demand exactly one other input.
    // A node with data, weights and bias has 3 input ports and 2 constant parents, and 3 == 2 + 1
    // passes; a second data input would not.
    uint32_t constants = 0;
    for (const ozm_nn_node_base* parent : first.parents()) {
        constants += parent->type() == OZM_NN_NODE_CONSTANT_DATA ? 1 : 0;
    }
    if (port_count(first, OZM_NN_PORT_INPUT) != constants + 1 || port_count(last, OZM_NN_PORT_OUTPUT) != 1) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Input port 0 is taken to be the one non-constant input.
    ozm_nn_port_base* in = first.get_port(OZM_NN_PORT_INPUT, 0);
    ozm_nn_port_base* producer = in != nullptr ? in->pair_port(0) : nullptr;
    ozm_nn_port_base* out = last.get_port(OZM_NN_PORT_OUTPUT, 0);
    ozm_nn_tensor* tensor = out != nullptr ? out->tensor() : nullptr;
    // A chain whose last node feeds nothing is refused here too, before any edge or tensor has
    // changed.
    if (producer == nullptr || tensor == nullptr || out->pair_count() == 0) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    std::vector<ozm_nn_port_base*> consumers;
    if (!peers_of(*out, consumers)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // The producer takes over the tensor that the consumers were reading, before the new edges are
    // made, so the value keeps its identity downstream.
    producer->set_tensor(tensor);
    uint32_t st = OZM_NN_STATUS_OK;
    for (ozm_nn_port_base* c : consumers) {
        // The consumers are joined to the producer while still paired with last; those old edges
        // go when last is removed. Statuses are OR-ed and the work carries on, so the result only
        // tells success from failure: 2 and 5 together would give 7.
        st |= graph.add_edge(*producer, *c);
    }
    st |= remove_node(graph, &first);
    // For a chain of one node both references name the same object, and a second removal would
    // work on a deleted node. Only the two ends are removed here, so nodes between them stay in
    // the graph.
    if (&last != &first) {
        st |= remove_node(graph, &last);
    }
    return st;
}

uint32_t ozm_nn_graph_transform_base::connected(ozm_nn_node_base& src, ozm_nn_node_base& dst, ozm_nn_port_base*& out,
                                                ozm_nn_port_base*& in) {
    bool found = false;
    for (uint32_t i = 0; i < port_count(src, OZM_NN_PORT_OUTPUT); ++i) {
        ozm_nn_port_base* port = src.get_port(OZM_NN_PORT_OUTPUT, static_cast<int>(i));
        if (port == nullptr) {
            continue;
        }
        for (uint32_t k = 0; k < port->pair_count(); ++k) {
            ozm_nn_port_base* peer = port->pair_port(static_cast<int>(k));
            // Both the node's address and its id have to match. Null peers are passed over, and
            // out and in keep their old values when nothing matches.
            if (peer != nullptr && peer->owner() == &dst && peer->owner()->id() == dst.id()) {
                out = port;
                in = peer;
                found = true;
                // Leaves only the inner loop. The first matching peer on a port wins, but the
                // search goes on and a later output port overwrites the result.
                break;
            }
        }
    }
    return found ? OZM_NN_STATUS_OK : OZM_NN_STATUS_INVALID_ARGUMENT;
}

uint32_t ozm_nn_graph_transform_base::disconnect_node(ozm_nn_graph_base& graph, ozm_nn_node_base& src,
                                                      ozm_nn_node_base& dst) {
    ozm_nn_port_base* out = nullptr;
    ozm_nn_port_base* in = nullptr;
    uint32_t st = connected(src, dst, out, in);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    // Two nodes can share several edges, as when one output feeds both inputs of an addition, so
    // the search is repeated after each removal until no edge is left.
    const uint32_t first = graph.remove_edge(*out, *in);
    // A removal that fails leaves the edge in place; stop rather than find
    // it again forever.
    for (st = first; st == OZM_NN_STATUS_OK && connected(src, dst, out, in) == OZM_NN_STATUS_OK;) {
        st = graph.remove_edge(*out, *in);
    }
    // A failure in a later removal only ends the loop and is not part of the result; zero means
    // that the first edge was removed.
    return first;
}

uint32_t ozm_nn_graph_transform_base::disconnect_inputs(ozm_nn_graph_base& graph, ozm_nn_node_base& node,
                                                        bool include_constants) {
    // Works from a separate list of parents because the node's connections change during the loop.
    // Each parent should be listed once: one call removes all its edges to the node, so a repeat
    // would find none and return invalid argument.
    std::vector<ozm_nn_node_base*> parents;
    node.get_parents(parents);
    for (ozm_nn_node_base* parent : parents) {
        // Constants such as weights can be left wired while the data inputs are cut.
        if (parent->type() == OZM_NN_NODE_CONSTANT_DATA && !include_constants) {
            continue;
        }
        const uint32_t st = disconnect_node(graph, *parent, node);
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_transform_base::disconnect_outputs(ozm_nn_graph_base& graph, ozm_nn_node_base& node) {
    // The same scheme as for the inputs, but with no exception by node type: every child is
    // disconnected, graph outputs included.
    std::vector<ozm_nn_node_base*> children;
    node.get_children(children);
    for (ozm_nn_node_base* child : children) {
        const uint32_t st = disconnect_node(graph, node, *child);
        if (st != OZM_NN_STATUS_OK) {
            return st;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_transform_base::disconnect_node(ozm_nn_graph_base& graph, ozm_nn_node_base& node,
                                                      bool include_constants) {
    // If an input edge cannot be removed, the outputs are not touched.
    const uint32_t st = disconnect_inputs(graph, node, include_constants);
    return st != OZM_NN_STATUS_OK ? st : disconnect_outputs(graph, node);
}

uint32_t ozm_nn_graph_transform_base::connect_node(ozm_nn_graph_base& graph, ozm_nn_node_base& src,
                                                   ozm_nn_node_base& dst, int out_index, int in_index) {
    // Both ports are looked up before the edge is made, so a bad index on either side adds no
    // edge.
    ozm_nn_port_base* out = src.port(OZM_NN_PORT_OUTPUT, out_index);
    ozm_nn_port_base* in = dst.port(OZM_NN_PORT_INPUT, in_index);
    if (out == nullptr || in == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    return graph.add_edge(*out, *in);
}

uint32_t ozm_nn_graph_transform_base::bypass_node(ozm_nn_graph_base& graph, ozm_nn_node_base& node) {
    ozm_nn_port_base* in = nullptr;
    ozm_nn_port_base* out = nullptr;
    // A wired constant counts as a connected input as well, so a node with both data and weights
    // attached has two and is refused. Open ports are ignored.
    if (count_ports(node, OZM_NN_PORT_INPUT, true, in) != 1 || count_ports(node, OZM_NN_PORT_OUTPUT, true, out) != 1) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    // The producer and the consumers are noted now, since the disconnect calls below erase the
    // pairs they are read from.
    ozm_nn_port_base* producer = in->pair_port(0);
    std::vector<ozm_nn_port_base*> consumers;
    if (!peers_of(*out, consumers)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    bool feeds_graph_output = false;
    // Every consumer's owner is checked before the first edit; one graph output among several
    // consumers is enough to require the tensor change below.
    for (const ozm_nn_port_base* c : consumers) {
        if (c->owner() == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        feeds_graph_output = feeds_graph_output || c->owner()->type() == OZM_NN_NODE_OUTPUT;
    }
    if (feeds_graph_output) {
        // The graph output keeps its tensor id once the node is gone.
        auto* kept = producer != nullptr ? dynamic_cast<ozm_nn_tensor_base*>(producer->tensor()) : nullptr;
        if (kept == nullptr || out->tensor() == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        // Only the id and the flag move over; the producer keeps its own tensor object. This
        // happens before the edges are cut, and a later failure does not restore the old id.
        kept->set_id(out->tensor()->id());
        kept->set_flag(OZM_NN_TENSOR_GRAPH_OUTPUT);
    }
    uint32_t st = disconnect_inputs(graph, node, false);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    // The consumers must lose their edges from this node before feed_all gives them the producer
    // as their source.
    st = disconnect_outputs(graph, node);
    return st != OZM_NN_STATUS_OK ? st : feed_all(graph, producer, consumers);
}

uint32_t ozm_nn_graph_transform_base::inject_node(ozm_nn_graph_base& graph, ozm_nn_node_base& new_node,
                                                  ozm_nn_node_base& after) {
    ozm_nn_port_base* in = nullptr;
    ozm_nn_port_base* out = nullptr;
    // Weights and other extra inputs have to be wired before the call so that one input is still
    // open. A convolution with weights and bias attached has just its data input left and passes;
    // with the bias missing it has two and is refused.
    if (count_ports(new_node, OZM_NN_PORT_INPUT, false, in) != 1 ||
        count_ports(new_node, OZM_NN_PORT_OUTPUT, false, out) != 1) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    return inject_node(graph, new_node, after, in, out);
}

uint32_t ozm_nn_graph_transform_base::inject_node(ozm_nn_graph_base& graph, ozm_nn_node_base&,
                                                  ozm_nn_node_base& after, ozm_nn_port_base* in,
                                                  ozm_nn_port_base* out) {
    // This form lets the caller pick the ports when the new node has more than one open. The node
    // to insert after must have exactly one output port, because all of its consumers are moved
    // together.
    if (port_count(after, OZM_NN_PORT_OUTPUT) != 1) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    ozm_nn_port_base* from = after.get_port(OZM_NN_PORT_OUTPUT, 0);
    if (from == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Copied before disconnect_outputs, which empties the list of peers they come from.
    std::vector<ozm_nn_port_base*> consumers;
    if (!peers_of(*from, consumers)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t st = disconnect_outputs(graph, after);
    if (st != OZM_NN_STATUS_OK) {
        return st;
    }
    // First the old output feeds the new node, then the new node feeds the saved consumers in
    // their former order. If after had no consumers, the new node just ends up hanging on its
    // output.
    st = in != nullptr ? graph.add_edge(*from, *in) : OZM_NN_STATUS_INVALID_ARGUMENT;
    return st != OZM_NN_STATUS_OK ? st : feed_all(graph, out, consumers);
}

uint32_t ozm_nn_graph_transform_base::replace_node(ozm_nn_graph_base& graph, ozm_nn_node_base& old_node,
                                                   ozm_nn_node_base& new_node) {
    std::vector<ozm_nn_port_base*> producers;
    for (uint32_t i = 0; i < port_count(old_node, OZM_NN_PORT_INPUT); ++i) {
        const ozm_nn_port_base* in = old_node.get_port(OZM_NN_PORT_INPUT, static_cast<int>(i));
        // Each input needs exactly one producer. An open input is refused as well, because the
        // position in producers has to equal the input port index.
        if (in == nullptr || in->pair_count() != 1 || in->pair_port(0) == nullptr) {
            return OZM_NN_STATUS_UNSUPPORTED;
        }
        producers.push_back(in->pair_port(0));
    }
    const ozm_nn_port_base* old_out =
        port_count(old_node, OZM_NN_PORT_OUTPUT) == 1 ? old_node.get_port(OZM_NN_PORT_OUTPUT, 0) : nullptr;
    ozm_nn_tensor* tensor = old_out != nullptr ? old_out->tensor() : nullptr;
    std::vector<ozm_nn_port_base*> consumers;
    if (tensor == nullptr || !peers_of(*old_out, consumers)) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    for (const ozm_nn_port_base* c : consumers) {
        // All consumers must hold the very tensor object of the old output. The new output takes
        // over that object, and a consumer with a different one would no longer agree with its
        // source.
        if (c->tensor() != tensor) {
            return OZM_NN_STATUS_UNSUPPORTED;
        }
    }
    // Constants are cut too, unlike in bypass_node, since the new node takes over all inputs.
    if (disconnect_inputs(graph, old_node, true) != OZM_NN_STATUS_OK || disconnect_outputs(graph, old_node) != OZM_NN_STATUS_OK) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    // The new node must come with one output and as many input ports as the old one had, here
    // counted by the saved producers.
    if (port_count(new_node, OZM_NN_PORT_OUTPUT) != 1 || port_count(new_node, OZM_NN_PORT_INPUT) != producers.size()) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    uint32_t st = OZM_NN_STATUS_OK;
    // Producer i goes to input i, so operands keep their places: what was on input 1 of the old
    // node is on input 1 of the new one. The loop stops at the first failure.
    for (size_t i = 0; i < producers.size() && st == OZM_NN_STATUS_OK; ++i) {
        ozm_nn_port_base* in = new_node.port(OZM_NN_PORT_INPUT, static_cast<int>(i));
        st = in != nullptr ? graph.add_edge(*producers[i], *in) : OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    ozm_nn_port_base* new_out = new_node.get_port(OZM_NN_PORT_OUTPUT, 0);
    if (new_out == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Set before the consumers are joined, so that both ends of each new edge already carry the
    // same tensor.
    new_out->set_tensor(tensor);
    return st != OZM_NN_STATUS_OK ? st : feed_all(graph, new_out, consumers);
}

uint32_t ozm_nn_graph_transform_base::replace_tensor(ozm_nn_node_base* node, ozm_nn_port_type type, uint32_t index,
                                                     ozm_nn_tensor* tensor) {
    if (node == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Resolves the port and hands over to the overload below, which changes the whole net and not
    // just this port.
    ozm_nn_port_base* port = node->port(type, static_cast<int>(index));
    return port != nullptr ? replace_tensor(port, tensor) : OZM_NN_STATUS_INVALID_ARGUMENT;
}

uint32_t ozm_nn_graph_transform_base::replace_tensor(ozm_nn_port_base* port, ozm_nn_tensor* tensor) {
    if (port == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    std::vector<ozm_nn_port_base*> net;
    std::unordered_set<ozm_nn_port_base*> seen;
    std::vector<ozm_nn_port_base*> peers;
    // Two steps reach the whole net from either end. If output O feeds A and B, starting at A
    // gives O, then A and B; starting at O gives A and B, then O again through them. The starting
    // port is found as a peer of its peer, so it is included.
    if (!peers_of(*port, peers)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    for (ozm_nn_port_base* peer : peers) {
        // The same port turns up once per path, so seen keeps it from entering net twice.
        if (seen.insert(peer).second) {
            net.push_back(peer);
        }
        std::vector<ozm_nn_port_base*> second;
        if (!peers_of(*peer, second)) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        for (ozm_nn_port_base* p : second) {
            if (seen.insert(p).second) {
                net.push_back(p);
            }
        }
    }
    // A null tensor is an error only if some port would receive it; for an unconnected port the
    // call succeeds and does nothing.
    if (!net.empty() && tensor == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // Assignment starts only after the full walk has succeeded, so a failing call has not changed
    // any port. The tensor replaced is not freed here.
    for (ozm_nn_port_base* p : net) {
        p->set_tensor(tensor);
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_transform_base::get_input_pair_ports(ozm_nn_node_base& node,
                                                           std::vector<ozm_nn_port_base*>& ports) {
    for (uint32_t i = 0; i < port_count(node, OZM_NN_PORT_INPUT); ++i) {
        const ozm_nn_port_base* in = node.get_port(OZM_NN_PORT_INPUT, static_cast<int>(i));
        if (in == nullptr || in->pair_count() != 1) {
            return OZM_NN_STATUS_UNSUPPORTED;
        }
        if (in->pair_port(0) == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        // With a list that starts empty, entry i is the producer of input i, the order
        // connect_input_pair_ports relies on. An error leaves the entries added so far.
        ports.push_back(in->pair_port(0));
    }
    return ports.empty() ? OZM_NN_STATUS_INVALID_ARGUMENT : OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_transform_base::get_output_pair_ports(ozm_nn_node_base& node,
                                                            std::vector<ozm_nn_port_base*>& ports) {
    if (port_count(node, OZM_NN_PORT_OUTPUT) != 1) {
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    const ozm_nn_port_base* out = node.get_port(OZM_NN_PORT_OUTPUT, 0);
    if (out == nullptr || !peers_of(*out, ports)) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    // An output without consumers is reported as an invalid argument, not as an empty success.
    return ports.empty() ? OZM_NN_STATUS_INVALID_ARGUMENT : OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_transform_base::connect_input_pair_ports(ozm_nn_graph_base& graph, ozm_nn_node_base& node,
                                                               std::vector<ozm_nn_port_base*>& ports) {
    uint32_t st = OZM_NN_STATUS_OK;
    for (size_t i = 0; i < ports.size(); ++i) {
        // Counterpart of get_input_pair_ports: entry i is joined to input i. A null entry stops
        // the loop, and edges added before it remain.
        ozm_nn_port_base* in = node.port(OZM_NN_PORT_INPUT, static_cast<int>(i));
        if (ports[i] == nullptr || in == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        st |= graph.add_edge(*ports[i], *in);
    }
    return st;
}

uint32_t ozm_nn_graph_transform_base::connect_output_pair_ports(ozm_nn_graph_base& graph, ozm_nn_node_base& node,
                                                                std::vector<ozm_nn_port_base*>& ports) {
    uint32_t st = OZM_NN_STATUS_OK;
    for (ozm_nn_port_base* c : ports) {
        // Every consumer hangs on output 0. The port is looked up inside the loop, so an empty
        // list succeeds without touching the node.
        ozm_nn_port_base* out = node.port(OZM_NN_PORT_OUTPUT, 0);
        if (out == nullptr || c == nullptr) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        st |= graph.add_edge(*out, *c);
    }
    return st;
}
