// The loop-B deconvolution's compute-array program: inside the tap and
// channel-pass loops it walks every output phase and every pixel of the
// phase's sub-tile, and the output source puts phase (k, l) of sub-tile
// pixel (i, j) at tile row i * sy + k and column j * sx + l.
#include "kernels/npu_conv_cal_records.h"
#include "kernels/npu_helper.h"
#include "kernels/npu_kernel_deconv_loopb_tnti.h"

namespace {

using npu_conv_cal::make_source;
using npu_conv_cal::predicate;
using npu_conv_cal::wrap;

// The input source has 12 loops; a reset loop of 12 resets none.
constexpr uint32_t kInputLoops = 12;
// Accumulation loops: sub-kernel row and column, channel pass, MAC half.
constexpr uint32_t kFirstAccLoop = 3;
// Pixel loops of a sub-tile.
constexpr uint32_t kRowLoop = 10;
// Position of the xs loop in the input source's list, counted from 0, with ys just before it at
// 10. The phase loops 8 and 9 are not pixel loops, so a first-pixel test holds again for each
// phase.
constexpr uint32_t kColumnLoop = 11;
constexpr uint32_t kNoOperand = 5;

npu_cal_ins_predicate accumulation(bool neg, uint32_t condition) {
  // Covers loops 3 to 6. Channel groups, phases and pixels run inside them, so the condition holds
  // for the whole tile at the first or last accumulation step.
  return predicate(neg, condition,
                   {kFirstAccLoop, kFirstAccLoop + 1, kFirstAccLoop + 2, kFirstAccLoop + 3});
}

}  // namespace


int npu_kernel_deconv_loopb_tnti::init_cal_data_source() {
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_deconv_geometry& g = *geometry_;
  const uint32_t sx = g.stride_x, sy = g.stride_y;
  const uint32_t xs = g.sub_xout_slice, ys = g.sub_yout_slice;
  const uint32_t kx = g.sub_kx, ky = g.sub_ky;
  const uint32_t G = t.channel_group;
  const uint32_t nb = npu_helper::ceil_div(t.ni_slice, t.num_macs);
  const uint32_t gb = npu_helper::ceil_div(t.no_slice, G);
  int status = 0;
  // Submits the source as it stands, so other fields such as rollover must be set before the call.
  // Both counts always get the same value, and statuses are ORed so that one failure does not skip
  // the remaining sources.
  auto add = [&](npu_cal_data_source& s, uint32_t n) {
    s.iter_cnt_max = n;
    s.iter_cnt_done_sync = n;
    status |= cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
  };

  if (configured(NPU_DATA_INPUT)) {
    const uint32_t ib = t.input.tcm_bpv;
    const uint32_t r = t.mac_bytes * ib;
    // Bytes of one input tile, in 64 bits because it is multiplied by the tile counts before wrap.
    const uint64_t B = uint64_t{t.ni_slice} * ib * t.xin_slice * t.yin_slice;
    const int32_t tcm = t.input.tcm;
    // Channel groups and both phase loops step by 0: every phase reads the same input pixels and
    // differs only in its sub-kernel. The pixel loops therefore move one input pixel at a time,
    // without a stride; at stride 2, 4 input positions yield 8 output columns.
    npu_cal_data_source s = make_source(
        NPU_CAL_SOURCE_INPUT, t.input, desc(NPU_DATA_INPUT),
        {
            {t.no_blocks, wrap(B * t.x_blocks * t.y_blocks, tcm)},
            {t.y_blocks, wrap(B * t.x_blocks, tcm)},
            {t.x_blocks, wrap(B, tcm)},
            {ky, r * t.xin_slice},
            {kx, r},
            {npu_helper::ceil_div(t.ni_slice, t.mac_bytes), r * t.xin_slice * t.yin_slice},
            {npu_helper::ceil_div(t.mac_bytes, t.num_macs), t.num_macs * ib},
            {gb, 0},
            {sy, 0},
            {sx, 0},
            {ys, r * t.xin_slice},
            {xs, r},
        },
        kInputLoops);
    // Steps spent on one input tile, from loop 3 inwards; nb stands for the channel passes times
    // the MAC halves.
    add(s, ky * kx * nb * gb * sx * sy * ys * xs);
  }
  if (configured(NPU_DATA_WEIGHT)) {
    const uint32_t wb = t.weight.tcm_bpv;
    const uint64_t S = uint64_t{t.ni_slice} * wb * t.kx_slice * t.ky_slice * t.no_slice;
    // Bytes of one phase's sub-kernel for the full input and output channel slices; it is the
    // distance between neighbouring phases in the weight TCM.
    const uint32_t phase = kx * ky * t.no_slice * wb * t.ni_slice;
    // Sub-kernels lie one after another, phase (k, l) starting at (k * sx + l) * phase. At stride
    // 2x2, phase (1, 0) is the third and starts at 2 * phase. The tile loops step by 0 because the
    // same weights serve every tile.
    npu_cal_data_source s = make_source(
        NPU_CAL_SOURCE_KERNEL, t.weight, desc(NPU_DATA_WEIGHT),
        {
            {t.no_blocks, wrap(S, t.weight.tcm)},
            {t.y_blocks, 0},
            {t.x_blocks, 0},
            {ky, t.num_macs * wb * t.no_slice * kx},
            {kx, t.num_macs * wb * t.no_slice},
            {nb, t.num_macs * wb * t.no_slice * kx * ky},
            {gb, t.num_macs * wb * G},
            {sy, phase * sx},
            {sx, phase},
        },
        kInputLoops);
    // The tile counts belong to the product since a block of weights stays in use until all tiles
    // of its output-channel block are done.
    add(s, ky * kx * nb * gb * sy * sx * t.x_blocks * t.y_blocks);
  }
  if (configured(NPU_DATA_BIAS)) {
    const uint32_t bb = t.bias.tcm_bpv;
    // A bias group is held for every phase and every sub-tile pixel, which together are all pixels
    // of the output tile.
    npu_cal_data_source s = make_source(NPU_CAL_SOURCE_BIAS, t.bias, desc(NPU_DATA_BIAS),
                                        {
                                            {t.no_blocks, t.no_slice * bb},
                                            {t.x_blocks * t.y_blocks, 0},
                                            {gb, G * bb},
                                            {sx * sy * xs * ys, 0},
                                        },
                                        kInputLoops);
    add(s, 0);
  }
  if (t.psum_count != 0) {
    const uint32_t pb = t.psum.tcm_bpv;
    npu_tensor_descriptor accumulator{};
    accumulator.quant = NPU_QUANT_TF32;
    accumulator.is_signed = desc(NPU_DATA_BIAS).is_signed;
    for (auto type : {NPU_CAL_SOURCE_PSUM_IN, NPU_CAL_SOURCE_PSUM_OUT}) {
      // Sums are stored phase by phase, each phase's sub-tile in one piece, unlike the interleaved
      // output. That works because the incoming and outgoing sources get the same loops, and each
      // pass revisits the same addresses.
      npu_cal_data_source s = make_source(type, t.psum, accumulator,
                                          {
                                              {t.psum_loop_outer, 0},
                                              {t.psum_loop_inner, 0},
                                              {gb, G * pb},
                                              {sy, t.no_slice * pb * sx * ys * xs},
                                              {sx, t.no_slice * pb * ys * xs},
                                              {ys, t.no_slice * pb * xs},
                                              {xs, t.no_slice * pb},
                                          },
                                          kInputLoops);
      s.lm_en = false;
      s.rollover = true;
      s.alt_sync_flag = true;
      add(s, sx * sy * xs * ys * gb);
    }
  }
  if (configured(NPU_DATA_OUTPUT)) {
    const uint32_t ob = t.output.tcm_bpv;
    const uint32_t o = t.output.sync_buf_count;
    // The strides interleave the phases. With sx 2, xs 4 and one group of 32 one-byte channels,
    // phase column 1 starts at byte 32 and pixel 3 adds 3 * 64, giving 224, which is column 7 = 3
    // * 2 + 1. Rows work alike: a phase row moves one tile row, a sub-tile row moves sy of them.
    npu_cal_data_source s = make_source(
        NPU_CAL_SOURCE_OUTPUT, t.output, desc(NPU_DATA_OUTPUT),
        {
            {npu_helper::ceil_div(t.y_blocks * t.no_blocks * t.x_blocks, o), 0},
            {o, t.no_slice * ob * t.xout_slice * t.yout_slice},
            {gb, G * ob * xs * sx},
            {sy, t.no_slice * ob * xs * sx},
            {sx, G * ob},
            {ys, t.no_slice * ob * sy * xs * sx},
            {xs, G * ob * sx},
        },
        kInputLoops);
    s.rollover = true;
    add(s, gb * xs * ys * sx * sy);
  }
  return status;
}

int npu_kernel_deconv_loopb_tnti::init_cal_data_loader() {
  // New sums start at the first accumulation step, for all phases and pixels of the tile.
  return npu_conv_cal::configure_mac_loaders(*cal_section(), *tiling_,
                                             accumulation(false, npu_cal_loop_condition::kFirst));
}

int npu_kernel_deconv_loopb_tnti::init_cal_data_operator() {
  // The first pixel of each sub-tile fetches the weights and keeps them.
  const uint8_t round = algo_config_[NPU_ALGO_CONFIG_0] != 0 ? 1 : 0;
  return npu_conv_cal::configure_mac_operator(
      *cal_section(), *tiling_, round, 0,
      configured(NPU_DATA_COEFF) ? NPU_CAL_SOURCE_PRELU : kNoOperand,
      predicate(false, npu_cal_loop_condition::kLast, {kRowLoop, kColumnLoop}),
      predicate(false, npu_cal_loop_condition::kFirst, {kRowLoop, kColumnLoop}));
}

int npu_kernel_deconv_loopb_tnti::init_cal_activation() {
  const int code = get_cal_activation_type(activation_.type);
  const uint8_t round = algo_config_[NPU_ALGO_CONFIG_0] != 0 ? 1 : 0;
  // With a cubic activation the coefficient source is not passed as the PReLU operand, even when
  // coefficients are configured.
  const bool cubic = code == static_cast<int>(npu_cal_activation_entry::kCubic);
  const uint32_t prelu =
      !cubic && configured(NPU_DATA_COEFF) ? uint32_t{NPU_CAL_SOURCE_PRELU} : kNoOperand;
  return npu_conv_cal::configure_activations(*cal_section(), *tiling_, activation_, code, round,
                                             desc(NPU_DATA_OUTPUT).is_signed, prelu,
                                             accumulation(false, npu_cal_loop_condition::kLast));
}

int npu_kernel_deconv_loopb_tnti::init_cal_data_store() {
  const npu_conv_tnti_tiling& t = *tiling_;
  // The shift turns the bytes of one channel group into units of 32 bytes: 32 channels of 1 byte
  // give 1, and 32 sums of 4 bytes give 4.
  return npu_conv_cal::configure_stores(*cal_section(), t.psum_count != 0,
                                        (t.output.tcm_bpv * t.channel_group) >> 5,
                                        (t.psum.tcm_bpv * t.channel_group) >> 5);
}
