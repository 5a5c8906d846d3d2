/*
 * Holds what the channel-major convolution kernels share: it assigns each item to a TCM, checks a
 * tiling, states the tensor layouts and estimates the cost of a tiling. Everything works on the
 * one tiling_ record. config fills in memories and value widths, a derived kernel then sets
 * slices, block counts and buffer counts, and only after that do verify_param, init_dma, init_cal,
 * get_perf and the layout setup read meaningful numbers. The edge checks go through
 * get_edge_geometry, so a kernel with another window or tile step overrides that instead of the
 * formulas.
 */
#include "kernels/npu_kernel_conv_tnti.h"

#include <algorithm>
#include <initializer_list>
#include <ostream>

#include "kernels/npu_conv_tiling_rules.h"
#include "kernels/npu_helper.h"
#include "kernels/npu_mem_model.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw.h"

namespace {

uint32_t tcm_capacity(int32_t tcm) { return npu_hw::tcm_size(static_cast<npu_tcm_id>(tcm)); }


uint32_t value_bytes(npu_quantization_type q) { return npu_is_16bit_quant(q) ? 2 : 1; }

// Far-edge padding of a tiling along one axis, in signed 64 bits so that a
// tiling that stops short of the edge reads as no padding rather than a
// wrapped huge one.
int64_t far_edge_padding(uint32_t kernel, uint32_t stride, uint32_t slice, uint32_t blocks,
                         uint32_t input, uint32_t padding) {
  // The tiles' last window ends at kernel - stride + blocks * slice * stride; what lies past the
  // input and the near padding is the far padding. Kernel 3, stride 1, four slices of 32, input
  // 128 and padding 1 give 2 + 128 - 128 - 1 = 1.
  return int64_t{kernel} - stride + int64_t{blocks} * slice * stride - input - padding;
}

}  // namespace

// The tiling record is allocated here, so the methods dereference tiling_ without a null test.
npu_kernel_conv_tnti::npu_kernel_conv_tnti(const std::string& name, npu_op_type op_type)
    : npu_kernel_conv(name, op_type), tiling_(std::make_unique<npu_conv_tnti_tiling>()) {}

npu_kernel_conv_tnti::~npu_kernel_conv_tnti() = default;

// Needs the quantization of the items set beforehand. Biases, coefficients, partial sums and
// output buffers all share out_tcm, so their regions must be laid out one behind another; the
// addresses of the last three are not set here.
void npu_kernel_conv_tnti::config(uint32_t in_tcm, uint32_t weight_tcm, uint32_t out_tcm) {
  npu_conv_tnti_tiling& t = *tiling_;
  // In 16-bit mode inputs and weights take 2 bytes in the TCM even where DDR holds 1, and the
  // weight DMA widens them when the two widths differ that way.
  const uint32_t value = is_16bit_mode() ? 2 : 1;
  const int32_t in = static_cast<int32_t>(in_tcm);
  const int32_t w = static_cast<int32_t>(weight_tcm);
  const int32_t out = static_cast<int32_t>(out_tcm);

  t.input.tcm = in;
  t.input.tcm_bpv = value;
  t.input.tcm_addr = 0;
  t.input.ddr_bpv = value_bytes(desc(NPU_DATA_INPUT).quant);
  t.input.enable_sync = true;

  t.weight.tcm = w;
  t.weight.tcm_bpv = value;
  t.weight.tcm_addr = 0;
  t.weight.ddr_bpv = value_bytes(desc(NPU_DATA_WEIGHT).quant);
  t.weight.enable_sync = true;

  t.bias = npu_data_descriptor_i{out, 4, 0, 4, false, 1};

  // The coefficients travel with the biases at the coefficient item's own
  // width; no target configures them for a convolution today.
  const uint32_t coeff_bpv =
      configured(NPU_DATA_COEFF) ? npu_helper::get_bpv(desc(NPU_DATA_COEFF).quant) : 0;
  t.coeff.tcm = out;
  t.coeff.tcm_bpv = coeff_bpv;
  t.coeff.ddr_bpv = coeff_bpv;

  const uint32_t out_bpv = value_bytes(desc(NPU_DATA_OUTPUT).quant);
  t.output.tcm = out;
  t.output.tcm_bpv = out_bpv;
  t.output.ddr_bpv = out_bpv;
  t.output.enable_sync = true;

  // Partial sums are 32-bit values; place_partial_sums supplies their address and buffer count
  // once the tile size is known.
  t.psum.tcm = out;
  t.psum.tcm_bpv = 4;
  t.psum.ddr_bpv = 4;
}

// Callers may read only as many entries as the returned count: macs[1] is left untouched when
// there is one candidate.
uint32_t npu_kernel_conv_tnti::mac_candidates(uint32_t (&macs)[2]) const {
  if (is_16bit_mode()) {
    macs[0] = 16;
    return 1;
  }
  if (npu_hw::VERSION != NPU_VERSION_1_1 && desc(NPU_DATA_INPUT).ni > 32) {
    macs[0] = 64;
    macs[1] = 32;
    return 2;
  }
  macs[0] = 32;
  return 1;
}

// The 64-bit comparison has to come before the casts: a unit of 2^32 + 16 bytes would otherwise
// narrow to 16 and seem to fit.
uint32_t npu_kernel_conv_tnti::fitting_buffers(uint32_t count, uint64_t unit,
                                               uint64_t capacity) {
  return unit > capacity ? 0
                         : cal_buf_count(count, static_cast<uint32_t>(unit),
                                         static_cast<uint32_t>(capacity));
}

// A double-buffered tiling with 32 MACs and no partial sums ranks 100. A single-buffered input
// makes it 200, and 64 MACs bring that back to 100. Synchronised partial sums count only if some
// pass really leaves them.
uint32_t npu_kernel_conv_tnti::buffer_rank(bool weights_per_tile) const {
  const npu_conv_tnti_tiling& t = *tiling_;
  uint32_t rank = 100;
  if (weights_per_tile && t.weight.sync_buf_count < 2) {
    rank *= 2;
  }
  if (t.input.sync_buf_count < 2) {
    rank *= 2;
  }
  if (t.psum_count != 0 && t.psum.enable_sync) {
    rank *= 2;
  }
  if (t.num_macs == 64) {
    rank >>= 1;
  }
  return rank;
}

int npu_kernel_conv_tnti::init_cal() {
  if (!cal_) {
    cal_ = std::make_unique<npu_cal_section>(get_name() + "_cal");
  }
  // The first three steps all run even if one fails. Since codes are ORed, test the result for
  // nonzero rather than for a particular code: -4 | -8 reads as -4.
  int status = init_cal_data_source();
  status |= init_cal_data_loader();
  status |= init_cal_data_operator();
  const int activation = init_cal_activation();
  if (activation != 0) {
    return status | activation;
  }
  return status | init_cal_data_store();
}

// Stops at the first section that fails and returns its code; items that are not configured are
// skipped. Coefficients have no branch of their own because init_dma_bias appends them to the bias
// transfer.
int npu_kernel_conv_tnti::init_dma() {
  if (configured(NPU_DATA_INPUT)) {
    if (int s = init_dma_input()) return s;
  }
  if (configured(NPU_DATA_OUTPUT)) {
    if (int s = init_dma_output()) return s;
  }
  if (configured(NPU_DATA_WEIGHT)) {
    if (int s = init_dma_kernel()) return s;
  }
  if (configured(NPU_DATA_BIAS)) {
    if (int s = init_dma_bias()) return s;
  }
  return 0;
}

// The window is the whole kernel, not the kx_slice by ky_slice part handled in one pass, because
// padding depends on the full reach of the kernel.
npu_kernel_conv_tnti::edge_geometry npu_kernel_conv_tnti::get_edge_geometry() const {
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  return {w.x, w.y, t.xout_slice, t.yout_slice, t.yout_slice, true};
}

// Changes nothing and returns the first failure, so a tiling that breaks several rules reports
// only the earliest one.
int npu_kernel_conv_tnti::verify_param() {
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const edge_geometry g = get_edge_geometry();

  // Multiplied in 64 bits so that large block counts cannot wrap below the limit: 256 x 256 tiles
  // are refused, 255 x 257 pass.
  if (g.limit_tile_count && uint64_t{t.x_blocks} * t.y_blocks >= 65536) {
    return -4;
  }
  // init_dma_input transfers a three-dimensional input layout in mode 3, which is accepted here
  // only with slices of 32 channels.
  if (layout(NPU_DATA_INPUT).dim_count == 3 && t.ni_slice != 32) {
    return -4;
  }
  if (!npu_helper::fit_in_tcm(t.input.tcm_bpv, t.input.sync_buf_count, t.xin_slice, t.yin_slice,
                              t.ni_slice, 1, tcm_capacity(t.input.tcm))) {
    return -8;
  }
  const uint32_t out_cap = tcm_capacity(t.output.tcm);
  // Output buffers start behind whatever else occupies their TCM. The address is tested first,
  // since the unsigned subtraction for the remaining room would wrap if it lay past the end.
  if (t.output.tcm_addr > out_cap ||
      !npu_helper::fit_in_tcm(t.output.tcm_bpv, t.output.sync_buf_count, t.xout_slice,
                              g.output_rows, t.no_slice, 1, out_cap - t.output.tcm_addr)) {
    return -8;
  }
  if (!npu_helper::fit_in_tcm(t.weight.tcm_bpv, t.weight.sync_buf_count, t.ni_slice, t.no_slice,
                              t.kx_slice, t.ky_slice, tcm_capacity(t.weight.tcm))) {
    return -8;
  }
  const int64_t right =
      far_edge_padding(g.kx, stride_x_, g.slice_x, t.x_blocks, in.x, padding_x_);
  const int64_t bottom =
      far_edge_padding(g.ky, stride_y_, g.slice_y, t.y_blocks, in.y, padding_y_);
  const int64_t limit = npu_hw::DMA_PADDING_LIMIT;
  if (std::max<int64_t>(right, 0) > limit || std::max<int64_t>(bottom, 0) > limit) {
    return -4;
  }
  // Algorithm 3 repeats the weight transfer for every output tile, and init_dma_kernel programs
  // that repeat as a DMA block count, so the tile count must stay within its limit.
  if (uint64_t{t.x_blocks} * t.y_blocks > npu_hw::DMA_BLOCK_COUNT_LIMIT && algorithm_id_ == 3) {
    return -4;
  }
  // The first input tile must cover the near-edge padding.
  if (int64_t{t.xin_slice} - g.kx + stride_x_ < int64_t{padding_x_}) {
    return -4;
  }
  // With 8 input rows, a window of 7 and stride 1, the left side is 2, so a top padding of 3 is
  // refused.
  if (int64_t{t.yin_slice} - g.ky + stride_y_ < int64_t{padding_y_}) {
    return -4;
  }
  return 0;
}

// Uses the same formula and limit as verify_param, so a tiling accepted there yields a real
// padding here. Types other than the input get 0.
uint32_t npu_kernel_conv_tnti::get_pad_bottom(npu_data_type type, bool x_direction) const {
  if (type != NPU_DATA_INPUT || !configured(NPU_DATA_WEIGHT) || !configured(NPU_DATA_INPUT)) {
    return 0;
  }
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const edge_geometry g = get_edge_geometry();
  const int64_t v =
      x_direction ? far_edge_padding(g.kx, stride_x_, g.slice_x, t.x_blocks, in.x, padding_x_)
                  : far_edge_padding(g.ky, stride_y_, g.slice_y, t.y_blocks, in.y, padding_y_);
  const int64_t pad = std::max<int64_t>(v, 0);
  return pad <= npu_hw::DMA_PADDING_LIMIT ? static_cast<uint32_t>(pad) : 0xFFFFFFFFu;
}

int npu_kernel_conv_tnti::setup_dma_layout_requirement() {
  const npu_conv_tnti_tiling& t = *tiling_;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  // Input and output layouts that are already configured are kept; the weight and bias layouts are
  // rewritten on each call, as they follow the tiling.
  if (!layout_configured(NPU_DATA_INPUT)) {
    // Channels appear twice, as 32 innermost and as the number of such groups further out: 48
    // channels in slices of 32 make 2 blocks, and 64 >> 5 = 2 groups.
    layout_dims(mutable_layout(NPU_DATA_INPUT))
        .dim(NPU_DIM_NI, 32)
        .dim(NPU_DIM_X, in.x)
        .dim(NPU_DIM_NI, t.ni_slice * t.ni_blocks >> 5)
        .dim(NPU_DIM_Y, in.y);
  }
  if (!layout_configured(NPU_DATA_OUTPUT)) {
    npu_data_layout_descriptor& l = mutable_layout(NPU_DATA_OUTPUT);
    layout_dims(l)
        .dim(NPU_DIM_NI, t.channel_group)
        .dim(NPU_DIM_X, out.x)
        .dim(NPU_DIM_NI, static_cast<uint32_t>(npu_conv_tiling::per_channel_group(
                             uint32_t{t.no_slice * t.no_blocks}, t.channel_group)))
        .dim(NPU_DIM_Y, out.y);
    // The output is allocated up to whole tiles.
    l.dims[1].pad_after = t.x_blocks * t.xout_slice - out.x;
    // Indices 1 and 3 are the X and Y dimensions written just above and must follow any
    // reordering. For 100 rows in slices of 16, 7 blocks cover 112 rows and the pad is 12.
    l.dims[3].pad_after = t.y_blocks * t.yout_slice - out.y;
  }
  // Input channels are split over three levels: MAC width, groups within a slice, and blocks.
  // Everything inside NPU_DIM_NO at the end forms one output-channel block, which is the stride
  // init_dma_kernel steps by.
  layout_dims(mutable_layout(NPU_DATA_WEIGHT))
      .dim(NPU_DIM_NI, t.num_macs)
      .dim(NPU_DIM_NO, t.no_slice)
      .dim(NPU_DIM_X, t.kx_slice)
      .dim(NPU_DIM_Y, t.ky_slice)
      .dim(NPU_DIM_NI, npu_helper::ceil_div(t.ni_slice, t.num_macs))
      .dim(NPU_DIM_X, t.kx_blocks)
      .dim(NPU_DIM_Y, t.ky_blocks)
      .dim(NPU_DIM_NI, t.ni_blocks)
      .dim(NPU_DIM_NO, t.no_blocks);
  // Padded to whole output-channel blocks, the same count init_dma_bias transfers.
  layout_dims(mutable_layout(NPU_DATA_BIAS)).dim(NPU_DIM_NO, desc(NPU_DATA_BIAS).no + t.no_pad);
  return 0;
}

// The values are told apart by position alone, so adding or moving one shifts the columns for
// whoever reads the line.
void npu_kernel_conv_tnti::dump(std::ostream& os) const {
  npu_kernel_conv::dump(os);
  const npu_conv_tnti_tiling& t = *tiling_;
  os << static_cast<int32_t>(algorithm_id_);
  for (uint32_t v : {t.xout_slice, t.yout_slice, t.no_slice, t.kx_slice, t.ky_slice, t.ni_slice,
                     t.no_slice, t.input.sync_buf_count, t.weight.sync_buf_count,
                     t.output.sync_buf_count, t.xin_slice, t.yin_slice, t.ni_slice, t.x_blocks,
                     t.y_blocks, t.no_blocks, t.kx_blocks, t.ky_blocks, t.ni_blocks}) {
    os << "," << v;
  }
  os << "," << (t.psum.enable_sync ? 1 : 0) << std::endl;
}

// Input, output and computation are taken to overlap, so a tile costs the longest of the three;
// weights are added once per pair of channel blocks. With times 2, 1 and 3, weights 4, 2 x 1
// channel blocks and 6 spatial tiles, the rank is 3 * 12 + 4 * 2 = 44.
npu_perf_data& npu_kernel_conv_tnti::get_perf(npu_mem_model& mem_model) {
  const npu_conv_tnti_tiling& t = *tiling_;
  npu_mem_transaction in{};
  in.ddr_bpv = t.input.ddr_bpv;
  in.elements = t.xin_slice * t.yin_slice * t.ni_slice;
  in.tcm_bpv = t.input.tcm_bpv;
  in.buffer_count = t.input.sync_buf_count;
  npu_mem_transaction w{};
  w.ddr_bpv = t.weight.ddr_bpv;
  w.elements = t.kx_slice * t.ky_slice * t.ni_slice * t.no_slice;
  w.tcm_bpv = t.weight.tcm_bpv;
  w.buffer_count = t.weight.sync_buf_count;
  npu_mem_transaction out{};
  out.ddr_bpv = t.output.ddr_bpv;
  out.elements = t.xout_slice * t.yout_slice * t.no_slice;
  out.tcm_bpv = t.output.tcm_bpv;
  out.buffer_count = t.output.sync_buf_count;
  const double t_in = mem_model.get_time(in);
  const double t_w = mem_model.get_time(w);
  const double t_out = mem_model.get_time(out);
  // Steps for one tile: channel groups out times MAC groups in, times kernel and output positions.
  // 64 channels each way in groups of 32, a 3 x 3 kernel and a 32 x 16 tile give 2 * 2 * 9 * 512 =
  // 18432.
  const uint32_t steps = (t.channel_group == 0 ? 0 : t.no_slice / t.channel_group) *
                         (t.num_macs == 0 ? 0 : t.ni_slice / t.num_macs) * t.kx_slice *
                         t.ky_slice * t.xout_slice * t.yout_slice;
  const double t_c = steps / static_cast<double>(npu_hw::NPU_CAL_FREQUENCY);
  const double tiles = double(t.ni_blocks) * t.no_blocks * t.x_blocks * t.y_blocks;
  perf_.rank = static_cast<uint32_t>(std::max({t_in, t_out, t_c}) * tiles +
                                     t_w * (double(t.ni_blocks) * t.no_blocks));
  return perf_;
}

uint32_t npu_kernel_conv_tnti::cal_output_tcm_size(uint32_t xout, uint32_t yout, uint32_t a,
                                                   uint32_t no_slice, uint32_t b, uint32_t c,
                                                   uint32_t macs) const {
  const npu_conv_tnti_tiling& t = *tiling_;
  // Biases for all blocks stay resident, rounded up to whole slices: 100 channels in slices of 32
  // reserve 4 * 32 * 4 = 512 bytes.
  const uint32_t blocks = npu_helper::ceil_div(desc(NPU_DATA_WEIGHT).no, no_slice);
  uint32_t used = t.bias.tcm_bpv * blocks * no_slice;
  if (configured(NPU_DATA_COEFF)) {
    used += t.coeff.tcm_bpv * blocks * no_slice;
  }
  const uint32_t passes = macs == 0 ? 0 : b * a * c / macs;
  // A tile finished in a single pass leaves no partial sums, so the product is 0 and nothing is
  // reserved; otherwise room for one tile of them is set aside.
  if (npu_helper::ceil_div(desc(NPU_DATA_OUTPUT).x, xout) * blocks *
          npu_helper::ceil_div(desc(NPU_DATA_OUTPUT).y, yout) * (passes - 1) !=
      0) {
    used += yout * xout * no_slice * t.psum.tcm_bpv;
  }
  // An id above 2 names none of the three TCMs, so its capacity is not looked up and counts as
  // practically unlimited.
  if (t.output.tcm > 2) {
    return 0xFFFFFFFFu - used;
  }
  const uint32_t cap = tcm_capacity(t.output.tcm);
  // Clamped to 0, because the unsigned difference would wrap to a huge amount of room.
  return used < cap ? cap - used : 0;
}

// Depends on the chosen MAC width, so it is valid only once num_macs is set; init_dma_input passes
// it on to the input section.
bool npu_kernel_conv_tnti::re_concate_enable() const {
  return npu_hw::VERSION == NPU_VERSION_2_0 && tiling_->num_macs == 64;
}
