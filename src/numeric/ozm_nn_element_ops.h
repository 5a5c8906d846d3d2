#ifndef OZM_NN_ELEMENT_OPS_H
#define OZM_NN_ELEMENT_OPS_H

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "graph/ozm_nn_quant.h"
#include "numeric/ozm_nn_quant_math.h"

// The element operations the strided walk applies to runs of elements.
// Buffers carry no alignment guarantee (a tensor's data may start at any
// byte offset), so elements are loaded and stored through memcpy, which
// compiles to plain moves.

template <class T>
inline T ozm_nn_load(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <class T>
inline void ozm_nn_store(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof(T));
}

template <class T>
inline void ozm_nn_fill(uint8_t* dst, uint64_t n, T value) {
    if (sizeof(T) == 1) {
        std::memset(dst, static_cast<int>(static_cast<uint8_t>(value)), n);
        return;
    }
    for (uint64_t i = 0; i < n; ++i) {
        ozm_nn_store<T>(dst + i * sizeof(T), value);
    }
}

// A contiguous copy; the short runs of the tiled layouts (a few dozen
// bytes) are moved in 16-byte pieces instead of through a library call.
inline void ozm_nn_copy_bytes(uint8_t* dst, const uint8_t* src, uint64_t bytes) {
    if (bytes > 128) {
        std::memcpy(dst, src, bytes);
        return;
    }
    while (bytes >= 16) {
        uint8_t piece[16];
        std::memcpy(piece, src, 16);
        std::memcpy(dst, piece, 16);
        src += 16;
        dst += 16;
        bytes -= 16;
    }
    for (uint64_t i = 0; i < bytes; ++i) {
        dst[i] = src[i];
    }
}

// Moves elements unchanged; out-of-range elements receive the pad value.
template <class T>
struct ozm_nn_copy_op {
    T pad;

    void run(uint8_t* dst, const uint8_t* src, uint64_t n, uint64_t step, uint64_t) const {
        if (step == 1) {
            ozm_nn_copy_bytes(dst, src, n * sizeof(T));
            return;
        }
        for (uint64_t i = 0; i < n; ++i) {
            ozm_nn_store<T>(dst + i * sizeof(T), ozm_nn_load<T>(src + i * step * sizeof(T)));
        }
    }
    void fill(uint8_t* dst, uint64_t n) const { ozm_nn_fill<T>(dst, n, pad); }
};

// Signed 8-bit per-channel weights re-expressed in one per-tensor
// quantisation D and clamped to its range. A weight has only 256 possible
// values, so each channel's results are tabulated once and every element is
// one lookup; the tables hold exactly what the per-element arithmetic gives.
// Without memory for the tables each element is computed directly.
template <class D>
class ozm_nn_channel_table {
public:
    ozm_nn_channel_table(const std::vector<ozm_nn_quant_tf>& channels, size_t used, float dst_scale,
                         int32_t dst_offset, int32_t qmin, int32_t qmax)
        : channels_(channels), scale_(dst_scale), offset_(dst_offset), qmin_(qmin), qmax_(qmax) {
        try {
            table_.resize(used * 256);
        } catch (const std::bad_alloc&) {
            table_.clear();
            return;
        }
        for (size_t c = 0; c < used; ++c) {
            const float scale = channels[c].scale;
            const int32_t offset = channels[c].offset;
            D* row = table_.data() + c * 256;
            for (int32_t i = 0; i < 256; ++i) {
                const int32_t v = ozm_nn_requantise(i - 128, scale, offset, scale_, offset_);
                row[i] = static_cast<D>(ozm_nn_clamp(v, qmin_, qmax_));
            }
        }
    }

    D compute(size_t c, int32_t q) const {
        const ozm_nn_quant_tf& ch = channels_[c];
        return static_cast<D>(
            ozm_nn_clamp(ozm_nn_requantise(q, ch.scale, ch.offset, scale_, offset_), qmin_, qmax_));
    }

    // The 256 results of channel c, indexed by the raw weight byte plus 128,
    // or null when there are no tables.
    const D* row(size_t c) const { return table_.empty() ? nullptr : table_.data() + c * 256; }

private:
    const std::vector<ozm_nn_quant_tf>& channels_;
    float scale_;
    int32_t offset_;
    int32_t qmin_;
    int32_t qmax_;
    std::vector<D> table_;
};

template <class D>
struct ozm_nn_channel_requant_op {
    const ozm_nn_channel_table<D>* table;
    D pad;

    void run(uint8_t* dst, const uint8_t* src, uint64_t n, uint64_t step, uint64_t c) const {
        const D* row = table->row(c);
        if (row == nullptr) {
            for (uint64_t i = 0; i < n; ++i) {
                ozm_nn_store<D>(dst + i * sizeof(D),
                                table->compute(c, static_cast<int8_t>(src[i * step])));
            }
            return;
        }
        for (uint64_t i = 0; i < n; ++i) {
            const uint8_t index = static_cast<uint8_t>(src[i * step] ^ 0x80);
            ozm_nn_store<D>(dst + i * sizeof(D), row[index]);
        }
    }
    void fill(uint8_t* dst, uint64_t n) const { ozm_nn_fill<D>(dst, n, pad); }
};

// Float activations quantised in double precision. The depth-32 form
// subtracts the offset before the integer conversion, the planar form after
// it; out-of-range elements are the quantisation of 0.0.
enum class ozm_nn_offset_order { before_conversion, after_conversion };

template <class D>
struct ozm_nn_float_quant_op {
    double scale;
    int32_t offset;
    int32_t qmin;
    int32_t qmax;
    ozm_nn_offset_order order;

    D quantise(float x) const {
        int64_t v = 0;
        if (order == ozm_nn_offset_order::before_conversion) {
            v = ozm_nn_to_int32(ozm_nn_round(static_cast<double>(x) / scale) -
                                static_cast<double>(offset));
        } else {
            v = static_cast<int64_t>(ozm_nn_to_int32(ozm_nn_round(static_cast<double>(x) / scale))) -
                offset;
        }
        v = v < qmin ? qmin : (v > qmax ? qmax : v);
        return static_cast<D>(v);
    }
    void run(uint8_t* dst, const uint8_t* src, uint64_t n, uint64_t step, uint64_t) const {
        for (uint64_t i = 0; i < n; ++i) {
            ozm_nn_store<D>(dst + i * sizeof(D), quantise(ozm_nn_load<float>(src + i * step * 4)));
        }
    }
    void fill(uint8_t* dst, uint64_t n) const { ozm_nn_fill<D>(dst, n, quantise(0.0f)); }
};

// Integer elements S dequantised to float.
template <class S>
struct ozm_nn_dequant_op {
    float scale;
    int32_t offset;

    void run(uint8_t* dst, const uint8_t* src, uint64_t n, uint64_t step, uint64_t) const {
        for (uint64_t i = 0; i < n; ++i) {
            const int32_t q = ozm_nn_load<S>(src + i * step * sizeof(S));
            ozm_nn_store<float>(dst + i * 4, ozm_nn_dequantise(q, scale, offset));
        }
    }
    void fill(uint8_t* dst, uint64_t n) const { ozm_nn_fill<float>(dst, n, 0.0f); }
};

#endif
