/*
 * Shared behaviour of the convolution kernels: their names, their log row and their accumulator
 * format. Derived kernels set algorithm_id_, from which get_op_name picks the name, and extend the
 * row that dump begins.
 */
#include "kernels/npu_kernel_conv.h"

#include <ostream>

namespace {

bool tf_kind(npu_quantization_type q) {
  return q == NPU_QUANT_TF8 || q == NPU_QUANT_TF16 || q == NPU_QUANT_TF32;
}

// Indexed by algorithm_id_, so the order must follow the ids the kernels set; get_op_name falls
// back to entry 0 for an id past the end.
constexpr const char* kAlgorithmNames[] = {
    "CONVOLUTION-UNKNOWN",
    "CONVOLUTION-LOOPA",
    "CONVOLUTION-LOOPB",
    "CONVOLUTION-LOOPC",
    "CONVOLUTION-LOOPC-TXTN",
};

}  // namespace

npu_kernel_conv::npu_kernel_conv(const std::string& name, npu_op_type op_type)
    : npu_kernel(name, op_type) {}

const char* npu_kernel_conv::get_op_name() const {
  return algorithm_id_ < sizeof(kAlgorithmNames) / sizeof(kAlgorithmNames[0])
             ? kAlgorithmNames[algorithm_id_]
             : kAlgorithmNames[0];
}

void npu_kernel_conv::dump(std::ostream& os) const {
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  // Ends in a comma without a newline, so that a derived kernel can append its tiling columns.
  os << get_name() << "," << static_cast<uint32_t>(get_op_type()) << "," << in.x << "," << in.y
     << "," << in.ni << "," << out.x << "," << out.y << "," << out.ni << "," << w.x << ","
     << w.y << "," << w.ni << "," << w.no << "," << stride_x_ << "," << stride_y_ << ",";
}

int npu_kernel_conv::accumulator_info(int& bits, float& scale) const {
  if (!configured(NPU_DATA_INPUT) || !configured(NPU_DATA_WEIGHT) ||
      !tf_kind(desc(NPU_DATA_INPUT).quant) || !tf_kind(desc(NPU_DATA_WEIGHT).quant)) {
    // Neither output argument is written on this path.
    return -1;
  }
  bits = 32;
  scale = static_cast<float>(desc(NPU_DATA_INPUT).delta * desc(NPU_DATA_WEIGHT).delta);
  return 0;
}

int npu_kernel_conv::generate_acs_comment(std::ostream& os, int n) {
  npu_kernel::generate_acs_comment(os, n);
  dump_op_info(os);
  return 0;
}
