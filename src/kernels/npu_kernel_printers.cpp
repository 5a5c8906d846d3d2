/*
 * Writes the kernel's tensor, layout, tiling and buffer records as readable text to the caller's
 * stream. The operators only read their record and return the stream, so calls can be chained. The
 * tensor printer goes through a helper that names the quantisation kind; the others write their
 * fields directly.
 */
#include "kernels/npu_kernel_printers.h"

#include <ostream>

namespace {

void print_quant_kind(std::ostream& os, npu_quantization_type q) {
  switch (q) {
    case NPU_QUANT_FLOAT: os << "FLOAT"; break;
    case NPU_QUANT_TF8: os << "TF8"; break;
    case NPU_QUANT_TF16: os << "TF16"; break;
    case NPU_QUANT_TF32: os << "TF32"; break;
    // A kind without a name is printed as its number, so an unexpected value still shows up.
    default: os << static_cast<uint32_t>(q); break;
  }
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const npu_tensor_descriptor& d) {
  os << "tensor_desc x=" << d.x << " y=" << d.y << " ni=" << d.ni << " no=" << d.no
     << " is_signed=" << (d.is_signed ? "true" : "false") << " quant{";
  print_quant_kind(os, d.quant);
  os << " min=" << d.min << " max=" << d.max << " offset=" << d.offset << " delta=" << d.delta
     << "}" << std::endl;
  return os;
}

std::ostream& operator<<(std::ostream& os, const npu_data_layout_descriptor& l) {
  // An invalid dim_count prints nothing, which keeps the loop from indexing past dims.
  const int32_t n = l.dim_count_valid() ? l.dim_count : 0;
  for (int32_t i = 0; i < n; ++i) {
    os << "desc dim #" << i << " dim: " << static_cast<int32_t>(l.dims[i].dim)
       << " size: " << static_cast<int32_t>(l.dims[i].size) << std::endl;
  }
  return os;
}

std::ostream& operator<<(std::ostream& os, const npu_tiling_descriptor_i& t) {
  os << "npu_tiling_descriptor_i: " << std::endl;
  os << "\txin_slice: " << t.xin_slice << std::endl;
  os << "\tyin_slice: " << t.yin_slice << std::endl;
  os << "\txout_slice: " << t.xout_slice << std::endl;
  os << "\tyout_slice: " << t.yout_slice << std::endl;
  os << "\tni_slice: " << t.ni_slice << std::endl;
  os << "\tx_blocks: " << t.x_blocks << std::endl;
  os << "\ty_blocks: " << t.y_blocks << std::endl;
  os << "\tni_blocks: " << t.ni_blocks << std::endl;
  // ni_group and cmd_iterations_deconv are not printed, so tilings that differ only there look the
  // same.
  os << "\tno_blocks: " << t.no_blocks << std::endl;
  return os;
}

std::ostream& operator<<(std::ostream& os, const npu_data_descriptor_i& d) {
  // Unlike the other printers, this one writes no line end; the caller adds it.
  os << " tcm: " << d.tcm << " tcm_bpv: " << d.tcm_bpv << " tcm_addr: " << d.tcm_addr
     << " ddr_bpv: " << d.ddr_bpv << " enable_sync: " << (d.enable_sync ? 1 : 0)
     << " sync_buf_count " << d.sync_buf_count;
  return os;
}
