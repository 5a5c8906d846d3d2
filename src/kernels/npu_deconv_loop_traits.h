#pragma once

#include <cstdint>

#include "kernels/npu_conv_loop_traits.h"

// What tells the loop-B and loop-C deconvolution kernels apart. Loop B
// holds the whole kernel of one output-channel block for every tile and
// all input channels in one block; loop C may cut the input channels into
// blocks, reads a tile's weights again for every output tile and keeps a
// single output buffer. Everything not named here is common code.
struct npu_deconv_loop_traits {
  int32_t implementation_id;
  uint32_t algorithm_id;
  const char* op_name;
  uint32_t input_tcm;
  uint32_t weight_tcm;
  uint32_t output_tcm;
  // Bytes of the output TCM that biases, coefficients, partial sums and
  // the output buffers may reach.
  uint32_t output_tcm_limit;
  // Input channels may come in several blocks; keys 4 and 5 are read; the
  // weights move once per tile and channel block.
  bool splits_channels;
  // The coefficients sit between the biases and the partial sums.
  bool coeff_in_layout;
  // Partial-sum sources wrap around their buffers.
  bool psum_rollover;
  // Loop B's hardware-1.1 weight-word limits and its x-phase weight stride
  // check.
  bool weight_word_limits;
  // Output buffer counts the search starts from.
  uint32_t o_buf_start;
  // Loops of the input source (the main source) and, among them, the
  // accumulation loops; the sub-tile pixel loops are the last two.
  uint32_t input_loops;
  npu_conv_loop_traits::loop_set accumulation;
  // The pass-through entry runs after the accumulation (else after a
  // sub-tile's last pixel).
  bool pass_through_after_accumulation;
  // The search: tile widths must divide the output width (no overshoot,
  // whatever x-tiling says); bands stop where the output TCM cannot hold
  // 32 channels of the tile.
  bool exact_tile_width;
  bool band_output_limit;
  // One weight slice per y phase: ky / sy rows of the whole kernel width.
  bool slices_by_phase;
};

inline constexpr npu_deconv_loop_traits npu_deconv_loopb_traits{
    1,  2,    "DECONV-LOOPB", 2, 1, 0, 32768, false, false, true, true, 4, 12,
    {4, {3, 4, 5, 6}}, false, false, true, false,
};

inline constexpr npu_deconv_loop_traits npu_deconv_loopc_traits{
    3,  3,    "DECONV-LOOPC", 2, 0, 1, 65536, true, true, false, false, 1, 13,
    {5, {3, 4, 5, 6, 7}}, true, false, true, false,
};

// The loop-B form that cuts the kernel into one weight slice per y phase.
inline constexpr npu_deconv_loop_traits npu_deconv_loopb_numkxky_traits{
    2,  2,    "DECONV-LOOPB-NUMKXKY", 2, 1, 0, 32768, false, false, true, true, 4, 14,
    {4, {5, 6, 7, 8}}, false, false, true, true,
};

// The loop-C form with one weight slice per y phase; the weight slices lie
// outside the accumulation loops.
inline constexpr npu_deconv_loop_traits npu_deconv_loopc_numkxky_traits{
    4,  3,    "DECONV-LOOPC-NUMKXKY", 2, 0, 1, 65536, true, false, false, false, 4, 15,
    {5, {3, 6, 7, 8, 9}}, false, true, false, true,
};
