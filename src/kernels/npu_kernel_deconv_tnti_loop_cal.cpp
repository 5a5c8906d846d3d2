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
  return predicate(neg, condition, traits_.accumulation);
}

npu_cal_ins_predicate npu_kernel_deconv_tnti_loop::pixel(uint32_t condition) const {
  const uint32_t n = traits_.input_loops;
  return predicate(false, condition, {n - 2, n - 1});
}

int npu_kernel_deconv_tnti_loop::configure_source(npu_cal_source_type type,
                                                  const npu_data_descriptor_i& d,
                                                  const npu_tensor_descriptor& item,
                                                  const npu_cal_loop* loops, uint32_t count,
                                                  uint32_t n, bool rollover) {
  const bool psum = type == NPU_CAL_SOURCE_PSUM_IN || type == NPU_CAL_SOURCE_PSUM_OUT;
  npu_tensor_descriptor accumulator{};
  accumulator.quant = NPU_QUANT_TF32;
  accumulator.is_signed = desc(NPU_DATA_BIAS).is_signed;
  npu_cal_data_source s = make_source(type, d, psum ? accumulator : item, {}, traits_.input_loops);
  for (uint32_t i = 0; i < count; ++i) {
    s.loop[s.loop_count++] = loops[i];
  }
  s.iter_cnt_max = n;
  s.iter_cnt_done_sync = n;
  s.rollover = rollover;
  if (psum) {
    s.lm_en = false;
    s.alt_sync_flag = true;
  }
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

void npu_kernel_deconv_tnti_loop::append_input_phase_loops(npu_cal_loop* loops, uint32_t& n,
                                                           uint32_t phase_y,
                                                           uint32_t phase_x) const {
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_deconv_geometry& g = *geometry_;
  const uint32_t r = t.mac_bytes * t.input.tcm_bpv;
  loops[n++] = {g.sub_ky, r * t.xin_slice};
  loops[n++] = {g.sub_kx, r};
  loops[n++] = {npu_helper::ceil_div(t.ni_slice, t.mac_bytes), r * t.xin_slice * t.yin_slice};
  loops[n++] = {npu_helper::ceil_div(t.mac_bytes, t.num_macs), t.num_macs * t.input.tcm_bpv};
  loops[n++] = {npu_helper::ceil_div(t.no_slice, t.channel_group), 0};
  loops[n++] = {phase_y, 0};
  loops[n++] = {phase_x, 0};
  loops[n++] = {g.sub_yout_slice, r * t.xin_slice};
  loops[n++] = {g.sub_xout_slice, r};
}

void npu_kernel_deconv_tnti_loop::append_weight_phase_loops(npu_cal_loop* loops, uint32_t& n,
                                                            uint32_t phase_y,
                                                            uint32_t phase_x) const {
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_deconv_geometry& g = *geometry_;
  const uint32_t wb = t.weight.tcm_bpv;
  const uint32_t kx = g.sub_kx, ky = g.sub_ky;
  const uint32_t phase = kx * ky * t.no_slice * wb * t.ni_slice;
  loops[n++] = {ky, t.num_macs * wb * t.no_slice * kx};
  loops[n++] = {kx, t.num_macs * wb * t.no_slice};
  loops[n++] = {npu_helper::ceil_div(t.ni_slice, t.num_macs),
                t.num_macs * wb * t.no_slice * kx * ky};
  loops[n++] = {npu_helper::ceil_div(t.no_slice, t.channel_group),
                t.num_macs * wb * t.channel_group};
  loops[n++] = {phase_y, phase * phase_x};
  loops[n++] = {phase_x, phase};
}

int npu_kernel_deconv_tnti_loop::configure_psum_sources(uint32_t phase_y, uint32_t phase_x) {
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_deconv_geometry& g = *geometry_;
  const uint32_t xs = g.sub_xout_slice, ys = g.sub_yout_slice;
  const uint32_t pb = t.psum.tcm_bpv;
  const uint32_t gb = npu_helper::ceil_div(t.no_slice, t.channel_group);
  int status = 0;
  for (auto type : {NPU_CAL_SOURCE_PSUM_IN, NPU_CAL_SOURCE_PSUM_OUT}) {
    status |= configure_source(type, t.psum, desc(NPU_DATA_BIAS),
                               {
                                   {t.psum_loop_outer, 0},
                                   {t.psum_loop_inner, 0},
                                   {gb, t.channel_group * pb},
                                   {phase_y, t.no_slice * pb * phase_x * ys * xs},
                                   {phase_x, t.no_slice * pb * ys * xs},
                                   {ys, t.no_slice * pb * xs},
                                   {xs, t.no_slice * pb},
                               },
                               phase_x * phase_y * xs * ys * gb, traits_.psum_rollover);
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

  if (configured(NPU_DATA_INPUT)) {
    const uint32_t ib = t.input.tcm_bpv;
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
    append_input_phase_loops(loops, n, sy, sx);
    status |= configure_source(NPU_CAL_SOURCE_INPUT, t.input, desc(NPU_DATA_INPUT), loops, n,
                               ky * kx * nb * gb * sx * sy * ys * xs, false);
  }
  if (configured(NPU_DATA_WEIGHT)) {
    const uint32_t wb = t.weight.tcm_bpv;
    const int32_t tcm = t.weight.tcm;
    const uint64_t S = uint64_t{t.ni_slice} * wb * t.kx_slice * t.ky_slice * t.no_slice;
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
    append_weight_phase_loops(loops, n, sy, sx);
    const uint32_t per_tile = ky * kx * nb * gb * sy * sx;
    status |= configure_source(NPU_CAL_SOURCE_KERNEL, t.weight, desc(NPU_DATA_WEIGHT), loops, n,
                               splits ? per_tile : per_tile * t.x_blocks * t.y_blocks, false);
  }
  if (configured(NPU_DATA_BIAS)) {
    const uint32_t bb = t.bias.tcm_bpv;
    status |= configure_source(NPU_CAL_SOURCE_BIAS, t.bias, desc(NPU_DATA_BIAS),
                               {
                                   {t.no_blocks, t.no_slice * bb},
                                   {t.x_blocks * t.y_blocks, 0},
                                   {gb, G * bb},
                                   {sx * sy * xs * ys, 0},
                               },
                               0, false);
  }
  if (t.psum_count != 0) {
    status |= configure_psum_sources(sy, sx);
  }
  if (configured(NPU_DATA_OUTPUT)) {
    const uint32_t ob = t.output.tcm_bpv;
    const uint32_t o = t.output.sync_buf_count;
    status |= configure_source(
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
        gb * xs * ys * sx * sy, true);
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
