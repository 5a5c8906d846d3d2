#ifndef OZM_NN_GRAPH_TRANSFORM_IMAGE_TO_CHANNEL_H
#define OZM_NN_GRAPH_TRANSFORM_IMAGE_TO_CHANNEL_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// A graph input read both by a convolution that takes it image-major (the
// txtn kernel) and by other nodes: the others read it through an identity
// 1x1 convolution, which lays it out channel-major for them.
class OZM_NN_EXPORT ozm_nn_graph_transform_image_to_channel : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_transform_image_to_channel(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
};

#endif
