#ifndef OZM_NN_COMPILER_SHAPE_H
#define OZM_NN_COMPILER_SHAPE_H

#include <cstdint>

#include "passes/ozm_nn_compiler_stage.h"

class ozm_nn_node_base;

// Fills in the output shapes the graph left unset, operation by operation
// in producer-before-consumer order. A shape is unset when it is four
// zeros; a node with every output shape set keeps them, right or wrong.
class OZM_NN_EXPORT ozm_nn_compiler_shape : public ozm_nn_compiler_stage {
public:
    explicit ozm_nn_compiler_shape(ozm_nn_compiler_internal& context);

    uint32_t init() override;
    uint32_t cleanup() override;
    // Every node is processed even after one fails; the statuses are ORed.
    uint32_t compile(ozm_nn_graph_base& graph) override;

    uint32_t process_node(ozm_nn_node_base* node);
};

#endif
