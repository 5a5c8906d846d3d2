#pragma once

#include <cstdint>

// What tells the two channel-major convolution kernels apart. Loop B keeps
// all input channels and the whole kernel window of a tile in one pass and
// holds one output-channel block's weights for every tile; loop C may cut
// the input channels into blocks and the kernel window into rows, and reads
// a tile's weights again for every output tile. Everything not named here
// is common code.
struct npu_conv_loop_traits {
  // Loops of the input source that a predicate tests, up to seven.
  struct loop_set {
    uint32_t count;
    uint32_t loops[7];
  };

  int32_t implementation_id;
  uint32_t algorithm_id;
  uint32_t input_tcm;
  uint32_t weight_tcm;
  uint32_t output_tcm;
  // Bytes of the output TCM that biases, coefficients, partial sums and the
  // output buffers may reach; also the bound of one candidate tile.
  uint32_t output_tcm_limit;
  // Input-channel blocks and kernel rows may be split (keys 4 and 5 are
  // read, the candidates range over them).
  bool splits_channels_and_rows;
  // The weights of a tile move once per output tile and channel block.
  bool weights_per_tile;
  // Partial-sum sources wrap around their buffers.
  bool psum_rollover;
  // The multiply-accumulate entries round with algorithm word 1.
  bool round_value_from_word1;
  loop_set prelu_load_last;  // loops whose last iteration loads a coefficient
  loop_set nop_last;         // loops whose last iteration runs the pass-through entry
};

inline constexpr npu_conv_loop_traits npu_conv_loopb_traits{
    2, 2, 2, 1, 0, 32768, false, false, true, true, {4, {5, 6, 8, 9}}, {2, {11, 12}},
};

inline constexpr npu_conv_loop_traits npu_conv_loopc_traits{
    3, 3, 2, 0, 1, 65536, true, true, false, false,
    {6, {3, 4, 6, 7, 8, 9}}, {6, {3, 4, 6, 7, 8, 9}},
};
