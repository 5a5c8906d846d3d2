#ifndef OZM_NN_TARGET_MAKER_H
#define OZM_NN_TARGET_MAKER_H

#include <cstdint>

#include "graph/ozm_nn_export.h"

class npu_perf_model;
class ozm_nn_compiler_internal;
class ozm_nn_node_base;
class ozm_nn_target_base;

// The concrete targets the target stage can make, one per kind of node.
enum ozm_nn_target_kind : uint32_t {
    OZM_NN_TARGET_IO = 0,
    OZM_NN_TARGET_CONV2D = 1,
    OZM_NN_TARGET_DEPTHWISE_CONV = 2,
    OZM_NN_TARGET_DECONV = 3,
    OZM_NN_TARGET_CUSTOM = 4,
    OZM_NN_TARGET_CONCAT = 5,
    OZM_NN_TARGET_PRELU = 6,
    OZM_NN_TARGET_AVGPOOL = 7,
    OZM_NN_TARGET_POOL = 8,
    OZM_NN_TARGET_ELEMENTWISE_OP = 9,
    OZM_NN_TARGET_ELEMENTWISE_MUL = 10,
    OZM_NN_TARGET_RESIZE_BILINEAR = 11,
    OZM_NN_TARGET_KIND_COUNT = 12,
};

// Makes one target on the stage's performance model; null when it cannot.
using ozm_nn_target_maker = ozm_nn_target_base* (*)(npu_perf_model& perf_model, ozm_nn_node_base& node,
                                                     ozm_nn_compiler_internal& context);

struct ozm_nn_target_maker_row {
    ozm_nn_target_kind kind;
    const char* class_name;
    // Null while the target is not part of this build: nodes of its kind
    // then get no target, and the compile fails as for an unsupported node.
    ozm_nn_target_maker make;
};

// Indexed by ozm_nn_target_kind.
extern OZM_NN_EXPORT const ozm_nn_target_maker_row ozm_nn_target_makers[OZM_NN_TARGET_KIND_COUNT];

#endif
