/*
 * Plans and costs the loop-B deconvolution whose weights are cut into one slice per y phase, and
 * sets up the DMA that writes its output. get_param_space proposes tile sizes and buffer counts;
 * derive_tiling turns the chosen parameters into slices, block counts and TCM addresses in the
 * shared tiling and geometry. get_perf and init_dma_output take their sizes from that state, so a
 * successful derive_tiling has to come before them.
 */
#include "kernels/npu_kernel_deconv_loopb_tnti_numkxky.h"

#include "kernels/npu_conv_tiling_rules.h"
#include "kernels/npu_helper.h"
#include "kernels/npu_mem_info.h"
#include "sections/npu_dma_section_output.h"
#include "sections/npu_hw.h"

namespace {

using namespace npu_conv_tiling;

constexpr uint64_t kOutputTcmBytes = 32768;

}  // namespace

int npu_kernel_deconv_loopb_tnti_numkxky::derive_tiling(bool final) {
  config(traits().input_tcm, traits().weight_tcm, traits().output_tcm);
  npu_conv_tnti_tiling& t = *tiling_;
  npu_deconv_geometry& g = *geometry_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const uint32_t sx = g.stride_x;
  const uint32_t sy = g.stride_y;
  if (const int status = derive_slices(true)) {
    return status;
  }
  derive_block_counts();
  // One weight slice per y phase, each with every x phase.
  if (const int status = derive_phase_slices(-4)) {
    return status;
  }
  if (t.ni_blocks != 1) {
    return -4;
  }
  // The output DMA places neighbouring x tiles side by side in a row, while the default layout
  // stores a full row of one channel group before the next group. With a group of 16, a no_slice
  // of 32 therefore passes with one x tile but not with two.
  if (t.no_blocks > 1 || (t.x_blocks >= 2 && t.no_slice > t.channel_group)) {
    return -1;
  }
  const uint64_t passes = uint64_t{g.sub_kx} * t.ni_slice * g.sub_ky / t.num_macs;
  if (const int status = count_partial_sums(
          uint64_t{t.y_blocks} * t.x_blocks * t.no_blocks * t.ky_blocks, passes)) {
    return status;
  }
  if (uint64_t{t.x_blocks} * t.y_blocks * t.ky_blocks >= kCounterLimit ||
      uint64_t{sx} * sy * g.sub_xout_slice * g.sub_yout_slice >= kCounterLimit) {
    return -4;
  }
  t.input.sync_buf_count = or_default(get_param(NPU_PARAM_I_BUF), 2);
  t.bias.sync_buf_count = 1;
  t.weight.sync_buf_count = or_default(get_param(NPU_PARAM_K_BUF), 2);

  // TCM 0: biases, one y phase's partial sums, the output buffers.
  uint64_t addr = t.bias.tcm_addr + (uint64_t{t.no_pad} + w.no) * t.bias.tcm_bpv;
  t.coeff.tcm_addr = static_cast<uint32_t>(addr);
  t.psum.enable_sync = false;
  // The area is sized for the rows of one y phase, not for the whole tile. Without partial sums,
  // addr is unchanged and becomes the output address.
  if (t.psum_count != 0 &&
      place_partial_sums(addr, uint64_t{t.xout_slice} * g.sub_yout_slice * t.no_slice) != 0) {
    return -1;
  }
  if (addr > kOutputTcmBytes) {
    return -1;
  }
  // Unlike the input and weight counts, this one has no default: an unset parameter rejects the
  // tiling.
  t.output.sync_buf_count = get_param(NPU_PARAM_O_BUF);
  if (t.output.sync_buf_count == npu_param_unset) {
    return -4;
  }
  // Rounds up to full turns through the output buffers: 10 phase tiles and 4 buffers give (10 + 4
  // - 1) / 4 = 3. The output data source uses the same value as its outermost loop count, hence
  // the limit.
  const uint64_t rounds =
      (uint64_t{t.y_blocks} * t.no_blocks * t.x_blocks * t.ky_blocks + t.output.sync_buf_count -
       1) /
      t.output.sync_buf_count;
  if (rounds >= kCounterLimit) {
    return -4;
  }
  t.output.tcm_addr = static_cast<uint32_t>(addr);
  if (uint64_t{t.ni_slice} * t.weight.tcm_bpv * t.kx_slice * t.ky_slice * t.no_slice >=
      kCounterLimit) {
    return -4;
  }
  if (!final) {
    setup_dma_layout_requirement();
  }
  return 0;
}

// Refills the same member on each call, so a reference from an earlier call sees the new contents.
// The space stays empty when there is no search frame; otherwise each band that passes the fit
// tests adds one candidate.
npu_param_space& npu_kernel_deconv_loopb_tnti_numkxky::get_param_space() {
  config(traits().input_tcm, traits().weight_tcm, traits().output_tcm);
  param_space_.clear();
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const bool v11 = npu_hw::VERSION == NPU_VERSION_1_1;
  search_frame f{};
  if (!get_search_frame(f)) {
    return param_space_;
  }
  const uint64_t ti = f.ti, tw = f.tw, to = f.to;
  const uint32_t sx = f.sx, sy = f.sy, skx = f.skx, sky = f.sky, ni32 = f.ni32, no32 = f.no32;
  // One weight slice: ky / sy rows of the whole kernel width.
  const uint64_t slice = uint64_t{ni32} * sky * w.x * no32;
  for_each_band([&](uint32_t m, uint32_t xout, uint32_t yout) {
    const uint32_t xs = xout / sx;
    const uint32_t ys = yout / sy;
    if (v11 && static_cast<uint32_t>(slice) >= kCounterLimit) {
      return false;
    }
    // From here on a failure ends the band loop.
    const uint64_t passes = uint64_t{ni32} * sky * skx / m;
    // A phase with skx taps and xs outputs reads skx + xs - 1 input columns: 12 output columns at
    // stride 2 give xs = 6, and 3 taps then need 8.
    const uint32_t i_buf =
        fitting_buffers(8, uint64_t{ni32} * t.input.tcm_bpv * (skx + xs - 1) * (sky + ys - 1), ti);
    const uint32_t k_buf = fitting_buffers(8, slice * t.weight.tcm_bpv, tw);
    const uint64_t nt = npu_helper::ceil_div(w.no, no32);
    uint64_t need = uint64_t{t.bias.tcm_bpv} * nt * no32;
    if (configured(NPU_DATA_COEFF)) {
      need += uint64_t{t.coeff.tcm_bpv} * nt * no32;
    }
    // A single pass finishes a pixel and needs no partial sums: ni32 = 16, one tap and m = 16 give
    // 1, while two taps give 2 and reserve the area.
    if (passes != 1) {
      need += uint64_t{no32} * xout * ys * t.psum.tcm_bpv;
    }
    // The comparison guards the unsigned subtraction, which would otherwise wrap to a huge space;
    // a count of 0 makes the test below reject the candidate.
    const uint32_t o_buf =
        need < to ? fitting_buffers(4, uint64_t{xout} * no32 * t.output.tcm_bpv * ys, to - need) : 0;
    if (i_buf == 0 || no32 == 0 || k_buf == 0 || o_buf == 0) {
      return false;
    }
    npu_conv_tiling::append_candidate(param_space_, xout, yout, no32, ni32, w.x, sky, i_buf,
                                      k_buf, o_buf, m);
    return true;
  });
  return param_space_;
}

npu_perf_data& npu_kernel_deconv_loopb_tnti_numkxky::get_perf(npu_mem_model&) {
  const npu_conv_tnti_tiling& t = *tiling_;
  const uint32_t tiles = t.y_blocks * t.x_blocks * t.no_blocks;
  const uint32_t o = t.output.ddr_bpv * t.no_slice * t.xout_slice * t.yout_slice;
  const uint32_t i = t.ni_slice * t.input.ddr_bpv * t.xin_slice * t.yin_slice;
  // Transfer volumes stand in for cycles: 4 tiles, 2 weight slices, i = 1000, weights = 500 and o
  // = 800 give 2 * (4000 + 500) + 3200 = 12200.
  const uint32_t weights =
      t.weight.ddr_bpv * t.ni_slice * t.kx_slice * t.ky_slice * t.no_slice * t.no_blocks;
  // Inputs and weights move once per weight slice.
  perf_.cycles = t.kx_blocks * t.ky_blocks * (tiles * i + weights) + tiles * o;
  // An output width divisible by 4 raises the volume by a tenth. The result goes above the low 12
  // bits, which hold the width: o = 1000 and width 8 give (1100 << 12) | 8.
  const double q = static_cast<double>(o) * (t.xout_slice % 4 == 0 ? 1.1 : 1.0);
  perf_.preference = (t.xout_slice & 0xFFF) | (static_cast<uint32_t>(q) << 12);
  perf_.rank = buffer_rank(true);
  return perf_;
}

int npu_kernel_deconv_loopb_tnti_numkxky::init_dma_output() {
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_deconv_geometry& g = *geometry_;
  if (!dma_[NPU_DATA_OUTPUT]) {
    dma_[NPU_DATA_OUTPUT] =
        std::make_unique<npu_dma_section_output>(get_name() + "_output_write_dma_cfg");
  }
  npu_dma_section* section = dma_section(NPU_DATA_OUTPUT);
  npu_mem_info m;
  get_data_mem_info(NPU_DATA_OUTPUT, m);
  const uint32_t d = t.output.ddr_bpv;
  const uint32_t ch = m.channel_count != 0 ? m.channel_count : t.no_slice;
  const uint32_t xs = g.sub_xout_slice;
  const uint32_t ys = g.sub_yout_slice;
  const uint32_t px = g.phases_x;
  const uint32_t py = g.phases_y;
  const uint32_t row = ch * d * px * xs * t.kx_blocks * t.x_blocks;  // one output row in memory

  // One pixel of each y phase goes to consecutive memory rows; each tile
  // row advances sy memory rows.
  npu_dma_block_movement block{};
  block.dimension = 2;
  block.slide_dir_0 = 1;
  block.slide_dir_1 = 2;
  block.blocks[0] = {t.no_slice * d, t.no_slice * d, t.ky_blocks};
  block.blocks[1] = {px * xs, px * xs, t.kx_blocks * t.x_blocks};
  block.blocks[2] = {py * ys, py * ys, t.y_blocks};
  block.stride[0] = row;
  block.stride[1] = px * xs * t.no_slice * d;
  block.stride[2] = t.ky_blocks * py * ys * row;
  // Rows of one phase lie stride_y memory rows apart. With stride 2, two ky blocks, py = 1 and ys
  // = 4, phase 0 fills rows 0, 2, 4, 6, phase 1 starts one row lower and fills 1, 3, 5, 7, and
  // stride[2] puts the next tile at row 8.
  block.row_incr = g.stride_y * row;
  block.dim0_incr = t.no_slice * d;

  const npu_dma_ddr_info ddr = dma_ddr_record(NPU_DATA_OUTPUT, 0);

  npu_dma_tcm_info tcm{};
  tcm.tcm_id = static_cast<uint32_t>(t.output.tcm);
  tcm.client_start_addr = t.output.tcm_addr;
  tcm.num_buffers = t.output.sync_buf_count;
  tcm.addr_limit_en = true;
  tcm.sync = t.output.enable_sync;
  tcm.client_blk_size = tcm.client_last_blk_size = py * ys * px * xs * t.no_slice * d;

  npu_dma_general general{};
  general.pixel_size = d == 1 ? 0 : 3;
  general.num_cmd_it = 1;

  int status = section->configure(NPU_DMA_PARAM_BLOCK, &block);
  status |= section->configure(NPU_DMA_PARAM_DDR_INFO, &ddr);
  status |= section->configure(NPU_DMA_PARAM_TCM_INFO, &tcm);
  status |= section->configure(NPU_DMA_PARAM_GENERAL, &general);
  if (desc(NPU_DATA_OUTPUT).compressed) {
    const npu_dma_kwyf kwyf = dma_kwyf_record(NPU_DATA_OUTPUT);
    status |= section->configure(NPU_DMA_PARAM_KWYF, &kwyf);
  }
  return status;
}
