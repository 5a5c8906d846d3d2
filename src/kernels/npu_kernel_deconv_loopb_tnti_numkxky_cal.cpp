// The data sources of the phase-sliced loop-B deconvolution: the weight
// slices (one per y phase) lie outside the accumulation, so the same input
// tile serves every slice, and each y phase keeps its partial sums and its
// output rows apart.
#include "kernels/npu_conv_cal_records.h"
#include "kernels/npu_helper.h"
#include "kernels/npu_kernel_deconv_loopb_tnti_numkxky.h"

namespace {

using npu_conv_cal::wrap;

}  // namespace

int npu_kernel_deconv_loopb_tnti_numkxky::init_cal_data_source() {
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_deconv_geometry& g = *geometry_;
  const uint32_t sx = g.stride_x;
  const uint32_t px = g.phases_x, py = g.phases_y;
  const uint32_t xs = g.sub_xout_slice, ys = g.sub_yout_slice;
  const uint32_t kx = g.sub_kx, ky = g.sub_ky;
  const uint32_t G = t.channel_group;
  const uint32_t nb = npu_helper::ceil_div(t.ni_slice, t.num_macs);
  const uint32_t gb = npu_helper::ceil_div(t.no_slice, G);
  const uint32_t slices = t.kx_blocks * t.ky_blocks;
  int status = 0;

  if (configured(NPU_DATA_INPUT)) {
    const int32_t tcm = t.input.tcm;
    const uint64_t B = uint64_t{t.ni_slice} * t.input.tcm_bpv * t.xin_slice * t.yin_slice;
    npu_cal_loop loops[14] = {
        {t.no_blocks, wrap(B * t.x_blocks * slices * t.y_blocks, tcm)},
        {t.ky_blocks, wrap(B * t.x_blocks * t.kx_blocks * t.y_blocks, tcm)},
        {t.kx_blocks, wrap(B * t.x_blocks * t.y_blocks, tcm)},
        {t.y_blocks, wrap(B * t.x_blocks, tcm)},
        {t.x_blocks, wrap(B, tcm)},
    };
    uint32_t n = 5;
    append_input_phase_loops(loops, n, py, px);
    status |= configure_source(NPU_CAL_SOURCE_INPUT, t.input, desc(NPU_DATA_INPUT), loops, n,
                               ky * kx * nb * gb * py * px * ys * xs, false);
  }
  if (configured(NPU_DATA_WEIGHT)) {
    const int32_t tcm = t.weight.tcm;
    const uint64_t S =
        uint64_t{t.ni_slice} * t.weight.tcm_bpv * t.kx_slice * t.ky_slice * t.no_slice;
    npu_cal_loop loops[11] = {
        {t.no_blocks, wrap(S * slices, tcm)},
        {t.ky_blocks, wrap(S * t.kx_blocks, tcm)},
        {t.kx_blocks, wrap(S, tcm)},
        {t.y_blocks, 0},
        {t.x_blocks, 0},
    };
    uint32_t n = 5;
    append_weight_phase_loops(loops, n, py, px);
    // A weight slice stays for every tile of its phase: the source releases
    // it only after the x and y tile loops inside it have run.
    status |= configure_source(NPU_CAL_SOURCE_KERNEL, t.weight, desc(NPU_DATA_WEIGHT), loops, n,
                               ky * kx * nb * gb * py * px * t.x_blocks * t.y_blocks, false);
  }
  if (configured(NPU_DATA_BIAS)) {
    const uint32_t bb = t.bias.tcm_bpv;
    status |= configure_source(NPU_CAL_SOURCE_BIAS, t.bias, desc(NPU_DATA_BIAS),
                                {
                                    {t.no_blocks, t.no_slice * bb},
                                    {t.x_blocks * t.y_blocks * t.ky_blocks, 0},
                                    {gb, G * bb},
                                    {sx * py * xs * ys, 0},
                                },
                                0, false);
  }
  if (t.psum_count != 0) {
    status |= configure_psum_sources(py, px);
  }
  if (configured(NPU_DATA_OUTPUT)) {
    const uint32_t ob = t.output.tcm_bpv;
    const uint32_t o = t.output.sync_buf_count;
    status |= configure_source(
        NPU_CAL_SOURCE_OUTPUT, t.output, desc(NPU_DATA_OUTPUT),
        {
            {npu_helper::ceil_div(t.y_blocks * t.no_blocks * t.x_blocks * t.ky_blocks, o), 0},
            {o, t.no_slice * ob * t.xout_slice * ys},
            {gb, G * ob * t.xout_slice},
            {px, G * ob},
            {ys, t.xout_slice * ob * t.no_slice},
            {xs, G * ob * sx},
        },
        gb * ys * px * xs, true);
  }
  return status;
}
