#ifndef OZM_NN_GRAPH_TRAVERSER_DRUX_H
#define OZM_NN_GRAPH_TRAVERSER_DRUX_H

#include <cstdint>
#include <vector>

#include "graph/ozm_nn_graph_traverser_base.h"

// No topological order: the OP nodes (with scheme 3 also the INPUT nodes)
// by ascending node id. Empty until init().
class OZM_NN_EXPORT ozm_nn_graph_traverser_drux : public ozm_nn_graph_traverser_base {
public:
    ozm_nn_graph_traverser_drux(const ozm_nn_graph& graph, uint32_t scheme);

    uint32_t init() override;
    uint32_t count() override;
    ozm_nn_node_base*& operator[](int index) override;

    // 0; 2 for a scheme other than 1 or 3 (the list is left as it was).
    uint32_t traverse();
    std::vector<ozm_nn_node_base*>& get_traversed_nodes() { return result_; }

private:
    uint32_t scheme_;
    const ozm_nn_graph_base* graph_;
    std::vector<ozm_nn_node_base*> result_;
};

#endif
