#ifndef OZM_NN_GRAPH_TRAVERSER_DFTOP_H
#define OZM_NN_GRAPH_TRAVERSER_DFTOP_H

#include <cstdint>
#include <deque>
#include <vector>

#include "graph/ozm_nn_graph_traverser_base.h"

// Depth-first topological order: from the queued inputs and constants, a
// node's descendants are placed as deep as their readiness allows, children
// in the order they were connected, before the next queued node is taken.
// The walk keeps its own stack, so graph depth is bounded by memory, not by
// the thread's stack.
class OZM_NN_EXPORT ozm_nn_graph_traverser_dftop : public ozm_nn_graph_traverser_base {
public:
    // Runs the traversal (its status is available again from init()).
    ozm_nn_graph_traverser_dftop(const ozm_nn_graph& graph, uint32_t scheme);

    uint32_t init() override;
    uint32_t count() override;
    ozm_nn_node_base*& operator[](int index) override;

    // 0 when every reachable node was placed; 5 when a round made no
    // progress (the nodes placed so far stay in the order).
    uint32_t traverse();

private:
    static constexpr uint32_t placed_now = 0;
    static constexpr uint32_t already_placed = 4;
    static constexpr uint32_t not_ready = 7;

    uint32_t traverse_subtree_dfs(ozm_nn_node_base* node);
    // Places a ready node; not_ready queues it again.
    uint32_t visit(ozm_nn_node_base* node);

    uint32_t scheme_;
    const ozm_nn_graph_base* graph_;
    std::vector<ozm_nn_node_base*> result_;
    placed_set placed_;
    parent_scan scan_;
    std::deque<ozm_nn_node_base*> queue_;
};

#endif
