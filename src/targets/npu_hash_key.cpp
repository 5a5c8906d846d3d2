#include "targets/npu_hash_key.h"

namespace {

// `value` cut to `bits` and moved to bit `shift`.
constexpr uint64_t field(uint32_t value, unsigned bits, unsigned shift) {
    return (uint64_t{value} & ((uint64_t{1} << bits) - 1)) << shift;
}

}  // namespace

npu_hash_key::npu_hash_key(const npu_op_info& info)
    : words_{field(info.padding[0], 4, 60) | field(info.padding[1], 4, 56) | field(info.op, 8, 48) |
                 field(info.input[0], 16, 32) | field(info.input[1], 16, 16) |
                 field(info.input[2], 16, 0),
             field(info.kernel[0], 16, 48) | field(info.kernel[1], 16, 32) |
                 field(info.kernel[2], 16, 16) | field(info.kernel[3], 16, 0),
             field(info.stride[0], 4, 56) | field(info.stride[1], 4, 48) |
                 field(info.output[0], 16, 32) | field(info.output[1], 16, 16) |
                 field(info.output[2], 16, 0),
             info.quant} {}
