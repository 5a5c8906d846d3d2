// The layout converter's compute-array program: each 32-channel pixel of
// the input is multiplied against the 32 x 32 coefficient matrix, one
// matrix row per output channel plane, and stored plane by plane.
#include "kernels/npu_cal_record_builder.h"
#include "kernels/npu_helper.h"
#include "kernels/npu_kernel_layout_convert.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_hw.h"

namespace {

using rb = npu_cal_record_builder;

constexpr uint32_t kNoOperand = 5;
constexpr int32_t kNoResetLoop = 7;
constexpr uint32_t kMar = 5;
// The loop of the coefficient source (the main source) that walks the
// matrix rows.
constexpr uint32_t kRowLoop = 6;

// This program's tiles wrap around their TCM on both hardware versions.
uint32_t wrap_tcm(uint64_t stride, int32_t tcm) {
  const uint64_t size = npu_hw::tcm_size(static_cast<npu_tcm_id>(tcm));
  return static_cast<uint32_t>(size == 0 ? stride : stride % size);
}

}  // namespace

int npu_kernel_layout_convert::init_cal() {
  if (!cal_) {
    cal_ = std::make_unique<npu_cal_section>(get_name() + "_cal");
  }
  int status = init_cal_data_source();
  if (status != 0) {
    return status;
  }
  status |= init_cal_data_loader();
  status |= init_cal_data_operator();
  const int activation = init_cal_activation();
  if (activation != 0) {
    return status | activation;
  }
  return status | init_cal_data_store();
}

int npu_kernel_layout_convert::init_cal_data_source() {
  if (!configured(NPU_DATA_INPUT)) {
    return -4;
  }
  int status = init_cal_input_data_source();
  if (configured(NPU_DATA_COEFF)) {
    status |= init_cal_coeff_data_source();
  }
  if (configured(NPU_DATA_OUTPUT)) {
    status |= init_cal_output_data_source();
  }
  return status;
}

int npu_kernel_layout_convert::init_cal_input_data_source() {
  const layout_convert_param& p = *param_;
  const npu_data_descriptor_i& d = p.data[NPU_DATA_INPUT];
  const uint64_t xs = p.xout_slice;
  const uint64_t ys = p.yout_slice;
  const uint32_t cx = npu_helper::ceil_div(p.xout_slice, p.x_unit);
  const uint32_t cn = npu_helper::ceil_div(p.ni_slice, p.ni_unit);
  const uint64_t step = uint64_t{p.ni_unit} * d.tcm_bpv;  // one depth block of one pixel
  const uint64_t tile = xs * d.tcm_bpv * ys * p.ni_slice;
  // The input is operand B: the source of type 1.
  npu_cal_data_source s = rb::source(NPU_CAL_SOURCE_KERNEL, d, desc(NPU_DATA_INPUT),
                                     {{p.ni_blocks, wrap_tcm(tile * p.x_blocks * p.y_blocks, d.tcm)},
                                      {p.y_blocks, wrap_tcm(tile * p.x_blocks, d.tcm)},
                                      {p.x_blocks, wrap_tcm(tile, d.tcm)},
                                      {cn, static_cast<uint32_t>(step * xs * ys)},
                                      {p.yout_slice, static_cast<uint32_t>(step * xs)},
                                      {cx, static_cast<uint32_t>(step * p.x_unit)},
                                      {1, 0}});
  s.iter_cnt_max = p.yout_slice * cx * cn;
  s.iter_cnt_done_sync = s.iter_cnt_max;
  s.iter_reset_loop = kNoResetLoop;
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_layout_convert::init_cal_coeff_data_source() {
  const layout_convert_param& p = *param_;
  const npu_data_descriptor_i& d = p.data[NPU_DATA_COEFF];
  const uint32_t cx = npu_helper::ceil_div(p.xout_slice, p.x_unit);
  const uint32_t cn = npu_helper::ceil_div(p.ni_slice, p.ni_unit);
  // The matrix is operand A, the source of type 0, and stays in place:
  // only its rows are walked.
  npu_cal_data_source s = rb::source(NPU_CAL_SOURCE_INPUT, d, desc(NPU_DATA_COEFF),
                                     {{p.ni_blocks, 0},
                                      {p.y_blocks, 0},
                                      {p.x_blocks, 0},
                                      {cn, 0},
                                      {p.yout_slice, 0},
                                      {cx, 0},
                                      {p.ni_group, p.ni_unit * d.tcm_bpv}});
  s.iter_reset_loop = kNoResetLoop;
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_layout_convert::init_cal_output_data_source() {
  const layout_convert_param& p = *param_;
  const npu_data_descriptor_i& d = p.data[NPU_DATA_OUTPUT];
  const uint64_t ob = d.tcm_bpv;
  const uint64_t cx = npu_helper::ceil_div(p.xout_slice, p.x_unit);
  const uint32_t cn = npu_helper::ceil_div(p.ni_slice, p.ni_unit);
  const uint64_t plane = p.x_unit * cx * p.yout_slice * ob;  // one channel plane of a tile
  const uint64_t tile = plane * cn * p.ni_group;
  npu_cal_data_source s = rb::source(NPU_CAL_SOURCE_OUTPUT, d, desc(NPU_DATA_OUTPUT),
                                     {{p.ni_blocks, wrap_tcm(tile * p.x_blocks * p.y_blocks, d.tcm)},
                                      {p.y_blocks, wrap_tcm(tile * p.x_blocks, d.tcm)},
                                      {p.x_blocks, wrap_tcm(tile, d.tcm)},
                                      {cn, static_cast<uint32_t>(plane * p.ni_group)},
                                      {p.yout_slice, static_cast<uint32_t>(p.x_unit * cx * ob)},
                                      {static_cast<uint32_t>(cx), static_cast<uint32_t>(p.x_unit * ob)},
                                      {p.ni_group, static_cast<uint32_t>(plane)}});
  s.iter_cnt_max = static_cast<uint32_t>(p.yout_slice * cx * cn * p.ni_group);
  s.iter_cnt_done_sync = s.iter_cnt_max;
  s.iter_reset_loop = kNoResetLoop;
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_SOURCE, &s);
}

int npu_kernel_layout_convert::init_cal_data_loader() {
  const npu_cal_data_loader matrix = rb::loader(NPU_CAL_SOURCE_INPUT, 1);
  const npu_cal_data_loader pixels = rb::loader(NPU_CAL_SOURCE_KERNEL, 0);
  int status = cal_section()->configure(NPU_CAL_CONFIGURE_DATA_LOADER, &matrix);
  return status | cal_section()->configure(NPU_CAL_CONFIGURE_DATA_LOADER, &pixels);
}

int npu_kernel_layout_convert::init_cal_data_operator() {
  // The first matrix row takes the pixel as operand B and keeps it; the
  // other rows reuse it.
  npu_cal_data_operator op{};
  op.entry_count = 2;
  for (int i = 0; i < 2; ++i) {
    npu_cal_operator_entry& e = op.entry[i];
    e.tag = 0;
    e.kind = kMar;
    e.op_a = NPU_CAL_SOURCE_INPUT;
    e.op_b = i == 0 ? static_cast<uint32_t>(NPU_CAL_SOURCE_KERNEL) : kNoOperand;
    e.op_c = kNoOperand;
    e.op_c_intlv = true;
    e.rnd_mode = algo_config_[NPU_ALGO_CONFIG_0] != 0 ? 1 : 0;
    e.rnd_val = algo_config_[NPU_ALGO_CONFIG_1];
    e.predicate = rb::predicate(i == 1, npu_cal_loop_condition::kFirst, {kRowLoop});
    e.save_op_b = i == 0;
    e.reuse_op_b = i == 1;
  }
  return cal_section()->configure(NPU_CAL_CONFIGURE_DATA_OPERATOR, &op);
}

int npu_kernel_layout_convert::init_cal_activation() {
  const int code = get_cal_activation_type(activation_.type);
  if (code < 0) {
    return -4;
  }
  const bool round = algo_config_[NPU_ALGO_CONFIG_0] != 0;
  npu_cal_activation a{};
  a.index = NPU_CAL_DEST_OUTPUT;
  a.entry_count = 1;
  npu_cal_activation_entry& e = a.entry[0];
  e = rb::activation_entry(static_cast<uint32_t>(code), activation_, 0);
  e.prelu_source = kNoOperand;
  e.rnd_mode = round ? 1 : 0;
  e.valid_count = param_->ni_unit;
  e.out_sgnd_en = desc(NPU_DATA_OUTPUT).is_signed ? 1 : 0;
  e.rnd2_mode = round ? 1 : 0;
  return cal_section()->configure(NPU_CAL_CONFIGURE_ACTIVATION, &a);
}

int npu_kernel_layout_convert::init_cal_data_store() {
  const npu_cal_data_store store{NPU_CAL_DEST_OUTPUT, 4,
                                 param_->data[NPU_DATA_OUTPUT].tcm_bpv * param_->ni_unit / 32};
  const int status = cal_section()->configure(NPU_CAL_CONFIGURE_DATA_STORE, &store);
  return status | cal_section()->set_final_data_dest(NPU_CAL_DEST_OUTPUT);
}
