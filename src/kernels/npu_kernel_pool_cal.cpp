// The pool kernel's compute-array program: for every output position of a
// tile the window of input values (with weights, a bias or slopes where the
// op has them) is combined in the compute units, requantised in the
// non-linear unit and stored into the output TCM.
#include "kernels/npu_cal_record_builder.h"
#include "kernels/npu_helper.h"
#include "kernels/npu_kernel_pool.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw.h"

namespace {

using rb = npu_cal_record_builder;

// Operand number written for an operator input that is not used, and for the activation's
// prelu_source when the kernel has no slopes.
constexpr uint32_t kNoOperand = 5;
// A reset loop at or past a source's loop count resets nothing.
constexpr int32_t kNoResetLoop = 7;

// Operator kinds.
constexpr uint32_t kMaxi = 0;
// Opens a max-pool window on its first tap; kMaxi takes the remaining taps.
constexpr uint32_t kMaxl = 1;
constexpr uint32_t kMult = 2;
// Takes the later taps of a scaling window whose first tap went through kMult.
constexpr uint32_t kMiac = 3;
constexpr uint32_t kMar = 5;
constexpr uint32_t kMiar = 6;
// Stands in for kMar on a window's first tap when a depthwise bias has to come in as operand C.
constexpr uint32_t kMear = 9;
constexpr uint32_t kNopc = 10;

// Loader kinds.
constexpr uint32_t kLdmcast = 1;
constexpr uint32_t kLdrpt8 = 4;
constexpr uint32_t kLdrpt16 = 5;

uint32_t u32(uint64_t v) { return static_cast<uint32_t>(v); }

// Counts arrive as 64-bit products and only their low 32 bits are stored. The maximum and the done
// count are the same here; a check of 0 is what callers pass when they want no separate check
// count.
void set_iterations(npu_cal_data_source& s, uint64_t iterations, uint64_t check) {
  s.iter_cnt_max = u32(iterations);
  s.iter_cnt_done_sync = u32(iterations);
  s.iter_cnt_check_sync = u32(check);
}

// The per-channel values (biases or slopes) carry a fixed quantisation of
// their own, unsigned, and do not synchronise.
void per_channel_values(npu_cal_data_source& s, npu_quantization_type quant) {
  // Has to run after rb::source, because it overwrites the signedness, zero point and scale that
  // the source took from its item.
  s.is_signed = false;
  s.quant = quant;
  s.offset = 0;
  s.delta = 0.0;
  s.min = 0.0f;
  s.max = 0.0f;
  set_iterations(s, 0, 0);
  s.iter_reset_loop = kNoResetLoop;
}

}  // namespace

// Builds the whole program into one section, created on the first call and reused afterwards. The
// sources must come first: the input source sets ky_loop_ and kx_loop_, which the operator and
// activation predicates read. Every step runs even after a failure, and since the codes are ORed,
// only zero against non-zero is meaningful in the result.
int npu_kernel_pool::init_cal() {
  if (!cal_) {
    cal_ = std::make_unique<npu_cal_section>(get_name() + "_cal");
  }
  int status = init_cal_data_source();
  status |= init_cal_data_loader();
  status |= init_cal_data_operator();
  status |= init_cal_activation();
  status |= init_cal_data_store();
  return status;
}

int npu_kernel_pool::init_cal_data_source() {
  int status = init_cal_input_data_source();
  switch (get_op_type()) {
    case NPU_OP_SCALING:
      status |= init_cal_scaling_weight_data_source();
      break;
    case NPU_OP_DEPTHWISE:
      status |= init_cal_depthwise_weight_data_source();
      // A bias gets a source only for depthwise, matching the loader and the operator, which test
      // the same pair of conditions.
      if (bias()) {
        status |= init_cal_bias_data_source();
      }
      break;
    case NPU_OP_AVERAGE_POOL:
      status |= init_cal_weight_data_source();
      break;
    default:
      break;
  }
  if (coeff()) {
    status |= init_cal_coeff_data_source();
  }
  return status | init_cal_output_data_source();
}

namespace {

// Every source of the program takes the input's signedness and
// quantisation kind, and the zero point and scale of the item it reads.
npu_cal_data_source pool_source(npu_cal_source_type type, const npu_data_descriptor_i& d,
                                const npu_tensor_descriptor& item, bool input_signed,
                                npu_quantization_type input_quant,
                                std::initializer_list<npu_cal_loop> loops) {
  // The signedness and kind are set after the builder has run, so the input's values replace
  // whatever it chose for the item.
  npu_cal_data_source s = rb::source(type, d, item, loops);
  s.is_signed = input_signed;
  s.quant = input_quant;
  return s;
}

}  // namespace

int npu_kernel_pool::init_cal_input_data_source() {
  const tile& t = tile_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const npu_data_descriptor_i& d = input_desc_;
  const uint32_t bpv = d.tcm_bpv;
  // Byte sizes nest from pixel to row to band, in 64 bits until they are wrapped or narrowed. With
  // ni_slice 32, one byte per value, xin 16, yin 8 and yin_block 2, a pixel is 32 bytes, a row 512
  // and a band 8192.
  const uint64_t ib = uint64_t{t.ni_slice} * bpv;
  const uint64_t row = ib * t.xin;
  const uint64_t band = row * t.yin * t.yin_block;
  const uint32_t outer = rb::wrap(band * x_blocks_, d.tcm);
  const uint32_t column_block = rb::wrap(band, d.tcm);
  const uint32_t channel_step = ni_sub_ * bpv;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  npu_cal_data_source s;
  if (get_op_type() == NPU_OP_SCALING) {
    // Each input row and column is used once per output phase: the rate
    // loops step by 0. A single input pixel is one band of every row.
    const bool one_pixel = input_1x1();
    const npu_cal_loop bands = one_pixel ? npu_cal_loop{upsample_y_ * y_blocks_, 0}
                                         : npu_cal_loop{y_blocks_, u32(row * stride_y_ * t.ycheck)};
    // Loops are listed from the outermost to the innermost, so the last two walk the window. The
    // scaling weight source uses the same ten counts in the same order, which keeps each input
    // value paired with its weight.
    s = pool_source(NPU_CAL_SOURCE_INPUT, d, in, input_signed_, input_quant_,
                    {{ni_blocks_, outer},
                     {x_blocks_, column_block},
                     bands,
                     {t.ycheck, u32(row * stride_y_)},
                     {one_pixel ? 1 : upsample_y_, 0},
                     {xq_, u32(ib * stride_x_)},
                     {upsample_x_, 0},
                     {ni_groups_, channel_step},
                     {w.y, u32(row * dilation_y_)},
                     {w.x, u32(ib * dilation_x_)}});
    // Positions of the w.y and w.x loops in the list above, counted from 0. The first-tap and
    // last-tap predicates are built from them, so adding or moving a loop means changing these
    // numbers too.
    ky_loop_ = 8;
    kx_loop_ = 9;
    input_loop_count_ = 10;
  } else {
    // Without upsampling there are no phase loops: one loop covers all yout_ rows and one the
    // columns, each moving by the stride, and the window loops land at positions 5 and 6.
    s = pool_source(NPU_CAL_SOURCE_INPUT, d, in, input_signed_, input_quant_,
                    {{ni_blocks_, outer},
                     {x_blocks_, column_block},
                     {yout_, u32(row * stride_y_)},
                     {t.xout_slice, u32(ib * stride_x_)},
                     {ni_groups_, channel_step},
                     {w.y, u32(row * dilation_y_)},
                     {w.x, u32(ib * dilation_x_)}});
    ky_loop_ = 5;
    kx_loop_ = 6;
    input_loop_count_ = 7;
  }
  // Position 2 is the vertical loop in both lists: the bands for scaling, the output rows
  // otherwise.
  iter_reset_loop_ = 2;
  s.iter_reset_loop = static_cast<int32_t>(iter_reset_loop_);
  // Iterations for one output row. A 3-by-3 window with xout_slice 8 and 2 channel groups gives
  // 144; with yout_slice 4 the maximum is 576. If yo_ is 2 the check count is 288, and if yo_
  // equals yout_slice it is 0.
  const uint64_t window = uint64_t{w.y} * w.x * t.xout_slice * ni_groups_;
  set_iterations(s, window * t.yout_slice, yo_ < t.yout_slice ? window * yo_ : 0);
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_pool::init_cal_weight_data_source() {
  // The average pool's 32-byte coefficient vector, read again for every
  // window position.
  const tile& t = tile_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const uint64_t taps = uint64_t{w.y} * w.x;
  // Every stride is 0, so each step reads the same vector. The innermost count folds channel
  // groups, taps and columns together: ni_total_ 40 with ni_sub_ 32 rounds up to 2 groups, and 4
  // taps over 8 columns make 64.
  npu_cal_data_source s =
      pool_source(NPU_CAL_SOURCE_KERNEL, weight_desc_, w, input_signed_, input_quant_,
                  {{x_blocks_, 0},
                   {yout_, 0},
                   {u32(npu_helper::ceil_div(ni_total_, ni_sub_) * taps * t.xout_slice), 0}});
  // Multiplying before dividing keeps a partly filled group in the count: 4 taps with 40 channels
  // and ni_sub_ 32 give 5, where dividing first would give 4. A zero ni_sub_ yields 0 instead of a
  // division by zero.
  const uint64_t per_row = ni_sub_ == 0 ? 0 : taps * ni_total_ / ni_sub_;
  // One more than the uses over the full width x_total_: yout_ 4, per_row 5 and x_total_ 16 give
  // 321. The done count is a plain 1, so set_iterations, which makes the two equal, does not fit
  // here.
  s.iter_cnt_max = u32(1 + yout_ * per_row * x_total_);
  s.iter_cnt_done_sync = 1;
  s.iter_reset_loop = kNoResetLoop;
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_pool::init_cal_depthwise_weight_data_source() {
  // One channel block's window stays while every tile of the block is
  // computed.
  const tile& t = tile_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const npu_data_descriptor_i& d = weight_desc_;
  const uint64_t wb = uint64_t{t.ni_slice} * d.tcm_bpv;
  // The zero strides on the tile, row and column loops reread one window for every output
  // position, and only a new channel block moves on. For ni_slice 32, one byte per value and a
  // 3-by-3 window, a tap is 32 bytes, a row of taps 96 and a block 288.
  npu_cal_data_source s =
      pool_source(NPU_CAL_SOURCE_KERNEL, d, w, input_signed_, input_quant_,
                  {{ni_blocks_, rb::wrap(wb * w.y * w.x, d.tcm)},
                   {x_blocks_, 0},
                   {yout_, 0},
                   {t.xout_slice, 0},
                   {ni_groups_, ni_group_ * d.tcm_bpv},
                   {w.y, u32(wb * w.x)},
                   {w.x, u32(wb)}});
  const uint64_t per_row = ni_sub_ == 0 ? 0 : uint64_t{w.y} * w.x * ni_total_ / ni_sub_;
  // Uses of one channel block's window, hence the division by ni_blocks_. With a 3-by-3 window, 64
  // channels, ni_sub_ 32, yout_ 4, x_total_ 16 and 2 blocks, per_row is 18 and the result 576.
  const uint64_t uses = ni_blocks_ == 0 ? 0 : yout_ * per_row * x_total_ / ni_blocks_;
  set_iterations(s, uses, 0);
  s.iter_reset_loop = kNoResetLoop;
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_pool::init_cal_scaling_weight_data_source() {
  const tile& t = tile_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const npu_data_descriptor_i& d = weight_desc_;
  const uint64_t bpv = d.tcm_bpv;
  // A 1-by-1 window is one weight per phase: nothing to walk.
  const uint64_t walk = w.x == 1 && w.y == 1 ? 0 : 1;
  // Each stride below is multiplied by walk, so a 1-by-1 window turns them all to 0 while the loop
  // counts stay as they are.
  const uint64_t taps = uint64_t{w.y} * w.x;
  const uint64_t rx = upsample_x_;
  const uint64_t ry = upsample_y_;
  npu_cal_loop outer[6];
  if (per_tile_weight_layout()) {
    // One weight block per output tile.
    const uint64_t sw = scaling_weight_bytes_;
    // The strides nest like the stored block. With 4 taps, rx and ry 2, xout_slice 8 and one byte
    // per value, a phase takes 4 bytes, an input column 8, an output row 32 and an input row 64;
    // whole tiles are scaling_weight_bytes_ values apart.
    outer[0] = {ni_blocks_, rb::wrap(walk * sw * y_blocks_ * x_blocks_ * bpv, d.tcm)};
    outer[1] = {x_blocks_, rb::wrap(walk * sw * y_blocks_ * bpv, d.tcm)};
    outer[2] = {y_blocks_, rb::wrap(walk * sw * bpv, d.tcm)};
    outer[3] = {t.ycheck, rb::wrap(walk * taps * t.xout_slice * ry * bpv, d.tcm)};
    outer[4] = {upsample_y_, u32(walk * taps * t.xout_slice * bpv)};
    outer[5] = {xq_, u32(walk * taps * rx * bpv)};
  } else {
    // One window per output phase, the same for every tile.
    const bool one_pixel = input_1x1();
    // Tiles, input rows and input columns do not move the address; only the phase loops do. For a
    // single input pixel the vertical phases are folded into the third count and the fifth becomes
    // 1, as in the input source.
    outer[0] = {ni_blocks_, 0};
    outer[1] = {x_blocks_, 0};
    outer[2] = {one_pixel ? y_blocks_ * upsample_y_ : y_blocks_, 0};
    outer[3] = {t.ycheck, 0};
    outer[4] = {one_pixel ? 1 : upsample_y_, u32(walk * taps * rx * bpv)};
    outer[5] = {xq_, 0};
  }
  // The channel-group stride is 0, so all groups of a block share one set of weights.
  npu_cal_data_source s = pool_source(NPU_CAL_SOURCE_KERNEL, d, w, input_signed_, input_quant_,
                                      {outer[0], outer[1], outer[2], outer[3], outer[4], outer[5],
                                       {upsample_x_, u32(walk * taps * bpv)},
                                       {ni_groups_, 0},
                                       {w.y, u32(walk * w.x * bpv)},
                                       {w.x, u32(walk * bpv)}});
  const uint64_t uses = uint64_t{ni_groups_} * yo_ * taps * t.xout_slice;
  // The check count is set only when a tile produces fewer than yout_slice rows; a full tile
  // passes 0.
  set_iterations(s, uses, yo_ < t.yout_slice ? uses : 0);
  s.iter_reset_loop = 3;
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_pool::init_cal_bias_data_source() {
  const tile& t = tile_;
  const uint32_t g = ni_group_ * bias_desc_.tcm_bpv;
  // One value per channel, so rows and columns have stride 0 and only channel groups and blocks
  // advance. With ni_group_ 32, 4-byte values and 2 groups, the steps are 128 and 256 bytes.
  npu_cal_data_source s = rb::source(NPU_CAL_SOURCE_BIAS, bias_desc_, desc(NPU_DATA_BIAS),
                                     {{ni_blocks_, g * ni_groups_},
                                      {yout_, 0},
                                      {t.xout_slice * x_blocks_, 0},
                                      {ni_groups_, g}});
  per_channel_values(s, NPU_QUANT_TF32);
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_pool::init_cal_coeff_data_source() {
  const tile& t = tile_;
  // Slopes advance by ni_sub_ channels per group, where the bias source advances by ni_group_.
  const uint32_t g = ni_sub_ * coeff_desc_.tcm_bpv;
  npu_cal_data_source s = rb::source(NPU_CAL_SOURCE_PRELU, coeff_desc_, desc(NPU_DATA_COEFF),
                                     {{ni_blocks_, g * ni_groups_},
                                      {yout_, 0},
                                      {t.xout_slice * x_blocks_, 0},
                                      {ni_groups_, g}});
  per_channel_values(s, NPU_QUANT_TF16);
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_pool::init_cal_output_data_source() {
  const tile& t = tile_;
  const npu_data_descriptor_i& d = output_desc_;
  const uint32_t bpv = d.tcm_bpv;
  const uint64_t ob = uint64_t{t.ni_slice} * bpv;
  const uint64_t row = ob * t.xout_slice;
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  npu_cal_data_source s;
  if (bias()) {
    // Rounds of o_buf tiles, each buffer a tile of yo rows.
    s = pool_source(NPU_CAL_SOURCE_OUTPUT, d, out, input_signed_, input_quant_,
                    {{out_loops_, 0},
                     {tile_.o_buf, rb::wrap(row * t.ycheck, d.tcm)},
                     {yo_, u32(row)},
                     {t.xout_slice, u32(ob)},
                     {ni_groups_, ni_sub_ * bpv}});
    s.iter_reset_loop = kNoResetLoop;
  } else {
    // Without a bias, blocks are addressed in sequence, yout_ddr rows apart for each step in x,
    // and rb::wrap receives the strides that can exceed the memory.
    s = pool_source(NPU_CAL_SOURCE_OUTPUT, d, out, input_signed_, input_quant_,
                    {{ni_blocks_, rb::wrap(row * x_blocks_ * t.yout_ddr, d.tcm)},
                     {x_blocks_, rb::wrap(row * t.yout_ddr, d.tcm)},
                     {yout_, u32(row)},
                     {t.xout_slice, u32(ob)},
                     {ni_groups_, ni_sub_ * bpv}});
    s.iter_reset_loop = 2;
  }
  s.sync_buffer_count = tile_.o_buf;
  // Stores per output tile. For 2 groups, xout_slice 8 and yo_ 4 this is 64, but 16 for a single
  // input pixel, because the output DMA then moves tiles of one row.
  const uint64_t per_tile = uint64_t{ni_groups_} * t.xout_slice * (input_1x1() ? 1 : yo_);
  set_iterations(s, per_tile, 0);
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_pool::init_cal_data_loader() {
  const npu_op_type op = get_op_type();
  auto configure = [this](const npu_cal_data_loader& l) {
    return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_LOADER, &l);
  };
  int status = 0;
  const bool broadcast = op == NPU_OP_MAX_POOL || op == NPU_OP_SCALING;
  // The two defaults differ: an input that is not one byte wide takes the 16-bit loader, while a
  // weight that is not two bytes wide takes the 8-bit one.
  const uint32_t input_kind =
      broadcast ? kLdmcast : input_desc_.tcm_bpv == 1 ? kLdrpt8 : kLdrpt16;
  status |= configure(rb::loader(NPU_CAL_SOURCE_INPUT, input_kind));
  if (op != NPU_OP_MAX_POOL) {
    const uint32_t weight_kind = op == NPU_OP_AVERAGE_POOL ? kLdmcast
                                 : weight_desc_.tcm_bpv == 2 ? kLdrpt16
                                                             : kLdrpt8;
    status |= configure(rb::loader(NPU_CAL_SOURCE_KERNEL, weight_kind));
  }
  if (op == NPU_OP_DEPTHWISE && bias()) {
    // The bias enters the accumulator on a window's first tap.
    const uint32_t kind = npu_hw::VERSION == NPU_VERSION_1_1 ? 6 : 10;
    // Loops 5 and 6 are the window loops of the seven-loop input source, written as literals; they
    // have to follow ky_loop_ and kx_loop_ if that list changes.
    status |= configure(rb::loader(NPU_CAL_SOURCE_BIAS, kind, 0,
                                   rb::predicate(false, npu_cal_loop_condition::kFirst, {5, 6})));
  }
  if (coeff()) {
    status |= configure(rb::loader(NPU_CAL_SOURCE_PRELU, kLdmcast));
  }
  return status;
}

int npu_kernel_pool::init_cal_data_operator() {
  const npu_op_type op = get_op_type();
  // "first" and "later" are exact opposites, so each tap meets one of them, while "last" can
  // coincide with either. In a 3-by-3 window they hold for 1, 8 and 1 taps; in a 1-by-1 window the
  // only tap is both first and last.
  const npu_cal_ins_predicate first =
      rb::predicate(false, npu_cal_loop_condition::kFirst, {ky_loop_, kx_loop_});
  const npu_cal_ins_predicate later =
      rb::predicate(true, npu_cal_loop_condition::kFirst, {ky_loop_, kx_loop_});
  const npu_cal_ins_predicate last =
      rb::predicate(false, npu_cal_loop_condition::kLast, {ky_loop_, kx_loop_});
  const uint8_t round = algo_config_[NPU_ALGO_CONFIG_0] != 0 ? 1 : 0;
  const uint32_t round_value = algo_config_[NPU_ALGO_CONFIG_1];

  npu_cal_data_operator rec{};
  // Appends one entry, so the order of the calls is the order in the record. Rounding comes from
  // the algorithm configuration except for the pass-through, which gets zeros.
  auto add = [&](int32_t tag, uint32_t kind, uint32_t a, uint32_t b, uint32_t c, bool intlv,
                 const npu_cal_ins_predicate& when) {
    npu_cal_operator_entry& e = rec.entry[rec.entry_count++];
    e.tag = tag;
    e.kind = kind;
    e.op_a = a;
    e.op_b = b;
    e.op_c = c;
    e.op_c_intlv = intlv;
    e.rnd_mode = kind == kNopc ? 0 : round;
    e.rnd_val = kind == kNopc ? 0 : round_value;
    e.predicate = when;
  };
  const uint32_t in = NPU_CAL_SOURCE_INPUT;
  const uint32_t wt = NPU_CAL_SOURCE_KERNEL;
  switch (op) {
    case NPU_OP_MAX_POOL: {
      // With slopes, a pass-through of the slope at the window's last tap
      // feeds the non-linear unit's PReLU.
      int32_t tag = 0;
      if (coeff()) {
        add(0, kNopc, NPU_CAL_SOURCE_PRELU, kNoOperand, kNoOperand, false, last);
        tag = 1;
      }
      // When the slope pass-through has taken tag 0, the two max operators move to tag 1; they
      // share a tag because they handle one window between them.
      add(tag, kMaxl, in, kNoOperand, kNoOperand, false, first);
      add(tag, kMaxi, in, kNoOperand, kNoOperand, false, later);
      break;
    }
    case NPU_OP_DEPTHWISE:
    case NPU_OP_AVERAGE_POOL: {
      // A depthwise bias enters as operand C of the window's first tap.
      const bool with_bias = op == NPU_OP_DEPTHWISE && bias();
      add(0, with_bias ? kMear : kMar, in, wt, with_bias ? NPU_CAL_SOURCE_BIAS : kNoOperand, true,
          first);
      add(0, kMiar, in, wt, kNoOperand, false, later);
      break;
    }
    case NPU_OP_SCALING:
      add(0, kMult, in, wt, kNoOperand, true, first);
      add(0, kMiac, in, wt, kNoOperand, false, later);
      break;
    default:
      // Leaves before the record is configured, so an op without operators adds nothing to the
      // section here.
      return -1;
  }
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_OPERATOR, &rec);
}

int npu_kernel_pool::init_cal_activation() {
  const int code = get_cal_activation_type(activation_.type);
  // A negative code means the activation has no counterpart in the unit. Cubic is refused by its
  // own test, whatever code it maps to.
  if (code < 0 || activation_.type == NPU_ACTIVATION_CUBIC) {
    return -4;
  }
  uint32_t k_shift = 0;
  if (get_op_type() == NPU_OP_DEPTHWISE) {
    // Only depthwise shifts: by 4 for two-byte input, by 5 for other widths.
    k_shift = input_desc_.tcm_bpv == 2 ? 4 : 5;
  }
  npu_cal_activation rec{};
  rec.index = NPU_CAL_DEST_OUTPUT;
  rec.entry_count = 1;
  npu_cal_activation_entry& e = rec.entry[0];
  // The builder fills the whole entry, so the assignments that follow must stay after it or they
  // would be overwritten.
  e = rb::activation_entry(static_cast<uint32_t>(code), activation_, k_shift);
  // Fires on a window's last tap, once all taps have been combined, so each window gives one
  // result per channel.
  e.predicate = rb::predicate(false, npu_cal_loop_condition::kLast, {ky_loop_, kx_loop_});
  e.prelu_source = coeff() ? NPU_CAL_SOURCE_PRELU : kNoOperand;
  e.rnd_mode = 1;
  e.valid_count = ni_sub_;
  e.out_sgnd_en = input_signed_ ? 1 : 0;
  e.rnd2_mode = 1;
  return cal_section()->configure(NPU_CAL_CONFIGURE_ACTIVATION, &rec);
}

int npu_kernel_pool::init_cal_data_store() {
  // The last field is the size of one ni_sub_ group in units of 32 bytes, rounded down: 32
  // two-byte values give 2, 32 one-byte values give 1.
  npu_cal_data_store store{NPU_CAL_DEST_OUTPUT, 0, output_desc_.tcm_bpv * ni_sub_ / 32};
  int status = cal_section()->configure(NPU_CAL_CONFIGURE_DATA_STORE, &store);
  return status | cal_section()->set_final_data_dest(NPU_CAL_DEST_OUTPUT);
}
