/*
 * Prints a tiling as a small table of slices and block counts, followed by the row counts that go
 * with it.
 */
#include "kernels/npu_ti_kernel_params.h"

#include <ostream>

std::ostream& operator<<(std::ostream& os, const ti_kernel_tiled_param& t) {
  os << "Tiled_param: " << std::endl;
  os << "      \tslice\t\tblocks" << std::endl;
  os << "ni    \t" << t.ni_slice << "\t\t" << t.ni_blocks << std::endl;
  // ti_kernel_tiled_param has no block count for xin, so this row leaves its second column empty.
  os << "xin   \t" << t.xin_slice << "\t\t" << std::endl;
  os << "yin   \t" << t.yin_slice << "\t\t" << t.yin_blocks << std::endl;
  os << "xout  \t" << t.xout_slice << "\t\t" << t.xout_blocks << std::endl;
  os << "yout  \t" << t.yout_slice << "\t\t" << t.yout_blocks << std::endl;
  os << std::endl;
  os << "y_check\tddr_yout\tni_in_slice" << std::endl;
  os << t.y_check << "\t\t" << t.ddr_yout << "\t\t" << t.ni_in_slice << std::endl;
  return os;
}
