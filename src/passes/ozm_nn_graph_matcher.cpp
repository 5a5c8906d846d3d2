/*
 * Finds tree-shaped patterns by starting at possible roots and walking up towards the producers.
 * match picks a node list for each root alternative, match_nodes tries its entries, and match_node
 * recurses through match_node_inputs until the sub-patterns run out. Nodes are appended after
 * their inputs, so in a result the producers come first and the root last, and callers index the
 * sub-graph by that order.
 */
#include "passes/ozm_nn_graph_matcher.h"

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"
#include "graph/ozm_nn_port_base.h"

namespace {

bool matches(uint32_t wanted, uint32_t actual) { return wanted == OZM_NN_PATTERN_ANY || wanted == actual; }

}  // namespace

ozm_nn_graph_matcher::ozm_nn_graph_matcher(const ozm_nn_graph_base& graph) : graph_(graph) {}

ozm_nn_graph_matcher::~ozm_nn_graph_matcher() {}

uint32_t ozm_nn_graph_matcher::match(const ozm_nn_graph_pattern& pattern,
                                     std::vector<ozm_nn_sub_graph>& results) const {
    for (const ozm_nn_graph_pattern_node& alt : pattern.alternatives) {
        // Both values are bounded before the lookups below use them as list indices; the op type
        // is checked even when the node type picks the list.
        if (alt.op_type >= ozm_nn_graph_base::op_list_count || alt.node_type >= ozm_nn_graph_base::node_type_count) {
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        // The op type picks the list only for OP nodes; for the others it is
        // still tested per node.
        const std::vector<ozm_nn_node*>& candidates =
            alt.node_type == OZM_NN_NODE_OP ? graph_.op_list(static_cast<ozm_nn_op_type>(alt.op_type))
                                            : graph_.type_list(static_cast<ozm_nn_node_type>(alt.node_type));
        // Each candidate is tested against the whole pattern, so an alternative listed twice
        // reports its matches twice.
        match_nodes(pattern, results, candidates);
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_graph_matcher::match_nodes(const ozm_nn_graph_pattern& pattern,
                                           std::vector<ozm_nn_sub_graph>& results,
                                           const std::vector<ozm_nn_node*>& candidates) const {
    ozm_nn_sub_graph found;
    for (ozm_nn_node* candidate : candidates) {
        // A failed attempt can leave nodes behind, which must not leak into the next match.
        found.clear();
        if (match_node(pattern, static_cast<ozm_nn_node_base*>(candidate), found)) {
            results.push_back(found);
        }
    }
    return OZM_NN_STATUS_OK;
}

bool ozm_nn_graph_matcher::match_node(const ozm_nn_graph_pattern& pattern, ozm_nn_node_base* node,
                                      ozm_nn_sub_graph& out) const {
    if (node == nullptr || !match_node_type(pattern, *node) || !match_node_inputs(pattern, *node, out)) {
        return false;
    }
    // For a chain A <- B <- C with no other inputs in the pattern, the recursion appends A, B, C,
    // giving indices 0, 1, 2.
    out.push_back(node);
    return true;
}

bool ozm_nn_graph_matcher::match_node_inputs(const ozm_nn_graph_pattern& pattern, ozm_nn_node_base& node,
                                             ozm_nn_sub_graph& out) const {
    for (size_t i = 0; i < pattern.inputs.size(); ++i) {
        // get_port never grows the ports of a node: matching only reads.
        const ozm_nn_port_base* in = node.get_port(OZM_NN_PORT_INPUT, static_cast<int>(i));
        // The port has to exist and be joined to exactly one other, otherwise there is no single
        // producer to test.
        if (in == nullptr || in->pair_count() != 1) {
            return false;
        }
        const ozm_nn_port_base* peer = in->pair_port(0);
        ozm_nn_node_base* producer = peer != nullptr ? peer->owner() : nullptr;
        // A producer that also feeds another node cannot be folded away.
        if (producer == nullptr || producer->children().size() > 1) {
            return false;
        }
        if (!match_node(pattern.inputs[i], producer, out)) {
            return false;
        }
    }
    return true;
}

bool ozm_nn_graph_matcher::match_node_type(const ozm_nn_graph_pattern& pattern, const ozm_nn_node_base& node) const {
    // Both types must match within the same alternative; an empty list matches nothing.
    for (const ozm_nn_graph_pattern_node& alt : pattern.alternatives) {
        if (matches(alt.node_type, node.type()) && matches(alt.op_type, node.op_type())) {
            return true;
        }
    }
    return false;
}
