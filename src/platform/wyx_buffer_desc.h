#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wyx_memory_record.h"

// The records of a network's inputs and outputs as they cross the remote
// call: the runtime fills them and the DSP skeleton reads the same bytes,
// so both sides take their layout from here.

enum wyx_buffer_dim_type : uint32_t {
  WYX_DIM_X = 0,  // width
  WYX_DIM_Y = 1,  // height
  WYX_DIM_I = 2,  // depth
  WYX_DIM_BATCH = 3,
};

enum wyx_buffer_quant_kind : uint32_t {
  WYX_QUANT_NONE = 0,
  WYX_QUANT_TF8 = 1,
  WYX_QUANT_FLOAT = 4,
  WYX_QUANT_TF32 = 5,
  WYX_QUANT_TF16 = 6,
  WYX_QUANT_SIGNED_TF8 = 7,
  WYX_QUANT_SIGNED_TF16 = 8,
};

struct wyx_buffer_dim {
  uint32_t dim_type;  // wyx_buffer_dim_type
  uint32_t length;
  uint32_t offset;
  uint32_t element_size;
  uint32_t num_elements;
  uint32_t alignment;
  uint32_t block_size;  // 32 in the depth-32 layout
  uint32_t padding;
  uint32_t stride;
  uint32_t flags;  // of the first record: 1 when the softmax beta is set
};

constexpr uint32_t WYX_MAX_BUFFER_DIMS = 16;

struct wyx_buffer_desc {
  uint32_t num_dims;  // valid records in dims, at most WYX_MAX_BUFFER_DIMS
  wyx_buffer_dim dims[WYX_MAX_BUFFER_DIMS];  // innermost first
  uint32_t word_644;  // copied and compared, not interpreted
  uint32_t quant_kind;  // wyx_buffer_quant_kind
  float min;
  float max;
  float offset;
  float delta;
  float softmax_beta;
  uint32_t words_672[2];  // copied and compared, not interpreted
  uint32_t buffer_id;  // the blob names it "$_" + decimal id
};

// Output produced by the CPU tail rather than by conversion.
constexpr uint32_t WYX_BUFFER_FLAG_CPU_SOFTMAX = 1u << 28;
constexpr uint32_t WYX_BUFFER_FLAG_CPU_ARGMAX = 1u << 29;

// One network input or output: memory, layout and the tail flags.
struct _wyx_buffer_v2_t {
  wyx_memory_record mem;
  wyx_buffer_desc desc;
  uint32_t flags;
};

static_assert(sizeof(wyx_buffer_dim) == 40, "dimension record is 40 bytes");
static_assert(sizeof(wyx_buffer_desc) == 684, "buffer descriptor is 684 bytes");
static_assert(offsetof(wyx_buffer_desc, word_644) == 644, "");
static_assert(offsetof(wyx_buffer_desc, quant_kind) == 648, "");
static_assert(offsetof(wyx_buffer_desc, softmax_beta) == 668, "");
static_assert(offsetof(wyx_buffer_desc, words_672) == 672, "");
static_assert(offsetof(wyx_buffer_desc, buffer_id) == 680, "");
static_assert(sizeof(_wyx_buffer_v2_t) == 728, "io buffer record is 728 bytes");
static_assert(offsetof(_wyx_buffer_v2_t, desc) == 40, "");
static_assert(offsetof(_wyx_buffer_v2_t, flags) == 724, "");
