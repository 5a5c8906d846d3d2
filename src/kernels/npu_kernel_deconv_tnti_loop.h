#pragma once

#include <algorithm>
#include <cstdint>
#include <string>

#include "kernels/npu_deconv_loop_traits.h"
#include "kernels/npu_helper.h"
#include "kernels/npu_kernel_deconv_tnti.h"
#include "sections/npu_hw.h"
#include "sections/npu_cal_records.h"

// The loop-B and loop-C deconvolution kernels from one implementation: for
// every block of output channels and every output tile the program walks
// the sub-kernel taps and the input channels in the accumulation loops
// and, inside them, every output phase and every pixel of the phase's
// sub-tile, so one tap's weights serve a whole sub-tile. What sets the two
// apart comes from their traits row.
class OZM_NN_EXPORT npu_kernel_deconv_tnti_loop : public npu_kernel_deconv_tnti {
 public:
  int initialize(bool final) override;
  npu_param_space& get_param_space() override;
  npu_perf_data& get_perf(npu_mem_model& mem_model) override;

  const npu_deconv_loop_traits& traits() const { return traits_; }

 protected:
  npu_kernel_deconv_tnti_loop(const std::string& name, const npu_deconv_loop_traits& traits);

 protected:
  // The slices of keys 0 to 5 and 9 with their defaults (keys 4 and 5 only
  // with `window_keys`) and the sub-tile of one phase; -4 for a zero key or
  // stride, or a tile not made of whole phases.
  int derive_slices(bool window_keys);
  // The sub-kernel of a kernel cut into one weight slice per y phase
  // (ky_blocks = sy, every x phase in one slice), the phases per slice and
  // the input window; `width_split` for a kernel cut along x, -4 for a
  // slice count other than the y stride or one not made of whole phases.
  int derive_phase_slices(int width_split);
  // Derives the tiling of the current parameters; 0 or the refusal.
  virtual int derive_tiling(bool final);
  // The accumulation loops at `condition` (negated when `neg`); the pixel
  // loops of a sub-tile at `condition`.
  npu_cal_ins_predicate accumulation(bool neg, uint32_t condition) const;
  npu_cal_ins_predicate pixel(uint32_t condition) const;
  // Configures a source of `type` over the descriptor's buffer with the
  // item's quantisation, `count` loops, `n` iterations per synchronisation
  // and `rollover`. Partial-sum sources hold 32-bit accumulators with the
  // bias item's sign, no local memory and the alternate sync flag.
  int configure_source(npu_cal_source_type type, const npu_data_descriptor_i& d,
                       const npu_tensor_descriptor& item, const npu_cal_loop* loops,
                       uint32_t count, uint32_t n, bool rollover);
  int configure_source(npu_cal_source_type type, const npu_data_descriptor_i& d,
                       const npu_tensor_descriptor& item,
                       std::initializer_list<npu_cal_loop> loops, uint32_t n, bool rollover) {
    return configure_source(type, d, item, loops.begin(), static_cast<uint32_t>(loops.size()),
                            n, rollover);
  }

  // What the searches read of the layer: the three TCM capacities, the
  // deconvolution stride, the sub-kernel and the channel counts rounded up
  // to 32.
  struct search_frame {
    uint64_t ti, tw, to;
    uint32_t sx, sy, skx, sky, ni32, no32;
  };
  // False for a zero stride (nothing to search).
  bool get_search_frame(search_frame& f) const;
  // Walks the tiles both deconvolution searches consider: every MAC value
  // (64 only for channels that round to 64), every tile width of whole x
  // phases whose overshoot and padding pass, and inside it every band
  // height likewise that the output TCM can hold. visit(macs, xout, yout)
  // returns false to leave the band loop.
  template <class Visit>
  void for_each_band(Visit visit);
  // The inner loops every deconvolution source shares, appended at `n`:
  // of the input, the sub-kernel taps, channel passes, MAC halves, channel
  // groups, the phases and the sub-tile pixels; of the weights, the taps,
  // channel passes, channel groups and the phases.
  void append_input_phase_loops(npu_cal_loop* loops, uint32_t& n, uint32_t phase_y,
                                uint32_t phase_x) const;
  void append_weight_phase_loops(npu_cal_loop* loops, uint32_t& n, uint32_t phase_y,
                                 uint32_t phase_x) const;
  // The partial-sum sources in and out, walking phase_y x phase_x phases of
  // the sub-tile.
  int configure_psum_sources(uint32_t phase_y, uint32_t phase_x);

  int init_cal_data_source() override;
  int init_cal_data_loader() override;
  int init_cal_data_operator() override;
  int init_cal_activation() override;
  int init_cal_data_store() override;

  const npu_deconv_loop_traits& traits_;
};

template <class Visit>
void npu_kernel_deconv_tnti_loop::for_each_band(Visit visit) {
  const npu_deconv_geometry& g = *geometry_;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const uint32_t sx = g.stride_x;
  const uint32_t sy = g.stride_y;
  if (sx == 0 || sy == 0) {
    return;
  }
  const uint64_t to = npu_hw::tcm_size(static_cast<npu_tcm_id>(tiling_->output.tcm));
  const uint32_t ni32 = static_cast<uint32_t>((uint64_t{w.ni} + 31) / 32 * 32);
  uint32_t macs[2] = {};
  const uint32_t mac_count = mac_candidates(macs);
  // Slices run to the output size rounded up to the stride: a last tile
  // may overshoot the output (with x-tiling), so a slice past the output
  // size can be the one that covers it in one tile.
  // Every candidate's output tile holds at least 32 channels of one row of
  // each phase: tiles past that in the output TCM are not tried.
  const uint64_t x_end = std::min((uint64_t{out.x} + sx - 1) / sx * sx, to / 32);
  const uint64_t y_end = (uint64_t{out.y} + sy - 1) / sy * sy;
  search_steps_ = 0;
  for (uint32_t mi = 0; mi < mac_count; ++mi) {
    const uint32_t m = macs[mi];
    if ((m == 64 && ni32 != 64) || sx > out.x) {
      continue;
    }
    for (uint64_t xo = sx; xo <= x_end; xo += sx) {
      ++search_steps_;
      const uint32_t xout = static_cast<uint32_t>(xo);
      const uint32_t xt = npu_helper::ceil_div(out.x, xout);
      const uint64_t overshoot = uint64_t{xt} * xout - out.x;
      const bool overshoot_allowed = xtiling_enabled() && !traits_.exact_tile_width;
      if (overshoot_allowed ? overshoot > 2ull * sx : overshoot != 0) {
        continue;
      }
      if (!verify_dma_padding(xt, xout, sx, padding_x_, in.x, w.x / sx) || sy > out.y) {
        continue;
      }
      const uint64_t y_most = std::min(y_end, uint64_t{sy} * to / (32 * xo));
      for (uint64_t yo = sy; yo <= y_most; yo += sy) {
        ++search_steps_;
        const uint32_t yout = static_cast<uint32_t>(yo);
        const uint32_t yt = npu_helper::ceil_div(out.y, yout);
        if (uint64_t{yt} * yout - out.y >= 2ull * sy) {
          continue;
        }
        if (traits_.band_output_limit && to < 32ull * xout * yout) {
          break;
        }
        if (!verify_dma_padding(yt, yout, sy, padding_y_, in.y, w.y / sy)) {
          continue;
        }
        if (!visit(m, xout, yout)) {
          break;
        }
      }
    }
  }
}

