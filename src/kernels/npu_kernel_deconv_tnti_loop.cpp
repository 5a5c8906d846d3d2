#include "kernels/npu_kernel_deconv_tnti_loop.h"

#include "kernels/npu_conv_tiling_rules.h"
#include "kernels/npu_helper.h"
#include "sections/npu_hw.h"

namespace {

using namespace npu_conv_tiling;

}  // namespace

npu_kernel_deconv_tnti_loop::npu_kernel_deconv_tnti_loop(const std::string& name,
                                                         const npu_deconv_loop_traits& traits)
    : npu_kernel_deconv_tnti(name, traits.op_name), traits_(traits) {
  implementation_id_ = traits.implementation_id;
  algorithm_id_ = traits.algorithm_id;
}

int npu_kernel_deconv_tnti_loop::initialize(bool final) {
  follow_new_parameters();
  if (const int status = derive_tiling(final)) {
    return status;
  }
  if (const int v = verify_param()) {
    return v;
  }
  return npu_kernel::initialize(final);
}

int npu_kernel_deconv_tnti_loop::derive_slices(bool window_keys) {
  npu_conv_tnti_tiling& t = *tiling_;
  npu_deconv_geometry& g = *geometry_;
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const uint32_t sx = g.stride_x;
  const uint32_t sy = g.stride_y;
  // A tuning row comes from the caller: a zero would divide by zero.
  if (any_key_zero(kTileKeys) || (window_keys && any_key_zero(kWindowKeys)) || sx == 0 ||
      sy == 0) {
    return -4;
  }
  t.channel_group = kChannelGroup;
  t.num_macs = or_default(get_param(NPU_PARAM_NUM_MACS), is_16bit_mode() ? 16 : 32);
  t.mac_bytes = is_16bit_mode() ? t.num_macs << 1 : t.num_macs;
  t.xout_slice = or_default(get_param(NPU_PARAM_XOUT_SLICE), out.x);
  t.yout_slice = or_default(get_param(NPU_PARAM_YOUT_SLICE), out.y);
  if (t.xout_slice % sx != 0 || t.yout_slice % sy != 0) {
    return -4;
  }
  g.sub_xout_slice = t.xout_slice / sx;
  g.sub_yout_slice = t.yout_slice / sy;
  t.ni_slice = or_default(get_param(NPU_PARAM_NI_SLICE), t.num_macs);
  t.no_slice = or_default(get_param(NPU_PARAM_NO_SLICE), t.channel_group);
  t.kx_slice = window_keys ? or_default(get_param(NPU_PARAM_KX_SLICE), w.x) : w.x;
  t.ky_slice = window_keys ? or_default(get_param(NPU_PARAM_KY_SLICE), w.y) : w.y;
  return 0;
}

int npu_kernel_deconv_tnti_loop::derive_phase_slices(int width_split) {
  npu_conv_tnti_tiling& t = *tiling_;
  npu_deconv_geometry& g = *geometry_;
  if (t.kx_blocks >= 2) {
    return width_split;
  }
  if (t.ky_blocks != g.stride_y || uint64_t{t.kx_blocks} * t.kx_slice % g.stride_x != 0) {
    return -4;
  }
  g.sub_kx = t.kx_blocks * t.kx_slice / g.stride_x;
  g.sub_ky = t.ky_slice;
  if (g.sub_kx == 0 || g.sub_ky == 0) {
    return -4;
  }
  g.phases_x = t.kx_slice / g.sub_kx;
  g.phases_y = t.ky_slice / g.sub_ky;
  t.xin_slice = g.sub_kx + g.sub_xout_slice - 1;
  t.yin_slice = g.sub_yout_slice + g.sub_ky - 1;
  return 0;
}

int npu_kernel_deconv_tnti_loop::derive_tiling(bool final) {
  config(traits_.input_tcm, traits_.weight_tcm, traits_.output_tcm);
  npu_conv_tnti_tiling& t = *tiling_;
  npu_deconv_geometry& g = *geometry_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const bool splits = traits_.splits_channels;
  const uint32_t sx = g.stride_x;
  const uint32_t sy = g.stride_y;

  if (const int status = derive_slices(splits)) {
    return status;
  }
  if (t.kx_slice % sx != 0 || t.ky_slice % sy != 0) {
    return -4;
  }
  g.sub_kx = t.kx_slice / sx;
  g.sub_ky = t.ky_slice / sy;
  t.xin_slice = g.sub_kx + g.sub_xout_slice - 1;
  t.yin_slice = g.sub_yout_slice + g.sub_ky - 1;

  derive_block_counts();
  if ((!splits && t.ni_blocks != 1) || t.kx_blocks != 1 || t.ky_blocks != 1) {
    return -4;
  }

  // Accumulation steps per tile over every channel block; fewer taps than
  // MACs leave none to program.
  const uint64_t passes =
      uint64_t{t.ni_blocks} * t.ni_slice * g.sub_kx * g.sub_ky / t.num_macs;
  if (const int status =
          count_partial_sums(uint64_t{t.y_blocks} * t.x_blocks * t.no_blocks, passes)) {
    return status;
  }
  if (uint64_t{t.x_blocks} * t.y_blocks >= kCounterLimit ||
      uint64_t{sx} * sy * g.sub_xout_slice * g.sub_yout_slice >= kCounterLimit) {
    return -4;
  }

  t.input.sync_buf_count = or_default(get_param(NPU_PARAM_I_BUF), 2);
  t.bias.sync_buf_count = 1;
  t.weight.sync_buf_count = or_default(get_param(NPU_PARAM_K_BUF), 2);

  // The output TCM from address 0: biases, coefficients, partial sums,
  // output buffers; in 64 bits so sizes from a tuning row cannot wrap into
  // a fit.
  const uint64_t channels = uint64_t{t.no_pad} + w.no;
  uint64_t addr = t.bias.tcm_addr + channels * t.bias.tcm_bpv;
  t.coeff.tcm_addr = static_cast<uint32_t>(addr);
  if (traits_.coeff_in_layout && configured(NPU_DATA_COEFF)) {
    addr += channels * t.coeff.tcm_bpv;
  }
  t.psum.enable_sync = false;
  const uint64_t psum_start = addr;
  if (t.psum_count != 0 &&
      place_partial_sums(addr, uint64_t{t.xout_slice} * t.yout_slice * t.no_slice) != 0) {
    return -1;
  }
  if ((t.psum_count != 0 && psum_start > traits_.output_tcm_limit) ||
      (!splits && addr > traits_.output_tcm_limit)) {
    return -1;
  }
  // The output buffer count has no default: every candidate supplies it.
  t.output.sync_buf_count = get_param(NPU_PARAM_O_BUF);
  if (t.output.sync_buf_count == npu_param_unset) {
    return -4;
  }
  const uint64_t rounds =
      (uint64_t{t.y_blocks} * t.no_blocks * t.x_blocks + t.output.sync_buf_count - 1) /
      t.output.sync_buf_count;
  // Loop C checks the rounds and the output's place before it writes its
  // layouts, loop B the rounds after.
  if (splits && rounds >= kCounterLimit) {
    return -4;
  }
  if (addr > traits_.output_tcm_limit) {
    return -1;
  }
  t.output.tcm_addr = static_cast<uint32_t>(addr);
  if (!final) {
    setup_dma_layout_requirement();
  }
  if (rounds >= kCounterLimit) {
    return -4;
  }
  // The weight stride of one x phase must fit a 16-bit word.
  if (traits_.weight_word_limits &&
      uint64_t{t.ni_slice} * t.weight.tcm_bpv * t.no_slice * g.sub_kx * g.sub_ky * sx >=
          kCounterLimit) {
    return -1;
  }
  return 0;
}

bool npu_kernel_deconv_tnti_loop::get_search_frame(search_frame& f) const {
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  f.sx = geometry_->stride_x;
  f.sy = geometry_->stride_y;
  if (f.sx == 0 || f.sy == 0) {
    return false;
  }
  f.ti = tcm_capacity(t.input.tcm);
  f.tw = tcm_capacity(t.weight.tcm);
  f.to = tcm_capacity(t.output.tcm);
  f.skx = w.x / f.sx;
  f.sky = w.y / f.sy;
  f.ni32 = ceil32(w.ni);
  f.no32 = ceil32(w.no);
  return true;
}

npu_param_space& npu_kernel_deconv_tnti_loop::get_param_space() {
  config(traits_.input_tcm, traits_.weight_tcm, traits_.output_tcm);
  param_space_.clear();
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const bool splits = traits_.splits_channels;
  const bool word_limits = traits_.weight_word_limits && npu_hw::VERSION == NPU_VERSION_1_1;
  search_frame f{};
  if (!get_search_frame(f)) {
    return param_space_;
  }
  const uint64_t ti = f.ti, tw = f.tw, to = f.to;
  const uint32_t sx = f.sx, sy = f.sy, skx = f.skx, sky = f.sky, ni32 = f.ni32, no32 = f.no32;
  const bool coeff = configured(NPU_DATA_COEFF);
  // Without splitting the channel slice is all channels: that loop runs
  // once.
  const uint32_t nis_first = splits ? 32 : ni32;
  const uint32_t nis_step = splits ? 32 : 1;

  for_each_band([&](uint32_t m, uint32_t xout, uint32_t yout) {
        const uint32_t xs = xout / sx;
        const uint32_t ys = yout / sy;
        const uint64_t in_unit = uint64_t{t.input.tcm_bpv} * (skx + xs - 1) * (sky + ys - 1);
        if ((!splits && fitting_buffers(8, in_unit * ni32, ti) == 0) || no32 == 0) {
          return true;
        }
        // The weights of one candidate: the whole kernel, or one y phase's
        // slice of it.
        const uint32_t rows = traits_.slices_by_phase ? sky : w.y;
        const uint64_t taps = uint64_t{w.x} * rows;
        if (word_limits && static_cast<uint32_t>(taps * ni32 * 32) >= kCounterLimit) {
          return true;
        }
        // Loop B leaves the output-channel loop (next band) at the first
        // slice that does not fit; loop C only the channel-slice loop.
        bool next_band = false;
        for (uint32_t ns = 32; ns <= no32 && !next_band; ns += 32) {
          const uint64_t tile = uint64_t{ns} * xout * yout;
          // A wider channel slice only needs more output TCM.
          if (tile * t.output.tcm_bpv > to) {
            break;
          }
          if (no32 % ns != 0) {
            continue;
          }
          const uint64_t nt = npu_helper::ceil_div(w.no, ns);
          for (uint32_t nis = nis_first; nis != 0 && nis <= ni32; nis += nis_step) {
            if (splits) {
              // A wider input slice only needs more input and weight TCM:
              // once one does not fit, none does.
              if (in_unit * nis > ti || taps * t.weight.tcm_bpv * ns * nis > tw ||
                  (m == 64 && nis > 64)) {
                break;
              }
              if (ni32 % nis != 0 || (m == 64 && nis != 64)) {
                continue;
              }
            }
            const uint32_t i_buf = fitting_buffers(8, in_unit * nis, ti);
            const uint32_t k_buf = fitting_buffers(8, taps * t.weight.tcm_bpv * ns * nis, tw);
            const uint64_t passes = uint64_t{sky} * skx * nis / m;
            uint64_t need = uint64_t{t.bias.tcm_bpv} * nt * ns;
            if (coeff) {
              need += uint64_t{t.coeff.tcm_bpv} * nt * ns;
            }
            if (passes != 1) {
              need += tile * t.psum.tcm_bpv;
            }
            const uint32_t o_buf = need < to ? fitting_buffers(traits_.o_buf_start,
                                                       tile * t.output.tcm_bpv, to - need)
                                             : 0;
            if (i_buf == 0 || k_buf == 0 || o_buf == 0) {
              next_band = !splits;
              break;
            }
            npu_conv_tiling::append_candidate(param_space_, xout, yout, ns, nis,
                                              splits ? w.x : npu_param_unset, rows, i_buf,
                                              k_buf, o_buf, m);
            if (!splits) {
              break;
            }
          }
          if (word_limits && static_cast<uint32_t>(taps * ni32 * (ns + 32)) >= kCounterLimit) {
            next_band = true;
          }
        }
        return true;
      });

  return param_space_;
}

npu_perf_data& npu_kernel_deconv_tnti_loop::get_perf(npu_mem_model&) {
  const npu_conv_tnti_tiling& t = *tiling_;
  const uint32_t tiles = t.y_blocks * t.x_blocks * t.no_blocks;
  const uint32_t o = t.output.ddr_bpv * t.no_slice * t.xout_slice * t.yout_slice;
  const uint32_t i = t.ni_slice * t.input.ddr_bpv * t.xin_slice * t.yin_slice;
  if (traits_.splits_channels) {
    // Inputs and weights move once per output tile and channel block.
    perf_.cycles = tiles * (o + t.ni_blocks * t.ni_slice *
                                    (t.input.ddr_bpv * t.xin_slice * t.yin_slice +
                                     t.weight.ddr_bpv * t.kx_slice * t.ky_slice * t.no_slice));
  } else {
    uint32_t weights =
        t.weight.ddr_bpv * t.ni_slice * t.kx_slice * t.ky_slice * t.no_slice * t.no_blocks;
    if (t.weight.sync_buf_count < 2) {
      weights *= 2;
    }
    perf_.cycles = weights + tiles * (o + i);
  }
  const double q = static_cast<double>(o) * (t.xout_slice % 4 == 0 ? 1.1 : 1.0);
  perf_.preference = (t.xout_slice & 0xFFF) | (static_cast<uint32_t>(q) << 12);
  // Loop C takes the rank as it stands.
  const uint32_t rank = buffer_rank(traits_.splits_channels);
  perf_.rank = traits_.splits_channels ? rank : rank - 5;
  return perf_;
}
