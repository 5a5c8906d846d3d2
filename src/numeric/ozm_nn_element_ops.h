#ifndef OZM_NN_ELEMENT_OPS_H
#define OZM_NN_ELEMENT_OPS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "graph/ozm_nn_quant.h"
#include "numeric/ozm_nn_channel_requant.h"
#include "numeric/ozm_nn_quant_math.h"
#include "runtime/wyx_convert_tile.h"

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

// Rows of `bytes` contiguous bytes, row r at dst + r * dst_row and
// src + r * src_row. The tiled layouts' rows are a depth tile of 32 or 16
// elements: a known size copies as a few vector moves without a loop.
template <uint64_t Bytes>
inline void ozm_nn_copy_rows_of(uint8_t* dst, uint64_t dst_row, const uint8_t* src,
                                uint64_t src_row, uint64_t rows) {
    for (uint64_t r = 0; r < rows; ++r) {
        std::memcpy(dst + r * dst_row, src + r * src_row, Bytes);
    }
}

inline void ozm_nn_copy_rows(uint8_t* dst, uint64_t dst_row, const uint8_t* src, uint64_t src_row,
                             uint64_t rows, uint64_t bytes) {
    switch (bytes) {
        case 16:
            return ozm_nn_copy_rows_of<16>(dst, dst_row, src, src_row, rows);
        case 32:
            return ozm_nn_copy_rows_of<32>(dst, dst_row, src, src_row, rows);
        case 64:
            return ozm_nn_copy_rows_of<64>(dst, dst_row, src, src_row, rows);
        case 128:
            return ozm_nn_copy_rows_of<128>(dst, dst_row, src, src_row, rows);
        default:
            for (uint64_t r = 0; r < rows; ++r) {
                ozm_nn_copy_bytes(dst + r * dst_row, src + r * src_row, bytes);
            }
    }
}

// Moves elements unchanged; out-of-range elements receive the pad value.
template <class T>
struct ozm_nn_copy_op {
    T pad;

    // Rows of n in-range elements, as the walk's rows() describes them.
    void rows(uint8_t* dst, uint64_t dst_row, const uint8_t* src, uint64_t src_row, uint64_t rows,
              uint64_t n, uint64_t step, uint64_t channel, uint64_t channel_step) const {
        if (step == 1) {
            ozm_nn_copy_rows(dst, dst_row, src, src_row, rows, n * sizeof(T));
            return;
        }
        // Rows that start at consecutive source elements and gather at one
        // step (a depth tile of weights stored output channel innermost)
        // are a tile turned over: read a block of source rows at a time and
        // turned in registers, rather than element by element a whole
        // step apart.
        static const wyx_convert_tile_fn turn = wyx_convert_tile_select(sizeof(T));
        if (turn != nullptr && src_row == sizeof(T) && dst_row >= n * sizeof(T) && rows > 1 &&
            n > 1 && rows <= UINT32_MAX && n <= UINT32_MAX && step <= PTRDIFF_MAX / sizeof(T) &&
            dst_row <= PTRDIFF_MAX) {
            const wyx_convert_tile tile{src, static_cast<ptrdiff_t>(step * sizeof(T)), dst,
                                        static_cast<ptrdiff_t>(dst_row), static_cast<uint32_t>(n),
                                        static_cast<uint32_t>(rows), nullptr};
            turn(tile);
            return;
        }
        for (uint64_t r = 0; r < rows; ++r) {
            run(dst + r * dst_row, src + r * src_row, n, step, channel + r * channel_step);
        }
    }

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

// Per-channel weights requantised into a per-tensor destination of D;
// out-of-range elements receive the pad value.
template <class D>
struct ozm_nn_channel_requant_op {
    const ozm_nn_channel_requant* requant;
    D pad;

    void run(uint8_t* dst, const uint8_t* src, uint64_t n, uint64_t step, uint64_t c) const {
        requant->run(dst, src, n, step, c);
    }
    void rows(uint8_t* dst, uint64_t dst_row, const uint8_t* src, uint64_t src_row, uint64_t rows,
              uint64_t n, uint64_t step, uint64_t channel, uint64_t channel_step) const {
        if (step != 1) {
            for (uint64_t r = 0; r < rows; ++r) {
                run(dst + r * dst_row, src + r * src_row, n, step, channel + r * channel_step);
            }
            return;
        }
        requant->run_rows({dst, dst_row, src, src_row, rows, n, channel, channel_step});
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
