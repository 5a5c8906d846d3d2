#ifndef NPU_HASH_KEY_H
#define NPU_HASH_KEY_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "kernels/npu_op_info.h"

// The key under which a performance table stores a layer: the layer
// description packed into four words. Fields wider than their slot keep
// only their low bits, so two layers that differ only above a slot share a
// key.
class OZM_NN_EXPORT npu_hash_key {
public:
    npu_hash_key() = default;
    npu_hash_key(uint64_t w0, uint64_t w1, uint64_t w2, uint64_t w3) : words_{w0, w1, w2, w3} {}
    explicit npu_hash_key(const npu_op_info& info);

    uint64_t word(int i) const { return words_[i]; }

    // Word by word, each as an unsigned number.
    friend bool operator<(const npu_hash_key& a, const npu_hash_key& b) {
        for (int i = 0; i < 4; ++i) {
            if (a.words_[i] != b.words_[i]) {
                return a.words_[i] < b.words_[i];
            }
        }
        return false;
    }
    friend bool operator==(const npu_hash_key& a, const npu_hash_key& b) {
        return !(a < b) && !(b < a);
    }

private:
    uint64_t words_[4] = {};
};

#endif
