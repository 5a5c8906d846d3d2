/*
 * Supplies the pieces a graph traversal is built from: a starting queue, a test whether a node's
 * operation parents are placed, and a filter for what gets listed. The functions keep no state of
 * their own; the placed set and the saved scan positions belong to the caller, who needs fresh
 * ones for each traversal.
 */
#include "graph/ozm_nn_graph_traverser_base.h"

#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_node_base.h"

namespace {

// Scheme bit of each node type; VARIABLE_DATA nodes never enter a list.
constexpr uint32_t scheme_bit_of_type[] = {
    TRAVERSE_INPUT,          // OZM_NN_NODE_INPUT
    TRAVERSE_OUTPUT,         // OZM_NN_NODE_OUTPUT
    TRAVERSE_OP,             // OZM_NN_NODE_OP
    TRAVERSE_CONSTANT_DATA,  // OZM_NN_NODE_CONSTANT_DATA
    0,                       // OZM_NN_NODE_VARIABLE_DATA
};

}  // namespace

bool ozm_nn_graph_traverser_base::in_scheme(uint32_t scheme, uint32_t node_type) {
    // The length test comes first, so a type of 5 is refused before the table is indexed. A mask
    // of 7 lists ops, inputs and outputs but not constants, whose bit is 8.
    return node_type < sizeof scheme_bit_of_type / sizeof scheme_bit_of_type[0] &&
           (scheme & scheme_bit_of_type[node_type]) != 0;
}

const ozm_nn_graph_base* ozm_nn_graph_traverser_base::container_of(const ozm_nn_graph& graph) {
    return dynamic_cast<const ozm_nn_graph_base*>(&graph);
}

void ozm_nn_graph_traverser_base::seed(const ozm_nn_graph_base* graph, std::deque<ozm_nn_node_base*>& queue) {
    if (graph == nullptr) {
        return;
    }
    for (ozm_nn_node_type type : {OZM_NN_NODE_INPUT, OZM_NN_NODE_CONSTANT_DATA}) {
        for (ozm_nn_node* node : graph->type_list(type)) {
            if (node != nullptr) {
                queue.push_back(static_cast<ozm_nn_node_base*>(node));
            }
        }
    }
}

bool ozm_nn_graph_traverser_base::is_ready(ozm_nn_node_base& node, const placed_set& placed, parent_scan& scan) {
    const std::list<ozm_nn_node_base*>& parents = node.parents();
    auto memo = scan.find(&node);
    if (memo == scan.end()) {
        memo = scan.emplace(&node, parents.cbegin()).first;
    }
    // A reference, so advancing it updates the saved position. On false it stays at the blocking
    // parent: with A placed and B not, the next test starts at B.
    auto& it = memo->second;
    while (it != parents.cend()) {
        const ozm_nn_node_base* parent = *it;
        if (parent != nullptr && parent->type() == OZM_NN_NODE_OP && placed.count(parent) == 0) {
            return false;
        }
        ++it;
    }
    return true;
}
