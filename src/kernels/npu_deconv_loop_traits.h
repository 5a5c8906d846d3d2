#pragma once

#include <cstdint>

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
  // accumulation loops (first and count); the sub-tile pixel loops are the
  // last two.
  uint32_t input_loops;
  uint32_t first_accumulation_loop;
  uint32_t accumulation_loops;
  // The pass-through entry runs after the accumulation (else after a
  // sub-tile's last pixel).
  bool pass_through_after_accumulation;
};

inline constexpr npu_deconv_loop_traits npu_deconv_loopb_traits{
    1, 2, "DECONV-LOOPB", 2, 1, 0, 32768, false, false, true, true, 4, 12, 3, 4, false,
};

inline constexpr npu_deconv_loop_traits npu_deconv_loopc_traits{
    3, 3, "DECONV-LOOPC", 2, 0, 1, 65536, true, true, false, false, 1, 13, 3, 5, true,
};

// The loop-B form that cuts the kernel into one weight slice per y phase.
inline constexpr npu_deconv_loop_traits npu_deconv_loopb_numkxky_traits{
    2, 2, "DECONV-LOOPB-NUMKXKY", 2, 1, 0, 32768, false, false, true, true, 4, 14, 5, 4, false,
};
