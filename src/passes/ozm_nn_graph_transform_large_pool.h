#ifndef OZM_NN_GRAPH_TRANSFORM_LARGE_POOL_H
#define OZM_NN_GRAPH_TRANSFORM_LARGE_POOL_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// A global pool whose window has 2048 or more elements is split into two
// pools whose windows each have fewer: a x b with stride a x b, then the
// whole remaining a2 x b2.
class OZM_NN_EXPORT ozm_nn_graph_transform_large_pool : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_transform_large_pool(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // 2 for a large pool that is not global or whose window cannot be
    // factored.
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
    // a x a2 = w and b x b2 = h with both windows below 2048 elements, the
    // first pair of divisors (2 up to the square root, ascending) found; 2
    // when there is none.
    static uint32_t find_factors(int w, int h, int& a, int& b, int& a2, int& b2);
};

#endif
