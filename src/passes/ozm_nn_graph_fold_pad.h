#ifndef OZM_NN_GRAPH_FOLD_PAD_H
#define OZM_NN_GRAPH_FOLD_PAD_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// Merges an explicit PAD with custom padding into the padding of the
// convolutions and pools it feeds. Consumers that cannot take it stay
// behind the pad; a pad left without consumers is deleted.
class OZM_NN_EXPORT ozm_nn_graph_fold_pad : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_fold_pad(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // changed is set when at least one consumer absorbed the pad. Every
    // consumer is judged before the first edit, so a refused pad (5) leaves
    // the graph as it was.
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
};

#endif
