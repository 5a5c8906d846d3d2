#include "kernels/npu_kernel_layout_convert.h"

#include <algorithm>
#include <ostream>

#include "kernels/npu_helper.h"
#include "sections/npu_dma_section_output.h"
#include "sections/npu_hw.h"

namespace {

constexpr uint32_t kDepthBlock = 32;
constexpr uint32_t kInputBuffers = 8;
// The search keeps output buffers for the next tiles' planes in flight,
// at most four, within half the output memory's reach.
constexpr uint32_t kSearchOutputBuffers = 4;
constexpr uint32_t kSearchOutputBytes = 32768;
// Rows a last tile may compute past the output.
constexpr uint64_t kRowOverhangLimit = 3;

// Keys a candidate sets and the derivation divides by.
constexpr uint32_t kSliceKeys[] = {NPU_PARAM_XOUT_SLICE, NPU_PARAM_YOUT_SLICE, NPU_PARAM_NI_SLICE};

uint32_t bpv_of(npu_quantization_type q) { return npu_is_16bit_quant(q) ? 2 : 1; }

uint32_t tcm_capacity(int32_t tcm) { return npu_hw::tcm_size(static_cast<npu_tcm_id>(tcm)); }

uint32_t clamp32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

}  // namespace

npu_kernel_layout_convert::npu_kernel_layout_convert(const std::string& name, npu_op_type op_type)
    : npu_kernel(name, op_type), param_(std::make_unique<layout_convert_param>()) {}

npu_kernel_layout_convert::~npu_kernel_layout_convert() = default;

int npu_kernel_layout_convert::generate_acs_comment(std::ostream& os, int level) {
  npu_kernel::generate_acs_comment(os, level);
  dump_op_info(os);
  return 0;
}

int npu_kernel_layout_convert::accumulator_info(int& bits, float& scale) const {
  bits = 32;
  scale = static_cast<float>(desc(NPU_DATA_INPUT).delta * desc(NPU_DATA_COEFF).delta);
  return 0;
}

uint32_t npu_kernel_layout_convert::get_extra_size() const {
  const layout_convert_param& p = *param_;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const uint64_t pad = uint64_t{npu_helper::round_up(in.x, p.x_unit)} - in.x;
  return clamp32(pad * npu_helper::get_bpv(in.quant) * npu_helper::round_up(in.ni, p.ni_unit));
}

npu_param_space& npu_kernel_layout_convert::get_param_space() {
  layout_convert_param& p = *param_;
  npu_data_descriptor_i& in = p.data[NPU_DATA_INPUT];
  npu_data_descriptor_i& out = p.data[NPU_DATA_OUTPUT];
  in.tcm = 0;
  p.data[NPU_DATA_COEFF].tcm = 1;
  out.tcm = 2;
  in.tcm_bpv = bpv_of(desc(NPU_DATA_INPUT).quant);
  out.tcm_bpv = bpv_of(desc(NPU_DATA_OUTPUT).quant);
  param_space_.clear();
  enable_xtiling(true);

  const uint64_t x = desc(NPU_DATA_OUTPUT).x;
  const uint64_t y = desc(NPU_DATA_OUTPUT).y;
  const uint64_t n = std::min<uint32_t>(desc(NPU_DATA_OUTPUT).ni, kDepthBlock);
  if (y == 0) {
    return param_space_;
  }
  // An input tile of xout x yout pixels of one depth block grows with both:
  // once one does not fit its TCM, no larger one does.
  const uint64_t in_room = tcm_capacity(in.tcm);
  const uint64_t pixel = uint64_t{kDepthBlock} * std::max(in.tcm_bpv, 1u);
  const uint64_t x_end =
      std::min((x + kDepthBlock - 1) / kDepthBlock * kDepthBlock, in_room / pixel);
  search_steps_ = 0;
  for (uint64_t xout = kDepthBlock; xout <= x_end; xout += kDepthBlock) {
    ++search_steps_;
    const uint64_t bx = (x + xout - 1) / xout;
    if (xtiling_enabled() && bx * xout - x >= kDepthBlock) {
      continue;
    }
    for (uint64_t yout = 1; yout <= y && xout * yout * pixel <= in_room; ++yout) {
      ++search_steps_;
      if ((y + yout - 1) / yout * yout - y >= kRowOverhangLimit) {
        continue;
      }
      const uint32_t i_buf = cal_buf_count(
          kInputBuffers, clamp32(xout * yout * kDepthBlock * in.tcm_bpv), tcm_capacity(in.tcm));
      if (i_buf == 0) {
        continue;
      }
      const uint32_t o_buf = cal_buf_count(kSearchOutputBuffers,
                                           clamp32(xout * yout * n * out.tcm_bpv), kSearchOutputBytes);
      if (o_buf == 0) {
        continue;
      }
      npu_param_value_set set;
      set.add_value(NPU_PARAM_XOUT_SLICE, static_cast<uint32_t>(xout));
      set.add_value(NPU_PARAM_YOUT_SLICE, static_cast<uint32_t>(yout));
      set.add_value(NPU_PARAM_NI_SLICE, kDepthBlock);
      set.add_value(NPU_PARAM_I_BUF, i_buf);
      set.add_value(NPU_PARAM_O_BUF, o_buf);
      param_space_.push_back(set);
    }
  }
  return param_space_;
}

int npu_kernel_layout_convert::initialize(bool final) {
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  const npu_tensor_descriptor& coeff = desc(NPU_DATA_COEFF);
  if (!configured(NPU_DATA_INPUT) || !configured(NPU_DATA_COEFF)) {
    return -4;
  }
  if (npu_is_16bit_quant(in.quant)) {
    return -1;
  }
  for (uint32_t key : kSliceKeys) {
    if (get_param(key) == 0 || get_param(key) == npu_param_unset) {
      return -4;
    }
  }
  layout_convert_param& p = *param_;
  p.x_unit = kDepthBlock;
  p.ni_unit = kDepthBlock;
  p.xout_slice = get_param(NPU_PARAM_XOUT_SLICE);
  p.yout_slice = get_param(NPU_PARAM_YOUT_SLICE);
  p.ni_slice = get_param(NPU_PARAM_NI_SLICE);
  p.x_blocks = npu_helper::ceil_div(out.x, p.xout_slice);
  p.y_blocks = npu_helper::ceil_div(out.y, p.yout_slice);
  p.ni_blocks = npu_helper::ceil_div(in.ni, p.ni_slice);
  p.ni_group = in.ni < kDepthBlock ? in.ni : kDepthBlock;
  p.coeff_count = clamp32(uint64_t{coeff.x} * coeff.y * coeff.ni);

  const uint32_t in_bpv = bpv_of(in.quant);
  const uint32_t out_bpv = bpv_of(out.quant);
  p.data[NPU_DATA_INPUT] = {0, in_bpv, 0, in_bpv, true, 0};
  p.data[NPU_DATA_COEFF] = {1, in_bpv, 0, in_bpv, false, 1};
  p.data[NPU_DATA_BIAS] = {2, 0, 0, 0, false, 1};
  p.data[NPU_DATA_OUTPUT] = {2, out_bpv, 0, out_bpv, true, 0};

  const uint64_t tile = uint64_t{p.xout_slice} * p.yout_slice * p.ni_slice;
  uint32_t i_buf = get_param(NPU_PARAM_I_BUF);
  if (i_buf == npu_param_unset) {
    i_buf = cal_buf_count(kInputBuffers, clamp32(tile * in_bpv), tcm_capacity(0));
  }
  uint32_t o_buf = get_param(NPU_PARAM_O_BUF);
  if (o_buf == npu_param_unset) {
    o_buf = cal_buf_count(kInputBuffers, clamp32(tile * out_bpv), tcm_capacity(2));
  }
  p.data[NPU_DATA_INPUT].sync_buf_count = i_buf;
  p.data[NPU_DATA_OUTPUT].sync_buf_count = o_buf;

  if (!final) {
    setup_dma_layout_requirement();
  }
  return npu_kernel::initialize(final);
}

npu_perf_data& npu_kernel_layout_convert::get_perf(npu_mem_model&) {
  const layout_convert_param& p = *param_;
  const uint64_t tile = uint64_t{p.xout_slice} * p.yout_slice * p.ni_slice;
  perf_.preference = clamp32(tile);
  perf_.cycles = clamp32(tile * p.x_blocks * p.y_blocks * p.ni_blocks);
  const bool single = p.data[NPU_DATA_INPUT].sync_buf_count == 1 ||
                      p.data[NPU_DATA_OUTPUT].sync_buf_count == 1;
  perf_.rank = single ? 200 : 100;
  return perf_;
}

int npu_kernel_layout_convert::setup_dma_layout_requirement() {
  const layout_convert_param& p = *param_;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  if (!layout_configured(NPU_DATA_INPUT)) {
    npu_data_layout_descriptor l;
    l.dim_count = 4;
    l.dims[0] = {NPU_DIM_NI, kDepthBlock, 0, 0};
    l.dims[1] = {NPU_DIM_X, in.x, 0, 0};
    l.dims[2] = {NPU_DIM_NI, npu_helper::ceil_div(in.ni, kDepthBlock), 0, 0};
    l.dims[3] = {NPU_DIM_Y, in.y, 0, 0};
    l.header_size = get_extra_size();
    set_layout(NPU_DATA_INPUT, l);
  }
  if (!layout_configured(NPU_DATA_OUTPUT)) {
    npu_data_layout_descriptor l;
    l.dim_count = 3;
    l.dims[0] = {NPU_DIM_X, out.x, 0, npu_helper::round_up(out.x, p.x_unit) - out.x};
    l.dims[1] = {NPU_DIM_Y, out.y, 0, npu_helper::round_up(out.y, p.yout_slice) - out.y};
    l.dims[2] = {NPU_DIM_NI, in.ni <= kDepthBlock ? in.ni : npu_helper::round_up(in.ni, kDepthBlock),
                 0, 0};
    set_layout(NPU_DATA_OUTPUT, l);
  }
  npu_data_layout_descriptor matrix;
  matrix.dim_count = 1;
  matrix.dims[0] = {NPU_DIM_X, p.x_unit * p.ni_unit, 0, 0};
  set_layout(NPU_DATA_COEFF, matrix);
  return 0;
}

int npu_kernel_layout_convert::init_dma() {
  if (!configured(NPU_DATA_INPUT)) {
    return -4;
  }
  int status = init_dma_input();
  if (status == 0 && configured(NPU_DATA_COEFF)) {
    status = init_dma_coeff();
  }
  if (status == 0 && configured(NPU_DATA_OUTPUT)) {
    status = init_dma_output();
  }
  return status;
}

int npu_kernel_layout_convert::init_dma_input() {
  const layout_convert_param& p = *param_;
  npu_tiling_descriptor_i t{};
  t.xin_slice = p.xout_slice;
  t.yin_slice = p.yout_slice;
  t.xout_slice = p.xout_slice;
  t.yout_slice = p.yout_slice;
  t.ni_slice = p.ni_slice;
  t.x_blocks = p.x_blocks;
  t.y_blocks = p.y_blocks;
  t.ni_blocks = p.ni_blocks;
  t.no_blocks = 1;
  t.ni_group = p.ni_unit;
  const uint32_t mode = layout(NPU_DATA_INPUT).dim_count == 3 ? 3 : 4;
  return init_dma_input_cfg(NPU_DATA_INPUT, p.data[NPU_DATA_INPUT], 1, 2, t, false, mode, false);
}

int npu_kernel_layout_convert::init_dma_coeff() {
  const layout_convert_param& p = *param_;
  const npu_data_descriptor_i& d = p.data[NPU_DATA_COEFF];
  return init_1d_dma(NPU_DATA_COEFF, d.ddr_bpv * p.coeff_count, d, 1);
}

int npu_kernel_layout_convert::init_dma_output() {
  if (!dma_[NPU_DATA_OUTPUT]) {
    dma_[NPU_DATA_OUTPUT] =
        std::make_unique<npu_dma_section_output>(get_name() + "_output_write_dma_cfg");
  }
  npu_dma_section* section = dma_section(NPU_DATA_OUTPUT);
  const layout_convert_param& p = *param_;
  const npu_data_descriptor_i& d = p.data[NPU_DATA_OUTPUT];
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  const bool few_channels = out.ni < kDepthBlock;
  const uint32_t ob = d.ddr_bpv;
  const uint32_t row = p.xout_slice * ob;  // one tile row of one plane
  const uint32_t c = few_channels ? p.ni_group : kDepthBlock;
  const uint32_t line = p.x_blocks * row;             // one output row
  const uint32_t plane = p.y_blocks * p.yout_slice * line;  // one channel plane

  npu_dma_block_movement_11 block{};
  block.dimension = 2;
  block.slide_dir_0 = 0;
  block.slide_dir_1 = 1;
  block.dims[0] = {row, row, p.x_blocks, row, 0};
  block.dims[1] = {p.yout_slice, p.yout_slice, p.y_blocks, p.yout_slice * line, 0};
  block.dims[2] = {c, c, p.ni_blocks, plane * c, 0};
  block.row_incr = plane;
  block.dim0_incr = line;

  npu_dma_general_20 general{};
  general.pixel_size = ob == 1 ? 0 : 3;
  general.num_cmd_it = 1;

  const npu_dma_ddr_info ddr = dma_ddr_record(NPU_DATA_OUTPUT, 0);

  npu_dma_tcm_info tcm{};
  tcm.tcm_id = static_cast<uint32_t>(d.tcm);
  tcm.client_start_addr = d.tcm_addr;
  tcm.num_buffers = d.sync_buf_count;
  tcm.sync = d.enable_sync;
  const uint32_t channel_blocks = few_channels ? 1 : npu_helper::ceil_div(p.ni_slice, kDepthBlock);
  tcm.client_blk_size = p.xout_slice * d.tcm_bpv * p.yout_slice * p.ni_group * channel_blocks;
  tcm.client_last_blk_size = tcm.client_blk_size;

  int status = section->configure(NPU_DMA_PARAM_BLOCK_11, &block);
  status |= section->configure(NPU_DMA_PARAM_GENERAL_20, &general);
  if (out.compressed) {
    const npu_dma_kwyf kwyf = dma_kwyf_record(NPU_DATA_OUTPUT);
    status |= section->configure(NPU_DMA_PARAM_KWYF, &kwyf);
  }
  status |= section->configure(NPU_DMA_PARAM_DDR_INFO, &ddr);
  status |= section->configure(NPU_DMA_PARAM_TCM_INFO, &tcm);
  return status;
}
