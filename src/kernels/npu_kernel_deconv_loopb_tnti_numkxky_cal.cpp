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
  auto add = [&](npu_cal_source_type type, const npu_data_descriptor_i& d,
                 const npu_tensor_descriptor& item, std::initializer_list<npu_cal_loop> loops,
                 uint32_t n) -> npu_cal_data_source {
    npu_cal_data_source s = source_of(type, d, item, loops.begin(), static_cast<uint32_t>(loops.size()));
    s.iter_cnt_max = n;
    s.iter_cnt_done_sync = n;
    return s;
  };
  auto configure = [&](npu_cal_data_source& s) {
    status |= cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
  };

  if (configured(NPU_DATA_INPUT)) {
    const uint32_t ib = t.input.tcm_bpv;
    const uint32_t r = t.mac_bytes * ib;
    const int32_t tcm = t.input.tcm;
    const uint64_t B = uint64_t{t.ni_slice} * ib * t.xin_slice * t.yin_slice;
    npu_cal_data_source s = add(
        NPU_CAL_SOURCE_INPUT, t.input, desc(NPU_DATA_INPUT),
        {
            {t.no_blocks, wrap(B * t.x_blocks * slices * t.y_blocks, tcm)},
            {t.ky_blocks, wrap(B * t.x_blocks * t.kx_blocks * t.y_blocks, tcm)},
            {t.kx_blocks, wrap(B * t.x_blocks * t.y_blocks, tcm)},
            {t.y_blocks, wrap(B * t.x_blocks, tcm)},
            {t.x_blocks, wrap(B, tcm)},
            {ky, r * t.xin_slice},
            {kx, r},
            {npu_helper::ceil_div(t.ni_slice, t.mac_bytes), r * t.xin_slice * t.yin_slice},
            {npu_helper::ceil_div(t.mac_bytes, t.num_macs), t.num_macs * ib},
            {gb, 0},
            {py, 0},
            {px, 0},
            {ys, r * t.xin_slice},
            {xs, r},
        },
        ky * kx * nb * gb * py * px * ys * xs);
    configure(s);
  }
  if (configured(NPU_DATA_WEIGHT)) {
    const uint32_t wb = t.weight.tcm_bpv;
    const int32_t tcm = t.weight.tcm;
    const uint64_t S = uint64_t{t.ni_slice} * wb * t.kx_slice * t.ky_slice * t.no_slice;
    const uint32_t phase = kx * ky * t.no_slice * wb * t.ni_slice;
    npu_cal_data_source s = add(NPU_CAL_SOURCE_KERNEL, t.weight, desc(NPU_DATA_WEIGHT),
                                {
                                    {t.no_blocks, wrap(S * slices, tcm)},
                                    {t.ky_blocks, wrap(S * t.kx_blocks, tcm)},
                                    {t.kx_blocks, wrap(S, tcm)},
                                    {t.y_blocks, 0},
                                    {t.x_blocks, 0},
                                    {ky, t.num_macs * wb * t.no_slice * kx},
                                    {kx, t.num_macs * wb * t.no_slice},
                                    {nb, t.num_macs * wb * t.no_slice * kx * ky},
                                    {gb, t.num_macs * wb * G},
                                    {py, phase * px},
                                    {px, phase},
                                },
                                ky * kx * nb * gb * py * px);
    configure(s);
  }
  if (configured(NPU_DATA_BIAS)) {
    const uint32_t bb = t.bias.tcm_bpv;
    npu_cal_data_source s = add(NPU_CAL_SOURCE_BIAS, t.bias, desc(NPU_DATA_BIAS),
                                {
                                    {t.no_blocks, t.no_slice * bb},
                                    {t.x_blocks * t.y_blocks * t.ky_blocks, 0},
                                    {gb, G * bb},
                                    {sx * py * xs * ys, 0},
                                },
                                0);
    configure(s);
  }
  if (t.psum_count != 0) {
    status |= configure_psum_sources(py, px);
  }
  if (configured(NPU_DATA_OUTPUT)) {
    const uint32_t ob = t.output.tcm_bpv;
    const uint32_t o = t.output.sync_buf_count;
    npu_cal_data_source s = add(
        NPU_CAL_SOURCE_OUTPUT, t.output, desc(NPU_DATA_OUTPUT),
        {
            {npu_helper::ceil_div(t.y_blocks * t.no_blocks * t.x_blocks * t.ky_blocks, o), 0},
            {o, t.no_slice * ob * t.xout_slice * ys},
            {gb, G * ob * t.xout_slice},
            {px, G * ob},
            {ys, t.xout_slice * ob * t.no_slice},
            {xs, G * ob * sx},
        },
        gb * ys * px * xs);
    s.rollover = true;
    configure(s);
  }
  return status;
}
