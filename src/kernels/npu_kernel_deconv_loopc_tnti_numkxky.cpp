/*
 * Derives the tiling of the loop-C deconvolution with one weight slice per y phase and programs
 * the data sources that feed and drain it. derive_tiling fills the shared tiling and geometry, and
 * init_cal_data_source only reads them, so it depends on a successful derivation. Each source is a
 * list of loops from outermost to innermost, given as a count and an address step; a step of 0
 * visits the same data again.
 */
#include "kernels/npu_kernel_deconv_loopc_tnti_numkxky.h"

#include "kernels/npu_conv_cal_records.h"
#include "kernels/npu_conv_tiling_rules.h"
#include "kernels/npu_helper.h"
#include "sections/npu_hw.h"

namespace {

using namespace npu_conv_tiling;
using npu_conv_cal::wrap;

}  // namespace

int npu_kernel_deconv_loopc_tnti_numkxky::derive_tiling(bool final) {
  config(traits().input_tcm, traits().weight_tcm, traits().output_tcm);
  if (const int status = derive_slices(true)) {
    return status;
  }
  npu_conv_tnti_tiling& t = *tiling_;
  npu_deconv_geometry& g = *geometry_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  derive_block_counts();
  // One weight slice per y phase, each with every x phase.
  if (const int status = derive_phase_slices(-1)) {
    return status;
  }

  // Every y phase accumulates on its own; the count is a single loop.
  const uint64_t steps = uint64_t{g.sub_kx} * t.ni_slice * g.sub_ky / t.num_macs * t.ni_blocks;
  // The integer division gives 0 when the work is less than num_macs, for example 1 * 8 * 1 / 16;
  // without this exit, steps - 1 would wrap around.
  if (steps == 0) {
    return -4;
  }
  // The last step of a tile yields the result rather than a partial sum, hence steps - 1: 6 tiles
  // of 8 steps give 42.
  const uint64_t psum_count = uint64_t{t.x_blocks} * t.y_blocks * t.no_blocks * (steps - 1);
  if (psum_count >= kCounterLimit) {
    return -4;
  }
  t.psum_count = static_cast<uint32_t>(psum_count);
  // Both products are repeat counts of single loops in the bias source, so each has to stay below
  // the counter limit.
  if (uint64_t{g.sub_xout_slice} * g.sub_yout_slice >= kCounterLimit ||
      uint64_t{t.x_blocks} * t.y_blocks * t.ky_blocks * t.kx_blocks >= kCounterLimit) {
    return -4;
  }
  t.input.sync_buf_count = or_default(get_param(NPU_PARAM_I_BUF), 2);
  t.weight.sync_buf_count = or_default(get_param(NPU_PARAM_K_BUF), 2);
  // Cleared before the placement, because the test after it checks whether synchronisation has
  // been switched on.
  t.psum.enable_sync = false;
  uint64_t addr = t.bias.tcm_addr + (uint64_t{t.no_pad} + w.no) * t.bias.tcm_bpv;
  t.coeff.tcm_addr = static_cast<uint32_t>(addr);
  if (t.psum_count != 0) {
    // Every y phase has its own area, so this covers all yout_slice rows of the tile.
    if (place_partial_sums(addr, uint64_t{t.xout_slice} * t.yout_slice * t.no_slice) != 0) {
      return -1;
    }
    // Partial sums synchronised through the internal flags are not
    // supported by this form.
    if (t.psum.enable_sync) {
      return -4;
    }
  }
  if (addr > traits().output_tcm_limit) {
    return -1;
  }
  t.output.sync_buf_count = get_param(NPU_PARAM_O_BUF);
  if (t.output.sync_buf_count == npu_param_unset) {
    return -4;
  }
  t.output.tcm_addr = static_cast<uint32_t>(addr);
  // With partial sums the requested output count is replaced by one buffer, though it still had to
  // be set to get here. Two or more input-channel blocks make steps at least 2 and so bring
  // partial sums with them, which means this test refuses such tilings.
  if (t.psum_count != 0) {
    t.output.sync_buf_count = 1;
    if (t.ni_blocks >= 2) {
      return -4;
    }
  }
  if (!final) {
    setup_dma_layout_requirement();
  }
  return 0;
}

int npu_kernel_deconv_loopc_tnti_numkxky::init_cal_data_source() {
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_deconv_geometry& g = *geometry_;
  const uint32_t sx = g.stride_x, sy = g.stride_y;
  const uint32_t px = g.phases_x, py = g.phases_y;
  const uint32_t xs = g.sub_xout_slice, ys = g.sub_yout_slice;
  const uint32_t kx = g.sub_kx, ky = g.sub_ky;
  const uint32_t G = t.channel_group;
  const uint32_t nb = npu_helper::ceil_div(t.ni_slice, t.num_macs);
  const uint32_t gb = npu_helper::ceil_div(t.no_slice, G);
  int status = 0;
  auto configure = [&](npu_cal_source_type type, const npu_data_descriptor_i& d,
                       const npu_tensor_descriptor& item, std::initializer_list<npu_cal_loop> loops,
                       uint32_t n, bool rollover) {
    status |= configure_source(type, d, item, loops, n, rollover);
  };


  if (configured(NPU_DATA_INPUT)) {
    const int32_t tcm = t.input.tcm;
    const uint64_t tile = uint64_t{t.ni_slice} * t.input.tcm_bpv * t.xin_slice * t.yin_slice;
    const uint64_t block = tile * t.ni_blocks;
    // The same input tile serves every weight slice.
    npu_cal_loop loops[15] = {
        {t.no_blocks, wrap(block * t.y_blocks * t.x_blocks, tcm)},
        {t.y_blocks, wrap(block * t.x_blocks, tcm)},
        {t.x_blocks, wrap(block, tcm)},
        {t.ni_blocks, wrap(tile, tcm)},
        {t.ky_blocks, 0},
        {t.kx_blocks, 0},
    };
    uint32_t n = 6;
    append_input_phase_loops(loops, n, py, px);
    // The leading slice counts keep an input tile in its buffer until every weight slice has used
    // it. With two y-phase slices it is read through twice before release; without the factor it
    // would be given up after the first.
    status |= configure_source(NPU_CAL_SOURCE_INPUT, t.input, desc(NPU_DATA_INPUT), loops, n,
                               t.kx_blocks * t.ky_blocks * ky * kx * nb * gb * py * px * ys * xs,
                               false);
  }
  if (configured(NPU_DATA_WEIGHT)) {
    const int32_t tcm = t.weight.tcm;
    const uint64_t S =
        uint64_t{t.ni_slice} * t.weight.tcm_bpv * t.kx_slice * t.ky_slice * t.no_slice;
    const uint64_t slices = S * t.kx_blocks;
    npu_cal_loop loops[12] = {
        {t.no_blocks, wrap(slices * t.y_blocks * t.x_blocks * t.ni_blocks * t.ky_blocks, tcm)},
        {t.y_blocks, wrap(slices * t.x_blocks * t.ni_blocks * t.ky_blocks, tcm)},
        {t.x_blocks, wrap(slices * t.ni_blocks * t.ky_blocks, tcm)},
        {t.ni_blocks, wrap(slices * t.ky_blocks, tcm)},
        {t.ky_blocks, wrap(slices, tcm)},
        {t.kx_blocks, wrap(S, tcm)},
    };
    uint32_t n = 6;
    append_weight_phase_loops(loops, n, py, px);
    // This count covers one weight slice and has no tile factor: unlike the input, the weights
    // move on to a new address for each tile, channel block and slice.
    status |= configure_source(NPU_CAL_SOURCE_KERNEL, t.weight, desc(NPU_DATA_WEIGHT), loops, n,
                               kx * ky * gb * nb * py * px, false);
  }
  if (configured(NPU_DATA_BIAS)) {
    const uint32_t bb = t.bias.tcm_bpv;
    configure(NPU_CAL_SOURCE_BIAS, t.bias, desc(NPU_DATA_BIAS),
              {
                  {t.no_blocks, t.no_slice * bb},
                  {t.x_blocks * t.y_blocks * t.ky_blocks * t.kx_blocks, 0},
                  {gb, G * bb},
                  {px * py, 0},
                  {ys * xs, 0},
              },
              0, false);
  }
  if (t.psum_count != 0) {
    // Each y phase keeps its partial sums in an area of its own.
    const uint32_t pb = t.psum.tcm_bpv;
    // Matches the step count in derive_tiling: ky = 2, kx = 2, ni_slice = 32, 16 MACs and one
    // input block give 8 - 1 = 7. A nonzero psum_count implies at least two steps, so the
    // subtraction stays positive.
    const uint32_t steps =
        (ky * kx * t.ni_slice) / (t.num_macs == 0 ? 1 : t.num_macs) * t.ni_blocks - 1;
    // Reading and writing use identical loops, so a step picks up its sums at the addresses where
    // the step before left them.
    for (auto type : {NPU_CAL_SOURCE_PSUM_IN, NPU_CAL_SOURCE_PSUM_OUT}) {
      configure(type, t.psum, desc(NPU_DATA_BIAS),
                {
                    {t.y_blocks * t.no_blocks * t.x_blocks, 0},
                    {t.ky_blocks, t.no_slice * pb * t.kx_blocks * py * px * ys * xs},
                    {steps, 0},
                    {gb, G * pb},
                    {py, t.no_slice * pb * px * ys * xs},
                    {px, t.no_slice * pb * ys * xs},
                    {ys, t.no_slice * pb * xs},
                    {xs, t.no_slice * pb},
                },
                py * gb * px * ys * xs, false);
    }
  }
  if (configured(NPU_DATA_OUTPUT)) {
    // Sub-tile row i of y phase k lands at tile row i * sy + k * py.
    const uint32_t ob = t.output.tcm_bpv;
    const uint32_t o = t.output.sync_buf_count;
    // Unlike the partial sums, the phases are interleaved here. With xout_slice = 8, no_slice = G
    // = 16, one byte per value and strides of 2, a tile row is 128 bytes: y phase 1 starts at 128
    // and its rows are 256 apart, while pixel 1 of x phase 1 sits at 16 + 32 = 48, which is column
    // 3. The buffer is passed on only after all y phases are in it.
    configure(NPU_CAL_SOURCE_OUTPUT, t.output, desc(NPU_DATA_OUTPUT),
              {
                  {npu_helper::ceil_div(t.y_blocks * t.no_blocks * t.x_blocks, o), 0},
                  {o, t.no_slice * ob * t.xout_slice * t.yout_slice},
                  {t.ky_blocks, t.xout_slice * ob * py * t.no_slice},
                  {gb, t.xout_slice * ob * G},
                  {py, t.xout_slice * ob * t.no_slice},
                  {px, G * ob},
                  {ys, t.xout_slice * ob * t.no_slice * sy},
                  {xs, G * ob * sx},
              },
              t.ky_blocks * ys * t.kx_blocks * gb * py * px * xs, true);
  }
  return status;
}
