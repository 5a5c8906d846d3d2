#ifndef OZM_NN_GRAPH_RESIZE_H
#define OZM_NN_GRAPH_RESIZE_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_tensor_shape.h"

class ozm_nn_graph;

// What a resize asks for: the graph inputs' new [batch, height, width,
// depth]. Only height and width may change.
struct ozm_nn_resize_param {
    ozm_nn_tensor_shape shape;
};

// Gives a graph's inputs a new height and width and brings every tensor
// shape downstream up to date, so one graph compiles for another input
// resolution without being rebuilt.
class OZM_NN_EXPORT ozm_nn_graph_resize {
public:
    virtual ~ozm_nn_graph_resize() {}

    // 0 when every node was brought up to date; otherwise the first failing
    // node's status, with the nodes before it already resized.
    virtual uint32_t graph_resize(const ozm_nn_graph* graph, ozm_nn_resize_param* param) = 0;
};

#endif
