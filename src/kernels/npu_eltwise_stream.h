#pragma once

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "kernels/npu_activation_descriptor.h"
#include "kernels/npu_data_descriptor_i.h"
#include "kernels/npu_data_layout_descriptor.h"
#include "kernels/npu_param_value_set.h"
#include "kernels/npu_tensor_descriptor.h"
#include "sections/npu_cal_records.h"
#include "sections/npu_dma_records.h"

class npu_cal_section;
class npu_dma_section;

// What the element-wise kernels share: their data are one flat stream of
// elements in the 32-channel blocked layout, cut into blocks, and both end
// in one activation and one wide store per compute step.
class OZM_NN_EXPORT npu_eltwise_stream {
 public:
  // Elements of one input, layout padding included: the x and ni extents
  // of the layout (the descriptor's x and ni without dimensions, 1 each for
  // a negative count) times the descriptor's y.
  static uint32_t element_count(const npu_data_layout_descriptor& layout,
                                const npu_tensor_descriptor& desc);
  // Product of the extents of all dimensions (1 without dimensions).
  static uint64_t extent_product(const npu_data_layout_descriptor& layout);

  // The blocks a channel moves cover the data with less than one block to
  // spare, so the last one reaches past the data's end. An input channel
  // reads `blocks` blocks of `block_size` elements of `bpv` bytes from the
  // start of its item: the bytes its buffer must hold.
  static uint64_t read_bytes(uint32_t block_size, uint32_t blocks, uint32_t bpv);
  // The bytes of `covered` elements behind `elements` (0 when they do not
  // reach past them), each of `bpv` bytes: the room a layout keeps behind
  // its data for the last block. All ones when it leaves 32 bits.
  static uint32_t slack_bytes(uint64_t covered, uint64_t elements, uint32_t bpv);

  // The block walk of a stream of `inner` x `outer` blocks of `block_bytes`:
  // dimension 0 steps over the inner blocks, dimension 1 over the outer
  // runs. Strides are written only where a dimension repeats, unless
  // `always_stride`; `first_strides` writes the first-block strides too.
  static npu_dma_block_movement_11 block(uint32_t block_bytes, uint32_t inner, uint32_t outer,
                                         bool first_strides, bool always_stride);
  static npu_dma_general_20 general(const npu_data_descriptor_i& d, bool is_signed);
  static npu_dma_tcm_info tcm(const npu_data_descriptor_i& d);

  // One candidate: block size, granule and the two buffer counts.
  static npu_param_value_set candidate(uint32_t block, uint32_t granule, uint32_t i_buf,
                                       uint32_t o_buf);

  // A read channel's records in the order the channel takes them.
  static int configure_read(npu_dma_section& section, const npu_dma_ddr_info& ddr,
                            const npu_dma_tcm_info& tcm, const npu_dma_block_movement_11& block,
                            const npu_dma_general_20& general);
  // The write channel's records; `kwyf` only for a compressed output.
  static int configure_write(npu_dma_section& section, const npu_dma_block_movement_11& block,
                             const npu_dma_general_20& general, const npu_dma_kwyf* kwyf,
                             const npu_dma_ddr_info& ddr, const npu_dma_tcm_info& tcm);

  // The end of both programs: the activation of the output after the last
  // step of `loop` (the main source's innermost loop), `granule` values
  // valid, and the wide store of `store_bytes` per step into the output,
  // which becomes the final destination. -4, and nothing configured, for
  // an activation type without a CAL code.
  static int output_stage(npu_cal_section& cal, const npu_activation_descriptor& act,
                          bool round, uint32_t granule, bool out_signed, uint32_t loop,
                          uint32_t prelu_source, uint32_t store_bytes);
};
