#ifndef OZM_NN_STRIDED_WALK_H
#define OZM_NN_STRIDED_WALK_H

#include <cstdint>
#include <type_traits>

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
// and may provide
//   rows(dst, dst_row, src, src_row, rows, n, src_step, channel,
//        channel_step): `rows` runs of n in-range elements, run r at
//     dst + r * dst_row and src + r * src_row bytes with the channel
//     channel + r * channel_step, which the walk hands it wherever the two
//     innermost loops lie wholly in range (the body of every tiled layout);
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

private:
    // Whether the next iteration of `outer` (a loop outside the two inner
    // ones, coordinates c0 and c1) keeps both inner loops wholly in range
    // and every other coordinate in range; src_offset, the source offset of
    // the coordinates other than c0 and c1, is moved on when it is.
    bool next_block_whole(const loop& outer, const int64_t* value, uint32_t c0, uint32_t c1,
                          int64_t mult0, int64_t mult1, int64_t count0, int64_t count1,
                          int64_t& src_offset) const;
};

inline bool ozm_nn_strided_walk::dst_extent(uint64_t& bytes) const {
    // The elements visited, counted on their own: strides derived from
    // counts whose product overflows would understate the extent.
    uint64_t visited = element_size;
    for (uint32_t k = 0; k < loop_count; ++k) {
        if (__builtin_mul_overflow(visited, loops[k].count, &visited)) {
            return false;
        }
    }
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
    bytes = total > visited ? total : visited;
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

template <class Op, class = void>
struct ozm_nn_walk_has_rows : std::false_type {};
template <class Op>
struct ozm_nn_walk_has_rows<Op, decltype(void(&Op::rows))> : std::true_type {};

template <class Op>
inline void ozm_nn_walk_rows(const Op& op, uint8_t* dst, uint64_t dst_row, const uint8_t* src,
                             uint64_t src_row, uint64_t rows, uint64_t n, uint64_t step,
                             uint64_t channel, uint64_t channel_step) {
    if constexpr (ozm_nn_walk_has_rows<Op>::value) {
        op.rows(dst, dst_row, src, src_row, rows, n, step, channel, channel_step);
    } else {
        for (uint64_t r = 0; r < rows; ++r) {
            op.run(dst + r * dst_row, src + r * src_row, n, step, channel + r * channel_step);
        }
    }
}

// The range [lo, hi) of counter values, out of count, for which
// base + e * mult lies in [0, bound).
inline void ozm_nn_walk_range(int64_t base, int64_t mult, int64_t bound, int64_t count,
                              int64_t& lo, int64_t& hi) {
    if (mult == 0) {
        lo = 0;
        hi = (base >= 0 && base < bound) ? count : 0;
        return;
    }
    if (mult == 1) {
        lo = base >= 0 ? 0 : -base;
        hi = bound - base;
    } else {
        lo = base >= 0 ? 0 : (-base + mult - 1) / mult;
        hi = base >= bound ? 0 : (bound - base + mult - 1) / mult;
    }
    lo = lo > count ? count : lo;
    hi = hi > count ? count : (hi < lo ? lo : hi);
}

inline bool ozm_nn_strided_walk::next_block_whole(const loop& outer, const int64_t* value,
                                                  uint32_t c0, uint32_t c1, int64_t mult0,
                                                  int64_t mult1, int64_t count0, int64_t count1,
                                                  int64_t& src_offset) const {
    const uint32_t c = outer.coord;
    const int64_t next = value[c] + static_cast<int64_t>(outer.mult);
    const int64_t bound = static_cast<int64_t>(coords[c].bound);
    if (c != c0 && c != c1) {
        if (next < 0 || next >= bound) {
            return false;
        }
        src_offset += static_cast<int64_t>(outer.mult * coords[c].src_stride);
        return true;
    }
    // The inner loop of coordinate c covers next + e x mult for e below its
    // count.
    const int64_t count = c == c0 ? count0 : count1;
    int64_t lo = 0, hi = 0;
    ozm_nn_walk_range(next, c == c0 ? mult0 : mult1, bound, count, lo, hi);
    return lo == 0 && hi == count;
}

template <class Op>
void ozm_nn_strided_walk::run(uint8_t* dst, const uint8_t* src, uint32_t src_element_size,
                              Op& op) const {
    if (empty()) {
        return;
    }
    // Loops of one iteration add nothing, and a loop that continues the one
    // inside it (same coordinate, same destination run) joins it; what is
    // left is walked with its two innermost loops in one kernel.
    loop l[kMaxLoops];
    uint32_t n = 0;
    for (uint32_t k = 0; k < loop_count; ++k) {
        const loop& cur = loops[k];
        if (k > 0 && cur.count == 1) {
            continue;
        }
        if (n > 0 && l[n - 1].coord == cur.coord && cur.mult == l[n - 1].mult * l[n - 1].count &&
            cur.dst_stride == l[n - 1].dst_stride * l[n - 1].count) {
            l[n - 1].count *= cur.count;
            continue;
        }
        l[n++] = cur;
    }
    if (n == 1) {
        l[n++] = {1, loops[0].coord, 0, 0};
    }

    int64_t value[kMaxCoords];
    for (uint32_t c = 0; c < coord_count; ++c) {
        value[c] = -coords[c].origin;
    }
    uint64_t index[kMaxLoops] = {};
    uint64_t dst_offset = 0;
    const uint32_t c0 = l[0].coord;
    const uint32_t c1 = l[1].coord;
    const int64_t count0 = static_cast<int64_t>(l[0].count);
    const int64_t count1 = static_cast<int64_t>(l[1].count);
    const int64_t mult0 = static_cast<int64_t>(l[0].mult);
    const int64_t mult1 = static_cast<int64_t>(l[1].mult);
    const int64_t stride0 = static_cast<int64_t>(coords[c0].src_stride);
    const int64_t stride1 = static_cast<int64_t>(coords[c1].src_stride);
    const uint64_t step = l[0].mult * coords[c0].src_stride;
    const uint64_t dst_step1 = l[1].dst_stride;

    for (;;) {
        // Every coordinate but those of the two inner loops is fixed here.
        bool in_range = true;
        int64_t src_offset = 0;
        for (uint32_t c = 0; c < coord_count; ++c) {
            if (c == c0 || c == c1) {
                continue;
            }
            if (value[c] < 0 || value[c] >= static_cast<int64_t>(coords[c].bound)) {
                in_range = false;
                break;
            }
            src_offset += value[c] * static_cast<int64_t>(coords[c].src_stride);
        }
        uint8_t* out = dst + dst_offset;
        if (!in_range) {
            for (int64_t e1 = 0; e1 < count1; ++e1) {
                op.fill(out + static_cast<uint64_t>(e1) * dst_step1, static_cast<uint64_t>(count0));
            }
        } else if (c0 != c1) {
            int64_t lo1 = 0, hi1 = 0, lo = 0, hi = 0;
            ozm_nn_walk_range(value[c1], mult1, static_cast<int64_t>(coords[c1].bound), count1, lo1,
                              hi1);
            ozm_nn_walk_range(value[c0], mult0, static_cast<int64_t>(coords[c0].bound), count0, lo,
                              hi);
            const uint64_t channel =
                channel_coord < 0 ? 0 : static_cast<uint64_t>(value[channel_coord]);
            const uint64_t channel_step =
                static_cast<uint32_t>(channel_coord) == c1 ? static_cast<uint64_t>(mult1) : 0;
            if (lo1 == 0 && hi1 == count1 && lo == 0 && hi == count0) {
                // Both inner loops wholly in range: the rows go as one block,
                // and so do the blocks of the next iterations of loop 2 for
                // as long as they stay wholly in range (the depth blocks of
                // a tile, the pixels of a row). Each is what the generic
                // step below would write for that iteration; loop 2's
                // counter is left at the last, for that step to advance.
                const uint64_t row_bytes = static_cast<uint64_t>(mult1 * stride1) * src_element_size;
                for (;;) {
                    const int64_t first = src_offset + value[c1] * stride1 + value[c0] * stride0;
                    const uint64_t ch =
                        channel_coord < 0 ? 0 : static_cast<uint64_t>(value[channel_coord]);
                    ozm_nn_walk_rows(op, dst + dst_offset, dst_step1,
                                     src + static_cast<uint64_t>(first) * src_element_size,
                                     row_bytes, static_cast<uint64_t>(count1),
                                     static_cast<uint64_t>(count0), step, ch, channel_step);
                    if (n < 3 || index[2] + 1 >= l[2].count ||
                        !next_block_whole(l[2], value, c0, c1, mult0, mult1, count0, count1,
                                          src_offset)) {
                        break;
                    }
                    ++index[2];
                    value[l[2].coord] += static_cast<int64_t>(l[2].mult);
                    dst_offset += l[2].dst_stride;
                }
            } else {
                for (int64_t e1 = 0; e1 < count1; ++e1) {
                    uint8_t* row = out + static_cast<uint64_t>(e1) * dst_step1;
                    if (e1 < lo1 || e1 >= hi1 || hi <= lo) {
                        op.fill(row, static_cast<uint64_t>(count0));
                        continue;
                    }
                    if (lo > 0) {
                        op.fill(row, static_cast<uint64_t>(lo));
                    }
                    const int64_t first = src_offset + (value[c1] + e1 * mult1) * stride1 +
                                          (value[c0] + lo * mult0) * stride0;
                    op.run(row + static_cast<uint64_t>(lo) * element_size,
                           src + static_cast<uint64_t>(first) * src_element_size,
                           static_cast<uint64_t>(hi - lo), step,
                           channel + static_cast<uint64_t>(e1) * channel_step);
                    if (hi < count0) {
                        op.fill(row + static_cast<uint64_t>(hi) * element_size,
                                static_cast<uint64_t>(count0 - hi));
                    }
                }
            }
        } else {
            // Both inner loops advance one coordinate: a run at a time.
            for (int64_t e1 = 0; e1 < count1; ++e1) {
                uint8_t* row = out + static_cast<uint64_t>(e1) * dst_step1;
                const int64_t base = value[c0] + e1 * mult1;
                int64_t lo = 0, hi = 0;
                ozm_nn_walk_range(base, mult0, static_cast<int64_t>(coords[c0].bound), count0, lo,
                                  hi);
                if (lo > 0) {
                    op.fill(row, static_cast<uint64_t>(lo));
                }
                if (hi > lo) {
                    const uint64_t channel =
                        channel_coord < 0 ? 0 : static_cast<uint64_t>(value[channel_coord]);
                    op.run(row + static_cast<uint64_t>(lo) * element_size,
                           src + static_cast<uint64_t>(src_offset + (base + lo * mult0) * stride0) *
                                     src_element_size,
                           static_cast<uint64_t>(hi - lo), step, channel);
                }
                if (hi < count0) {
                    op.fill(row + static_cast<uint64_t>(hi) * element_size,
                            static_cast<uint64_t>(count0 - hi));
                }
            }
        }

        uint32_t k = 2;
        for (; k < n; ++k) {
            const loop& cur = l[k];
            ++index[k];
            value[cur.coord] += static_cast<int64_t>(cur.mult);
            dst_offset += cur.dst_stride;
            if (index[k] < cur.count) {
                break;
            }
            value[cur.coord] -= static_cast<int64_t>(cur.mult * cur.count);
            dst_offset -= cur.dst_stride * cur.count;
            index[k] = 0;
        }
        if (k >= n) {
            return;
        }
    }
}

#endif
