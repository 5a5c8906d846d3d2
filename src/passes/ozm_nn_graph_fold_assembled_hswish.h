#ifndef OZM_NN_GRAPH_FOLD_ASSEMBLED_HSWISH_H
#define OZM_NN_GRAPH_FOLD_ASSEMBLED_HSWISH_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// Hard swish written out with element-wise nodes,
//   x * relu(x + 3) * (1/6),
// becomes one HSWISH node reading x. A chain any of whose nodes also feeds
// a node outside it is left alone: deleting it would cut that reader off.
class OZM_NN_EXPORT ozm_nn_graph_fold_assembled_hswish : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_fold_assembled_hswish(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // The match is the outer multiply.
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
};

#endif
