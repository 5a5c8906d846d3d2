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

// Loops of the input source, the main source: 12 in loop B, 13 with the
// channel-block loop of loop C. A reset loop of that number resets none.
uint32_t input_loops(bool splits) { return splits ? 13 : 12; }

// Accumulation: the channel block (loop C), sub-kernel row and column,
// channel pass and MAC half, from loop 3.
npu_cal_ins_predicate accumulation(bool splits, bool neg, uint32_t condition) {
  return splits ? predicate(neg, condition, {3, 4, 5, 6, 7})
                : predicate(neg, condition, {3, 4, 5, 6});
}

// The two pixel loops of a sub-tile, innermost.
npu_cal_ins_predicate pixel(bool splits, uint32_t condition) {
  const uint32_t n = input_loops(splits);
  return predicate(false, condition, {n - 2, n - 1});
}

// A source whose loops are built in an array (their number depends on the
// kernel).
npu_cal_data_source source_of(npu_cal_source_type type, const npu_data_descriptor_i& d,
                              const npu_tensor_descriptor& item, const npu_cal_loop* loops,
                              uint32_t count, uint32_t reset_loop) {
  npu_cal_data_source s = make_source(type, d, item, {}, reset_loop);
  for (uint32_t i = 0; i < count; ++i) {
    s.loop[s.loop_count++] = loops[i];
  }
  return s;
}

}  // namespace

int npu_kernel_deconv_tnti_loop::init_cal_data_source() {
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_deconv_geometry& g = *geometry_;
  const bool splits = traits_.splits_channels;
  const uint32_t reset = input_loops(splits);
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
        source_of(NPU_CAL_SOURCE_INPUT, t.input, desc(NPU_DATA_INPUT), loops, n, reset);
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
        source_of(NPU_CAL_SOURCE_KERNEL, t.weight, desc(NPU_DATA_WEIGHT), loops, n, reset);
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
                                        reset);
    add(s, 0);
  }
  if (t.psum_count != 0) {
    const uint32_t pb = t.psum.tcm_bpv;
    npu_tensor_descriptor accumulator{};
    accumulator.quant = NPU_QUANT_TF32;
    accumulator.is_signed = desc(NPU_DATA_BIAS).is_signed;
    for (auto type : {NPU_CAL_SOURCE_PSUM_IN, NPU_CAL_SOURCE_PSUM_OUT}) {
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
                                          reset);
      s.lm_en = false;
      s.rollover = traits_.psum_rollover;
      s.alt_sync_flag = true;
      add(s, sx * sy * xs * ys * gb);
    }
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
        reset);
    s.rollover = true;
    add(s, gb * xs * ys * sx * sy);
  }
  return status;
}

int npu_kernel_deconv_tnti_loop::init_cal_data_loader() {
  return npu_conv_cal::configure_mac_loaders(*cal_section(), *tiling_,
                                             accumulation(traits_.splits_channels, false, npu_cal_loop_condition::kFirst));
}

int npu_kernel_deconv_tnti_loop::init_cal_data_operator() {
  // The first pixel of each sub-tile fetches the weights and keeps them.
  const uint8_t round = algo_config_[NPU_ALGO_CONFIG_0] != 0 ? 1 : 0;
  return npu_conv_cal::configure_mac_operator(
      *cal_section(), *tiling_, round, 0,
      configured(NPU_DATA_COEFF) ? NPU_CAL_SOURCE_PRELU : kNoOperand,
      // Loop C passes through after the accumulation, loop B after a
      // sub-tile's last pixel.
      traits_.splits_channels
          ? accumulation(true, false, npu_cal_loop_condition::kLast)
          : pixel(false, npu_cal_loop_condition::kLast),
      pixel(traits_.splits_channels, npu_cal_loop_condition::kFirst));
}

int npu_kernel_deconv_tnti_loop::init_cal_activation() {
  const int code = get_cal_activation_type(activation_.type);
  const uint8_t round = algo_config_[NPU_ALGO_CONFIG_0] != 0 ? 1 : 0;
  const bool cubic = code == static_cast<int>(npu_cal_activation_entry::kCubic);
  const uint32_t prelu =
      !cubic && configured(NPU_DATA_COEFF) ? uint32_t{NPU_CAL_SOURCE_PRELU} : kNoOperand;
  return npu_conv_cal::configure_activations(*cal_section(), *tiling_, activation_, code, round,
                                             desc(NPU_DATA_OUTPUT).is_signed, prelu,
                                             accumulation(traits_.splits_channels, false, npu_cal_loop_condition::kLast));
}

int npu_kernel_deconv_tnti_loop::init_cal_data_store() {
  const npu_conv_tnti_tiling& t = *tiling_;
  return npu_conv_cal::configure_stores(*cal_section(), t.psum_count != 0,
                                        (t.output.tcm_bpv * t.channel_group) >> 5,
                                        (t.psum.tcm_bpv * t.channel_group) >> 5);
}
