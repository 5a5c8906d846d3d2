// The compute-array program of the channel-major convolutions: seven data
// sources walking the three TCMs, their loaders, the multiply-accumulate
// entries, the activation and the stores. Loop C adds the kernel-column
// block to the accumulation loops and walks its weights once per tile.
#include <initializer_list>

#include "kernels/npu_conv_cal_records.h"
#include "kernels/npu_helper.h"
#include "kernels/npu_kernel_conv_tnti_loop.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw.h"

namespace {

// Loops of the input source whose iterations the predicates test.
constexpr uint32_t kOutputRowLoop = 11;
// These two numbers are positions in the loop list that init_cal_input_data_source builds, counted
// from 0: yout_slice is entry 11 and xout_slice entry 12. Adding, removing or moving an entry
// there means changing them, or the operator's first-pixel predicate tests other loops.
constexpr uint32_t kOutputColumnLoop = 12;

// CAL operator kinds and operand sources used here.
constexpr uint32_t kNoOperand = 5;

using npu_conv_cal::make_source;
using npu_conv_cal::predicate;
using npu_conv_cal::wrap;

// Loops 3 to 9 accumulate one output pixel: input-channel blocks and
// groups, MAC groups and the kernel window.
npu_cal_ins_predicate accumulation(bool neg, uint32_t condition) {
  // Output-channel groups (loop 10) and pixels (11 and 12) run inside the accumulation, so they
  // stay out of the list: the condition then holds for every group and pixel of the tile at the
  // first or last accumulation step, not just for one of them.
  return predicate(neg, condition, {3, 4, 5, 6, 7, 8, 9});
}

}  // namespace


// Statuses are ORed, so a failing source does not stop the later ones from being configured, and
// the result is 0 only if each call returned 0.
int npu_kernel_conv_tnti_loop::init_cal_data_source() {
  // The input source comes first and so is the main source.
  int status = 0;
  if (configured(NPU_DATA_INPUT)) status |= init_cal_input_data_source();
  if (configured(NPU_DATA_WEIGHT)) status |= init_cal_kernel_data_source();
  if (configured(NPU_DATA_BIAS)) status |= init_cal_bias_data_source();
  if (configured(NPU_DATA_COEFF)) status |= init_cal_prelu_data_source();
  // Partial sums get their pair of sources only when the tiling counted some; derive_tiling
  // reserves TCM space for them under the same test.
  if (tiling_->psum_count != 0) {
    status |= init_cal_partial_sum_in_data_source();
    status |= init_cal_partial_sum_out_data_source();
  }
  if (configured(NPU_DATA_OUTPUT)) status |= init_cal_output_data_source();
  return status;
}

int npu_kernel_conv_tnti_loop::init_cal_input_data_source() {
  const npu_conv_tnti_tiling& t = *tiling_;
  const uint32_t b = t.input.tcm_bpv;
  const int32_t tcm = t.input.tcm;
  // The product is widened to 64 bits from its first factor, because the block strides below
  // multiply it by further tile counts and must reach wrap before anything is lost to 32 bits.
  const uint64_t tile = uint64_t{t.xin_slice} * b * t.yin_slice * t.ni_slice;
  // Loop B has one channel block, so the block strides are the same words.
  const uint64_t block = tile * t.ni_blocks;
  const uint32_t mac_groups = npu_helper::ceil_div(t.ni_slice, t.num_macs);
  const uint32_t channel_groups = npu_helper::ceil_div(t.no_slice, t.channel_group);
  // Channels are walked in two levels: passes of mac_bytes, and within each pass the parts that
  // num_macs takes at once. With 16 MACs mac_bytes is 32, so a 64-channel slice gives 2 passes of
  // 2 halves, matching its 4 MAC groups. With 32 or 64 MACs there is one half per pass.
  const npu_cal_loop channel_passes{npu_helper::ceil_div(t.ni_slice, t.mac_bytes),
                                    t.mac_bytes * b * t.xin_slice * t.yin_slice};
  const npu_cal_loop mac_halves{npu_helper::ceil_div(t.mac_bytes, t.num_macs), t.num_macs * b};
  // Loops 5 to 7: loop C walks the kernel-column blocks before the channel
  // passes; loop B closes with a single step instead.
  const npu_cal_loop inner[3][2] = {
      {channel_passes, {t.kx_blocks, t.mac_bytes * b * t.kx_slice}},
      {mac_halves, channel_passes},
      {{1, t.mac_bytes * b}, mac_halves},
  };
  // Picks the column of the table above. Both columns fill exactly three loops, which keeps the
  // kernel window at loops 8 and 9 and the pixels at 11 and 12, so the same predicates fit both
  // kernels.
  const int c = traits_.weights_per_tile ? 1 : 0;
  // Entries run from the outermost loop to the innermost. Channel groups step by 0 because every
  // output channel reads the same input. Kernel columns step one pixel and output columns
  // stride_x_ pixels: with a 3-wide kernel, stride 2 and 4 output columns, xin_slice is 9, the
  // last window starts at column 6 and ends at column 8, the tile's last.
  npu_cal_data_source s = make_source(
      NPU_CAL_SOURCE_INPUT, t.input, desc(NPU_DATA_INPUT),
      {
          {t.no_blocks, wrap(block * t.y_blocks * t.x_blocks, tcm)},
          {t.y_blocks, wrap(block * t.x_blocks, tcm)},
          {t.x_blocks, wrap(block, tcm)},
          {t.ni_blocks, wrap(tile, tcm)},
          {t.ky_blocks, t.xin_slice * b * t.ky_slice * t.mac_bytes},
          inner[0][c],
          inner[1][c],
          inner[2][c],
          {t.ky_slice, t.mac_bytes * b * t.xin_slice},
          {t.kx_slice, t.mac_bytes * b},
          {channel_groups, 0},
          {t.yout_slice, t.xin_slice * b * t.mac_bytes * stride_y_},
          {t.xout_slice, t.mac_bytes * b * stride_x_},
      });
  // Counts the steps spent on one input tile and channel block, so the loops over tiles and
  // ni_blocks are left out. The window blocks are included since all of them read the same input
  // tile.
  s.iter_cnt_max = t.kx_slice * t.ky_slice * mac_groups * channel_groups * t.xout_slice *
                   t.yout_slice * t.kx_blocks * t.ky_blocks;
  s.iter_cnt_done_sync = s.iter_cnt_max;
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_conv_tnti_loop::init_cal_kernel_data_source() {
  const npu_conv_tnti_tiling& t = *tiling_;
  const uint32_t b = t.weight.tcm_bpv;
  const int32_t tcm = t.weight.tcm;
  const uint32_t mac_groups = npu_helper::ceil_div(t.ni_slice, t.num_macs);
  const uint32_t channel_groups = npu_helper::ceil_div(t.no_slice, t.channel_group);
  // Bytes of one weight block: one window block, one input-channel slice and one output-channel
  // slice. It is 64 bits wide for the same reason as the input tile's size.
  const uint64_t block = uint64_t{t.ky_slice} * t.kx_slice * b * t.ni_slice * t.no_slice;
  npu_cal_data_source s{};
  if (traits_.weights_per_tile) {
    // A weight block per tile, channel block and window block, each one
    // synchronisation.
    const uint64_t window = block * t.kx_blocks * t.ky_blocks;
    // Within a block the channel groups lie closest together, then kernel columns, rows and MAC
    // groups. No loop covers the output pixels: the operator's first-pixel predicate goes with a
    // weight that is held for the rest of the tile.
    s = make_source(NPU_CAL_SOURCE_KERNEL, t.weight, desc(NPU_DATA_WEIGHT),
                    {
                        {t.no_blocks, wrap(window * t.ni_blocks * t.x_blocks * t.y_blocks, tcm)},
                        {t.y_blocks, wrap(window * t.ni_blocks * t.x_blocks, tcm)},
                        {t.x_blocks, wrap(window * t.ni_blocks, tcm)},
                        {t.ni_blocks, wrap(window, tcm)},
                        {t.ky_blocks, wrap(block * t.kx_blocks, tcm)},
                        {t.kx_blocks, wrap(block, tcm)},
                        {mac_groups, t.num_macs * b * t.kx_slice * t.ky_slice * t.no_slice},
                        {t.ky_slice, t.no_slice * t.num_macs * b * t.kx_slice},
                        {t.kx_slice, t.no_slice * t.num_macs * b},
                        {channel_groups, t.channel_group * t.num_macs * b},
                    });
    // One block only, leaving out tiles, channel blocks and window blocks, because each of those
    // brings its own block of weights.
    s.iter_cnt_max = t.ky_slice * t.kx_slice * mac_groups * channel_groups;
  } else {
    // Loops 1 and 2 step by 0: one output-channel block's weights serve
    // every tile.
    s = make_source(
        NPU_CAL_SOURCE_KERNEL, t.weight, desc(NPU_DATA_WEIGHT),
        {
            {t.no_blocks, wrap(block, tcm)},
            {t.y_blocks, 0},
            {t.x_blocks, 0},
            {mac_groups,
             wrap(uint64_t{t.num_macs} * b * t.no_slice * t.kx_slice * t.ky_slice, tcm)},
            {t.ky_slice, t.num_macs * b * t.no_slice * t.kx_slice},
            {t.kx_slice, t.num_macs * b * t.no_slice},
            {channel_groups, t.num_macs * b * t.channel_group},
        });
    // The tile counts are part of the product because the same block is walked again for each
    // tile. A 3x3 kernel with 2 MAC groups and 2 channel groups takes 36 steps per tile, so 4
    // tiles make 144 before the next output-channel block.
    s.iter_cnt_max =
        t.kx_slice * t.ky_slice * mac_groups * channel_groups * t.x_blocks * t.y_blocks;
  }
  s.iter_cnt_done_sync = s.iter_cnt_max;
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

namespace {

// Biases and coefficients: one value per output channel, held for a
// stretch of output pixels. The two differ only in how the pixels of a
// tile split between the middle and the inner loop.
npu_cal_data_source per_channel_source(npu_cal_source_type type, const npu_conv_tnti_tiling& t,
                                       const npu_data_descriptor_i& d,
                                       const npu_tensor_descriptor& item, uint32_t held_outer,
                                       uint32_t held_inner) {
  // derive_tiling reserves room for the values of all output channels at once, so the outermost
  // loop simply moves on by one slice per channel block and needs no wrap.
  const uint32_t b = d.tcm_bpv;
  return make_source(type, d, item,
                     {
                         {t.no_blocks, t.no_slice * b},
                         {held_outer, 0},
                         {npu_helper::ceil_div(t.no_slice, t.channel_group), t.channel_group * b},
                         {held_inner, 0},
                     });
}

}  // namespace

int npu_kernel_conv_tnti_loop::init_cal_bias_data_source() {
  const npu_conv_tnti_tiling& t = *tiling_;
  // All pixels of a tile go to the inner loop, so a bias group is held for the whole tile. With
  // 2x2 tiles of 4x3 pixels the outer hold is 4 and the inner one 12.
  npu_cal_data_source s = per_channel_source(NPU_CAL_SOURCE_BIAS, t, t.bias, desc(NPU_DATA_BIAS),
                                             t.x_blocks * t.y_blocks, t.xout_slice * t.yout_slice);
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_conv_tnti_loop::init_cal_prelu_data_source() {
  const npu_conv_tnti_tiling& t = *tiling_;
  // Rows count towards the outer hold here, so the channel groups are walked once per output row
  // and each group is held for xout_slice pixels.
  npu_cal_data_source s =
      per_channel_source(NPU_CAL_SOURCE_PRELU, t, t.coeff, desc(NPU_DATA_COEFF),
                         t.x_blocks * t.y_blocks * t.yout_slice, t.xout_slice);
  // Loops 1 to 3 are replaced together; loop 0 still steps by channel block. The total number of
  // steps stays the same, only the order of the holds and the channel walk changes.
  if (traits_.weights_per_tile) {
    // Loop C holds a coefficient for the whole tile and walks the channel
    // groups innermost.
    s.loop[1] = {t.x_blocks * t.y_blocks, 0};
    s.loop[2] = {t.xout_slice * t.yout_slice, 0};
    s.loop[3] = {npu_helper::ceil_div(t.no_slice, t.channel_group), t.channel_group * t.coeff.tcm_bpv};
  }
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

namespace {

// The partial-sum sources in and out differ only in their type: 32-bit
// accumulators with no zero point, cycled through their sync buffers.
npu_cal_data_source partial_sum_source(npu_cal_source_type type, const npu_conv_tnti_tiling& t,
                                       bool bias_signed, bool rollover) {
  const uint32_t b = t.psum.tcm_bpv;
  // Partial sums have no tensor of their own in the graph, so a descriptor is built here; its
  // signedness is taken from the bias.
  npu_tensor_descriptor accumulator{};
  accumulator.quant = NPU_QUANT_TF32;
  accumulator.is_signed = bias_signed;
  // The two outer loops step by 0, so each accumulation pass returns to the same tile of sums. All
  // channels of a pixel lie together: with 64 channels of 4 bytes and 8 columns, a pixel takes 256
  // bytes and a row 2048.
  npu_cal_data_source s = make_source(
      type, t.psum, accumulator,
      {
          {t.psum_loop_outer, 0},
          {t.psum_loop_inner, 0},
          {npu_helper::ceil_div(t.no_slice, t.channel_group), t.channel_group * b},
          {t.yout_slice, t.no_slice * b * t.xout_slice},
          {t.xout_slice, t.no_slice * b},
      });
  s.lm_en = false;
  // Covers one full tile of sums, the amount one pass reads or writes.
  s.iter_cnt_max = npu_helper::ceil_div(t.no_slice, t.channel_group) * t.xout_slice * t.yout_slice;
  s.iter_cnt_done_sync = s.iter_cnt_max;
  s.rollover = rollover;
  s.alt_sync_flag = true;
  return s;
}

}  // namespace

int npu_kernel_conv_tnti_loop::init_cal_partial_sum_in_data_source() {
  // Must describe the same layout as the outgoing source, since a pass reads back what the
  // previous one stored; the shared helper keeps the two alike.
  npu_cal_data_source s =
      partial_sum_source(NPU_CAL_SOURCE_PSUM_IN, *tiling_, desc(NPU_DATA_BIAS).is_signed,
                         traits_.psum_rollover);
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_conv_tnti_loop::init_cal_partial_sum_out_data_source() {
  npu_cal_data_source s =
      partial_sum_source(NPU_CAL_SOURCE_PSUM_OUT, *tiling_, desc(NPU_DATA_BIAS).is_signed,
                         traits_.psum_rollover);
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_conv_tnti_loop::init_cal_output_data_source() {
  const npu_conv_tnti_tiling& t = *tiling_;
  const uint32_t b = t.output.tcm_bpv;
  const uint32_t o = t.output.sync_buf_count;
  // The first loop counts rounds over the buffers and steps by 0, returning to buffer 0: 10 tiles
  // in 4 buffers take 3 rounds. Within a row, all pixels of one channel group come before the next
  // group. With groups of 32 one-byte channels, 64 channels and 8 columns, the steps are 32 for a
  // pixel, 256 for a group and 512 for a row.
  npu_cal_data_source s = make_source(
      NPU_CAL_SOURCE_OUTPUT, t.output, desc(NPU_DATA_OUTPUT),
      {
          {npu_helper::ceil_div(t.x_blocks * t.y_blocks * t.no_blocks, o), 0},
          {o, t.yout_slice * t.xout_slice * b * t.no_slice},
          {npu_helper::ceil_div(t.no_slice, t.channel_group), t.channel_group * b * t.xout_slice},
          {t.yout_slice, t.xout_slice * b * t.no_slice},
          {t.xout_slice, t.channel_group * b},
      });
  s.iter_cnt_max = t.yout_slice * t.xout_slice * npu_helper::ceil_div(t.no_slice, t.channel_group);
  s.iter_cnt_done_sync = s.iter_cnt_max;
  s.rollover = true;
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_conv_tnti_loop::init_cal_data_loader() {
  int status = 0;
  if (configured(NPU_DATA_COEFF)) {
    // The predicate holds on the last iteration of the loops listed in the traits row, which lets
    // the two kernels follow their different coefficient walks.
    status |= npu_conv_cal::configure_loader(
        *cal_section(), NPU_CAL_SOURCE_PRELU, 0, 0,
        predicate(false, npu_cal_loop_condition::kLast, traits_.prelu_load_last));
  }
  // The condition selects the first accumulation step, where each output pixel begins a new sum.
  return status | npu_conv_cal::configure_mac_loaders(
                      *cal_section(), *tiling_, accumulation(false, npu_cal_loop_condition::kFirst));
}

int npu_kernel_conv_tnti_loop::init_cal_data_operator() {
  // Any nonzero configuration word becomes 1; init_cal_activation derives its flag the same way,
  // so the two stages agree.
  const uint8_t round = algo_config_[NPU_ALGO_CONFIG_0] != 0 ? 1 : 0;
  const uint32_t round_value =
      traits_.round_value_from_word1 ? algo_config_[NPU_ALGO_CONFIG_1] : 0;
  // The last predicate holds only at row 0 and column 0 of a tile, once for every channel group
  // and accumulation step, in line with a weight source that has no pixel loops.
  return npu_conv_cal::configure_mac_operator(
      *cal_section(), *tiling_, round, round_value,
      configured(NPU_DATA_COEFF) ? NPU_CAL_SOURCE_PRELU : kNoOperand,
      predicate(false, npu_cal_loop_condition::kLast, traits_.nop_last),
      predicate(false, npu_cal_loop_condition::kFirst, {kOutputRowLoop, kOutputColumnLoop}));
}

int npu_kernel_conv_tnti_loop::init_cal_activation() {
  const uint8_t round = algo_config_[NPU_ALGO_CONFIG_0] != 0 ? 1 : 0;
  // The last accumulation step is the one where a pixel's sum is complete. No coefficient operand
  // is given here because the operator entry already receives it.
  return npu_conv_cal::configure_activations(
      *cal_section(), *tiling_, activation_, get_cal_activation_type(activation_.type), round,
      desc(NPU_DATA_OUTPUT).is_signed, kNoOperand,
      accumulation(false, npu_cal_loop_condition::kLast));
}

int npu_kernel_conv_tnti_loop::init_cal_data_store() {
  return npu_conv_cal::configure_stores(*cal_section(), tiling_->psum_count != 0, 1, 4);
}
