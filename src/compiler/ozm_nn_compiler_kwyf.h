#ifndef OZM_NN_COMPILER_KWYF_H
#define OZM_NN_COMPILER_KWYF_H

#include <cstdint>

#include "graph/ozm_nn_enums.h"
#include "passes/ozm_nn_compiler_stage.h"

class ozm_nn_node_base;

// Decides, before any target is made, which activations the 2.0
// accelerator may keep compressed: each tensor's compression state ends
// ENABLED or DISABLED from a rule per operation. Tensors the CPU, the
// caller or an operation that cannot read compressed data touches stay
// plain, and a DISABLED tensor is never enabled again, whichever of its
// producer and consumer is handled first. Runs only with activation
// compression requested on hardware 2.0.
class OZM_NN_EXPORT ozm_nn_compiler_kwyf : public ozm_nn_compiler_stage {
public:
    explicit ozm_nn_compiler_kwyf(ozm_nn_compiler_internal& context);

    // Stops at the first node that fails, with an error line naming it.
    uint32_t compile(ozm_nn_graph_base& graph) override;

    uint32_t handle_node(ozm_nn_node_base& node);
    // Every tensor on the node's ports of one direction; constant inputs
    // (weights and the like) are left alone.
    uint32_t config_kwyf(ozm_nn_node_base& node, ozm_nn_port_type direction, uint32_t disable);
};

#endif
