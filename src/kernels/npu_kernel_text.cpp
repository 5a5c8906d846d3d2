/*
 * Writes a kernel as text to a stream, in three forms. The generate path prints a comment header
 * and then lets the cal_, dma_ and cpc_ members write their parts in that order, stopping at the
 * first non-zero status. What was written before a failure stays in the stream. The two dumps only
 * read the kernel: one prints the layer key and the tiling values as a braced record, the other a
 * comma-separated row.
 */
#include <ostream>

#include "kernels/npu_kernel.h"
#include "sections/npu_section.h"

namespace {

// Labels of the tiling keys 0 to 13 on the params comment line.
constexpr const char* kParamLabels[] = {
    " xout_slice = ", " yout_slice = ", " no_slice = ", " ni_slice = ", " kx_slice = ",
    " ky_slice = ",   " i_buf = ",      " k_buf = ",    " o_buf = ",    " num_macs = ",
    " yin_block = ",  " ycheck = ",     " yout = ",     " yout_ddr = ",
};
// Kernels that tile rows print the four row keys as well.
constexpr uint32_t kCommonParams = 10;
constexpr uint32_t kRowParams = 14;

// Indexed by op_type_ in dump, so the order must follow the numeric values of npu_op_type.
constexpr const char* kDumpTypeNames[] = {
    "CONV", "MAX_POOL", "AVG_POOL", "CMRN", "DEPTHWISE", "ELEMENTWISE",
};

bool prints_row_params(npu_op_type op) {
  return op == NPU_OP_MAX_POOL || op == NPU_OP_AVERAGE_POOL || op == NPU_OP_DEPTHWISE ||
         op == NPU_OP_SCALING;
}

}  // namespace

int npu_kernel::generate_acs(std::ostream& os) {
  generate_acs_comment(os, 0);
  if (cal_) {
    const int status = cal_->generate(os);
    if (status != 0) {
      return status;
    }
  }
  for (const auto& section : dma_) {
    if (section) {
      const int status = section->generate(os);
      if (status != 0) {
        return status;
      }
    }
  }
  return cpc_ ? cpc_->generate(os) : 0;
}

int npu_kernel::generate_acs_comment(std::ostream& os, int) {
  os << "//" << "layer name: " << name_ << std::endl;
  os << "//" << get_op_name() << std::endl;
  os << "//params: ";
  const uint32_t shown = prints_row_params(op_type_) ? kRowParams : kCommonParams;
  for (uint32_t key = 0; key < shown; ++key) {
    // Printed as signed: a key holding 0xFFFFFFFF shows as -1.
    os << kParamLabels[key] << static_cast<int32_t>(params_[key]);
  }
  os << std::endl;
  os << "//quantization: " << " i offset = " << data_desc_[NPU_DATA_INPUT].offset;
  // The weight offset appears only for a configured weight; input and output offsets are printed
  // without that check.
  if (data_configured_[NPU_DATA_WEIGHT]) {
    os << " k offset = " << data_desc_[NPU_DATA_WEIGHT].offset;
  }
  os << " o offset = " << data_desc_[NPU_DATA_OUTPUT].offset
     << " activation = " << static_cast<int32_t>(activation_.type) << " m = " << activation_.m
     << " p = " << activation_.p << " k = " << activation_.k << std::endl;
  return 0;
}

void npu_kernel::dump_op_info(std::ostream& os) const {
  npu_op_info info;
  // A layer without a key writes nothing, not even a partial line.
  if (get_op_info(info) != 0) {
    return;
  }
  os << "//" << "{{(npu_op_type)" << static_cast<int32_t>(info.op) << "," << "{" << info.input[0]
     << "," << info.input[1] << "," << info.input[2] << "},{" << info.output[0] << ","
     << info.output[1] << "," << info.output[2] << "},{" << info.kernel[0] << ","
     << info.kernel[1] << "," << info.kernel[2] << "," << info.kernel[3] << "},{"
     << info.stride[0] << "," << info.stride[1] << "},{" << info.padding[0] << ","
     << info.padding[1] << "}," << info.quant << "}," << implementation_id_ << "," << "{";
  // Writes every tiling key by index, with a comma between values but none after the last, so the
  // braces form a valid initializer.
  for (uint32_t key = 0; key < npu_param_key_count; ++key) {
    os << static_cast<int32_t>(params_[key]);
    if (key + 1 < npu_param_key_count) {
      os << ",";
    }
  }
  os << "}}" << std::endl;
}

void npu_kernel::dump(std::ostream& os) const {
  // Op types without a row of their own print the generic name.
  const char* type_name =
      op_type_ < sizeof(kDumpTypeNames) / sizeof(kDumpTypeNames[0]) ? kDumpTypeNames[op_type_]
                                                                     : get_op_name();
  os << name_ << "," << type_name << ",,,,,,,,,,," << "\n";
}
