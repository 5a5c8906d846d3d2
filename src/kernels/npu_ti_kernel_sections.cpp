// The per-channel family's sections: the input and output transfers, the
// order of the compute-array program's steps, and the records every member
// builds the same way (input source and loader, output source, window
// operator, activation, store).
#include "graph/npu_log.h"
#include "kernels/npu_cal_record_builder.h"
#include "kernels/npu_helper.h"
#include "kernels/npu_ti_kernel.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw.h"

namespace {

using rb = npu_cal_record_builder;

constexpr uint32_t kNoOperand = 5;
// A reset loop at or past the loop count selects none.
constexpr int32_t kNoResetLoop = 7;

}  // namespace

int npu_ti_kernel::run_steps(const step* steps, size_t count) {
  // Calls go through member pointers, so a virtual step reaches the derived class's override. The
  // first non-zero status ends the run and is returned unchanged. Each message needs exactly one
  // %d for it. Where runs are nested, as init_cal_data_source inside init_cal, a failure is logged
  // once per level.
  for (size_t i = 0; i < count; ++i) {
    const int status = (this->*steps[i].run)();
    if (status != 0) {
      npu_log::get_singleton()->print(1, steps[i].message, status);
      return status;
    }
  }
  return 0;
}

uint32_t npu_ti_kernel::wrap(uint64_t stride, npu_data_type item) const {
  // Callers build the stride in 64 bits, because a uint32_t product could lose its high bits
  // before it gets here. The result depends on the item's TCM assignment, which therefore has to
  // be final by then.
  return rb::wrap(stride, layer_.data[item].tcm);
}

npu_cal_data_source npu_ti_kernel::ti_source(npu_cal_source_type type, npu_data_type item,
                                             std::initializer_list<npu_cal_loop> loops) const {
  // Fills in what the family's sources share. Signedness follows the layer input even for weights
  // and outputs. No loop resets the iteration count until the caller names one, and a source with
  // more than seven loops has to do so because 7 is then a real loop.
  npu_cal_data_source s = rb::source(type, layer_.data[item], desc(item), loops);
  s.is_signed = layer_.input_signed != 0;
  s.iter_reset_loop = kNoResetLoop;
  return s;
}

int npu_ti_kernel::configure_source(const npu_cal_data_source& source) {
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &source);
}

int npu_ti_kernel::configure_loader(uint32_t source, uint32_t kind, int32_t tag,
                                    const npu_cal_ins_predicate& when) {
  const npu_cal_data_loader l = rb::loader(source, kind, tag, when);
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_LOADER, &l);
}

npu_cal_ins_predicate npu_ti_kernel::tap_predicate(bool neg, uint32_t condition) const {
  // The condition is tested on the window loops named by tap_loop_y_ and tap_loop_x_, so a member
  // with a different loop list has to set these two to match.
  return rb::predicate(neg, condition, {tap_loop_y_, tap_loop_x_});
}

int npu_ti_kernel::configure_tap_operator(const tap_operation& first, const tap_operation& other) {
  // Both entries carry the same condition, the second one negated, so each step runs exactly one
  // of them. A 2 x 2 window uses `first` for one tap and `other` for the remaining three; a 1 x 1
  // window never reaches `other`.
  npu_cal_data_operator op{};
  op.entry_count = 2;
  const tap_operation* rows[] = {&first, &other};
  for (int i = 0; i < 2; ++i) {
    npu_cal_operator_entry& e = op.entry[i];
    e.tag = 0;
    e.kind = rows[i]->kind;
    e.op_a = NPU_CAL_SOURCE_INPUT;
    e.op_b = rows[i]->op_b;
    e.op_c = rows[i]->op_c;
    e.op_c_intlv = rows[i]->op_c_intlv;
    // Any non-zero setting turns into mode 1; the rounding value is passed on as it is.
    e.rnd_mode = algo_config_[NPU_ALGO_CONFIG_0] != 0 ? 1 : 0;
    e.rnd_val = algo_config_[NPU_ALGO_CONFIG_1];
    e.predicate = tap_predicate(i == 1, npu_cal_loop_condition::kFirst);
  }
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_OPERATOR, &op);
}

int npu_ti_kernel::init_dma() {
  static constexpr step kSteps[] = {
      {&npu_ti_kernel::init_dma_input, "Error: init_dma_input return %d"},
      {&npu_ti_kernel::init_dma_weight, "Error: init_dma_weight return %d"},
      {&npu_ti_kernel::init_dma_bias, "Error: init_dma_bias return %d"},
      {&npu_ti_kernel::init_dma_output, "Error: init_dma_output return %d"},
  };
  return run_steps(kSteps, sizeof kSteps / sizeof kSteps[0]);
}

int npu_ti_kernel::init_dma_input() {
  const ti_kernel_tiled_param& t = tiled_;
  npu_tiling_descriptor_i td{};
  td.xin_slice = t.xin_slice;
  td.yin_slice = t.yin_slice;
  td.xout_slice = t.xout_slice;
  td.yout_slice = t.yout_slice;
  td.ni_slice = t.ni_slice;
  // Input and output are cut into the same number of column blocks, so the output count serves
  // here. Rows differ, and yin_blocks is used for them.
  td.x_blocks = t.xout_blocks;
  td.y_blocks = t.yin_blocks;
  td.ni_blocks = t.ni_blocks;
  // One output block, as each channel is computed from its own input channel only.
  td.no_blocks = 1;
  td.ni_group = layer_.ni_unit;
  // Reads the layout of the input, so the layouts have to be set up before the transfers.
  const uint32_t mode = layout(NPU_DATA_INPUT).dim_count == 3 ? 3 : 4;
  return init_dma_input_cfg(NPU_DATA_INPUT, layer_.data[NPU_DATA_INPUT], 2, 1, td, true, mode,
                            false);
}

int npu_ti_kernel::output_dma(uint32_t yout_slice, uint32_t y_blocks) {
  const ti_kernel_tiled_param& t = tiled_;
  // The caller chooses rows per block and block count, which lets a member send the same rows in
  // smaller blocks; everything else comes from the current tiling.
  npu_tiling_descriptor_i td{};
  td.xin_slice = t.xin_slice;
  td.yin_slice = t.yin_slice;
  td.xout_slice = t.xout_slice;
  td.yout_slice = yout_slice;
  td.ni_slice = t.ni_slice;
  td.x_blocks = t.xout_blocks;
  td.y_blocks = y_blocks;
  td.ni_blocks = t.ni_blocks;
  td.no_blocks = 1;
  td.ni_group = layer_.ni_unit;
  return init_dma_output_cfg(layer_.data[NPU_DATA_OUTPUT], 2, 1, td, false, 4);
}

int npu_ti_kernel::init_dma_output() {
  // One block holds the rows the output source counts as a tile: rate_y 2 and y_check 4 give 8.
  return output_dma(layer_.rate_y * tiled_.y_check, tiled_.yout_blocks);
}

int npu_ti_kernel::init_cal() {
  // Created on the first call and kept, so a later call configures the same section again. It has
  // to exist before the steps run, since they all write through cal_section().
  if (!cal_) {
    cal_ = std::make_unique<npu_cal_section>(get_name() + "_cal");
  }
  static constexpr step kSteps[] = {
      {&npu_ti_kernel::init_cal_data_source, "Error: init_cal_data_loader return %d"},
      {&npu_ti_kernel::init_cal_data_loader, "Error: init_cal_data_loader return %d"},
      {&npu_ti_kernel::init_cal_data_operator, "Error: init_cal_operator return %d"},
      {&npu_ti_kernel::init_cal_activation, "Error: init_cal_activation return %d"},
      {&npu_ti_kernel::init_cal_data_store, "Error: init_cal_data_store return %d"},
  };
  return run_steps(kSteps, sizeof kSteps / sizeof kSteps[0]);
}

int npu_ti_kernel::init_cal_data_source() {
  static constexpr step kSteps[] = {
      {&npu_ti_kernel::init_cal_input_data_source, "Error: cal_input_data_source return %d"},
      {&npu_ti_kernel::init_cal_weight_data_source, "Error: cal_weight_data_source return %d"},
      {&npu_ti_kernel::init_cal_bias_data_source, "Error: cal_bias_data_source return %d"},
      {&npu_ti_kernel::init_cal_output_data_source, "Error: cal_output_data_source return %d"},
  };
  return run_steps(kSteps, sizeof kSteps / sizeof kSteps[0]);
}

int npu_ti_kernel::init_cal_input_data_source() {
  const ti_kernel_layer_param& l = layer_;
  const ti_kernel_tiled_param& t = tiled_;
  const uint32_t bi = l.data[NPU_DATA_INPUT].tcm_bpv;
  // MAC16 computes two columns per step, so 15 columns take 8 steps with mac_mode 2. mac_mode must
  // have been derived by now; its initial 0 cannot be divided by.
  const uint32_t m = npu_helper::ceil_div(t.xout_slice, l.mac_mode);
  const uint64_t band = uint64_t{t.xin_slice} * bi * t.yin_slice * t.yin_blocks * t.ni_slice;
  // Loops run from the outermost to the innermost, ending in the window taps. Row and column steps
  // use ni_unit while the taps use ni_slice; the addresses agree because every candidate's channel
  // slice is ni_unit.
  npu_cal_data_source s =
      ti_source(NPU_CAL_SOURCE_INPUT, NPU_DATA_INPUT,
                {{t.ni_blocks, wrap(band * t.xout_blocks, NPU_DATA_INPUT)},
                 {t.xout_blocks, wrap(band, NPU_DATA_INPUT)},
                 {t.yout, t.xin_slice * bi * stride_y_ * l.ni_unit},
                 {m, l.ni_unit * bi * l.mac_mode * stride_x_},
                 {t.ni_in_slice, l.ni_lanes * bi},
                 {l.k_y, t.xin_slice * bi * t.ni_slice * l.dilation_y},
                 {l.k_x, t.ni_slice * bi * l.dilation_x}});
  // A 3 x 3 window with m 8 and ni_in_slice 1 takes 72 steps per output row. For yout_slice 10 and
  // y_check 4 the total is 720 and the check count 288; if one input band already yields the whole
  // slice, the check count is 0.
  const uint32_t per_row = l.k_y * l.k_x * m * t.ni_in_slice;
  s.iter_cnt_max = per_row * t.yout_slice;
  s.iter_cnt_done_sync = s.iter_cnt_max;
  s.iter_cnt_check_sync = t.yout_slice <= t.y_check ? 0 : t.y_check * per_row;
  s.iter_reset_loop = 2;
  return configure_source(s);
}

int npu_ti_kernel::init_cal_output_data_source() {
  const ti_kernel_layer_param& l = layer_;
  const ti_kernel_tiled_param& t = tiled_;
  const uint32_t ob = l.data[NPU_DATA_OUTPUT].tcm_bpv;
  const uint32_t tile_row = t.ni_slice * ob * t.xout_slice;
  // Output pixels per compute step: mac_mode columns of ni_lanes
  // channels.
  const uint32_t m = npu_helper::ceil_div(t.xout_slice, l.mac_mode);
  const uint32_t rows = l.rate_y * t.y_check;
  npu_cal_data_source s{};
  // The output tiles share o_buf buffers: the zero stride of the outer loop returns to the first
  // buffer after each round. Six tiles in two buffers make three rounds.
  if (output_rounds_) {
    s = ti_source(NPU_CAL_SOURCE_OUTPUT, NPU_DATA_OUTPUT,
                  {{t.o_rounds, 0},
                   {t.o_buf, wrap(uint64_t{tile_row} * rows, NPU_DATA_OUTPUT)},
                   {rows, tile_row},
                   {m, l.mac_mode * ob * t.ni_slice},
                   {t.ni_in_slice, l.ni_lanes * ob}});
  } else {
    // Here each tile has its own place. The row loop covers all computed rows, yout, whereas
    // column blocks lie ddr_yout rows apart, the number written to memory; the two can differ.
    s = ti_source(NPU_CAL_SOURCE_OUTPUT, NPU_DATA_OUTPUT,
                  {{t.ni_blocks, wrap(uint64_t{tile_row} * t.xout_blocks * t.ddr_yout,
                                      NPU_DATA_OUTPUT)},
                   {t.xout_blocks, wrap(uint64_t{tile_row} * t.ddr_yout, NPU_DATA_OUTPUT)},
                   {t.yout, tile_row},
                   {m, l.mac_mode * ob * t.ni_slice},
                   {t.ni_in_slice, l.ni_lanes * ob}});
    s.iter_reset_loop = 2;
  }
  // Steps for one output block: m 8, ni_in_slice 1 and 4 rows give 32, or 8 when the member sends
  // single rows. The figure has to describe the same block as output_dma.
  s.iter_cnt_max = m * t.ni_in_slice * (single_output_row() ? 1 : rows);
  s.iter_cnt_done_sync = s.iter_cnt_max;
  return configure_source(s);
}

int npu_ti_kernel::init_cal_data_loader() {
  // All three loaders are configured even if one fails, in no guaranteed order, so they must not
  // depend on each other. Statuses are merged bit by bit: -4 and -5 together give -1. Only zero or
  // non-zero is meaningful.
  return init_cal_input_loader() | init_cal_weight_loader() | init_cal_bias_loader();
}

int npu_ti_kernel::init_cal_input_loader() {
  const uint32_t bpv = layer_.data[NPU_DATA_INPUT].tcm_bpv;
  if (!mac16_ && bpv != 1 && bpv != 2) {
    return -5;
  }
  // MAC16 has one loader kind for all widths and skips the width check above; otherwise one-byte
  // values take kind 4 and two-byte values kind 5.
  return configure_loader(NPU_CAL_SOURCE_INPUT, mac16_ ? 10 : bpv == 1 ? 4 : 5);
}

int npu_ti_kernel::init_cal_activation() {
  int shift = 0;
  // The shift comes from the member through an override; a resize reports 0.
  const int status = activation_shift(shift);
  if (status != 0) {
    return status;
  }
  const int code = get_cal_activation_type(activation_.type);
  if (code < 0) {
    return -4;
  }
  npu_cal_activation act{};
  act.index = NPU_CAL_DEST_OUTPUT;
  act.entry_count = 1;
  npu_cal_activation_entry& e = act.entry[0];
  const bool cubic = code == npu_cal_activation_entry::kCubic;
  // The cubic form takes its own rounding; the shift belongs to the
  // requantisation.
  e = rb::activation_entry(static_cast<uint32_t>(code), activation_,
                           cubic ? 0 : static_cast<uint32_t>(shift));
  // Applied at the last tap only, when the sum over the window is complete; an earlier tap would
  // put out a partial sum.
  e.predicate = tap_predicate(false, npu_cal_loop_condition::kLast);
  e.prelu_source = kNoOperand;
  e.rnd_mode = 1;
  e.rnd2_mode = 1;
  // A cubic activation handles one column of lanes even in MAC16: with 16 lanes and mac_mode 2 it
  // takes 16 values, the other forms 32.
  e.valid_count = cubic ? layer_.ni_lanes : layer_.mac_mode * layer_.ni_lanes;
  e.out_sgnd_en = layer_.input_signed;
  return cal_section()->configure(NPU_CAL_CONFIGURE_ACTIVATION, &act);
}

int npu_ti_kernel::init_cal_data_store() {
  // Bytes one compute step produces, stored in units of 32. 16 lanes, mac_mode 2 and two-byte
  // outputs make 64 bytes and 2 units. The division drops a remainder, so the product has to be a
  // multiple of 32.
  const uint32_t bytes =
      layer_.ni_lanes * layer_.mac_mode * layer_.data[NPU_DATA_OUTPUT].tcm_bpv;
  const npu_cal_data_store store{NPU_CAL_DEST_OUTPUT, 0, bytes / 32};
  int status = cal_section()->configure(NPU_CAL_CONFIGURE_DATA_STORE, &store);
  status |= cal_section()->set_final_data_dest(NPU_CAL_DEST_OUTPUT);
  return status;
}
