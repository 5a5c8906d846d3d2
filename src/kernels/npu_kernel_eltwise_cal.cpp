// The element-wise add and subtract program: both inputs' blocks from one
// buffer, each multiplied by its coefficient vector and accumulated on the
// bias, then requantised once.
#include "kernels/npu_cal_record_builder.h"
#include "kernels/npu_eltwise_stream.h"
#include "kernels/npu_helper.h"
#include "kernels/npu_kernel_eltwise.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw.h"

namespace {

using rb = npu_cal_record_builder;

// The input source's innermost loop alternates between the two inputs'
// blocks; the predicates test it.
constexpr uint32_t kInputLoop = 3;
constexpr uint32_t kLoops = 4;
constexpr uint32_t kNoOperand = 5;

// Operator kinds of the first and the second value read.
struct combination {
  uint32_t first;
  uint32_t second;
};
constexpr uint32_t kMiac = 3;
constexpr uint32_t kMisub = 4;
constexpr uint32_t kMeac = 7;
constexpr uint32_t kMesub = 8;

}  // namespace

int npu_kernel_eltwise::init_cal() {
  if (!cal_) {
    cal_ = std::make_unique<npu_cal_section>(get_name() + "_cal");
  }
  int status = init_cal_data_source();
  status |= init_cal_data_loader();
  if (get_op_type() != NPU_OP_ELEMENTWISE_ADD && get_op_type() != NPU_OP_ELEMENTWISE_SUB) {
    return -1;
  }
  // A subtraction whose read order is unknown cannot pick its kinds.
  const int op = init_cal_data_operator();
  if (op != 0) {
    return op;
  }
  const int end = init_cal_activation();
  return end != 0 ? end : status;
}

int npu_kernel_eltwise::init_cal_data_source() {
  const npu_eltwise_tiling& t = *tiling_;
  const uint32_t steps = t.granule == 0 ? 0 : t.block_size / t.granule;
  const uint32_t inner = t.block_count_inner;
  const uint32_t outer = t.block_count_outer;
  const uint32_t ob = t.output.tcm_bpv;
  const int32_t tcm = t.input.tcm;
  const uint64_t pair = uint64_t{2} * t.block_size * 2;  // both inputs' blocks
  auto finish = [&](npu_cal_data_source& s, uint32_t iterations) {
    s.iter_cnt_max = iterations;
    s.iter_cnt_done_sync = iterations;
    s.iter_reset_loop = kLoops;
    return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
  };
  int status = 0;
  if (configured(NPU_DATA_INPUT)) {
    npu_cal_data_source s = rb::source(NPU_CAL_SOURCE_INPUT, t.input, desc(NPU_DATA_INPUT),
                                       {{outer, rb::wrap(pair * inner, tcm)},
                                        {inner, rb::wrap(pair, tcm)},
                                        {steps, 2 * t.granule},
                                        {2, 2 * t.block_size}});
    status |= finish(s, 2 * steps);
  }
  if (configured(NPU_DATA_COEFF)) {
    npu_cal_data_source s = rb::source(NPU_CAL_SOURCE_KERNEL, t.coeff, desc(NPU_DATA_COEFF),
                                       {{outer, 0}, {inner, 0}, {steps, 0}, {2, 64}});
    status |= finish(s, 0);
  }
  if (configured(NPU_DATA_BIAS)) {
    npu_cal_data_source s = rb::source(NPU_CAL_SOURCE_BIAS, t.bias, desc(NPU_DATA_BIAS),
                                       {{outer, 0}, {inner, 0}, {steps, 0}, {1, 0}});
    status |= finish(s, 0);
  }
  if (configured(NPU_DATA_OUTPUT)) {
    const uint32_t o_buf = t.output.sync_buf_count;
    npu_cal_data_source s = rb::source(NPU_CAL_SOURCE_OUTPUT, t.output, desc(NPU_DATA_OUTPUT),
                                       {{outer, 0},
                                        {npu_helper::ceil_div(inner, o_buf), 0},
                                        {o_buf, t.block_size * ob},
                                        {steps, t.granule * ob}});
    s.rollover = true;
    status |= finish(s, steps);
  }
  return status;
}

int npu_kernel_eltwise::init_cal_data_loader() {
  const bool v20 = npu_hw::VERSION != NPU_VERSION_1_1;
  const npu_cal_ins_predicate first =
      rb::predicate(false, npu_cal_loop_condition::kFirst, {kInputLoop});
  int status = 0;
  npu_cal_data_loader input =
      rb::loader(NPU_CAL_SOURCE_INPUT, v20 && tiling_->granule == 64 ? 10 : 0);
  status |= cal_section()->configure(NPU_CAL_CONFIGURE_DATA_LOADER, &input);
  npu_cal_data_loader coeff = rb::loader(NPU_CAL_SOURCE_KERNEL, 1);
  status |= cal_section()->configure(NPU_CAL_CONFIGURE_DATA_LOADER, &coeff);
  // The 32-bit bias enters the accumulator with the first value: in two
  // halves on hardware 1.1, at once on 2.0.
  npu_cal_data_loader bias = rb::loader(NPU_CAL_SOURCE_BIAS, v20 ? 9 : 1, -1, first);
  if (!v20) {
    bias.entry_count = 2;
    bias.entry[0].c_part = 1;
    bias.entry[1] = bias.entry[0];
    bias.entry[1].c_part = 2;
  }
  status |= cal_section()->configure(NPU_CAL_CONFIGURE_DATA_LOADER, &bias);
  return status;
}

int npu_kernel_eltwise::init_cal_data_operator() {
  // The value of the second input is always the one subtracted, whichever
  // input the channel reads first.
  combination kinds{kMeac, kMiac};
  if (get_op_type() == NPU_OP_ELEMENTWISE_SUB) {
    if (tiling_->first_input == 0) {
      kinds = {kMeac, kMisub};
    } else if (tiling_->first_input == 5) {
      kinds = {kMesub, kMiac};
    } else {
      return -5;
    }
  }
  npu_cal_data_operator op{};
  op.entry_count = 2;
  for (int i = 0; i < 2; ++i) {
    npu_cal_operator_entry& e = op.entry[i];
    e.tag = 0;
    e.kind = i == 0 ? kinds.first : kinds.second;
    e.op_a = NPU_CAL_SOURCE_INPUT;
    e.op_b = NPU_CAL_SOURCE_KERNEL;
    e.op_c = i == 0 ? NPU_CAL_SOURCE_BIAS : kNoOperand;
    e.op_c_intlv = i == 0;
    e.rnd_mode = algo_config_[NPU_ALGO_CONFIG_0] != 0 ? 1 : 0;
    e.rnd_val = algo_config_[NPU_ALGO_CONFIG_1];
    e.predicate = rb::predicate(i == 1, npu_cal_loop_condition::kFirst, {kInputLoop});
  }
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_OPERATOR, &op);
}

int npu_kernel_eltwise::init_cal_activation() {
  // The activation, the store and the final destination.
  return npu_eltwise_stream::output_stage(
      *cal_section(), activation_, algo_config_[NPU_ALGO_CONFIG_0] != 0, tiling_->granule,
      desc(NPU_DATA_OUTPUT).is_signed, kInputLoop, kNoOperand,
      tiling_->output.tcm_bpv * tiling_->granule);
}
