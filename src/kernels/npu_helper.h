#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>

#include "graph/ozm_nn_export.h"
#include "kernels/npu_kernel_enums.h"
#include "kernels/npu_tensor_descriptor.h"

// Stateless arithmetic shared by the kernels.
class OZM_NN_EXPORT npu_helper {
 public:
  // Splits n into a * b with a <= limit by moving prime factors (smallest
  // first) from a into b; 0 when both factors fit the limit, else -1.
  static int factorize(uint32_t n, uint32_t limit, uint32_t& a, uint32_t& b);
  // Bytes per value of a quantisation kind (TF64 counts 4).
  static uint32_t get_bpv(npu_quantization_type quant);
  // max(a - b - c, 0) when below 16, else -1: the DMA pads at most 15.
  static int32_t calc_pad_bottom(int32_t a, int32_t b, int32_t c);
  // Adds offset to the byte count after the first "+" of the symbol, or
  // appends "+<offset>" when it has none. Nothing changes for offset 0 or
  // an empty symbol.
  static int add_offset_to_addr_symbol(std::string& symbol, uint32_t offset);
  // a*b*c*d*e*f <= capacity, the product taken without wrapping; any
  // factor 0 fits. Inline: every tiling candidate asks it of its buffers.
  static bool fit_in_tcm(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                         uint32_t f, uint32_t capacity) {
    if (a == 0 || b == 0 || c == 0 || d == 0 || e == 0 || f == 0) {
      return true;
    }
    // No factor is 0, so the product only grows: it fits when the whole
    // product does, and one past 64 bits does not. Every step is taken,
    // the overflows gathered, so that no branch waits for a product.
    uint64_t product = uint64_t{a} * b;
    bool wrapped = __builtin_mul_overflow(product, c, &product);
    wrapped |= __builtin_mul_overflow(product, d, &product);
    wrapped |= __builtin_mul_overflow(product, e, &product);
    wrapped |= __builtin_mul_overflow(product, f, &product);
    return !wrapped && product <= capacity;
  }
  // Whether a tiling of a blocks of b outputs, at stride d, covers the near
  // padding c and reads no further than e + c with a window of f.
  static bool verify_dma_padding(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                                 uint32_t f);
  // v rounded up to a multiple of unit (unit 0: v), cut to 32 bits.
  static uint32_t round_up(uint64_t v, uint32_t unit) {
    return static_cast<uint32_t>(unit == 0 ? v : (v + unit - 1) / unit * unit);
  }
  // The pad value of zero-point padding: the negated zero point, for TF8
  // its low byte in both bytes of the pad word.
  static uint16_t zero_point_pad(const npu_tensor_descriptor& d);
  // ceil(a / b); 0 for b = 0. In 32 bits, as (a - 1) / b + 1 for a > 0,
  // so that no sum can wrap, and without dividing when b covers a (one
  // block, or none for a = 0): the tiling search takes several for every
  // candidate, most of whole extents.
  static uint32_t ceil_div(uint32_t a, uint32_t b) {
    if (a <= b) {
      return a != 0 ? 1 : 0;
    }
    return b == 0 ? 0 : (a - 1) / b + 1;
  }
};
