#include "kernels/npu_data_layout_descriptor.h"

#include "graph/ozm_nn_checked_size.h"
#include "sections/npu_hw.h"

int npu_data_layout_descriptor::get_dim_info(uint32_t& x, uint32_t& y, uint32_t& ni,
                                             uint32_t& no) const {
  x = y = ni = no = 1;
  if (!dim_count_valid()) {
    return -1;
  }
  for (int32_t i = 0; i < dim_count; ++i) {
    const npu_layout_dim& d = dims[i];
    switch (d.dim) {
      case NPU_DIM_X: x *= d.extent(); break;
      case NPU_DIM_Y: y *= d.extent(); break;
      case NPU_DIM_NI: ni *= d.extent(); break;
      case NPU_DIM_NO: no *= d.extent(); break;
      default: break;
    }
  }
  return 0;
}

uint32_t npu_data_layout_descriptor::get_size_info(uint32_t bpv, bool with_meta) const {
  uint32_t elements = 1;
  const int32_t n = dim_count_valid() ? dim_count : 0;
  for (int32_t i = 0; i < n; ++i) {
    if (dims[i].dim >= NPU_DIM_X && dims[i].dim <= NPU_DIM_NO) {
      elements *= dims[i].extent();
    }
  }
  uint32_t bytes = elements * bpv;
  if (with_meta) {
    bytes += header_size + meta_size;
  }
  return bytes;
}

bool npu_data_layout_descriptor::checked_size_info(uint32_t bpv, bool with_meta,
                                                   uint32_t& bytes) const {
  using checked = ozm_nn_checked_size;
  constexpr uint64_t limit = checked::kU32Limit;
  uint64_t total = 1;
  const int32_t n = dim_count_valid() ? dim_count : 0;
  for (int32_t i = 0; i < n; ++i) {
    const npu_layout_dim& d = dims[i];
    if (d.dim < NPU_DIM_X || d.dim > NPU_DIM_NO) {
      continue;
    }
    uint64_t extent = 0;
    if (!checked::add(d.size, d.pad_before, limit, extent) ||
        !checked::add(extent, d.pad_after, limit, extent) ||
        !checked::mul(total, extent, limit, total)) {
      return false;
    }
  }
  if (!checked::mul(total, bpv, limit, total)) {
    return false;
  }
  if (with_meta && (!checked::add(total, header_size, limit, total) ||
                    !checked::add(total, meta_size, limit, total))) {
    return false;
  }
  bytes = static_cast<uint32_t>(total);
  return true;
}

void npu_data_layout_descriptor::update_meta_size(uint32_t bpv) {
  if (meta_size != 0) {
    return;
  }
  const uint32_t bytes = get_size_info(bpv, true);
  const uint32_t block = npu_hw::KWYF_BLOCK_SIZE;
  const uint32_t align = npu_hw::DATA_MEM_ALIGNMENT;
  const uint64_t blocks = block == 0 ? 0 : (uint64_t{bytes} + block - 1) / block;
  meta_size = static_cast<uint32_t>(align == 0 ? blocks : (blocks + align - 1) / align * align);
}
