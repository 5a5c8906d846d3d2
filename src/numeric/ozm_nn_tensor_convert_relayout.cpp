// The conversions that change a tensor's physical layout while they copy or
// requantise it: the kernels' tiled weight layouts, the channel-tiled layout,
// to and from depth-32, padded planar and the six-entry re-layouts.

#include <cstdint>
#include <vector>

#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_element_ops.h"
#include "numeric/ozm_nn_strided_walk.h"
#include "numeric/ozm_nn_tensor_convert.h"

namespace ozm_nn_convert {
namespace {

using walk = ozm_nn_strided_walk;

// 0 when every element the walk reads and writes lies in the two buffers;
// 1 otherwise.
uint32_t check_walk(const walk& plan, const bytes_view& src, uint32_t src_element_size,
                    const bytes_view& dst) {
    if (plan.empty()) {
        return 0;
    }
    // The destination reach comes back in bytes and the source reach in elements, so the latter is
    // multiplied by the width. A reach that cannot be computed or overflows counts as not fitting.
    uint64_t dst_bytes = 0;
    uint64_t src_elements = 0;
    uint64_t src_bytes = 0;
    if (!plan.dst_extent(dst_bytes) || dst_bytes > dst.size || !plan.src_extent(src_elements) ||
        __builtin_mul_overflow(src_elements, src_element_size, &src_bytes) ||
        src_bytes > src.size) {
        return 1;
    }
    return 0;
}

// The plans built in this file start through here, so op touches no memory until both buffers are
// known to cover the walk, and a refused plan leaves the destination as it was.
template <class Op>
uint32_t run_checked(const walk& plan, const bytes_view& src, uint32_t src_element_size,
                     const bytes_view& dst, Op& op) {
    if (uint32_t status = check_walk(plan, src, src_element_size, dst)) {
        return status;
    }
    plan.run(dst.data, src.data, src_element_size, op);
    return 0;
}

// An unchanged copy, element width from the source; the two tensors must
// agree on it.
uint32_t run_copy(walk& plan, const ozm_nn_tensor& src, ozm_nn_tensor& dst) {
    const uint32_t width = src.element_size();
    if (width != dst.element_size()) {
        return 2;
    }
    plan.element_size = width;
    // A zero stride in the innermost loop means the caller left the strides open;
    // six_entry_relayout fills its own block strides and keeps them. Strides count bytes, so the
    // element size is set first. loops[0] must exist, so callers add their loops before calling.
    if (plan.loops[0].dst_stride == 0) {
        plan.set_dense_strides();
    }
    const int32_t pad = pad_value(dst.quantization());
    const bytes_view s = view(src);
    const bytes_view d = view(dst);
    // The copy works on raw bit patterns, so the width alone picks the operation and signed,
    // unsigned and float data share it. A pad of -1 is narrowed to 0xFF for one byte and 0xFFFF
    // for two.
    switch (width) {
        case 1: {
            ozm_nn_copy_op<uint8_t> op{static_cast<uint8_t>(pad)};
            return run_checked(plan, s, 1, d, op);
        }
        case 2: {
            ozm_nn_copy_op<uint16_t> op{static_cast<uint16_t>(pad)};
            return run_checked(plan, s, 2, d, op);
        }
        case 4: {
            ozm_nn_copy_op<uint32_t> op{static_cast<uint32_t>(pad)};
            return run_checked(plan, s, 4, d, op);
        }
        default:
            return 2;
    }
}

// Signed 8-bit per-channel weights into symmetric signed 16-bit
// quantisation (stored in 8 or 16 bits): 2 when the records do not have
// that form, 5 when the channel list cannot serve the channel bound or the
// destination scale cannot be divided by.
uint32_t check_per_channel(const ozm_nn_tensor& src, const ozm_nn_tensor& dst) {
    const ozm_nn_quant& sq = src.quantization();
    const ozm_nn_quant& dq = dst.quantization();
    const ozm_nn_tensor_shape& shape = src.shape();
    if (sq.type != OZM_NN_QUANT_TF8_PER_CHAN || !sq.is_signed || shape.empty() || shape[0] < 0 ||
        sq.per_channel.size() != static_cast<size_t>(shape[0])) {
        return 2;
    }
    // Symmetric means that the limits cancel: -32767 and 32767 pass, while -32768 and 32767 sum to
    // -1 and are refused.
    if (dq.type != OZM_NN_QUANT_TF16 || !dq.is_signed || dq.qmin + dq.qmax != 0) {
        return 2;
    }
    if ((dst.element_size() != 1 && dst.element_size() != 2) || src.element_size() != 1) {
        return 2;
    }
    return 0;
}

// Runs a weight plan whose loops and channel_coord the caller has already set; the bound of that
// coordinate tells how many channel records can be asked for. Limits, offset and pad come from the
// destination's record, also when it stores one byte per element.
uint32_t run_per_channel(walk& plan, const ozm_nn_tensor& src, ozm_nn_tensor& dst) {
    const ozm_nn_quant& sq = src.quantization();
    const ozm_nn_quant& dq = dst.quantization();
    const uint64_t channels = plan.coords[plan.channel_coord].bound;
    // tiled_weights_9 takes the bound from shape[0], which check_per_channel has matched with the
    // list, but tiled_weights_11 takes it from a layout entry, so the list is compared with the
    // bound here.
    if (sq.per_channel.size() < channels || !ozm_nn_is_divisor_scale(dq.scale)) {
        return 5;
    }
    plan.element_size = dst.element_size();
    plan.set_dense_strides();
    if (uint32_t status = check_walk(plan, view(src), 1, view(dst))) {
        return status;
    }
    const int32_t pad = pad_value(dq);
    const int32_t qmin = static_cast<int32_t>(dq.qmin);
    const int32_t qmax = static_cast<int32_t>(dq.qmax);
    const ozm_nn_channel_requant requant(sq.per_channel, dq.scale, dq.offset, qmin, qmax,
                                         plan.element_size);
    // Either op holds a pointer to requant, which therefore has to outlive the run; both are
    // locals of this call.
    if (plan.element_size == 1) {
        ozm_nn_channel_requant_op<int8_t> op{&requant, static_cast<int8_t>(pad)};
        return run_checked(plan, view(src), 1, view(dst), op);
    }
    ozm_nn_channel_requant_op<int16_t> op{&requant, static_cast<int16_t>(pad)};
    return run_checked(plan, view(src), 1, view(dst), op);
}

bool has_data(const ozm_nn_tensor& src, const ozm_nn_tensor& dst) {
    return src.storage().data != nullptr && dst.storage().data != nullptr;
}

// Float activations quantised into an 8- or 16-bit destination.
uint32_t run_float_quant(walk& plan, const ozm_nn_tensor& src, ozm_nn_tensor& dst,
                         ozm_nn_offset_order order) {
    const ozm_nn_quant& dq = dst.quantization();
    if (!ozm_nn_is_divisor_scale(dq.scale) || src.element_size() != 4) {
        return 5;
    }
    // A one-byte destination is written in bytes, and every other width as two bytes.
    plan.element_size = dst.element_size() == 1 ? 1 : 2;
    plan.set_dense_strides();
    const int32_t qmin = static_cast<int32_t>(dq.qmin);
    const int32_t qmax = static_cast<int32_t>(dq.qmax);
    if (plan.element_size == 1) {
        ozm_nn_float_quant_op<uint8_t> op{dq.scale, dq.offset, qmin, qmax, order};
        return run_checked(plan, view(src), 4, view(dst), op);
    }
    ozm_nn_float_quant_op<uint16_t> op{dq.scale, dq.offset, qmin, qmax, order};
    return run_checked(plan, view(src), 4, view(dst), op);
}

// N, H, W, D of a plain or planar source from the entries bearing them.
struct extents4 {
    uint64_t n, h, w, d;
};

extents4 dims_of(const ozm_nn_data_layout& layout) {
    return {size_of_dim(layout, 0), size_of_dim(layout, 1), size_of_dim(layout, 2),
            size_of_dim(layout, 3)};
}

// Takes the four sizes from the shape, not from the layout. A negative size is refused before the
// casts, which would turn -1 into a huge extent, and e is written only on success.
bool shape4(const ozm_nn_tensor& t, extents4& e) {
    const ozm_nn_tensor_shape& s = t.shape();
    if (s.size() != 4 || s[0] < 0 || s[1] < 0 || s[2] < 0 || s[3] < 0) {
        return false;
    }
    e = {static_cast<uint64_t>(s[0]), static_cast<uint64_t>(s[1]), static_cast<uint64_t>(s[2]),
         static_cast<uint64_t>(s[3])};
    return true;
}

}  // namespace

// Each of the nine destination entries becomes one loop, innermost first, and each loop moves one
// source coordinate. Bounds come from the source shape, strides from its layout extents. With
// per_channel the values are requantised, otherwise copied at equal width.
uint32_t tiled_weights_9(const ozm_nn_tensor& src, ozm_nn_tensor& dst, bool per_channel) {
    if (per_channel) {
        if (uint32_t status = check_per_channel(src, dst)) {
            return status;
        }
    }
    if (!has_data(src, dst)) {
        return 5;
    }
    const ozm_nn_data_layout& sl = src.storage().layout;
    const ozm_nn_data_layout& dl = dst.storage().layout;
    if (sl.size() != 4 || dl.size() != 9) {
        return 2;
    }
    if (dl[8].size < 1) {
        return 0;
    }
    extents4 e{};
    if (!shape4(src, e)) {
        return 2;
    }
    const uint64_t e0 = sl[0].extent, e1 = sl[1].extent, e2 = sl[2].extent;
    walk plan;
    uint32_t n = 0, h = 0, w = 0, d = 0;
    // Both source orders are expressed in the same four coordinates, so the loops below need not
    // know which was found. [3,2,1,0] gives ((n * e2 + h) * e1 + w) * e0 + d, the other branch ((h
    // * e2 + w) * e1 + d) * e0 + n.
    if (ids_are(sl, {3, 2, 1, 0})) {
        d = plan.add_coord(e.d, 1);
        w = plan.add_coord(e.w, e0);
        h = plan.add_coord(e.h, e0 * e1);
        n = plan.add_coord(e.n, e0 * e1 * e2);
    } else {
        n = plan.add_coord(e.n, 1);
        d = plan.add_coord(e.d, e0);
        w = plan.add_coord(e.w, e0 * e1);
        h = plan.add_coord(e.h, e0 * e1 * e2);
    }
    const uint64_t s0 = dl[0].size, s1 = dl[1].size, s2 = dl[2].size, s3 = dl[3].size,
                   s4 = dl[4].size;
    // Depth is split over three loops: d = i0 + s0 * i4 + s0 * s4 * i7. With s0 = 4 and s4 = 8,
    // the indices 3, 2 and 1 give 3 + 8 + 32 = 43. The other coordinates use two loops, the outer
    // stepping by the inner one's count. The zeros leave the destination strides to the runner.
    plan.add_loop(s0, d, 1, 0);
    plan.add_loop(s1, n, 1, 0);
    plan.add_loop(s2, w, 1, 0);
    plan.add_loop(s3, h, 1, 0);
    plan.add_loop(s4, d, s0, 0);
    plan.add_loop(dl[5].size, w, s2, 0);
    plan.add_loop(dl[6].size, h, s3, 0);
    plan.add_loop(dl[7].size, d, s0 * s4, 0);
    plan.add_loop(dl[8].size, n, s1, 0);
    if (per_channel) {
        // Dimension 0 picks the scale, so its coordinate has to be named before run_per_channel
        // reads the bound.
        plan.channel_coord = static_cast<int32_t>(n);
        return run_per_channel(plan, src, dst);
    }
    return run_copy(plan, src, dst);
}

// Tiles dimension 0 of a source whose depth is 1, copying values unchanged. With depth 1 the two
// accepted orders put the elements in the same places, so one set of strides serves both.
uint32_t channel_tiled(const ozm_nn_tensor& src, ozm_nn_tensor& dst) {
    const ozm_nn_data_layout& sl = src.storage().layout;
    const ozm_nn_data_layout& dl = dst.storage().layout;
    const bool depth_first = ids_are(sl, {3, 0, 2, 1}) && sl[0].size == 1;
    const bool batch_first = ids_are(sl, {0, 3, 2, 1}) && sl[1].size == 1;
    if (!depth_first && !batch_first) {
        return 2;
    }
    if (!has_data(src, dst)) {
        return 5;
    }
    if (dl[3].size < 1) {
        return 0;
    }
    const extents4 e = dims_of(sl);
    const uint64_t t01 = static_cast<uint64_t>(sl[0].size) * sl[1].size;
    walk plan;
    const uint32_t n = plan.add_coord(e.n, 1);
    const uint32_t w = plan.add_coord(e.w, t01);
    const uint32_t h = plan.add_coord(e.h, t01 * sl[2].size);
    plan.add_loop(dl[0].size, n, 1, 0);
    plan.add_loop(dl[1].size, w, 1, 0);
    plan.add_loop(dl[2].size, h, 1, 0);
    // Second loop over dimension 0, stepping by a whole tile. With tiles of 32 and a size of 70,
    // index 69 is position 5 of tile 2; three tiles span 96 positions, and the 26 from 70 on take
    // the pad.
    plan.add_loop(dl[3].size, n, dl[0].size, 0);
    return run_copy(plan, src, dst);
}

namespace {

// The source coordinates of a plain ([3,2,1,0]) or planar ([2,1,3,0]) source
// read at batch 0: (h * W + w) * D + d or (d * H + h) * W + w.
void add_plain_or_planar_coords(walk& plan, const ozm_nn_data_layout& sl, uint32_t& h,
                                uint32_t& w, uint32_t& d) {
    const extents4 e = dims_of(sl);
    const bool planar = ids_are(sl, {2, 1, 3, 0});
    // For H = 2, W = 3 and D = 4, a plain source gets the strides d 1, w 4, h 12 and a planar one
    // w 1, h 3, d 6. Batch gets no coordinate, which is what keeps the reads at batch 0.
    d = plan.add_coord(e.d, planar ? e.h * e.w : 1);
    w = plan.add_coord(e.w, planar ? 1 : e.d);
    h = plan.add_coord(e.h, planar ? e.w : e.w * e.d);
}

// Both buffers present; a float source only into TF8 or TF16; the
// destination's entry count.
uint32_t check_activation(const ozm_nn_tensor& src, const ozm_nn_tensor& dst, size_t entries) {
    if (!has_data(src, dst)) {
        return 5;
    }
    const ozm_nn_quant_type kind = dst.quantization().type;
    if (src.data_type() == OZM_NN_DATA_FLOAT32 && kind != OZM_NN_QUANT_TF8 &&
        kind != OZM_NN_QUANT_TF16) {
        return 2;
    }
    // The callers index the destination layout only after this returns 0, so the entry count has
    // to be settled here.
    return dst.storage().layout.size() == entries ? 0 : 2;
}

}  // namespace

// Depth is cut into blocks of dl[0].size, and within one image row all columns of a block come
// before the next block. Float sources are quantised on the way, others are copied at equal width.
uint32_t to_depth32(const ozm_nn_tensor& src, ozm_nn_tensor& dst) {
    const ozm_nn_data_layout& dl = dst.storage().layout;
    const bool float_source = src.data_type() == OZM_NN_DATA_FLOAT32;
    if (uint32_t status = check_activation(src, dst, 4)) {
        return status;
    }
    if (dl[3].size < 1) {
        return 0;
    }
    walk plan;
    uint32_t h = 0, w = 0, d = 0;
    add_plain_or_planar_coords(plan, src.storage().layout, h, w, d);
    plan.add_loop(dl[0].size, d, 1, 0);
    plan.add_loop(dl[1].size, w, 1, 0);
    // Outer half of depth: d = i0 + dl[0].size * i2. With blocks of 32 and 40 channels, channel 37
    // is position 5 of block 1, and positions 8 to 31 of that block have no source channel.
    plan.add_loop(dl[2].size, d, dl[0].size, 0);
    plan.add_loop(dl[3].size, h, 1, 0);
    if (float_source) {
        return run_float_quant(plan, src, dst, ozm_nn_offset_order::before_conversion);
    }
    return run_copy(plan, src, dst);
}

uint32_t to_padded_planar(const ozm_nn_tensor& src, ozm_nn_tensor& dst) {
    const ozm_nn_data_layout& dl = dst.storage().layout;
    const bool float_source = src.data_type() == OZM_NN_DATA_FLOAT32;
    if (uint32_t status = check_activation(src, dst, 3)) {
        return status;
    }
    if (dl[2].extent < 1) {
        return 0;
    }
    walk plan;
    uint32_t h = 0, w = 0, d = 0;
    add_plain_or_planar_coords(plan, src.storage().layout, h, w, d);
    // origin is the destination position where source index 0 lands. With start 2, W = 5 and
    // extent 9, positions 2 to 6 carry data, and 0, 1, 7 and 8 are margin.
    plan.coords[w].origin = dl[0].start;
    plan.coords[h].origin = dl[1].start;
    plan.coords[d].origin = dl[2].start;
    // The destination is dense over its extents, padding included.
    plan.add_loop(dl[0].extent, w, 1, 0);
    plan.add_loop(dl[1].extent, h, 1, 0);
    plan.add_loop(dl[2].extent, d, 1, 0);
    if (float_source) {
        return run_float_quant(plan, src, dst, ozm_nn_offset_order::after_conversion);
    }
    return run_copy(plan, src, dst);
}

namespace {

// Walks a [3,2,1,0] destination (batch 0) over a depth-32 source whose
// start offsets are honoured and whose extents are the strides. Each
// destination row of channels reads whole depth blocks as contiguous runs.
template <class Op>
uint32_t walk_from_depth32(const ozm_nn_tensor& src, ozm_nn_tensor& dst, uint32_t src_width,
                           uint32_t dst_width, const Op& op) {
    const ozm_nn_data_layout& sl = src.storage().layout;
    const ozm_nn_data_layout& dl = dst.storage().layout;
    const uint64_t channels = dl[0].size, width = dl[1].size, height = dl[2].size;
    const uint64_t x0 = sl[0].extent, x1 = sl[1].extent, x2 = sl[2].extent;
    if (x0 == 0) {
        return 2;  // a depth block of no positions has no block number
    }
    // Comes before the bound because channels - 1 and width - 1 would wrap at 0. height - 1 is
    // covered by the caller: from_depth32 returns early for a height of 0.
    if (channels == 0 || width == 0) {
        return 0;
    }
    // Furthest source element: the last element of the last block of the
    // last pixel, or the end of a full earlier block when the last block
    // holds fewer elements. Layouts may come from graph files, so this is
    // computed without wrapping.
    typedef unsigned __int128 wide;
    const wide row = static_cast<wide>(x0) * x1, plane = row * x2;
    // With 40 channels and blocks of 32 the last block is number 1, and the count passed below is
    // 39 % 32 + 1 = 8 elements.
    const uint64_t last_block = (channels - 1) / x0;
    auto block_end = [&](uint64_t block, uint64_t count) {
        return plane * (static_cast<wide>(sl[3].start) + height - 1) +
               row * (static_cast<wide>(sl[2].start) + block) +
               static_cast<wide>(x0) * (static_cast<wide>(sl[1].start) + width - 1) + sl[0].start + count;
    };
    wide furthest = block_end(last_block, (channels - 1) % x0 + 1);
    // The earlier full block can end further only if a row is shorter than a block, and since row
    // is x0 * x1 that takes x1 = 0.
    if (last_block > 0 && block_end(last_block - 1, x0) > furthest) {
        furthest = block_end(last_block - 1, x0);
    }
    uint64_t need_dst = 0;
    // The source limit is compared in elements: dividing its byte size by the width cannot
    // overflow, and a trailing partial element is not counted.
    if (__builtin_mul_overflow(channels * width, height, &need_dst) ||
        __builtin_mul_overflow(need_dst, dst_width, &need_dst) ||
        need_dst > dst.storage().size || furthest > src.storage().size / src_width) {
        return 1;
    }
    // Every element read lies below `furthest`, so from here on the offsets
    // fit 64 bits. A pixel's whole blocks are rows of x0 elements, `row`
    // apart; the last block may be partial.
    const uint8_t* s = view(src).data;
    uint8_t* d = view(dst).data;
    const uint64_t whole = channels / x0;
    const uint64_t rest = channels % x0;
    const uint64_t block_bytes = static_cast<uint64_t>(row) * src_width;
    for (uint64_t h = 0; h < height; ++h) {
        for (uint64_t w = 0; w < width; ++w) {
            const uint64_t at = static_cast<uint64_t>(plane * (sl[3].start + h) + row * sl[2].start +
                                                      static_cast<wide>(x0) * (sl[1].start + w) +
                                                      sl[0].start);
            const uint8_t* pixel = s + at * src_width;
            // The blocks of one pixel lie a row apart in the source and side by side in the
            // destination. 40 channels in blocks of 32 give one whole block here and 8 elements in
            // the branch for the rest.
            ozm_nn_walk_rows(op, d, x0 * dst_width, pixel, block_bytes, whole, x0, 1, 0, 0);
            d += whole * x0 * dst_width;
            if (rest > 0) {
                op.run(d, pixel + whole * block_bytes, rest, 1, 0);
                d += rest * dst_width;
            }
        }
    }
    return 0;
}

}  // namespace

// Gathers the depth blocks of batch 0 back into plain channel order, leaving block padding behind.
// A float destination is dequantised with the source's scale and offset; every other one must have
// the source's width. An empty destination returns 0 before the buffers are looked at.
uint32_t from_depth32(const ozm_nn_tensor& src, ozm_nn_tensor& dst) {
    const ozm_nn_data_layout& sl = src.storage().layout;
    const ozm_nn_data_layout& dl = dst.storage().layout;
    if (sl.size() != 4 || dl.size() != 4) {
        return 2;
    }
    if (dl[2].size < 1) {
        return 0;
    }
    if (!has_data(src, dst)) {
        return 5;
    }
    if (dst.data_type() == OZM_NN_DATA_FLOAT32) {
        const ozm_nn_quant& sq = src.quantization();
        if (sq.type != OZM_NN_QUANT_TF8 && sq.type != OZM_NN_QUANT_TF16) {
            return 2;
        }
        // Width and signedness are resolved here into one of four operation types, so the walk
        // itself needs no such test. Each width other than 1 is read as 2 bytes.
        const bool narrow = src.element_size() == 1;
        const uint32_t width = narrow ? 1 : 2;
        if (sq.is_signed) {
            if (narrow) {
                return walk_from_depth32(src, dst, width, 4,
                                         ozm_nn_dequant_op<int8_t>{sq.scale, sq.offset});
            }
            return walk_from_depth32(src, dst, width, 4,
                                     ozm_nn_dequant_op<int16_t>{sq.scale, sq.offset});
        }
        if (narrow) {
            return walk_from_depth32(src, dst, width, 4,
                                     ozm_nn_dequant_op<uint8_t>{sq.scale, sq.offset});
        }
        return walk_from_depth32(src, dst, width, 4,
                                 ozm_nn_dequant_op<uint16_t>{sq.scale, sq.offset});
    }
    const uint32_t width = src.element_size();
    if (width != dst.element_size()) {
        return 2;
    }
    switch (width) {
        case 1:
            // Each destination element of this walk has a source element, so the pad of 0 fills
            // nothing.
            return walk_from_depth32(src, dst, 1, 1, ozm_nn_copy_op<uint8_t>{0});
        case 2:
            return walk_from_depth32(src, dst, 2, 2, ozm_nn_copy_op<uint16_t>{0});
        case 4:
            return walk_from_depth32(src, dst, 4, 4, ozm_nn_copy_op<uint32_t>{0});
        default:
            return 2;
    }
}

// The six source entries become coordinates by position, whichever dimensions they bear. Entries
// 0, 2, 4 and 5 are split over inner and outer loops as in tiled_weights_9, entries 1 and 3 take
// one loop each, and that makes the eleven.
uint32_t tiled_weights_11(const ozm_nn_tensor& src, ozm_nn_tensor& dst, bool per_channel) {
    if (!has_data(src, dst)) {
        return 5;
    }
    const ozm_nn_data_layout& sl = src.storage().layout;
    const ozm_nn_data_layout& dl = dst.storage().layout;
    if (dl.size() != 11 || sl.size() != 6) {
        return 2;
    }
    if (per_channel) {
        if (uint32_t status = check_per_channel(src, dst)) {
            return status;
        }
        // An empty outermost entry is refused in the per-channel case but means nothing to do in
        // the plain one.
        if (dl[10].size < 1) {
            return 2;
        }
    } else if (dl[10].size < 1) {
        return 0;
    }
    walk plan;
    uint64_t stride = 1;
    uint32_t c[6];
    // Strides are running products of the sizes, so the source is read as dense: leading sizes 8,
    // 3 and 5 give strides 1, 8 and 24.
    for (uint32_t k = 0; k < 6; ++k) {
        c[k] = plan.add_coord(sl[k].size, stride);
        stride *= sl[k].size;
    }
    const uint64_t s0 = dl[0].size, s1 = dl[1].size, s4 = dl[4].size, s5 = dl[5].size,
                   s6 = dl[6].size;
    plan.add_loop(s0, c[0], 1, 0);
    plan.add_loop(s1, c[5], 1, 0);
    plan.add_loop(dl[2].size, c[1], 1, 0);
    plan.add_loop(dl[3].size, c[3], 1, 0);
    plan.add_loop(s4, c[0], s0, 0);
    plan.add_loop(s5, c[2], 1, 0);
    plan.add_loop(s6, c[4], 1, 0);
    plan.add_loop(dl[7].size, c[2], s5, 0);
    plan.add_loop(dl[8].size, c[4], s6, 0);
    plan.add_loop(dl[9].size, c[0], s0 * s4, 0);
    plan.add_loop(dl[10].size, c[5], s1, 0);
    if (per_channel) {
        plan.channel_coord = static_cast<int32_t>(c[5]);
        return run_per_channel(plan, src, dst);
    }
    return run_copy(plan, src, dst);
}

// Serves three destination forms: a plane of 2 entries, 4 entries, and 4 entries repeated in
// separate blocks. They share the first loops, and each shorter form returns as soon as its loops
// are complete.
uint32_t six_entry_relayout(const ozm_nn_tensor& src, ozm_nn_tensor& dst) {
    if (!has_data(src, dst)) {
        return 5;
    }
    const ozm_nn_data_layout& sl = src.storage().layout;
    const ozm_nn_data_layout& dl = dst.storage().layout;
    const size_t entries = dl.size();
    if (entries != 2 && entries != 4 && entries != 6) {
        return 2;
    }
    if (dl[entries - 1].size < 1) {
        return 0;
    }
    // Only depth index 0 and the first index of the outermost source entry
    // are read.
    walk plan;
    const uint64_t t0 = sl[0].size, t1 = sl[1].size, t2 = sl[2].size, t3 = sl[3].size,
                   t4 = sl[4].size;
    const uint32_t c1 = plan.add_coord(t1, t0);
    const uint32_t c2 = plan.add_coord(t2, t0 * t1);
    if (entries == 2) {
        plan.add_loop(dl[0].size, c1, 1, 0);
        plan.add_loop(dl[1].size, c2, 1, 0);
        return run_copy(plan, src, dst);
    }
    const uint32_t c3 = plan.add_coord(t3, t0 * t1 * t2);
    const uint32_t c4 = plan.add_coord(t4, t0 * t1 * t2 * t3);
    plan.add_loop(dl[0].size, c1, 1, 0);
    plan.add_loop(dl[1].size, c2, 1, 0);
    plan.add_loop(dl[2].size, c3, 1, 0);
    plan.add_loop(dl[3].size, c4, 1, 0);
    if (entries == 4) {
        return run_copy(plan, src, dst);
    }
    // Block layout: S4 x S5 blocks of B bytes, each starting with its
    // S3 x S2 x S1 x S0 elements; the bytes after them are left alone.
    const uint64_t s2 = dl[2].size, s3 = dl[3].size, s4 = dl[4].size, s5 = dl[5].size;
    // Guards the division below; s5 is the last entry in this form and was tested above.
    if (s4 == 0) {
        return 0;
    }
    // Bytes available to each block, rounded down: 4096 bytes with s4 = 4 and s5 = 2 give blocks
    // of 512.
    const uint64_t block = dst.storage().size / (s4 * s5);
    // Along s4 neighbours lie one block apart, along s5 they lie s4 blocks apart. On the source
    // side c4 = i3 + s3 * i4 and c3 = i2 + s2 * i5.
    plan.add_loop(s4, c4, s3, block);
    plan.add_loop(s5, c3, s2, block * s4);
    const uint32_t width = src.element_size();
    uint64_t inner = width;
    // The inner strides are set by hand so that run_copy finds a non-zero stride in loops[0] and
    // does not replace the block strides with dense ones. Width 1 and counts 8, 4, 2 and 4 give
    // strides 1, 8, 32 and 64, and 256 bytes in all, which fit a block of 512.
    for (uint32_t k = 0; k < 4; ++k) {
        plan.loops[k].dst_stride = inner;
        inner *= plan.loops[k].count;
    }
    if (inner > block) {
        return 1;  // a block's elements would run into the next block
    }
    return run_copy(plan, src, dst);
}

}  // namespace ozm_nn_convert
