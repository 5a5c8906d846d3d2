#ifndef OZM_LUT_PARAM_H
#define OZM_LUT_PARAM_H

#include <cstddef>
#include <cstdint>

// One row of a graph's tuning table: a layer description, the kernel
// implementation chosen for it and all its tiling values. Everything up to
// and including values[16] has the byte layout of the performance-table
// row, so a row converts into one by dropping values[17].
struct ozm_lut_param {
    static constexpr uint32_t value_count = 18;
    static constexpr uint32_t unset = 0xFFFFFFFFu;

    uint32_t op_type;      // npu_op_type
    uint32_t input[3];     // x, y, ni
    uint32_t output[3];    // x, y, ni
    uint32_t kernel[4];    // x, y, ni, no
    uint32_t stride[2];    // x, y
    uint32_t padding[2];   // x, y
    uint32_t reserved;     // never read or written by the stored forms
    uint64_t quantization; // input kind << 6 | weight kind << 3 | output kind
    uint32_t implementation_id;
    uint32_t values[value_count];  // tiling values by key, `unset` when unused
};

static_assert(offsetof(ozm_lut_param, reserved) == 60, "layer description layout");
static_assert(offsetof(ozm_lut_param, quantization) == 64, "layer description layout");
static_assert(offsetof(ozm_lut_param, implementation_id) == 72, "row layout");
static_assert(offsetof(ozm_lut_param, values) == 76, "row layout");

#endif
