#ifndef OZM_NN_GRAPH_TRANSFORM_H
#define OZM_NN_GRAPH_TRANSFORM_H

#include <array>
#include <cstdint>
#include <initializer_list>

#include "graph/ozm_nn_export.h"

// The graph transformation passes, by id.
enum ozm_nn_graph_transform : uint32_t {
    OZM_NN_TRANSFORM_FOLD_QUANT_TO_INPUT = 0,
    OZM_NN_TRANSFORM_FOLD_BATCHNORM = 1,
    OZM_NN_TRANSFORM_MOVE_ACTIVATION = 2,
    OZM_NN_TRANSFORM_ADD_PASS_THROUGH = 3,
    OZM_NN_TRANSFORM_REDUCE_RESHAPE = 4,
    OZM_NN_TRANSFORM_FOLD_QUANT = 5,
    OZM_NN_TRANSFORM_FOLD_ACTIVATION = 6,
    OZM_NN_TRANSFORM_FOLD_CONV = 7,
    OZM_NN_TRANSFORM_CONCAT = 8,
    OZM_NN_TRANSFORM_FOLD_PAD = 9,
    OZM_NN_TRANSFORM_RELU = 10,
    OZM_NN_TRANSFORM_PRELU = 11,
    OZM_NN_TRANSFORM_REDUCE_GENERIC = 12,
    OZM_NN_TRANSFORM_ADD_ZERO_BIAS = 13,
    OZM_NN_TRANSFORM_DEPTH2SPACE_DECONV = 14,
    OZM_NN_TRANSFORM_QUANT = 15,
    OZM_NN_TRANSFORM_BATCHNORM = 16,
    OZM_NN_TRANSFORM_CHANNEL_MULTIPLIER = 17,
    OZM_NN_TRANSFORM_ELEMENTWISE = 18,
    OZM_NN_TRANSFORM_IMAGE_TO_CHANNEL = 19,
    OZM_NN_TRANSFORM_INSERT_CROP = 20,
    OZM_NN_TRANSFORM_FOLD_DEQUANT_TO_OUTPUT = 21,
    OZM_NN_TRANSFORM_FOLD_CUBIC = 22,
    OZM_NN_TRANSFORM_CUBIC = 23,
    OZM_NN_TRANSFORM_BROADCAST_TENSORS = 24,
    OZM_NN_TRANSFORM_LARGE_POOL = 25,
    OZM_NN_TRANSFORM_FOLD_ASSEMBLED_HSWISH = 26,
    OZM_NN_TRANSFORM_LEAKYRELU = 27,
    OZM_NN_TRANSFORM_REDUCE = 28,
    OZM_NN_TRANSFORM_NONOP = 29,
    OZM_NN_TRANSFORM_PER_CHANNEL_WEIGHTS = 30,
    OZM_NN_TRANSFORM_VESK_TXTN_CONV_FIX = 31,
};

constexpr uint32_t OZM_NN_TRANSFORM_COUNT = 32;

// The passes that must run before one pass, in the table's order.
struct ozm_nn_transform_dependency {
    static constexpr uint32_t max_ids = 10;

    uint32_t pass;
    uint32_t count;
    std::array<uint32_t, max_ids> ids;
};

// One row per pass id, in id order.
extern OZM_NN_EXPORT const ozm_nn_transform_dependency ozm_nn_transform_dependencies[OZM_NN_TRANSFORM_COUNT];

// The display name of a pass; "" for an id without a pass.
OZM_NN_EXPORT const char* ozm_nn_graph_transform_name(uint32_t id);

#endif
