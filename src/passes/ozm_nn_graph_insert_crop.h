#ifndef OZM_NN_GRAPH_INSERT_CROP_H
#define OZM_NN_GRAPH_INSERT_CROP_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// A deconvolution whose kernel computes more than its output and has to be
// cropped cannot write straight into a concatenation slice, an element-wise
// input or a graph output: a 1x1 max pool after it takes the cropped result
// to all its readers.
class OZM_NN_EXPORT ozm_nn_graph_insert_crop : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_insert_crop(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
};

#endif
