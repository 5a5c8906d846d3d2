#include "kernels/npu_helper.h"

namespace {

constexpr uint32_t kPrimes[] = {
    2,   3,   5,   7,   11,  13,  17,  19,  23,  29,  31,  37,  41,  43,
    47,  53,  59,  61,  67,  71,  73,  79,  83,  89,  97,  101, 103, 107,
    109, 113, 127, 131, 137, 139, 149, 151, 157, 163, 167, 173, 179,
};

// Bytes per value by quantisation kind: FLOAT, QMN8, QMN16, TF8, TF16,
// TF32, TF64.
constexpr uint32_t kBytesPerValue[] = {4, 1, 2, 1, 2, 4, 4};

}  // namespace

int npu_helper::factorize(uint32_t n, uint32_t limit, uint32_t& a, uint32_t& b) {
  a = n;
  b = 1;
  if (n <= limit) {
    return 0;
  }
  for (;;) {
    uint32_t p = 0;
    for (uint32_t q : kPrimes) {
      if (a % q == 0) {
        p = q;
        break;
      }
    }
    if (p == 0) {
      return -1;
    }
    a /= p;
    b *= p;
    if (a <= limit) {
      return b <= limit ? 0 : -1;
    }
  }
}

uint32_t npu_helper::get_bpv(npu_quantization_type quant) {
  return quant < sizeof(kBytesPerValue) / sizeof(kBytesPerValue[0]) ? kBytesPerValue[quant] : 0;
}

int32_t npu_helper::calc_pad_bottom(int32_t a, int32_t b, int32_t c) {
  const int64_t v = int64_t{a} - b - c;
  const int64_t pad = v > 0 ? v : 0;
  return pad < 16 ? static_cast<int32_t>(pad) : -1;
}

int npu_helper::add_offset_to_addr_symbol(std::string& symbol, uint32_t offset) {
  if (offset == 0 || symbol.empty()) {
    return 0;
  }
  const size_t plus = symbol.find('+');
  if (plus == std::string::npos) {
    symbol += "+" + std::to_string(offset);
    return 0;
  }
  size_t end = plus + 1;
  uint32_t old = 0;
  while (end < symbol.size() && symbol[end] >= '0' && symbol[end] <= '9') {
    old = old * 10 + static_cast<uint32_t>(symbol[end] - '0');
    ++end;
  }
  symbol.replace(plus + 1, end - plus - 1, std::to_string(old + offset));
  return 0;
}

bool npu_helper::verify_dma_padding(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e,
                                    uint32_t f) {
  if (a < 2 || c == 0) {
    return true;
  }
  const int64_t reach = int64_t{f} + (int64_t{a - 1} * b - 1) * d;
  return uint64_t{d} * b >= c && reach <= int64_t{e} + c;
}

uint16_t npu_helper::zero_point_pad(const npu_tensor_descriptor& d) {
  const uint16_t z = static_cast<uint16_t>(-d.offset);
  if (d.quant == NPU_QUANT_TF8) {
    const uint16_t low = z & 0xFF;
    return static_cast<uint16_t>(low << 8 | low);
  }
  return z;
}
