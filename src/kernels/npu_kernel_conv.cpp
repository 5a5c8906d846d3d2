#include "kernels/npu_kernel_conv.h"

#include <ostream>

namespace {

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
  os << get_name() << "," << static_cast<uint32_t>(get_op_type()) << "," << in.x << "," << in.y
     << "," << in.ni << "," << out.x << "," << out.y << "," << out.ni << "," << w.x << ","
     << w.y << "," << w.ni << "," << w.no << "," << stride_x_ << "," << stride_y_ << ",";
}
