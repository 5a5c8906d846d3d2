// The compute-array program of the loop-B and loop-C deconvolutions:
// inside the tap and channel-pass loops it walks every output phase and
// every pixel of the phase's sub-tile, and the output source puts phase
// (k, l) of sub-tile pixel (i, j) at tile row i * sy + k and column
// j * sx + l. Loop C adds the input-channel block to the accumulation.
#include "kernels/npu_conv_cal_records.h"
#include "kernels/npu_helper.h"
#include "kernels/npu_kernel_deconv_tnti_loop.h"

namespace {

using npu_conv_cal::make_source;
using npu_conv_cal::predicate;
using npu_conv_cal::wrap;

constexpr uint32_t kNoOperand = 5;

}  // namespace

npu_cal_ins_predicate npu_kernel_deconv_tnti_loop::accumulation(bool neg,
                                                               uint32_t condition) const {
  npu_cal_ins_predicate p{};
  p.neg = neg;
  for (uint32_t i = 0; i < traits_.accumulation_loops; ++i) {
    p.conditions[p.count++] = {traits_.first_accumulation_loop + i, condition};
  }
  return p;
}

npu_cal_ins_predicate npu_kernel_deconv_tnti_loop::pixel(uint32_t condition) const {
  const uint32_t n = traits_.input_loops;
  return predicate(false, condition, {n - 2, n - 1});
}

npu_cal_data_source npu_kernel_deconv_tnti_loop::source_of(npu_cal_source_type type,
                                                           const npu_data_descriptor_i& d,
                                                           const npu_tensor_descriptor& item,
                                                           const npu_cal_loop* loops,
                                                           uint32_t count) const {
  npu_cal_data_source s = make_source(type, d, item, {}, traits_.input_loops);
  for (uint32_t i = 0; i < count; ++i) {
    s.loop[s.loop_count++] = loops[i];
  }
  return s;
}

int npu_kernel_deconv_tnti_loop::configure_psum_sources(uint32_t phase_y, uint32_t phase_x) {
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_deconv_geometry& g = *geometry_;
  const uint32_t xs = g.sub_xout_slice, ys = g.sub_yout_slice;
  const uint32_t pb = t.psum.tcm_bpv;
  const uint32_t gb = npu_helper::ceil_div(t.no_slice, t.channel_group);
  npu_tensor_descriptor accumulator{};
  accumulator.quant = NPU_QUANT_TF32;
  accumulator.is_signed = desc(NPU_DATA_BIAS).is_signed;
  int status = 0;
  for (auto type : {NPU_CAL_SOURCE_PSUM_IN, NPU_CAL_SOURCE_PSUM_OUT}) {
    npu_cal_data_source s = make_source(type, t.psum, accumulator,
                                        {
                                            {t.psum_loop_outer, 0},
                                            {t.psum_loop_inner, 0},
                                            {gb, t.channel_group * pb},
                                            {phase_y, t.no_slice * pb * phase_x * ys * xs},
                                            {phase_x, t.no_slice * pb * ys * xs},
                                            {ys, t.no_slice * pb * xs},
                                            {xs, t.no_slice * pb},
                                        },
                                        traits_.input_loops);
    s.lm_en = false;
    s.rollover = traits_.psum_rollover;
    s.alt_sync_flag = true;
    s.iter_cnt_max = phase_x * phase_y * xs * ys * gb;
    s.iter_cnt_done_sync = s.iter_cnt_max;
    status |= cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
  }
  return status;
}

int npu_kernel_deconv_tnti_loop::init_cal_data_source() {
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_deconv_geometry& g = *geometry_;
  const bool splits = traits_.splits_channels;
  const uint32_t sx = g.stride_x, sy = g.stride_y;
  const uint32_t xs = g.sub_xout_slice, ys = g.sub_yout_slice;
  const uint32_t kx = g.sub_kx, ky = g.sub_ky;
  const uint32_t G = t.channel_group;
  const uint32_t nb = npu_helper::ceil_div(t.ni_slice, t.num_macs);
  const uint32_t gb = npu_helper::ceil_div(t.no_slice, G);
  int status = 0;
  auto add = [&](npu_cal_data_source& s, uint32_t n) {
    s.iter_cnt_max = n;
    s.iter_cnt_done_sync = n;
    status |= cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
  };

  if (configured(NPU_DATA_INPUT)) {
    const uint32_t ib = t.input.tcm_bpv;
    const uint32_t r = t.mac_bytes * ib;
    const int32_t tcm = t.input.tcm;
    const uint64_t tile = uint64_t{t.ni_slice} * ib * t.xin_slice * t.yin_slice;
    // Loop B has one channel block: the same strides without its loop.
    const uint64_t block = tile * t.ni_blocks;
    npu_cal_loop loops[13];
    uint32_t n = 0;
    loops[n++] = {t.no_blocks, wrap(block * t.x_blocks * t.y_blocks, tcm)};
    loops[n++] = {t.y_blocks, wrap(block * t.x_blocks, tcm)};
    loops[n++] = {t.x_blocks, wrap(block, tcm)};
    if (splits) {
      loops[n++] = {t.ni_blocks, wrap(tile, tcm)};
    }
    for (const npu_cal_loop& l : {
             npu_cal_loop{ky, r * t.xin_slice},
             npu_cal_loop{kx, r},
             npu_cal_loop{npu_helper::ceil_div(t.ni_slice, t.mac_bytes),
                          r * t.xin_slice * t.yin_slice},
             npu_cal_loop{npu_helper::ceil_div(t.mac_bytes, t.num_macs), t.num_macs * ib},
             npu_cal_loop{gb, 0},
             npu_cal_loop{sy, 0},
             npu_cal_loop{sx, 0},
             npu_cal_loop{ys, r * t.xin_slice},
             npu_cal_loop{xs, r},
         }) {
      loops[n++] = l;
    }
    npu_cal_data_source s =
        source_of(NPU_CAL_SOURCE_INPUT, t.input, desc(NPU_DATA_INPUT), loops, n);
    add(s, ky * kx * nb * gb * sx * sy * ys * xs);
  }
  if (configured(NPU_DATA_WEIGHT)) {
    const uint32_t wb = t.weight.tcm_bpv;
    const int32_t tcm = t.weight.tcm;
    const uint64_t S = uint64_t{t.ni_slice} * wb * t.kx_slice * t.ky_slice * t.no_slice;
    const uint32_t phase = kx * ky * t.no_slice * wb * t.ni_slice;
    npu_cal_loop loops[10];
    uint32_t n = 0;
    if (splits) {
      // A tile's weights per tile and channel block.
      const uint64_t block = S * t.ni_blocks;
      loops[n++] = {t.no_blocks, wrap(block * t.x_blocks * t.y_blocks, tcm)};
      loops[n++] = {t.y_blocks, wrap(block * t.x_blocks, tcm)};
      loops[n++] = {t.x_blocks, wrap(block, tcm)};
      loops[n++] = {t.ni_blocks, wrap(S, tcm)};
    } else {
      // One output-channel block's weights serve every tile.
      loops[n++] = {t.no_blocks, wrap(S, tcm)};
      loops[n++] = {t.y_blocks, 0};
      loops[n++] = {t.x_blocks, 0};
    }
    for (const npu_cal_loop& l : {
             npu_cal_loop{ky, t.num_macs * wb * t.no_slice * kx},
             npu_cal_loop{kx, t.num_macs * wb * t.no_slice},
             npu_cal_loop{nb, t.num_macs * wb * t.no_slice * kx * ky},
             npu_cal_loop{gb, t.num_macs * wb * G},
             npu_cal_loop{sy, phase * sx},
             npu_cal_loop{sx, phase},
         }) {
      loops[n++] = l;
    }
    npu_cal_data_source s =
        source_of(NPU_CAL_SOURCE_KERNEL, t.weight, desc(NPU_DATA_WEIGHT), loops, n);
    const uint32_t per_tile = ky * kx * nb * gb * sy * sx;
    add(s, splits ? per_tile : per_tile * t.x_blocks * t.y_blocks);
  }
  if (configured(NPU_DATA_BIAS)) {
    const uint32_t bb = t.bias.tcm_bpv;
    npu_cal_data_source s = make_source(NPU_CAL_SOURCE_BIAS, t.bias, desc(NPU_DATA_BIAS),
                                        {
                                            {t.no_blocks, t.no_slice * bb},
                                            {t.x_blocks * t.y_blocks, 0},
                                            {gb, G * bb},
                                            {sx * sy * xs * ys, 0},
                                        },
                                        traits_.input_loops);
    add(s, 0);
  }
  if (t.psum_count != 0) {
    status |= configure_psum_sources(sy, sx);
  }
  if (configured(NPU_DATA_OUTPUT)) {
    const uint32_t ob = t.output.tcm_bpv;
    const uint32_t o = t.output.sync_buf_count;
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
        traits_.input_loops);
    s.rollover = true;
    add(s, gb * xs * ys * sx * sy);
  }
  return status;
}

int npu_kernel_deconv_tnti_loop::init_cal_data_loader() {
  return npu_conv_cal::configure_mac_loaders(*cal_section(), *tiling_,
                                             accumulation(false, npu_cal_loop_condition::kFirst));
}

int npu_kernel_deconv_tnti_loop::init_cal_data_operator() {
  // The first pixel of each sub-tile fetches the weights and keeps them.
  const uint8_t round = algo_config_[NPU_ALGO_CONFIG_0] != 0 ? 1 : 0;
  return npu_conv_cal::configure_mac_operator(
      *cal_section(), *tiling_, round, 0,
      configured(NPU_DATA_COEFF) ? NPU_CAL_SOURCE_PRELU : kNoOperand,
      // Loop C passes through after the accumulation, loop B after a
      // sub-tile's last pixel.
      traits_.pass_through_after_accumulation ? accumulation(false, npu_cal_loop_condition::kLast)
                                              : pixel(npu_cal_loop_condition::kLast),
      pixel(npu_cal_loop_condition::kFirst));
}

int npu_kernel_deconv_tnti_loop::init_cal_activation() {
  const int code = get_cal_activation_type(activation_.type);
  const uint8_t round = algo_config_[NPU_ALGO_CONFIG_0] != 0 ? 1 : 0;
  const bool cubic = code == static_cast<int>(npu_cal_activation_entry::kCubic);
  const uint32_t prelu =
      !cubic && configured(NPU_DATA_COEFF) ? uint32_t{NPU_CAL_SOURCE_PRELU} : kNoOperand;
  return npu_conv_cal::configure_activations(*cal_section(), *tiling_, activation_, code, round,
                                             desc(NPU_DATA_OUTPUT).is_signed, prelu,
                                             accumulation(false, npu_cal_loop_condition::kLast));
}

int npu_kernel_deconv_tnti_loop::init_cal_data_store() {
  const npu_conv_tnti_tiling& t = *tiling_;
  return npu_conv_cal::configure_stores(*cal_section(), t.psum_count != 0,
                                        (t.output.tcm_bpv * t.channel_group) >> 5,
                                        (t.psum.tcm_bpv * t.channel_group) >> 5);
}
