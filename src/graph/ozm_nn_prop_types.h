#ifndef OZM_NN_PROP_TYPES_H
#define OZM_NN_PROP_TYPES_H

#include <array>
#include <cstdint>
#include <utility>
#include <vector>

#include "graph/ozm_nn_enums.h"

// Value records of the operation properties. Lists are owned by the record;
// copies are deep.

// One entry per dimension, batch, height, width, depth (stride, pooling
// size, dilation); the new shape for a reshape.
typedef std::vector<int32_t> ozm_nn_dims_info;
typedef std::vector<int32_t> ozm_nn_multi_axis;
typedef std::vector<float> ozm_nn_multi_scalars;
typedef std::vector<uint32_t> ozm_nn_permute_order;

// Used by the CUSTOM padding kind only.
struct ozm_nn_padding_custom {
    float fill_value = 0.0f;
    uint32_t fill_mode = 0;
    std::vector<std::pair<int32_t, int32_t>> pads;  // (before, after) per dimension
};

struct ozm_nn_padding {
    ozm_nn_padding_type type = OZM_NN_PADDING_NONE;
    ozm_nn_padding_custom custom;
};

struct ozm_nn_resize {
    bool mode_flag = true;      // rewritten by the accelerator's resize target
    bool align_corners = true;  // taken from the caller's resize operation
};

struct ozm_nn_io_prop {
    uint32_t kind = 0;      // how the graph input or output was made
    uint32_t position = 0;  // its position in the caller's order
};

// A lower bound above the upper bound means no range is set.
struct ozm_nn_float_range {
    float lower = 1.0f;
    float upper = -1.0f;
};

enum ozm_nn_reduce_type : uint32_t {
    OZM_NN_REDUCE_MEAN = 0,
    OZM_NN_REDUCE_MAX = 2,
    OZM_NN_REDUCE_NONE = 5,  // no reduction kind set
};

struct ozm_nn_slice_vectors {
    std::array<std::vector<int32_t>, 4> lists;
};

// The recurrent, framer, clip, hard-tanh and constant-fill records travel
// through graph files and copies; nothing interprets their fields.
struct ozm_nn_rnn_config {
    uint32_t word0 = 0;
    float value1 = 0.0f;
    float value2 = 0.0f;
    uint32_t word3 = 0;
    std::vector<ozm_nn_fused_activation> activations;
};

struct ozm_nn_framer_config {
    uint32_t word0 = 0;
    bool flag = false;
    uint32_t word2 = 0;
    uint32_t word3 = 0;
};

struct ozm_nn_int_range {
    int32_t lower = 0;
    int32_t upper = 0;
};

struct ozm_nn_constfill_config {
    uint32_t word0 = 0;
    float value = 0.0f;
    uint32_t word2 = 0;
};

#endif
