#ifndef OZM_NN_STRIDED_WALK_H
#define OZM_NN_STRIDED_WALK_H

#include <cstdint>

// The traversal behind every re-layout: the destination is walked as nested
// loops (loop 0 innermost), and each loop counter adds a fixed multiple to
// one logical source coordinate. A coordinate is in range when
// 0 <= value < bound; the element of an in-range position is read at
// sum(coordinate * stride) elements into the source. Loop 0 becomes runs of
// consecutive destination elements whose source elements are equally spaced,
// so a run is one memcpy or one tight loop and the loop bookkeeping is paid
// once per run, not per element.
//
// An element operation provides
//   run(dst, src, n, src_step, channel): n in-range elements, src_step
//     source elements apart, all of the given channel coordinate;
//   fill(dst, n): n out-of-range elements;
// and is a concrete type, so nothing is called indirectly per element.
class ozm_nn_strided_walk {
public:
    static constexpr uint32_t kMaxLoops = 12;
    static constexpr uint32_t kMaxCoords = 6;

    struct loop {
        uint64_t count;       // iterations
        uint32_t coord;       // coordinate it advances
        uint64_t mult;        // coordinate step per iteration
        uint64_t dst_stride;  // destination bytes per iteration
    };
    struct coord {
        int64_t origin;       // subtracted from the loop sum
        uint64_t bound;       // in range below this
        uint64_t src_stride;  // source elements per unit
    };

    uint32_t loop_count = 0;
    loop loops[kMaxLoops] = {};
    uint32_t coord_count = 0;
    coord coords[kMaxCoords] = {};
    int32_t channel_coord = -1;  // coordinate handed to run() as the channel
    uint32_t element_size = 1;   // destination bytes per element of loop 0

    // Appends a coordinate; returns its index.
    uint32_t add_coord(uint64_t bound, uint64_t src_stride, int64_t origin = 0) {
        coords[coord_count] = {origin, bound, src_stride};
        return coord_count++;
    }
    // Appends the next loop outward.
    void add_loop(uint64_t count, uint32_t c, uint64_t mult, uint64_t dst_stride) {
        loops[loop_count++] = {count, c, mult, dst_stride};
    }
    // Loops with dense destination strides: each the product of the inner
    // counts times the element size.
    void set_dense_strides() {
        uint64_t stride = element_size;
        for (uint32_t k = 0; k < loop_count; ++k) {
            loops[k].dst_stride = stride;
            stride *= loops[k].count;
        }
    }

    // No element is visited.
    bool empty() const {
        for (uint32_t k = 0; k < loop_count; ++k) {
            if (loops[k].count == 0) {
                return true;
            }
        }
        return loop_count == 0;
    }

    // Bytes from the destination start to the end of the last element
    // written; false when that does not fit in 64 bits.
    bool dst_extent(uint64_t& bytes) const;
    // Source elements from the start to one past the furthest in-range
    // element; 0 when no coordinate can be in range.
    bool src_extent(uint64_t& elements) const;

    template <class Op>
    void run(uint8_t* dst, const uint8_t* src, uint32_t src_element_size, Op& op) const;
};

inline bool ozm_nn_strided_walk::dst_extent(uint64_t& bytes) const {
    uint64_t total = element_size;
    for (uint32_t k = 0; k < loop_count; ++k) {
        uint64_t term = 0;
        if (loops[k].count == 0) {
            bytes = 0;
            return true;
        }
        if (__builtin_mul_overflow(loops[k].count - 1, loops[k].dst_stride, &term) ||
            __builtin_add_overflow(total, term, &total)) {
            return false;
        }
    }
    bytes = total;
    return true;
}

inline bool ozm_nn_strided_walk::src_extent(uint64_t& elements) const {
    uint64_t total = 1;
    for (uint32_t c = 0; c < coord_count; ++c) {
        uint64_t term = 0;
        if (coords[c].bound == 0) {
            elements = 0;
            return true;
        }
        if (__builtin_mul_overflow(coords[c].bound - 1, coords[c].src_stride, &term) ||
            __builtin_add_overflow(total, term, &total)) {
            return false;
        }
    }
    elements = total;
    return true;
}

template <class Op>
void ozm_nn_strided_walk::run(uint8_t* dst, const uint8_t* src, uint32_t src_element_size,
                              Op& op) const {
    if (empty()) {
        return;
    }
    int64_t value[kMaxCoords];
    for (uint32_t c = 0; c < coord_count; ++c) {
        value[c] = -coords[c].origin;
    }
    uint64_t index[kMaxLoops] = {};
    uint64_t dst_offset = 0;
    const loop& inner = loops[0];
    const uint32_t c0 = inner.coord;
    const int64_t bound0 = static_cast<int64_t>(coords[c0].bound);
    const int64_t mult0 = static_cast<int64_t>(inner.mult);
    const int64_t count0 = static_cast<int64_t>(inner.count);
    const uint64_t step = inner.mult * coords[c0].src_stride;

    for (;;) {
        bool outer_in_range = true;
        int64_t src_offset = 0;
        for (uint32_t c = 0; c < coord_count; ++c) {
            if (c == c0) {
                continue;
            }
            if (value[c] < 0 || value[c] >= static_cast<int64_t>(coords[c].bound)) {
                outer_in_range = false;
                break;
            }
            src_offset += value[c] * static_cast<int64_t>(coords[c].src_stride);
        }
        uint8_t* out = dst + dst_offset;
        if (!outer_in_range) {
            op.fill(out, static_cast<uint64_t>(count0));
        } else {
            // Loop 0 is in range for lo <= e0 < hi.
            const int64_t base = value[c0];
            int64_t lo = 0;
            int64_t hi = 0;
            if (mult0 == 0) {
                hi = (base >= 0 && base < bound0) ? count0 : 0;
            } else {
                lo = base >= 0 ? 0 : (-base + mult0 - 1) / mult0;
                hi = base >= bound0 ? 0 : (bound0 - base + mult0 - 1) / mult0;
                if (lo > count0) {
                    lo = count0;
                }
                if (hi > count0) {
                    hi = count0;
                }
                if (hi < lo) {
                    hi = lo;
                }
            }
            if (lo > 0) {
                op.fill(out, static_cast<uint64_t>(lo));
            }
            if (hi > lo) {
                const int64_t first = src_offset + (base + lo * mult0) *
                                                       static_cast<int64_t>(coords[c0].src_stride);
                const uint64_t channel =
                    channel_coord < 0 ? 0 : static_cast<uint64_t>(value[channel_coord]);
                op.run(out + static_cast<uint64_t>(lo) * element_size,
                       src + static_cast<uint64_t>(first) * src_element_size,
                       static_cast<uint64_t>(hi - lo), step, channel);
            }
            if (hi < count0) {
                op.fill(out + static_cast<uint64_t>(hi) * element_size,
                        static_cast<uint64_t>(count0 - hi));
            }
        }

        uint32_t k = 1;
        for (; k < loop_count; ++k) {
            const loop& l = loops[k];
            ++index[k];
            value[l.coord] += static_cast<int64_t>(l.mult);
            dst_offset += l.dst_stride;
            if (index[k] < l.count) {
                break;
            }
            value[l.coord] -= static_cast<int64_t>(l.mult * l.count);
            dst_offset -= l.dst_stride * l.count;
            index[k] = 0;
        }
        if (k == loop_count) {
            return;
        }
    }
}

#endif
