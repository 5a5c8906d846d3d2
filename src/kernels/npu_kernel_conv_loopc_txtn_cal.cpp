// The image-major convolution's compute-array program: the input source
// walks the window innermost (column, row, channel), so loops 5 to 7
// accumulate; the first step starts from the bias.
#include "kernels/npu_conv_cal_records.h"
#include "kernels/npu_helper.h"
#include "kernels/npu_kernel_conv_loopc_txtn.h"
#include "sections/npu_cal_section.h"

namespace {

using npu_conv_cal::make_source;
using npu_conv_cal::predicate;
using npu_conv_cal::wrap;

// Every source's reset loop: past the eight loops of the input source.
constexpr uint32_t kResetLoop = 8;
// Fills op_c of the operator entry that accumulates on, which takes no third input, and goes to
// the activation record in the same sense.
constexpr uint32_t kNoOperand = 5;

// Loops 5, 6 and 7 of the input source are input channel, kernel row and kernel column, so the
// condition is tested over one whole window. With neg set the predicate holds on the opposite
// steps. Reordering the source loops would require changing this list too.
npu_cal_ins_predicate accumulation(bool neg, uint32_t condition) {
  return predicate(neg, condition, {5, 6, 7});
}

// The array works on 32 output columns at a time; a width of 40 takes two groups, the second only
// partly used.
uint32_t x_groups(const npu_conv_txtn_tiling& t) { return npu_helper::ceil_div(t.xout_slice, 32); }

}  // namespace

int npu_kernel_conv_loopc_txtn::init_cal() {
  if (!cal_) {
    cal_ = std::make_unique<npu_cal_section>(get_name() + "_cal");
  }
  if (const int s = init_cal_data_source()) {
    return s;
  }
  init_cal_data_loader();
  init_cal_data_operator();
  if (const int s = init_cal_activation()) {
    return s;
  }
  return init_cal_data_store();
}

// The input source is virtual so that a derived kernel can replace it, and its failure ends the
// setup. The other three are all configured before their statuses are merged, so a non-zero result
// tells that one failed but not which.
int npu_kernel_conv_loopc_txtn::init_cal_data_source() {
  if (const int s = init_cal_input_data_source()) {
    return s;
  }
  int status = init_cal_kernel_data_source();
  status |= init_cal_bias_data_source();
  return status | init_cal_output_data_source();
}

int npu_kernel_conv_loopc_txtn::init_cal_input_data_source() {
  const npu_conv_txtn_tiling& t = *tiling_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  // Loops run from outermost to innermost and steps are in bytes of the 16-bit elements the input
  // DMA leaves in TCM. Moving on by 32 output columns skips 32 * stride input columns, hence 64 *
  // stride: 128 bytes at stride 2. The zero step for no_blocks reads the same band again for every
  // output group.
  npu_cal_data_source s = make_source(
      NPU_CAL_SOURCE_INPUT, t.input, desc(NPU_DATA_INPUT),
      {
          {t.y_blocks, wrap(uint64_t{t.x_blocks} * t.in_buf_size, t.input.tcm)},
          {t.x_blocks, t.in_buf_size},
          {t.no_blocks, 0},
          {x_groups(t), 64 * stride_x_},
          {t.yout_slice, stride_y_ * t.row_bytes},
          {t.ni_slice, t.yin_slice * t.row_bytes},
          {w.y, t.row_bytes},
          {w.x, 2},
      },
      kResetLoop);
  // Rows start after the padding moved to the left.
  s.init = t.input.tcm_addr + 2 * t.left_extra;
  // Counts the steps spent on one input buffer, that is all loops inside the y and x blocks. A 3x3
  // kernel with 4 output groups, 3 channels, 2 rows and 2 x groups gives 9 * 4 * 3 * 2 * 2 = 432.
  // Adding or moving a loop has to be reflected here.
  s.iter_cnt_max = w.x * w.y * t.no_blocks * t.ni_slice * t.yout_slice * x_groups(t);
  s.iter_cnt_done_sync = s.iter_cnt_max;
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_conv_loopc_txtn::init_cal_kernel_data_source() {
  const npu_conv_txtn_tiling& t = *tiling_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  // One kernel position holds a 16-bit weight for each output channel of the group, 32 bytes for
  // 16 channels. The steps below nest from it: with a 3x3 kernel and 3 input channels they are 32
  // per column, 96 per row, 288 per channel and 864 per output group. Rows, x groups and blocks
  // step by zero because they reuse the same weights.
  const uint32_t tap = 2 * t.no_slice;
  npu_cal_data_source s = make_source(NPU_CAL_SOURCE_KERNEL, t.weight, w,
                                      {
                                          {t.y_blocks, 0},
                                          {t.x_blocks, 0},
                                          {t.no_blocks, tap * w.x * w.y * t.ni_slice},
                                          {x_groups(t), 0},
                                          {t.yout_slice, 0},
                                          {t.ni_slice, tap * w.x * w.y},
                                          {w.y, tap * w.x},
                                          {w.x, tap},
                                      },
                                      kResetLoop);
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_conv_loopc_txtn::init_cal_bias_data_source() {
  const npu_conv_txtn_tiling& t = *tiling_;
  // On 1.1 a group's 16 biases sit in two 128-byte halves.
  const uint32_t group = npu_hw::VERSION == NPU_VERSION_1_1 ? 256 : t.no_slice * 4;
  // The three window loops are left out, as a bias is needed once per window and not at each
  // kernel position. Only a new output group moves the address; all rows and columns of a group
  // share its biases.
  npu_cal_data_source s = make_source(NPU_CAL_SOURCE_BIAS, t.bias, desc(NPU_DATA_BIAS),
                                      {
                                          {t.y_blocks, 0},
                                          {t.x_blocks, 0},
                                          {t.no_blocks, group},
                                          {x_groups(t), 0},
                                          {t.yout_slice, 0},
                                      },
                                      kResetLoop);
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_conv_loopc_txtn::init_cal_output_data_source() {
  const npu_conv_txtn_tiling& t = *tiling_;
  const uint32_t ob = t.output.tcm_bpv;
  const uint32_t o = t.output.sync_buf_count;
  // Bytes of one output buffer, which holds a single group of channels for the whole tile: 16
  // channels of 1 byte over 64 columns and 2 rows take 2048.
  const uint32_t buffer = t.no_slice * ob * t.xout_slice * t.yout_slice;
  // The buffers form a ring: the loop outside these has a zero step, so after o buffers the
  // address returns to the first. With 4 groups and 2 buffers the ring is walked twice per tile.
  // The x groups stay outside the rows, as in the input source, so that each result lands at the
  // position of its window.
  const npu_cal_loop inner[] = {
      {o, buffer},
      {x_groups(t), 32 * t.no_slice * ob},
      {t.yout_slice, t.xout_slice * t.no_slice * ob},
  };
  // The output is the program's written source in slot 5.
  npu_cal_data_source s =
      npu_hw::VERSION == NPU_VERSION_1_1
          ? make_source(NPU_CAL_SOURCE_PSUM_OUT, t.output, desc(NPU_DATA_OUTPUT),
                        {{t.y_blocks, 0},
                         {t.x_blocks, 0},
                         {npu_helper::ceil_div(t.no_blocks, o), 0},
                         inner[0],
                         inner[1],
                         inner[2]},
                        kResetLoop)
          : make_source(NPU_CAL_SOURCE_PSUM_OUT, t.output, desc(NPU_DATA_OUTPUT),
                        {{npu_helper::ceil_div(t.y_blocks * t.x_blocks * t.no_blocks, o), 0},
                         inner[0],
                         inner[1],
                         inner[2]},
                        kResetLoop);
  // A buffer takes one write per x group and row, since the window loops produce a single result;
  // 2 groups by 2 rows make 4 writes.
  s.iter_cnt_max = x_groups(t) * t.yout_slice;
  s.iter_cnt_done_sync = s.iter_cnt_max;
  s.rollover = npu_hw::VERSION != NPU_VERSION_1_1;
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_conv_loopc_txtn::init_cal_data_loader() {
  const npu_cal_ins_predicate first = accumulation(false, npu_cal_loop_condition::kFirst);
  npu_cal_data_loader input = npu_cal_record_builder::loader(NPU_CAL_SOURCE_INPUT, 8);
  // The columns loaded together are spaced by the x stride, which has to agree with the 64 *
  // stride step of the input source.
  input.op_imm = stride_x_;
  int status = cal_section()->configure(NPU_CAL_CONFIGURE_DATA_LOADER, &input);
  npu_cal_data_loader kernel = npu_cal_record_builder::loader(NPU_CAL_SOURCE_KERNEL, 1);
  status |= cal_section()->configure(NPU_CAL_CONFIGURE_DATA_LOADER, &kernel);
  // The bias is loaded on the first step of a window only, matching its source, which has no
  // window loops. On 1.1 the offsets 0 and 128 are the two halves of the 256 bytes that source
  // steps per group.
  npu_cal_data_loader bias{};
  bias.source = NPU_CAL_SOURCE_BIAS;
  if (npu_hw::VERSION == NPU_VERSION_1_1) {
    // The 32-bit biases load as a low and a high half.
    bias.kind = 1;
    bias.entry_count = 2;
    bias.entry[0] = {-1, first, 0, 1};
    bias.entry[1] = {-1, first, 128, 2};
  } else {
    bias.kind = 9;
    bias.entry_count = 1;
    bias.entry[0] = {-1, first, 0, 0};
  }
  return status | cal_section()->configure(NPU_CAL_CONFIGURE_DATA_LOADER, &bias);
}

int npu_kernel_conv_loopc_txtn::init_cal_data_operator() {
  const uint8_t round = algo_config_[NPU_ALGO_CONFIG_0] != 0 ? 1 : 0;
  npu_cal_data_operator op{};
  op.entry_count = 2;
  // The two predicates are complementary, so exactly one entry runs at each step. A 3x3 window
  // over 3 channels has 27 steps: one adds to the bias and 26 add to the running sum. A window of
  // a single step uses only the first entry.
  for (int i = 0; i < 2; ++i) {
    npu_cal_operator_entry& e = op.entry[i];
    e.tag = 0;
    // The first accumulation step starts from the bias (meac), the others
    // accumulate on (miac).
    e.kind = i == 0 ? 7 : 3;
    e.op_a = NPU_CAL_SOURCE_INPUT;
    e.op_b = NPU_CAL_SOURCE_KERNEL;
    e.op_c = i == 0 ? uint32_t{NPU_CAL_SOURCE_BIAS} : kNoOperand;
    e.op_c_intlv = i == 0;
    e.rnd_mode = round;
    e.rnd_val = algo_config_[NPU_ALGO_CONFIG_1];
    e.predicate = accumulation(i == 1, npu_cal_loop_condition::kFirst);
  }
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_OPERATOR, &op);
}

int npu_kernel_conv_loopc_txtn::init_cal_activation() {
  const npu_conv_txtn_tiling& t = *tiling_;
  // An activation type without a code is refused with -4 before the record is built.
  const int code = get_cal_activation_type(activation_.type);
  if (code < 0) {
    return -4;
  }
  const uint8_t round = algo_config_[NPU_ALGO_CONFIG_0] != 0 ? 1 : 0;
  // The last-step predicate keeps partial sums from reaching the output: activation acts once the
  // window's final product has been added.
  npu_cal_activation out = npu_conv_cal::output_activation(
      activation_, static_cast<uint32_t>(code), round, desc(NPU_DATA_OUTPUT).is_signed,
      t.x_group * t.channel_group, kNoOperand, accumulation(false, npu_cal_loop_condition::kLast));
  out.index = NPU_CAL_DEST_PSUM_OUT;
  out.entry[0].tag = 0;
  return cal_section()->configure(NPU_CAL_CONFIGURE_ACTIVATION, &out);
}

int npu_kernel_conv_loopc_txtn::init_cal_data_store() {
  // One store covers the 16 channels of a group, so 16 bytes for 1-byte outputs and 32 for 2-byte
  // ones. The destination has to be the one named by the activation record and by the final
  // destination below.
  npu_cal_data_store store{NPU_CAL_DEST_PSUM_OUT, 0, 16 * tiling_->output.tcm_bpv};
  const int status = cal_section()->configure(NPU_CAL_CONFIGURE_DATA_STORE, &store);
  return status | cal_section()->set_final_data_dest(NPU_CAL_DEST_PSUM_OUT);
}
