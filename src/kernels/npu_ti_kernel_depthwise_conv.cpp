/*
 * Builds the weight and bias side of a depthwise layer's program: transfers, data sources, loaders
 * and the two window operator rows, all read from the geometry and tiling that the base class
 * leaves in layer_ and tiled_. Outside MAC16 mode three steps must agree on one lane count:
 * initialize rejects tilings whose scaled biases would overflow, customize_biases multiplies the
 * stored biases, and activation_shift reports the matching power of two. The data conversion path
 * reads conversion_ only, not layer_ or tiled_, because code generation may be rebuilding those at
 * the same time.
 */
#include "kernels/npu_ti_kernel_depthwise_conv.h"

#include <cstring>
#include <limits>

#include "kernels/npu_helper.h"
#include "sections/npu_hw.h"

namespace {

// Operator kinds of the two window rows, normal and MAC16.
constexpr uint32_t kMear = 9;
constexpr uint32_t kMiar = 6;
constexpr uint32_t kMeac = 7;
constexpr uint32_t kMiac = 3;

}  // namespace

npu_ti_kernel_depthwise_conv::npu_ti_kernel_depthwise_conv(const std::string& name)
    : npu_ti_kernel(name, NPU_OP_DEPTHWISE) {}

int npu_ti_kernel_depthwise_conv::get_op_info(npu_op_info& info) const {
  const int status = op_info_with_exchanged_weight_channels(info);
  // Each dilation is cut to its low 8 bits and ORed in, so bits already set in the word stay set.
  // Dilations of 2 and 2 add 0x0202 in the top 16 bits.
  info.quant |= uint64_t{layer_.dilation_x & 0xFF} << 56 | uint64_t{layer_.dilation_y & 0xFF} << 48;
  return status;
}

void npu_ti_kernel_depthwise_conv::configure_bias_codes(int32_t lowest, int32_t highest) {
  // Must be set before initialize: with the default range of 0 to 0 the fit test passes for every
  // lane count.
  lowest_bias_ = lowest;
  highest_bias_ = highest;
}

uint32_t npu_ti_kernel_depthwise_conv::scaled_lanes() const {
  const bool wide = npu_is_16bit_quant(desc(NPU_DATA_INPUT).quant) ||
                    npu_is_16bit_quant(desc(NPU_DATA_WEIGHT).quant) ||
                    npu_is_16bit_quant(desc(NPU_DATA_OUTPUT).quant);
  return wide ? 16 : 32;
}

int npu_ti_kernel_depthwise_conv::initialize(bool final) {
  // The base call comes first because it settles mac16_ and num_macs, which the test below reads.
  const int status = npu_ti_kernel::initialize(final);
  if (status != 0 || mac16()) {
    return status;
  }
  const int64_t lanes = layer_.num_macs;
  // Testing the two ends covers every code between them, as scaling keeps order. With 32 lanes the
  // codes that fit run from -67108864 to 67108863.
  return scaled_bias_fits(lowest_bias_, lanes) && scaled_bias_fits(highest_bias_, lanes) ? 0 : -4;
}

bool npu_ti_kernel_depthwise_conv::scaled_bias_fits(int32_t code, int64_t lanes) {
  // The product is formed in 64 bits so that an overflow can be seen rather than wrap.
  const int64_t scaled = int64_t{code} * lanes;
  return scaled >= std::numeric_limits<int32_t>::min() && scaled <= std::numeric_limits<int32_t>::max();
}

int npu_ti_kernel_depthwise_conv::customize_biases(uint8_t* biases) const {
  if (biases == nullptr || !conversion_.valid) {
    return -4;
  }
  if (conversion_.mac16) {
    // MAC16 takes the biases unscaled, so success here means the buffer is untouched.
    return 0;
  }
  const int64_t factor = conversion_.num_macs;
  const uint32_t count = conversion_.ni_aligned;
  // All or nothing: a bias that does not survive the scaling leaves the
  // buffer as it came.
  for (uint32_t i = 0; i < count; ++i) {
    int32_t b;
    std::memcpy(&b, biases + 4 * i, 4);
    if (!scaled_bias_fits(b, factor)) {
      return -4;
    }
  }
  // Scales in place, so a second call on the same buffer would scale twice. memcpy is used because
  // a byte buffer need not be aligned for int32_t.
  for (uint32_t i = 0; i < count; ++i) {
    int32_t b;
    std::memcpy(&b, biases + 4 * i, 4);
    b = static_cast<int32_t>(int64_t{b} * factor);
    std::memcpy(biases + 4 * i, &b, 4);
  }
  return 0;
}

uint32_t npu_ti_kernel_depthwise_conv::get_kernel_tiling_size(int ni_slice) const {
  // A 3x3 window over 32 channels with one-byte weights takes 3 * 32 * 3 = 288 bytes.
  return layer_.k_x * static_cast<uint32_t>(ni_slice) * layer_.k_y *
         layer_.data[NPU_DATA_WEIGHT].tcm_bpv;
}

int npu_ti_kernel_depthwise_conv::init_dma_weight() {
  // One weight tile, all taps of one 32-channel slice, per channel block.
  npu_tiling_descriptor_i td{};
  td.xin_slice = 1;
  td.yin_slice = 1;
  // The window taps are folded into the channel extent, leaving x and y at 1; ni_blocks then
  // repeats that unit.
  td.ni_slice = layer_.k_x * tiled_.ni_slice * layer_.k_y;
  td.x_blocks = 1;
  td.y_blocks = 1;
  td.ni_blocks = tiled_.ni_blocks;
  td.no_blocks = 1;
  return init_dma_input_cfg(NPU_DATA_WEIGHT, layer_.data[NPU_DATA_WEIGHT], 2, 1, td, false, 3,
                            false);
}

int npu_ti_kernel_depthwise_conv::init_dma_bias() {
  if (layer_.bias_bytes == 0) {
    return 0;
  }
  const npu_data_descriptor_i& d = layer_.data[NPU_DATA_BIAS];
  // Moves ni_aligned biases, padding channels included, the same count customize_biases scales.
  return init_1d_dma(NPU_DATA_BIAS, layer_.ni_aligned * d.ddr_bpv, d, 1);
}

int npu_ti_kernel_depthwise_conv::init_cal_weight_data_source() {
  const ti_kernel_layer_param& l = layer_;
  const ti_kernel_tiled_param& t = tiled_;
  const uint32_t wb = l.data[NPU_DATA_WEIGHT].tcm_bpv;
  const uint32_t m = npu_helper::ceil_div(t.xout_slice, l.mac_mode);
  // One tile of weights serves every pixel of a channel block.
  npu_cal_data_source s = ti_source(
      NPU_CAL_SOURCE_KERNEL, NPU_DATA_WEIGHT,
      {{t.ni_blocks, wrap(uint64_t{t.ni_slice} * wb * l.k_y * l.k_x, NPU_DATA_WEIGHT)},
       {t.xout_blocks, 0},
       {t.yout, 0},
       {m, 0},
       {t.ni_in_slice, l.ni_unit * wb},
       {l.k_y, t.ni_slice * wb * l.k_x},
       {l.k_x, t.ni_slice * wb}});
  // The count covers one channel block, hence the final division and its zero guard. With yout 4,
  // a 3x3 window, ni_aligned 64, 32 lanes, m 8, xout_blocks 2 and ni_blocks 2: 4 * 18 * 8 * 2 / 2
  // = 576.
  const uint32_t per_block =
      t.ni_blocks == 0
          ? 0
          : (t.yout * ((l.k_y * l.k_x * l.ni_aligned) / l.ni_lanes) * m * t.xout_blocks) /
                t.ni_blocks;
  s.iter_cnt_max = per_block;
  s.iter_cnt_done_sync = per_block;
  return configure_source(s);
}

int npu_ti_kernel_depthwise_conv::init_cal_bias_data_source() {
  const ti_kernel_layer_param& l = layer_;
  if (l.bias_bytes == 0) {
    return 0;
  }
  const ti_kernel_tiled_param& t = tiled_;
  const uint32_t bb = l.data[NPU_DATA_BIAS].tcm_bpv;
  const uint32_t m = npu_helper::ceil_div(t.xout_slice, l.mac_mode);
  // There are no window loops here, since a bias is used once per output value and not once per
  // tap. The zero strides reread the same biases for each row and column group.
  npu_cal_data_source s = ti_source(NPU_CAL_SOURCE_BIAS, NPU_DATA_BIAS,
                                    {{t.ni_blocks, l.ni_lanes * bb * t.ni_in_slice},
                                     {t.yout, 0},
                                     {m * t.xout_blocks, 0},
                                     {t.ni_in_slice, l.ni_lanes * bb}});
  s.is_signed = false;
  s.quant = NPU_QUANT_TF32;
  s.offset = 0;
  s.delta = 0;
  s.min = 0;
  s.max = 0;
  return configure_source(s);
}

int npu_ti_kernel_depthwise_conv::init_cal_weight_loader() {
  const uint32_t bpv = layer_.data[NPU_DATA_WEIGHT].tcm_bpv;
  // Weight width picks the loader only outside MAC16; widths other than one or two bytes have no
  // kind there and fail.
  if (!mac16_ && bpv != 1 && bpv != 2) {
    return -5;
  }
  return configure_loader(NPU_CAL_SOURCE_KERNEL, mac16_ ? 9 : bpv == 1 ? 4 : 5);
}

int npu_ti_kernel_depthwise_conv::init_cal_bias_loader() {
  // The bias enters the accumulator at the first window tap.
  const uint32_t kind = mac16_ ? 12 : npu_hw::VERSION == NPU_VERSION_1_1 ? 6 : 10;
  return configure_loader(NPU_CAL_SOURCE_BIAS, kind, 0,
                          tap_predicate(false, npu_cal_loop_condition::kFirst));
}

int npu_ti_kernel_depthwise_conv::init_cal_data_operator() {
  return configure_tap_operator(
      {mac16_ ? kMeac : kMear, NPU_CAL_SOURCE_KERNEL, NPU_CAL_SOURCE_BIAS, true},
      {mac16_ ? kMiac : kMiar, NPU_CAL_SOURCE_KERNEL, 5, false});
}

int npu_ti_kernel_depthwise_conv::activation_shift(int& shift) {
  // Outside MAC16 mode the biases were scaled by the lane count.
  if (mac16_) {
    shift = 0;
  } else if (layer_.num_macs == 32) {
    // 2^5 = 32: a bias of 100 was stored as 3200, and 5 extra bits of shift bring it back to 100.
    // A lane count without a matching shift is an error.
    shift = 5;
  } else if (layer_.num_macs == 16) {
    shift = 4;
  } else {
    return -1;
  }
  return 0;
}
