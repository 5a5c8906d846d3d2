#ifndef OZM_NN_GRAPH_TRAVERSER_TOP_H
#define OZM_NN_GRAPH_TRAVERSER_TOP_H

#include <cstdint>
#include <vector>

#include "graph/ozm_nn_graph_traverser_base.h"

// Breadth-first topological order: producers before consumers, children
// queued in the order they were connected. Empty until init().
class OZM_NN_EXPORT ozm_nn_graph_traverser_top : public ozm_nn_graph_traverser_base {
public:
    ozm_nn_graph_traverser_top(const ozm_nn_graph& graph, uint32_t scheme);

    uint32_t init() override;
    uint32_t count() override;
    ozm_nn_node_base*& operator[](int index) override;

    // 0, or 5 when some node can never become ready.
    uint32_t traverse();

private:
    uint32_t scheme_;
    const ozm_nn_graph_base* graph_;
    std::vector<ozm_nn_node_base*> result_;
    placed_set placed_;
};

#endif
