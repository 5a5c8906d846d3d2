#ifndef OZM_NN_GRAPH_FOLD_DEQUANT_TO_OUTPUT_H
#define OZM_NN_GRAPH_FOLD_DEQUANT_TO_OUTPUT_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "passes/ozm_nn_graph_transform_base.h"

// Absorbs a DEQUANTIZE right before a graph output: the output delivers
// the quantised data, and its io property records the fold.
class OZM_NN_EXPORT ozm_nn_graph_fold_dequant_to_output : public ozm_nn_graph_transform_base {
public:
    explicit ozm_nn_graph_fold_dequant_to_output(ozm_nn_factory& factory);

    uint32_t transform(ozm_nn_graph_base& graph, ozm_nn_graph_matcher& matcher, bool& changed) override;
    // An input -> DEQUANTIZE -> output chain is declined (0, changed not
    // set): nothing would be left to run.
    uint32_t transform_subgraph(ozm_nn_sub_graph& sg, ozm_nn_graph_base& graph, bool& changed);
};

#endif
