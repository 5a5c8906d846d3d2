#include "kernels/npu_kernel_eltwise.h"

#include <cmath>
#include <cstdlib>
#include <ostream>

#include "graph/npu_log.h"
#include "kernels/npu_eltwise_stream.h"
#include "kernels/npu_helper.h"
#include "sections/npu_dma_section_input.h"
#include "sections/npu_dma_section_output.h"
#include "sections/npu_hw.h"

namespace {

constexpr uint32_t kDefaultBlock = 512;
constexpr uint32_t kMaxBlocks = 16384;
constexpr uint32_t kBiasBytes = 32 * 4;
constexpr uint32_t kCoeffBytes = 64 * 2;
constexpr uint32_t kBiasTcmEnd = 32768;

bool supported_quant(npu_quantization_type q) {
  return q == NPU_QUANT_TF8 || q == NPU_QUANT_TF16 || q == NPU_QUANT_TF32;
}

uint32_t bytes_of(const npu_tensor_descriptor& d) { return npu_is_16bit_quant(d.quant) ? 2 : 1; }

// Units of a buffer, held in 32 bits; all ones (fits nothing) when wider.
uint32_t unit32(uint64_t unit) {
  return unit > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(unit);
}

}  // namespace

void search_delta(uint32_t& c_big, uint32_t& c_small, int32_t off_big, int32_t off_small,
                  float r, uint32_t acc_bits, uint32_t coef_bits) {
  const double acc_max = std::ldexp(1.0, static_cast<int>(acc_bits)) - 1.0;
  const int64_t mult = (int64_t{1} << (coef_bits + 1)) - 1;
  int64_t best = (int64_t{1} << (coef_bits - 1)) - 1;
  float best_err = 1.0f;
  uint32_t evaluated = 0;
  int64_t c = (int64_t{1} << coef_bits) - 1;
  while (c > 0) {
    const float s = static_cast<float>(c) * r;
    const int64_t cs = static_cast<int64_t>(static_cast<double>(s) + 0.5);
    const bool too_large =
        static_cast<double>((c + cs) * mult) > acc_max ||
        std::fabs(static_cast<double>(c) * off_big) + std::fabs(static_cast<double>(off_small) * cs) >
            acc_max;
    if (too_large) {
      c = c - (c >> 3) - 1;
      continue;
    }
    const float err = std::fabs(static_cast<float>(cs) - s) / static_cast<float>(c);
    if (err < best_err) {
      best = c;
      best_err = err;
      if (err < 1e-8f) {
        break;
      }
    }
    if (evaluated > 1024) {
      break;
    }
    ++evaluated;
    --c;
  }
  c_big = static_cast<uint32_t>(best);
  c_small = static_cast<uint32_t>(
      static_cast<double>(static_cast<float>(best) * r) + 0.5);
}

npu_kernel_eltwise::npu_kernel_eltwise(const std::string& name, npu_op_type op)
    : npu_kernel(name, op), tiling_(std::make_unique<npu_eltwise_tiling>()) {}

npu_kernel_eltwise::~npu_kernel_eltwise() = default;

int npu_kernel_eltwise::config_data(npu_data_type type, const npu_tensor_descriptor& d) {
  if (!supported_quant(d.quant)) {
    return -1;
  }
  if (type != NPU_DATA_INPUT && type != NPU_DATA_INPUT2) {
    return npu_kernel::config_data(type, d);
  }
  // The zero point travels in the bias of the combination, not in the
  // compute array's offset correction.
  npu_tensor_descriptor stored = d;
  stored.offset = 0;
  const int status = npu_kernel::config_data(type, stored);
  (type == NPU_DATA_INPUT ? tiling_->offset1 : tiling_->offset2) = d.offset;
  tiling_->wide_mode = true;
  return status;
}

int npu_kernel_eltwise::config_data_mem_info(npu_data_type type, const npu_mem_info& info) {
  const int status = npu_kernel::config_data_mem_info(type, info);
  if (type == NPU_DATA_INPUT) {
    tiling_->first_input = mem(NPU_DATA_INPUT).addr < mem(NPU_DATA_INPUT2).addr ? 0 : 5;
  } else if (type == NPU_DATA_INPUT2) {
    tiling_->first_input = mem(NPU_DATA_INPUT2).addr < mem(NPU_DATA_INPUT).addr ? 5 : 0;
  }
  return status;
}

int npu_kernel_eltwise::set_coeff(float c1, float c2) {
  if (!configured(NPU_DATA_INPUT) || !configured(NPU_DATA_INPUT2)) {
    return -5;
  }
  npu_eltwise_tiling& t = *tiling_;
  const float a = static_cast<float>(desc(NPU_DATA_INPUT).delta * c1);
  const float b = static_cast<float>(desc(NPU_DATA_INPUT2).delta * c2);
  const bool first_large = !(a < b);
  const float large = first_large ? a : b;
  const float small = first_large ? b : a;
  uint32_t& c_large = first_large ? t.coeff1 : t.coeff2;
  uint32_t& c_small = first_large ? t.coeff2 : t.coeff1;
  const int32_t off_large = first_large ? t.offset1 : t.offset2;
  const int32_t off_small = first_large ? t.offset2 : t.offset1;
  npu_log* log = npu_log::get_singleton();
  if (small == 0.0f) {
    c_large = 64;
    c_small = 0;
    t.bias_term = static_cast<int32_t>(64u * static_cast<uint32_t>(off_large));
    log->print(1, "elementwise scale is 0\n");
    // Without a second scale there is no output scale to give the
    // activation; the layer cannot be requantised.
    return -4;
  }
  const float r = small / large;
  if (!(r > 0.0f && r <= 1.0f)) {
    log->print(1, "Error: unsupported elementwise scales %f and %f\n", static_cast<double>(a),
               static_cast<double>(b));
    return -4;
  }
  if (r == 1.0f) {
    c_large = 1;
    c_small = 1;
  } else {
    search_delta(c_large, c_small, off_large, off_small, r, 31, 16);
  }
  // Two's-complement arithmetic of 32 bits, as the accumulator has it.
  const uint32_t p1 = static_cast<uint32_t>(t.offset1) * t.coeff1;
  const uint32_t p2 = static_cast<uint32_t>(t.offset2) * t.coeff2;
  if (get_op_type() == NPU_OP_ELEMENTWISE_ADD) {
    t.bias_term = static_cast<int32_t>(p1 + p2);
  } else if (get_op_type() == NPU_OP_ELEMENTWISE_SUB) {
    t.bias_term = static_cast<int32_t>(p1 - p2);
  } else {
    return -1;
  }
  t.out_scale = large / static_cast<float>(c_large);
  return 0;
}

void npu_kernel_eltwise::get_coeff_bias(uint32_t& first, uint32_t& second, int32_t& bias) const {
  const npu_eltwise_tiling& t = *tiling_;
  first = t.first_input != 0 ? t.coeff2 : t.coeff1;
  second = t.first_input != 0 ? t.coeff1 : t.coeff2;
  bias = t.bias_term;
}

int npu_kernel_eltwise::config_coeff_bias() {
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  npu_tensor_descriptor coeff{};
  coeff.x = tiling_->coeff_count;
  coeff.y = coeff.ni = coeff.no = 1;
  coeff.quant = in.quant;
  coeff.offset = in.offset;
  coeff.delta = in.delta;
  coeff.min = in.min;
  coeff.max = in.max;
  coeff.is_signed = in.is_signed;
  npu_tensor_descriptor bias{};
  bias.x = tiling_->bias_count;
  bias.y = bias.ni = bias.no = 1;
  bias.quant = NPU_QUANT_TF32;
  bias.delta = 1.0;
  bias.is_signed = in.is_signed;
  return config_data(NPU_DATA_COEFF, coeff) | config_data(NPU_DATA_BIAS, bias);
}

int npu_kernel_eltwise::accumulator_info(int& bits, float& scale) const {
  bits = 32;
  scale = tiling_->out_scale;
  return 0;
}

int npu_kernel_eltwise::initialize(bool final) {
  npu_log* log = npu_log::get_singleton();
  if (!configured(NPU_DATA_INPUT) || !configured(NPU_DATA_INPUT2)) {
    log->print(1, "Error: No two valid input");
    return -4;
  }
  npu_eltwise_tiling& t = *tiling_;
  t.element_count = npu_eltwise_stream::element_count(layout(NPU_DATA_INPUT), desc(NPU_DATA_INPUT));
  t.granule = get_param(NPU_PARAM_KERNEL_1);
  t.block_size = get_param(NPU_PARAM_KERNEL_2);
  if (t.granule == 0 || t.granule == npu_param_unset) {
    t.granule = kDefaultBlock;
    t.block_size = kDefaultBlock;
  }
  if (t.block_size == 0) {
    return -1;
  }
  t.input_count = 2;
  t.block_count = npu_helper::ceil_div(t.element_count, t.block_size);
  t.block_count_inner = t.block_count;
  t.block_count_outer = 1;
  uint32_t a = 0;
  uint32_t b = 0;
  if (npu_helper::factorize(t.block_count, kMaxBlocks, a, b) == 0) {
    t.block_count_inner = a;
    t.block_count_outer = b;
  }
  if (t.block_count_inner > kMaxBlocks || t.block_count_outer > kMaxBlocks) {
    return -1;
  }

  const uint32_t in_bytes = bytes_of(desc(NPU_DATA_INPUT));
  const uint32_t out_bytes = bytes_of(desc(NPU_DATA_OUTPUT));
  t.input = {1, 2, 0, in_bytes, true, 0};
  t.bias = {2, 4, 0, 4, false, 1};
  t.coeff = {0, 2, 0, 2, false, 1};
  t.output = {2, out_bytes, 0, out_bytes, true, 0};
  t.bias_count = 32;
  t.coeff_count = 64;

  // Both inputs' blocks share one input buffer.
  const uint64_t input_unit = uint64_t{2} * t.block_size * 2;
  uint32_t i_buf = get_param(NPU_PARAM_I_BUF);
  if (i_buf == npu_param_unset) {
    i_buf = cal_buf_count(8, unit32(input_unit), npu_hw::tcm_size(NPU_TCM_1));
  }
  uint32_t o_buf = get_param(NPU_PARAM_O_BUF);
  if (o_buf == npu_param_unset) {
    const uint32_t free = npu_hw::tcm_size(NPU_TCM_2) - kBiasBytes;
    o_buf = free == 0 ? 0
                      : cal_buf_count(8, unit32(uint64_t{t.output.tcm_bpv} * t.block_size), free);
  }
  t.input.sync_buf_count = i_buf;
  t.output.sync_buf_count = o_buf;
  const uint64_t bias_addr = uint64_t{t.output.tcm_bpv} * t.block_size * o_buf;
  if (bias_addr + kBiasBytes > kBiasTcmEnd) {
    log->print(1, "Error: Out of range for bias");
    return -1;
  }
  t.bias.tcm_addr = static_cast<uint32_t>(bias_addr);
  if (t.block_size % t.granule != 0) {
    return -1;
  }
  if (input_unit * i_buf > 65536) {
    log->print(1, "Error: Out of range for input block size = %d", static_cast<int>(t.block_size));
    return -1;
  }
  // A buffer count of 0 (a tuning row, or a block too large for any
  // buffer) leaves the channels nothing to cycle.
  if (i_buf == 0 || o_buf == 0) {
    return -1;
  }
  if (!final) {
    setup_dma_layout_requirement();
  }
  config_coeff_bias();
  return npu_kernel::initialize(final);
}

npu_param_space& npu_kernel_eltwise::get_param_space() {
  param_space_.clear();
  search_steps_ = 0;
  const uint64_t n = npu_eltwise_stream::element_count(layout(NPU_DATA_INPUT), desc(NPU_DATA_INPUT));
  const uint32_t ob = bytes_of(desc(NPU_DATA_OUTPUT));
  for (uint32_t g : {4u, 8u, 16u, 32u}) {
    const uint32_t granule = 16 * g;
    if (n + granule - 1 > 0xFFFFFFFFu) {
      continue;
    }
    const uint32_t steps = npu_helper::ceil_div(static_cast<uint32_t>(n), granule);
    for (uint32_t k = 1; k <= steps; ++k) {
      ++search_steps_;
      const uint32_t block = k * granule;
      // Larger blocks only need more buffer room: the first that does not
      // fit ends the walk, before any block count is split.
      const uint32_t i_buf = cal_buf_count(8, unit32(uint64_t{4} * block), 65536);
      const uint32_t o_buf = cal_buf_count(8, unit32(uint64_t{block} * ob), 32640);
      if (i_buf == 0 || o_buf == 0) {
        break;
      }
      const uint32_t nb = npu_helper::ceil_div(static_cast<uint32_t>(n), block);
      uint32_t a = 0;
      uint32_t b = 0;
      if (nb > kMaxBlocks && npu_helper::factorize(nb, kMaxBlocks, a, b) != 0) {
        continue;
      }
      param_space_.push_back(npu_eltwise_stream::candidate(block, granule, i_buf, o_buf));
    }
  }
  return param_space_;
}

npu_perf_data& npu_kernel_eltwise::get_perf(npu_mem_model&) {
  const npu_eltwise_tiling& t = *tiling_;
  perf_.preference = t.block_size;
  perf_.cycles = t.block_size * t.block_count;
  perf_.rank = t.input.sync_buf_count == 1 || t.output.sync_buf_count == 1 ? 200 : 100;
  return perf_;
}

int npu_kernel_eltwise::setup_dma_layout_requirement() {
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  npu_data_layout_descriptor blocked{};
  blocked.dim_count = 4;
  blocked.dims[0] = {NPU_DIM_NI, 32, 0, 0};
  blocked.dims[1] = {NPU_DIM_X, in.x, 0, 0};
  blocked.dims[2] = {NPU_DIM_NI, npu_helper::ceil_div(in.ni, 32), 0, 0};
  blocked.dims[3] = {NPU_DIM_Y, in.y, 0, 0};
  // Room behind the data for the part of the last block that lies beyond
  // it, as the channel reads each input.
  const uint64_t covered = uint64_t{tiling_->block_size} * tiling_->block_count;
  blocked.header_size = npu_eltwise_stream::slack_bytes(
      covered, npu_eltwise_stream::extent_product(blocked), tiling_->input.ddr_bpv);
  if (!layout_configured(NPU_DATA_INPUT)) {
    set_layout(NPU_DATA_INPUT, blocked);
  }
  if (!layout_configured(NPU_DATA_INPUT2)) {
    set_layout(NPU_DATA_INPUT2, blocked);
  }
  if (!layout_configured(NPU_DATA_OUTPUT)) {
    npu_data_layout_descriptor out = layout(NPU_DATA_INPUT);
    uint32_t x = 1, y = 1, ni = 1, no = 1;
    for (int32_t i = 0; i < out.dim_count && i < out.max_dims; ++i) {
      uint32_t* p = out.dims[i].dim == NPU_DIM_X    ? &x
                    : out.dims[i].dim == NPU_DIM_Y  ? &y
                    : out.dims[i].dim == NPU_DIM_NI ? &ni
                    : out.dims[i].dim == NPU_DIM_NO ? &no
                                                    : nullptr;
      if (p != nullptr) *p *= out.dims[i].size;
    }
    out.header_size = npu_eltwise_stream::slack_bytes(covered, uint64_t{x} * y * ni * no,
                                                      tiling_->output.ddr_bpv);
    set_layout(NPU_DATA_OUTPUT, out);
  }
  npu_data_layout_descriptor coeff{};
  coeff.dim_count = 1;
  coeff.dims[0] = {NPU_DIM_X, 64, 0, 0};
  set_layout(NPU_DATA_COEFF, coeff);
  npu_data_layout_descriptor bias{};
  bias.dim_count = 1;
  bias.dims[0] = {NPU_DIM_X, 32, 0, 0};
  set_layout(NPU_DATA_BIAS, bias);
  return 0;
}

uint64_t npu_kernel_eltwise::read_bytes(npu_data_type item) const {
  if (item != NPU_DATA_INPUT && item != NPU_DATA_INPUT2) {
    return 0;
  }
  // Both inputs are read block by block from their own start, at the
  // input's bytes per value.
  const npu_eltwise_tiling& t = *tiling_;
  return npu_eltwise_stream::read_bytes(t.block_size, t.block_count, t.input.ddr_bpv);
}

bool npu_kernel_eltwise::read_order(npu_data_type& first, npu_data_type& second) const {
  if (tiling_->first_input == 0) {
    first = NPU_DATA_INPUT;
    second = NPU_DATA_INPUT2;
    return true;
  }
  if (tiling_->first_input == 5) {
    first = NPU_DATA_INPUT2;
    second = NPU_DATA_INPUT;
    return true;
  }
  return false;
}

int npu_kernel_eltwise::init_dma() {
  if (!configured(NPU_DATA_INPUT) || !configured(NPU_DATA_INPUT2)) {
    return -1;
  }
  int status = init_dma_input();
  if (status != 0) {
    return status;
  }
  if (configured(NPU_DATA_COEFF)) {
    status = init_1d_dma(NPU_DATA_COEFF, kCoeffBytes, tiling_->coeff, 1);
    if (status != 0) return status;
  }
  if (configured(NPU_DATA_BIAS)) {
    status = init_1d_dma(NPU_DATA_BIAS, kBiasBytes, tiling_->bias, 1);
    if (status != 0) return status;
  }
  return configured(NPU_DATA_OUTPUT) ? init_dma_output() : 0;
}

int npu_kernel_eltwise::init_dma_input() {
  // The channel reads the lower buffer and then the other one at a fixed
  // distance. The memory records stay as planned: the section takes the
  // lower one's address, so building again reads the same order.
  npu_data_type first;
  npu_data_type second;
  if (!read_order(first, second)) {
    return -5;
  }
  const npu_eltwise_tiling& t = *tiling_;
  if (desc(NPU_DATA_INPUT).compressed || desc(NPU_DATA_INPUT2).compressed) {
    return -1;
  }
  if (!dma_[NPU_DATA_INPUT]) {
    dma_[NPU_DATA_INPUT] = std::make_unique<npu_dma_section_input>(get_name() + "_input_read_dma_cfg");
  }
  npu_dma_section* section = dma_section(NPU_DATA_INPUT);
  const uint32_t distance = mem(second).addr - mem(first).addr;
  const uint32_t bytes = t.block_size * t.input.ddr_bpv;
  const npu_dma_ddr_info ddr = dma_ddr_record(first, 0);
  const npu_dma_tcm_info tcm = npu_eltwise_stream::tcm(t.input);
  npu_dma_block_movement_11 block =
      npu_eltwise_stream::block(bytes, t.block_count_inner, t.block_count_outer, true, false);
  block.dims[2] = {2, 2, 1, 0, 0};
  block.row_incr = distance;
  block.dim0_incr = bytes;
  const npu_dma_general_20 general =
      npu_eltwise_stream::general(t.input, desc(NPU_DATA_INPUT).is_signed);
  return npu_eltwise_stream::configure_read(*section, ddr, tcm, block, general);
}

int npu_kernel_eltwise::init_dma_output() {
  const npu_eltwise_tiling& t = *tiling_;
  if (!dma_[NPU_DATA_OUTPUT]) {
    dma_[NPU_DATA_OUTPUT] =
        std::make_unique<npu_dma_section_output>(get_name() + "_output_write_dma_cfg");
  }
  npu_dma_section* section = dma_section(NPU_DATA_OUTPUT);
  const uint32_t bytes = t.block_size * t.output.ddr_bpv;
  npu_dma_block_movement_11 block =
      npu_eltwise_stream::block(bytes, t.block_count_inner, t.block_count_outer, false, true);
  block.dim0_incr = bytes;
  const npu_dma_general_20 general = npu_eltwise_stream::general(t.output, false);
  npu_dma_tcm_info tcm = npu_eltwise_stream::tcm(t.output);
  tcm.addr_limit_en = true;
  tcm.client_blk_size = tcm.client_last_blk_size = t.block_size * t.output.tcm_bpv;
  const npu_dma_ddr_info ddr = dma_ddr_record(NPU_DATA_OUTPUT, 0);
  const bool compressed = desc(NPU_DATA_OUTPUT).compressed;
  const npu_dma_kwyf kwyf = compressed ? dma_kwyf_record(NPU_DATA_OUTPUT) : npu_dma_kwyf{};
  return npu_eltwise_stream::configure_write(*section, block, general,
                                             compressed ? &kwyf : nullptr, ddr, tcm);
}

int npu_kernel_eltwise::generate_acs_comment(std::ostream& os, int n) {
  const npu_eltwise_tiling& t = *tiling_;
  npu_data_type first = NPU_DATA_INPUT;
  npu_data_type second = NPU_DATA_INPUT2;
  read_order(first, second);
  os << "//input 1 addr:0x" << std::hex << mem(first).addr << ", input 2 addr:0x"
     << mem(second).addr << std::dec << std::endl;
  os << "//coeff1:0x" << std::hex << t.coeff1 << ", coeff2:0x" << t.coeff2 << ", bias:0x"
     << static_cast<uint32_t>(t.bias_term) << std::dec << std::endl;
  os << "//offset1:" << t.offset1 << " offset2:" << t.offset2 << " coeff1:" << t.coeff1
     << ", coeff2:" << t.coeff2 << ", bias:" << t.bias_term << std::endl;
  npu_kernel::generate_acs_comment(os, n);
  dump_op_info(os);
  return 0;
}
