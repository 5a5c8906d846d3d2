#ifndef OZM_NN_GRAPH_MOVE_ACTIVATION_H
#define OZM_NN_GRAPH_MOVE_ACTIVATION_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// Moves an activation that feeds a DEPTH2SPACE behind it, so that a later
// pass can fuse it into the layer in front of the depth-to-space.
class OZM_NN_EXPORT ozm_nn_graph_move_activation : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_move_activation(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // Declines (0, changed not set) unless the depth-to-space is the
    // activation's only consumer and the activation its producer's.
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
};

#endif
