#ifndef WYX_TESTS_TENSOR_BYTES_H
#define WYX_TESTS_TENSOR_BYTES_H

// Test helpers: give a tensor bytes, read them back.

#include <cstdint>
#include <cstring>
#include <vector>

#include "graph/ozm_nn_tensor.h"

namespace wyx_test {

// An owned copy of the bytes, placed `offset` bytes into the allocation.
inline void set_bytes(ozm_nn_tensor& t, const std::vector<uint8_t>& bytes, uint32_t offset = 0) {
    uint8_t* data = new uint8_t[offset + bytes.size()]();
    std::memcpy(data + offset, bytes.data(), bytes.size());
    t.storage().data = data;
    t.storage().offset = offset;
    t.storage().size = static_cast<uint32_t>(bytes.size());
    t.set_data_ownership(true);
}

inline std::vector<uint8_t> bytes_of(const ozm_nn_tensor& t) {
    const ozm_nn_data_storage& s = t.storage();
    if (s.data == nullptr) {
        return {};
    }
    return std::vector<uint8_t>(s.data + s.offset, s.data + s.offset + s.size);
}

inline std::vector<uint8_t> u16_bytes(const std::vector<uint16_t>& values) {
    std::vector<uint8_t> out(values.size() * 2);
    std::memcpy(out.data(), values.data(), out.size());
    return out;
}

}  // namespace wyx_test

#endif
