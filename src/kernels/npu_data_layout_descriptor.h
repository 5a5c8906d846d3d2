#pragma once

#include <cstdint>

#include "graph/ozm_nn_export.h"

enum npu_layout_dim_kind : uint32_t {
  NPU_DIM_X = 1,
  NPU_DIM_Y = 2,
  NPU_DIM_NI = 3,
  NPU_DIM_NO = 4,
};

struct npu_layout_dim {
  uint32_t dim = 0;  // npu_layout_dim_kind
  uint32_t size = 0; // valid elements
  uint32_t pad_before = 0;
  uint32_t pad_after = 0;

  uint32_t extent() const { return size + pad_before + pad_after; }
};

// The physical layout of one item, dimensions innermost first. A layout may
// hold several dimensions of one kind (a blocked channel dimension).
struct OZM_NN_EXPORT npu_data_layout_descriptor {
  static constexpr int32_t max_dims = 12;

  int32_t dim_count = 0;
  npu_layout_dim dims[max_dims] = {};
  uint32_t header_size = 0;  // bytes before the data
  uint32_t meta_size = 0;    // bytes of compression metadata; 0 until computed

  bool dim_count_valid() const { return dim_count >= 0 && dim_count <= max_dims; }

  // Each output is the product of the extents of the dimensions of its kind.
  int get_dim_info(uint32_t& x, uint32_t& y, uint32_t& ni, uint32_t& no) const;
  // Product of the extents of the x, y, ni and no dimensions times bpv;
  // with_meta adds the header and metadata sizes. No dimensions count as
  // one element.
  uint32_t get_size_info(uint32_t bpv, bool with_meta) const;
  // The same size without wrapping: false, and `bytes` untouched, when the
  // exact size does not fit 32 bits.
  bool checked_size_info(uint32_t bpv, bool with_meta, uint32_t& bytes) const;
  // Computes meta_size when it is still 0: one metadata byte per
  // compression block of the item, rounded up to the data alignment.
  void update_meta_size(uint32_t bpv);
};
