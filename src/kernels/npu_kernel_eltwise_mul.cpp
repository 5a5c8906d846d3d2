#include "kernels/npu_kernel_eltwise_mul.h"

#include <ostream>

#include "graph/npu_log.h"
#include "kernels/npu_cal_record_builder.h"
#include "kernels/npu_eltwise_stream.h"
#include "kernels/npu_helper.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_dma_section_input.h"
#include "sections/npu_dma_section_output.h"
#include "sections/npu_hw.h"

namespace {

using rb = npu_cal_record_builder;

constexpr uint32_t kMaxBlocks = 16384;
constexpr uint32_t kLoops = 3;
constexpr uint32_t kStepLoop = 2;  // the innermost loop of the input source
constexpr uint32_t kMult = 2;
constexpr uint32_t kNoOperand = 5;

uint32_t bytes_of(const npu_tensor_descriptor& d) { return npu_is_16bit_quant(d.quant) ? 2 : 1; }

uint32_t unit32(uint64_t unit) {
  return unit > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(unit);
}

}  // namespace

npu_kernel_eltwise_mul::npu_kernel_eltwise_mul(const std::string& name)
    : npu_kernel(name, NPU_OP_ELEMENTWISE_MUL),
      tiling_(std::make_unique<npu_eltwise_mul_tiling>()) {}

npu_kernel_eltwise_mul::~npu_kernel_eltwise_mul() = default;

int npu_kernel_eltwise_mul::accumulator_info(int& bits, float& scale) const {
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  bits = npu_is_16bit_quant(in.quant) ? 32 : 16;
  scale = static_cast<float>(in.delta * desc(NPU_DATA_INPUT2).delta);
  return 0;
}

uint32_t npu_kernel_eltwise_mul::get_kwyf_dma_slice_x(npu_data_type) const { return 0; }

int npu_kernel_eltwise_mul::initialize(bool final) {
  npu_log* log = npu_log::get_singleton();
  if (!configured(NPU_DATA_INPUT) || !configured(NPU_DATA_INPUT2)) {
    log->print(1, "Error: No two valid input");
    return -4;
  }
  if (!configured(NPU_DATA_OUTPUT)) {
    log->print(1, "Error: No valid output");
    return -4;
  }
  npu_eltwise_mul_tiling& t = *tiling_;
  const uint32_t b_in = bytes_of(desc(NPU_DATA_INPUT));
  const uint32_t b_in2 = bytes_of(desc(NPU_DATA_INPUT2));
  const uint32_t b_out = bytes_of(desc(NPU_DATA_OUTPUT));
  t.wide_mode = b_in == 2 || b_in2 == 2 || b_out == 2;
  const uint32_t w = t.wide_mode ? 2 : 1;
  t.input = {0, w, 0, b_in, true, 0};
  t.output = {1, b_out, 0, b_out, true, 0};
  t.input2 = {2, w, 0, b_in2, true, 0};
  t.granule = get_param(NPU_PARAM_KERNEL_1);
  t.block_size = get_param(NPU_PARAM_KERNEL_2);
  t.element_count = npu_eltwise_stream::element_count(layout(NPU_DATA_INPUT), desc(NPU_DATA_INPUT));
  // Every block moved is also computed, step by step: the block size is a
  // whole number of steps, and the blocks cover the data with less than
  // one block to spare.
  if (t.granule == 0 || t.granule == npu_param_unset || t.block_size == 0 ||
      t.block_size == npu_param_unset || t.block_size % t.granule != 0) {
    return -1;
  }
  t.block_count = npu_helper::ceil_div(t.element_count, t.block_size);
  if (npu_helper::factorize(t.block_count, kMaxBlocks, t.block_count_inner,
                            t.block_count_outer) != 0 ||
      t.block_count_inner > kMaxBlocks || t.block_count_outer > kMaxBlocks) {
    return -1;
  }
  const uint32_t i_buf = get_param(NPU_PARAM_I_BUF);
  const uint32_t o_buf = get_param(NPU_PARAM_O_BUF);
  if (i_buf == 0 || i_buf == npu_param_unset || o_buf == 0 || o_buf == npu_param_unset) {
    return -1;
  }
  t.input.sync_buf_count = i_buf;
  t.input2.sync_buf_count = i_buf;
  t.output.sync_buf_count = o_buf;
  if (!final) {
    setup_dma_layout_requirement();
  }
  return npu_kernel::initialize(final);
}

npu_param_space& npu_kernel_eltwise_mul::get_param_space() {
  param_space_.clear();
  const uint64_t n = npu_eltwise_stream::element_count(layout(NPU_DATA_INPUT), desc(NPU_DATA_INPUT));
  const uint32_t b_in = bytes_of(desc(NPU_DATA_INPUT));
  const uint32_t b_in2 = bytes_of(desc(NPU_DATA_INPUT2));
  const uint32_t b_out = bytes_of(desc(NPU_DATA_OUTPUT));
  const bool narrow = b_in == 1 && b_in2 == 1 && b_out == 1;
  const uint32_t granule = narrow ? 1024 : 512;
  const uint32_t w = narrow ? 1 : 2;
  const uint64_t count = (n + granule - 1) >> (narrow ? 10 : 9);
  for (uint64_t k = 1; k <= count; ++k) {
    const uint64_t block = k * granule;
    const uint32_t i_buf = cal_buf_count(8, unit32(block * w), 32768);
    if (i_buf == 0) break;
    const uint32_t o_buf = cal_buf_count(8, unit32(block * b_out), 65536);
    if (o_buf == 0) break;
    param_space_.push_back(
        npu_eltwise_stream::candidate(static_cast<uint32_t>(block), granule, i_buf, o_buf));
  }
  return param_space_;
}

npu_perf_data& npu_kernel_eltwise_mul::get_perf(npu_mem_model&) {
  const npu_eltwise_mul_tiling& t = *tiling_;
  perf_.preference = t.block_size;
  perf_.cycles = t.block_size * t.block_count;
  perf_.rank = 100;
  if (t.input.sync_buf_count == 1) perf_.rank *= 2;
  if (t.output.sync_buf_count == 1) perf_.rank *= 2;
  return perf_;
}

int npu_kernel_eltwise_mul::setup_dma_layout_requirement() {
  const npu_eltwise_mul_tiling& t = *tiling_;
  const uint64_t covered = uint64_t{t.block_size} * t.block_count;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  if (!layout_configured(NPU_DATA_INPUT)) {
    npu_data_layout_descriptor l = layout(NPU_DATA_INPUT);
    l.dim_count = 4;
    l.dims[0].dim = NPU_DIM_NI;
    l.dims[0].size = 32;
    l.dims[1].dim = NPU_DIM_X;
    l.dims[1].size = in.x;
    l.dims[2].dim = NPU_DIM_NI;
    l.dims[2].size = npu_helper::ceil_div(in.ni, 32);
    l.dims[3].dim = NPU_DIM_Y;
    l.dims[3].size = in.y;
    l.header_size = npu_eltwise_stream::slack_bytes(
        covered, npu_eltwise_stream::extent_product(l), t.input.ddr_bpv);
    set_layout(NPU_DATA_INPUT, l);
  }
  // The second input and the output take the input's shape; each one's
  // slack is sized by its own bytes per value.
  const struct {
    npu_data_type item;
    uint32_t bpv;
  } copies[] = {{NPU_DATA_INPUT2, t.input2.ddr_bpv}, {NPU_DATA_OUTPUT, t.output.ddr_bpv}};
  for (const auto& c : copies) {
    if (layout_configured(c.item)) continue;
    npu_data_layout_descriptor l = layout(NPU_DATA_INPUT);
    l.header_size =
        npu_eltwise_stream::slack_bytes(covered, npu_eltwise_stream::extent_product(l), c.bpv);
    set_layout(c.item, l);
  }
  if (layout(NPU_DATA_INPUT).dim_count != layout(NPU_DATA_INPUT2).dim_count) {
    npu_log::get_singleton()->print(1, "Error: No valid input");
    return -4;
  }
  return 0;
}

uint64_t npu_kernel_eltwise_mul::read_bytes(npu_data_type item) const {
  const npu_eltwise_mul_tiling& t = *tiling_;
  if (item != NPU_DATA_INPUT && item != NPU_DATA_INPUT2) {
    return 0;
  }
  const npu_data_descriptor_i& d = item == NPU_DATA_INPUT ? t.input : t.input2;
  return npu_eltwise_stream::read_bytes(t.block_size, t.block_count, d.ddr_bpv);
}

int npu_kernel_eltwise_mul::init_dma() {
  if (!configured(NPU_DATA_INPUT) || !configured(NPU_DATA_INPUT2)) {
    return -1;
  }
  const int status = init_dma_input(NPU_DATA_INPUT) | init_dma_input(NPU_DATA_INPUT2);
  if (status != 0) {
    return status;
  }
  return configured(NPU_DATA_OUTPUT) ? init_dma_output() : 0;
}

int npu_kernel_eltwise_mul::init_dma_input(npu_data_type item) {
  if (desc(item).compressed) {
    return -1;
  }
  const npu_eltwise_mul_tiling& t = *tiling_;
  const npu_data_descriptor_i& d = item == NPU_DATA_INPUT ? t.input : t.input2;
  if (!dma_[item]) {
    dma_[item] = std::make_unique<npu_dma_section_input>(get_name() + "_" +
                                                         npu_data_type_names[item] +
                                                         "_read_dma_cfg");
  }
  npu_dma_section* section = dma_section(item);
  const npu_dma_ddr_info ddr = dma_ddr_record(item, 0);
  const npu_dma_tcm_info tcm = npu_eltwise_stream::tcm(d);
  const npu_dma_block_movement_11 block = npu_eltwise_stream::block(
      t.block_size * d.ddr_bpv, t.block_count_inner, t.block_count_outer, true, false);
  const npu_dma_general_20 general = npu_eltwise_stream::general(d, desc(item).is_signed);
  return npu_eltwise_stream::configure_read(*section, ddr, tcm, block, general);
}

int npu_kernel_eltwise_mul::init_dma_output() {
  const npu_eltwise_mul_tiling& t = *tiling_;
  if (!dma_[NPU_DATA_OUTPUT]) {
    dma_[NPU_DATA_OUTPUT] =
        std::make_unique<npu_dma_section_output>(get_name() + "_output_write_dma_cfg");
  }
  npu_dma_section* section = dma_section(NPU_DATA_OUTPUT);
  const npu_dma_block_movement_11 block = npu_eltwise_stream::block(
      t.block_size * t.output.ddr_bpv, t.block_count_inner, t.block_count_outer, false, false);
  const npu_dma_general_20 general = npu_eltwise_stream::general(t.output, false);
  npu_dma_tcm_info tcm = npu_eltwise_stream::tcm(t.output);
  tcm.client_blk_size = tcm.client_last_blk_size = t.block_size * t.output.tcm_bpv;
  const npu_dma_ddr_info ddr = dma_ddr_record(NPU_DATA_OUTPUT, 0);
  const bool compressed = desc(NPU_DATA_OUTPUT).compressed;
  const npu_dma_kwyf kwyf = compressed ? dma_kwyf_record(NPU_DATA_OUTPUT) : npu_dma_kwyf{};
  return npu_eltwise_stream::configure_write(*section, block, general,
                                             compressed ? &kwyf : nullptr, ddr, tcm);
}

int npu_kernel_eltwise_mul::init_cal() {
  if (!cal_) {
    cal_ = std::make_unique<npu_cal_section>(get_name() + "_cal");
  }
  // The second input feeds the compute array as its kernel operand.
  int status = init_cal_data_source(NPU_CAL_SOURCE_INPUT, NPU_DATA_INPUT);
  status |= init_cal_data_source(NPU_CAL_SOURCE_KERNEL, NPU_DATA_INPUT2);
  status |= init_cal_data_source(NPU_CAL_SOURCE_OUTPUT, NPU_DATA_OUTPUT);
  for (uint32_t source : {NPU_CAL_SOURCE_INPUT, NPU_CAL_SOURCE_KERNEL}) {
    npu_cal_data_loader l = rb::loader(source, 0);
    status |= cal_section()->configure(NPU_CAL_CONFIGURE_DATA_LOADER, &l);
  }
  status |= init_cal_data_operator();
  const int end = init_cal_activation();
  return end != 0 ? end : status;
}

int npu_kernel_eltwise_mul::init_cal_data_source(uint32_t source, npu_data_type item) {
  const npu_eltwise_mul_tiling& t = *tiling_;
  const npu_data_descriptor_i& d = item == NPU_DATA_INPUT    ? t.input
                                   : item == NPU_DATA_INPUT2 ? t.input2
                                                             : t.output;
  const uint32_t steps = t.block_size / t.granule;
  const uint32_t w = d.tcm_bpv;
  npu_cal_data_source s =
      rb::source(static_cast<npu_cal_source_type>(source), d, desc(item),
                 {{t.block_count_outer,
                   rb::wrap(uint64_t{t.block_size} * w * t.block_count_inner, d.tcm)},
                  {t.block_count_inner, t.block_size * w},
                  {steps, t.granule * w}});
  s.iter_cnt_max = steps;
  s.iter_cnt_done_sync = steps;
  s.iter_reset_loop = kLoops;
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_eltwise_mul::init_cal_data_operator() {
  npu_cal_data_operator op{};
  op.entry_count = 2;
  for (int i = 0; i < 2; ++i) {
    npu_cal_operator_entry& e = op.entry[i];
    e.tag = 0;
    e.kind = kMult;
    e.op_a = NPU_CAL_SOURCE_INPUT;
    e.op_b = NPU_CAL_SOURCE_KERNEL;
    e.op_c = kNoOperand;
    e.rnd_mode = algo_config_[NPU_ALGO_CONFIG_0] != 0 ? 1 : 0;
    e.rnd_val = algo_config_[NPU_ALGO_CONFIG_1];
    // Every step multiplies: the two entries cover its first and its other
    // iterations.
    e.predicate = rb::predicate(i == 1, npu_cal_loop_condition::kFirst, {kStepLoop});
  }
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_OPERATOR, &op);
}

int npu_kernel_eltwise_mul::init_cal_activation() {
  const bool cubic = activation_.type == NPU_ACTIVATION_CUBIC;
  const uint32_t prelu = cubic && configured(NPU_DATA_COEFF) ? NPU_CAL_SOURCE_PRELU : kNoOperand;
  // The activation, the store and the final destination.
  return npu_eltwise_stream::output_stage(
      *cal_section(), activation_, algo_config_[NPU_ALGO_CONFIG_0] != 0, tiling_->granule,
      desc(NPU_DATA_OUTPUT).is_signed, kStepLoop, prelu,
      tiling_->output.tcm_bpv * tiling_->granule);
}

int npu_kernel_eltwise_mul::generate_acs_comment(std::ostream& os, int n) {
  npu_kernel::generate_acs_comment(os, n);
  dump_op_info(os);
  return 0;
}
