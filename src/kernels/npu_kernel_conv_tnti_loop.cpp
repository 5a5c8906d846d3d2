#include "kernels/npu_kernel_conv_tnti_loop.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "kernels/npu_conv_tiling_rules.h"
#include "kernels/npu_helper.h"
#include "sections/npu_hw.h"

namespace {

using namespace npu_conv_tiling;

constexpr uint32_t kBlockCounterLimit = 65536;
// Weight bytes of one output-channel slice across one MAC group that a
// loop-C candidate may hold.
constexpr uint64_t kWeightRowLimit = 32768;

// The largest buffer count of the version's list (1.1: powers of two; 2.0:
// every count) that is at most `most` and fits `capacity`; 0 when none.
uint32_t largest_fitting_count(uint32_t most, uint64_t unit, uint64_t capacity) {
  if (unit == 0 || unit > capacity) {
    return 0;
  }
  // A capacity is a TCM's size or what is left of one, so the quotient is
  // one of 32-bit values, taken as such for every candidate.
  uint64_t fit = capacity <= UINT32_MAX ? static_cast<uint32_t>(capacity) / static_cast<uint32_t>(unit)
                                        : capacity / unit;
  if (fit > most) {
    fit = most;
  }
  uint32_t count = static_cast<uint32_t>(fit);
  if (npu_hw::VERSION == NPU_VERSION_1_1) {
    while (count & (count - 1)) {
      count &= count - 1;  // down to the highest power of two
    }
  }
  return count;
}

}  // namespace

npu_kernel_conv_tnti_loop::npu_kernel_conv_tnti_loop(const std::string& name,
                                                     const npu_conv_loop_traits& traits)
    : npu_kernel_conv_tnti(name), traits_(traits) {
  implementation_id_ = traits.implementation_id;
  algorithm_id_ = traits.algorithm_id;
}

int npu_kernel_conv_tnti_loop::initialize(bool final) {
  follow_new_parameters();
  const int status = derive_tiling();
  if (status != 0) {
    return status;
  }
  if (!final) {
    setup_dma_layout_requirement();
  }
  // Loop C cuts the window into rows only; a split along x, which only a
  // tuning row can ask for, is refused after its layouts are written.
  if (tiling_->kx_blocks != 1) {
    return -1;
  }
  if (const int v = verify_param()) {
    return v;
  }
  return npu_kernel::initialize(final);
}

int npu_kernel_conv_tnti_loop::derive_tiling() {
  config(traits_.input_tcm, traits_.weight_tcm, traits_.output_tcm);
  npu_conv_tnti_tiling& t = *tiling_;
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);

  // A tuning-table row comes from the caller's graph: a zero value would
  // divide by zero or program empty buffers.
  if (any_key_zero(kTileKeys) ||
      (traits_.splits_channels_and_rows && any_key_zero(kWindowKeys))) {
    return -4;
  }

  t.channel_group = kChannelGroup;
  t.num_macs = or_default(get_param(NPU_PARAM_NUM_MACS), is_16bit_mode() ? 16 : 32);
  const bool macs_known = t.num_macs == 16 || t.num_macs == 32 ||
                          (t.num_macs == 64 && npu_hw::VERSION != NPU_VERSION_1_1);
  if (!macs_known) {
    return -4;
  }
  t.mac_bytes = t.num_macs == 16 ? 2 * t.num_macs : t.num_macs;

  t.xout_slice = or_default(get_param(NPU_PARAM_XOUT_SLICE), out.x);
  t.yout_slice = or_default(get_param(NPU_PARAM_YOUT_SLICE), out.y);
  t.ni_slice = or_default(get_param(NPU_PARAM_NI_SLICE), t.num_macs);
  t.no_slice = or_default(get_param(NPU_PARAM_NO_SLICE), t.channel_group);

  t.xin_slice = w.x + (t.xout_slice - 1) * stride_x_;
  t.yin_slice = w.y + (t.yout_slice - 1) * stride_y_;
  t.kx_slice = w.x;
  t.ky_slice = w.y;
  if (traits_.splits_channels_and_rows) {
    t.kx_slice = or_default(get_param(NPU_PARAM_KX_SLICE), w.x);
    t.ky_slice = or_default(get_param(NPU_PARAM_KY_SLICE), w.y);
  }

  derive_block_counts();

  if (!traits_.splits_channels_and_rows &&
      (t.ni_blocks > 1 || t.kx_blocks != 1 || t.ky_blocks != 1)) {
    return -4;
  }

  // MAC passes per tile over every kernel strip and channel block; a set
  // with fewer window elements than MACs has none and cannot be programmed.
  const uint64_t passes = uint64_t{t.ky_blocks} * t.ni_blocks *
                          per_mac_count(uint64_t{t.kx_slice} * t.ni_slice * t.ky_slice, t.num_macs);
  if (const int status =
          count_partial_sums(uint64_t{t.y_blocks} * t.x_blocks * t.no_blocks, passes)) {
    return status;
  }

  t.input.tcm_addr = 0;
  t.input.sync_buf_count = or_default(get_param(NPU_PARAM_I_BUF), 2);
  t.weight.sync_buf_count = or_default(get_param(NPU_PARAM_K_BUF), 2);

  // The output TCM is laid out in 64 bits: sizes from a tuning row must not
  // wrap into a fit.
  const uint64_t channels = uint64_t{w.no} + t.no_pad;
  uint64_t end = t.bias.tcm_addr + channels * t.bias.tcm_bpv;
  t.coeff.tcm_addr = static_cast<uint32_t>(end);
  if (configured(NPU_DATA_COEFF)) {
    end += channels * t.coeff.tcm_bpv;
  }
  t.psum.enable_sync = false;
  if (t.psum_count != 0) {
    const uint64_t tile = uint64_t{t.yout_slice} * t.xout_slice * t.no_slice;
    if (place_partial_sums(end, tile) != 0) {
      return -1;
    }
  }
  if (end > traits_.output_tcm_limit) {
    return -1;
  }

  if (t.psum_count != 0) {
    t.output.sync_buf_count = 1;
  } else {
    // The output buffer count has no default: every candidate and tuning
    // row supplies it.
    t.output.sync_buf_count = get_param(NPU_PARAM_O_BUF);
    if (t.output.sync_buf_count == npu_param_unset) {
      return -4;
    }
  }
  t.output.tcm_addr = static_cast<uint32_t>(end);

  // Rounds of the output buffers over the tiles; a tile count of 32 bits,
  // as every candidate has, is divided as such.
  const uint64_t tile_count = uint64_t{t.x_blocks} * t.y_blocks * t.no_blocks;
  const uint64_t rounds =
      tile_count <= UINT32_MAX
          ? npu_helper::ceil_div(static_cast<uint32_t>(tile_count), t.output.sync_buf_count)
          : (tile_count + t.output.sync_buf_count - 1) / t.output.sync_buf_count;
  if (rounds >= kBlockCounterLimit) {
    return -4;
  }
  return 0;
}

npu_param_space& npu_kernel_conv_tnti_loop::get_param_space() {
  config(traits_.input_tcm, traits_.weight_tcm, traits_.output_tcm);
  param_space_.clear();
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const bool splits = traits_.splits_channels_and_rows;

  uint32_t macs[2] = {};
  const uint32_t mac_count = mac_candidates(macs);

  const uint64_t in_cap = tcm_capacity(t.input.tcm);
  const uint64_t w_cap = tcm_capacity(t.weight.tcm);
  const uint64_t out_cap = tcm_capacity(t.output.tcm);
  const uint32_t ni_r = ceil32(w.ni);
  const uint32_t no_r = ceil32(w.no);
  const uint64_t max_tile = traits_.output_tcm_limit;
  const bool coeff = configured(NPU_DATA_COEFF);

  // The slices each loop may take, found once for the search: the output-
  // channel slices are the multiples of 32 that divide the rounded channel
  // count, with the bytes the biases (and coefficients) take at each; the
  // input-channel slices and kernel strips, when split, those that divide
  // theirs. Without splitting, the channel slice is all channels and the
  // strip the whole kernel height: the two inner lists hold one each. Every
  // list ascends and stops where a bound that grows with the slice refuses
  // every tile, so a loop over a list breaks and continues where the loop
  // over every slice did.
  struct no_choice {
    uint32_t ns;
    uint64_t fixed;
  };
  std::vector<no_choice> no_slices;
  for (uint32_t ns = 32; ns <= no_r && ns <= max_tile; ns += 32) {
    if (no_r % ns != 0) {
      continue;
    }
    const uint64_t nn = npu_helper::ceil_div(w.no, ns);
    uint64_t fixed = uint64_t{t.bias.tcm_bpv} * nn * ns;
    if (coeff) {
      fixed += uint64_t{t.coeff.tcm_bpv} * nn * ns;
    }
    no_slices.push_back({ns, fixed});
  }
  std::vector<uint32_t> strips;
  std::vector<uint32_t> in_slices;
  // The input buffers of each input-channel slice, for the current tile.
  std::vector<uint32_t> in_buffers;
  // The two inner lists of a MAC count, made when the first tile reaches
  // them, so that a layer whose every tile is refused before never walks
  // its kernel height.
  bool lists_made = false;
  const auto make_lists = [&](uint32_t m) {
    strips.clear();
    in_slices.clear();
    if (!splits) {
      if (w.y != 0) {
        strips.push_back(w.y);
      }
      if (ni_r != 0) {
        in_slices.push_back(ni_r);
      }
    } else {
      // The smallest channel slices are 32: a strip or slice whose weights
      // overflow the TCM at those overflows it at every slice.
      for (uint32_t kys = 1; kys != 0 && kys <= w.y; ++kys) {
        if (uint64_t{32} * w.x * kys * 32 > w_cap) {
          break;
        }
        if (w.y % kys == 0) {
          strips.push_back(kys);
        }
      }
      for (uint32_t nis = 32; nis != 0 && nis <= ni_r; nis += 32) {
        // Wider slices only hold more weights; 64 MACs take 64 channels.
        if (uint64_t{32} * w.x * nis > w_cap || (m == 64 && nis > 64)) {
          break;
        }
        if ((m != 64 || nis == 64) && ni_r % nis == 0) {
          in_slices.push_back(nis);
        }
      }
    }
    in_buffers.resize(in_slices.size());
    lists_made = true;
  };

  search_steps_ = 0;
  // A tile holds at least one row of xs pixels of 32 channels: no wider
  // tile fits the output TCM.
  const uint64_t widest = std::min<uint64_t>(out.x, max_tile / 32);
  for (uint32_t mi = 0; mi < mac_count; ++mi) {
    const uint32_t m = macs[mi];
    if ((!splits && m == 64 && ni_r != 64) || out.x == 0) {
      continue;
    }
    lists_made = false;
    for (uint32_t xs = 1; xs <= widest; ++xs) {
      ++search_steps_;
      const uint32_t nx = npu_helper::ceil_div(out.x, xs);
      const uint32_t padx = nx * xs - out.x;
      if (xtiling_enabled() ? padx > 1 : padx != 0) {
        continue;
      }
      if (!npu_helper::verify_dma_padding(nx, xs, padding_x_, stride_x_, in.x, w.x)) {
        continue;
      }
      const uint64_t xin = w.x + uint64_t{stride_x_} * (xs - 1);
      for (uint32_t ys = 1; ys <= out.y; ++ys) {
        ++search_steps_;
        if (uint64_t{ys} * xs * 32 > max_tile) {
          break;
        }
        const uint32_t ny = npu_helper::ceil_div(out.y, ys);
        if (int64_t{ny} * ys - out.y > 2) {
          continue;
        }
        if (!npu_helper::verify_dma_padding(ny, ys, padding_y_, stride_y_, in.y, w.y)) {
          continue;
        }
        if (no_slices.empty()) {
          continue;
        }
        if (!lists_made) {
          make_lists(m);
        }
        // The input tile always covers the whole kernel height.
        const uint64_t in_unit = xin * (w.y + uint64_t{stride_y_} * (ys - 1)) * t.input.tcm_bpv;
        for (size_t i = 0; i < in_slices.size(); ++i) {
          in_buffers[i] = largest_fitting_count(8, in_unit * in_slices[i], in_cap);
        }
        for (const no_choice& c : no_slices) {
          const uint32_t ns = c.ns;
          const uint64_t tile = uint64_t{ns} * ys * xs;
          if (tile > max_tile || (splits && uint64_t{ns} * w.x * m > kWeightRowLimit)) {
            break;
          }
          for (size_t i = 0; i < in_slices.size(); ++i) {
            const uint32_t nis = in_slices[i];
            if (splits && uint64_t{ns} * w.x * nis > w_cap) {
              break;
            }
            const uint32_t i_buf = in_buffers[i];
            if (i_buf == 0) {
              continue;
            }
            for (const uint32_t kys : strips) {
              const uint64_t weights = uint64_t{nis} * w.x * kys * ns;
              if (splits && (weights > w_cap)) {
                break;
              }
              const uint32_t k_buf = largest_fitting_count(8, weights * t.weight.tcm_bpv, w_cap);
              if (k_buf == 0) {
                continue;
              }
              const uint64_t passes = per_mac_count(uint64_t{nis} * w.x * kys, m);
              const uint64_t used =
                  c.fixed + (passes != 1 ? uint64_t{t.psum.tcm_bpv} * tile : 0);
              const uint64_t free = used < out_cap ? out_cap - used : 0;
              if (free == 0) {
                continue;
              }
              const uint32_t o_buf = largest_fitting_count(4, t.output.tcm_bpv * tile, free);
              if (o_buf == 0) {
                continue;
              }
              npu_conv_tiling::append_candidate(param_space_, xs, ys, ns, nis,
                                                splits ? w.x : npu_param_unset, kys, i_buf,
                                                k_buf, o_buf, m);
            }
          }
        }
      }
    }
  }
  return param_space_;
}

npu_perf_data& npu_kernel_conv_tnti_loop::get_perf(npu_mem_model&) {
  const npu_conv_tnti_tiling& t = *tiling_;
  const uint32_t out_tile = t.output.ddr_bpv * t.no_slice * t.xout_slice * t.yout_slice;
  const uint32_t in_tile = t.ni_slice * t.input.ddr_bpv * t.xin_slice * t.yin_slice;
  const uint32_t weight_block = t.weight.ddr_bpv * t.ni_slice * t.kx_slice * t.ky_slice * t.no_slice;
  const uint32_t tiles = t.y_blocks * t.x_blocks * t.no_blocks;
  if (traits_.weights_per_tile) {
    // Weights and inputs move once per output tile and channel block.
    perf_.cycles = tiles * (out_tile + t.ni_blocks * (weight_block * t.kx_blocks * t.ky_blocks +
                                                      in_tile));
  } else {
    uint32_t weight_bytes = weight_block * t.no_blocks;
    if (t.weight.sync_buf_count < 2) {
      weight_bytes *= 2;
    }
    perf_.cycles = weight_bytes + tiles * (out_tile + in_tile);
  }
  const double f = t.xout_slice % 4 == 0 ? 1.1 : 1.0;
  // The tile's bytes per output channel. The quotient is whole unless the
  // 32-bit tile size wrapped, and a whole quotient is what the division
  // of doubles gives exactly: only a wrapped size is divided, so that no
  // viable candidate waits for a division.
  const uint64_t per_channel = uint64_t{t.output.ddr_bpv} * t.xout_slice * t.yout_slice;
  double bytes_per_channel = 0.0;
  if (t.no_slice != 0) {
    bytes_per_channel = per_channel <= UINT32_MAX && per_channel * t.no_slice == out_tile
                            ? static_cast<double>(per_channel)
                            : static_cast<double>(out_tile) / t.no_slice;
  }
  const uint32_t v = static_cast<uint32_t>(f * bytes_per_channel);
  perf_.preference = (t.xout_slice & 0xFFF) | (v << 12);
  perf_.rank = buffer_rank(traits_.weights_per_tile) - 5;
  return perf_;
}
