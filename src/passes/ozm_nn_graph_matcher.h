#ifndef OZM_NN_GRAPH_MATCHER_H
#define OZM_NN_GRAPH_MATCHER_H

#include <cstdint>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_pattern.h"
#include "passes/ozm_nn_sub_graph.h"

class ozm_nn_graph_base;
class ozm_nn_node;
class ozm_nn_node_base;

// Finds the places a pattern describes. It reads the graph's node lists at
// every match (so nodes added since it was made are found and removed ones
// skipped) and never changes the graph, which must outlive it.
class OZM_NN_EXPORT ozm_nn_graph_matcher {
public:
    explicit ozm_nn_graph_matcher(const ozm_nn_graph_base& graph);
    virtual ~ozm_nn_graph_matcher();

    ozm_nn_graph_matcher(const ozm_nn_graph_matcher&) = delete;
    ozm_nn_graph_matcher& operator=(const ozm_nn_graph_matcher&) = delete;

    // Appends one sub-graph per match, root alternatives in order, each over
    // the graph list its node type (or, for OP, its op type) selects. 5 for a
    // root alternative without a list (wildcards included); the matches of
    // the alternatives before it stay in results.
    uint32_t match(const ozm_nn_graph_pattern& pattern, std::vector<ozm_nn_sub_graph>& results) const;
    // Tries every candidate as a root, in list order; 0.
    uint32_t match_nodes(const ozm_nn_graph_pattern& pattern, std::vector<ozm_nn_sub_graph>& results,
                         const std::vector<ozm_nn_node*>& candidates) const;
    // True when node and the producers the pattern names match; the matched
    // nodes are appended to out (also partly when false).
    bool match_node(const ozm_nn_graph_pattern& pattern, ozm_nn_node_base* node, ozm_nn_sub_graph& out) const;
    bool match_node_inputs(const ozm_nn_graph_pattern& pattern, ozm_nn_node_base& node,
                           ozm_nn_sub_graph& out) const;
    bool match_node_type(const ozm_nn_graph_pattern& pattern, const ozm_nn_node_base& node) const;

private:
    const ozm_nn_graph_base& graph_;
};

#endif
