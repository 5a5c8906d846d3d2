// The conversions of ozm_nn_tensor_util::convert that keep the element
// order: biases into 32- and 16-bit integers, per-channel weights into one
// per-tensor quantisation, dequantisation to float and quantisation of
// float data.

#include <cfloat>
#include <cstdint>

#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_channel_requant.h"
#include "numeric/ozm_nn_element_ops.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_quant_math.h"
#include "numeric/ozm_nn_tensor_convert.h"

namespace ozm_nn_convert {

// Multiplies the entry sizes with an overflow test at each step and writes count only on success.
// An empty layout counts as one element, and a size of zero gives zero unless an earlier product
// has already overflowed.
bool element_count(const ozm_nn_data_layout& layout, uint64_t& count) {
    uint64_t total = 1;
    for (const auto& e : layout) {
        if (__builtin_mul_overflow(total, static_cast<uint64_t>(e.size), &total)) {
            return false;
        }
    }
    count = total;
    return true;
}

// True when each entry starts at 0 and its size fills its extent. The element loops below rely on
// it: element k then sits k widths from the start of the buffer, with no gaps to step over.
bool unpadded(const ozm_nn_data_layout& layout) {
    for (const auto& e : layout) {
        if (e.start != 0 || e.size != e.extent) {
            return false;
        }
    }
    return true;
}

// The byte count is formed with an overflow test, so a huge count is refused instead of wrapping
// to a small need. Ten elements of 4 bytes need 40: 40 bytes pass, 39 and 44 do not.
bool holds_exactly(uint64_t bytes, uint32_t element_size, uint64_t count) {
    uint64_t need = 0;
    return !__builtin_mul_overflow(count, static_cast<uint64_t>(element_size), &need) &&
           need == bytes;
}

bool holds_at_least(uint64_t bytes, uint32_t element_size, uint64_t count) {
    uint64_t need = 0;
    return !__builtin_mul_overflow(count, static_cast<uint64_t>(element_size), &need) &&
           need <= bytes;
}

namespace {

// An integer element read by the source quantisation's signedness: 8 bits
// for 1-byte elements, 16 bits for any other size.
int32_t read_by_signedness(const uint8_t* p, uint32_t element_size, bool is_signed) {
    if (element_size == 1) {
        return is_signed ? static_cast<int32_t>(static_cast<int8_t>(*p)) : *p;
    }
    const uint16_t raw = ozm_nn_load<uint16_t>(p);
    return is_signed ? static_cast<int32_t>(static_cast<int16_t>(raw)) : raw;
}

// A bias source element read as an integer of its own width.
int32_t read_bias_integer(const uint8_t* p, uint32_t element_size, bool is_signed) {
    if (element_size == 4) {
        return ozm_nn_load<int32_t>(p);
    }
    return read_by_signedness(p, element_size, is_signed);
}

// Shared frame of both bias conversions: a source whose entries after the
// first have size 1 and a one-entry destination. Element i of the
// destination, at its entry's start plus i, receives value(i) for the
// source's m elements and the destination's quantised zero after them.
struct bias_frame {
    const uint8_t* src;  // first valid source element
    uint8_t* dst;        // first valid destination element
    uint64_t n;          // destination elements
    uint64_t m;          // source elements
};

// Validates both tensors and fills the frame: 5 for a null buffer, 2 for a layout that is not a
// single run, 1 for too few bytes. The pointers are set last, so the frame is usable only on
// status 0.
uint32_t bias_checks(const ozm_nn_tensor& src, ozm_nn_tensor& dst, uint32_t dst_width,
                     bias_frame& f) {
    const bytes_view s = view(src);
    const bytes_view d = view(dst);
    if (s.data == nullptr || d.data == nullptr) {
        return 5;
    }
    const ozm_nn_data_layout& sl = src.storage().layout;
    const ozm_nn_data_layout& dl = dst.storage().layout;
    if (sl.empty()) {
        return 2;
    }
    // With each later entry of size 1 the bias is a single run along entry 0, which lets element i
    // be addressed as start plus i.
    for (size_t k = 1; k < sl.size(); ++k) {
        if (sl[k].size != 1) {
            return 2;
        }
    }
    if (dl.size() != 1) {
        return 2;
    }
    f.n = dl[0].size;
    f.m = sl[0].size;
    // Only elements that will be converted have to be backed by the source buffer: m = 8 with n =
    // 4 reads four, and so does m = 4 with n = 8, where the rest is padding.
    const uint64_t read = f.m < f.n ? f.m : f.n;
    const uint32_t src_width = src.element_size();
    // The start offset counts toward the need: a destination starting at 2 with 6 elements of 4
    // bytes needs 32 bytes. It is checked for all n elements because the padding is written too.
    if (!holds_at_least(d.size, dst_width, static_cast<uint64_t>(dl[0].start) + f.n) ||
        !holds_at_least(s.size, src_width, static_cast<uint64_t>(sl[0].start) + read)) {
        return 1;
    }
    f.src = s.data + static_cast<uint64_t>(sl[0].start) * src_width;
    f.dst = d.data + static_cast<uint64_t>(dl[0].start) * dst_width;
    return 0;
}

// value(i) is evaluated only for i below m, so the callback is not asked for elements past the
// source. With n = 8 and m = 5, elements 5 to 7 receive pad.
template <class D, class Value>
void write_bias(const bias_frame& f, D pad, const Value& value) {
    for (uint64_t i = 0; i < f.n; ++i) {
        ozm_nn_store<D>(f.dst + i * sizeof(D), i < f.m ? static_cast<D>(value(i)) : pad);
    }
}

}  // namespace

// Fills an int32 bias from float or integer data. An empty destination returns 0 before the
// quantisation kinds are looked at, and the refusals all come before the first write.
uint32_t bias_to_int32(const ozm_nn_tensor& src, ozm_nn_tensor& dst) {
    bias_frame f{};
    if (uint32_t status = bias_checks(src, dst, 4, f); status != 0 || f.n < 1) {
        return status;
    }
    const ozm_nn_quant& sq = src.quantization();
    const ozm_nn_quant& dq = dst.quantization();
    const ozm_nn_data_type type = src.data_type();
    if (dq.type != OZM_NN_QUANT_TF32 ||
        (type == OZM_NN_DATA_FLOAT32 && sq.type != OZM_NN_QUANT_NONE) ||
        (type == OZM_NN_DATA_INT32 && sq.type != OZM_NN_QUANT_TF32)) {
        return 2;
    }
    if (!ozm_nn_is_divisor_scale(dq.scale)) {
        return 5;
    }
    // Real values follow scale * (q + offset), so real zero is stored as -offset: an offset of
    // -128 gives a pad of 128.
    const int32_t pad = -dq.offset;
    const uint32_t width = src.element_size();
    if (type == OZM_NN_DATA_FLOAT32) {
        write_bias<int32_t>(f, pad, [&](uint64_t i) {
            return ozm_nn_quantise(ozm_nn_load<float>(f.src + i * 4), dq.scale, dq.offset);
        });
        return 0;
    }
    write_bias<int32_t>(f, pad, [&](uint64_t i) {
        const int32_t q = read_bias_integer(f.src + i * width, width, sq.is_signed);
        return ozm_nn_requantise(q, sq.scale, sq.offset, dq.scale, dq.offset);
    });
    return 0;
}

// Works as bias_to_int32 does, with results limited to 16 bits: the float branch clamps to the
// whole int16 range, the integer branch to the destination's own qmin and qmax.
uint32_t bias_to_int16(const ozm_nn_tensor& src, ozm_nn_tensor& dst) {
    bias_frame f{};
    if (uint32_t status = bias_checks(src, dst, 2, f); status != 0 || f.n < 1) {
        return status;
    }
    const ozm_nn_quant& sq = src.quantization();
    const ozm_nn_quant& dq = dst.quantization();
    const ozm_nn_data_type type = src.data_type();
    if (dq.type != OZM_NN_QUANT_TF16) {
        return 2;
    }
    if (type == OZM_NN_DATA_FLOAT32 ? sq.type != OZM_NN_QUANT_NONE : !is_tf_kind(sq.type)) {
        return 2;
    }
    if (!ozm_nn_is_divisor_scale(dq.scale)) {
        return 5;
    }
    const int16_t pad = static_cast<int16_t>(-dq.offset);
    if (type == OZM_NN_DATA_FLOAT32) {
        write_bias<int16_t>(f, pad, [&](uint64_t i) {
            const int32_t v = ozm_nn_quantise(ozm_nn_load<float>(f.src + i * 4), dq.scale, dq.offset);
            // Clamping while the value still has 32 bits keeps the narrowing in write_bias from
            // wrapping: 40000 becomes 32767, not -25536.
            return ozm_nn_clamp(v, -32768, 32767);
        });
        return 0;
    }
    // The ratio is formed once, so results may differ in the last unit from
    // requantisation, which multiplies before it divides.
    const float ratio = sq.scale / dq.scale;
    const uint32_t width = src.element_size();
    const int32_t qmin = static_cast<int32_t>(dq.qmin);
    const int32_t qmax = static_cast<int32_t>(dq.qmax);
    write_bias<int16_t>(f, pad, [&](uint64_t i) {
        const int32_t q = read_bias_integer(f.src + i * width, width, sq.is_signed);
        // The source offset is added in integers before scaling; the destination offset comes off
        // after rounding. With scales 0.5 and 0.25 the ratio is 2; q = 10 and a source offset of
        // -3 give 7, then 14, and a destination offset of 4 stores 10.
        const float scaled = ratio * static_cast<float>(ozm_nn_wrapping_add(sq.offset, q));
        const int32_t v = ozm_nn_to_int32(ozm_nn_round(scaled) - static_cast<float>(dq.offset));
        return ozm_nn_clamp(v, qmin, qmax);
    });
    return 0;
}

namespace {

// The element-order-keeping conversions read and write unpadded data of one
// element count: 2 for padding or differing counts, 1 for byte sizes that
// do not hold (exactly, or at least) the counts.
uint32_t same_dense_count(const ozm_nn_tensor& src, const ozm_nn_tensor& dst, bool exact,
                          uint64_t& count) {
    const ozm_nn_data_layout& sl = src.storage().layout;
    const ozm_nn_data_layout& dl = dst.storage().layout;
    if (!unpadded(sl) || !unpadded(dl)) {
        return 2;
    }
    uint64_t ps = 0;
    uint64_t pd = 0;
    if (!element_count(sl, ps) || !element_count(dl, pd)) {
        return 1;
    }
    auto holds = exact ? holds_exactly : holds_at_least;
    // The byte sizes are tested before the counts are compared, so a short buffer reports 1 even
    // when the counts differ as well.
    if (!holds(src.storage().size, src.element_size(), ps) ||
        !holds(dst.storage().size, dst.element_size(), pd)) {
        return 1;
    }
    if (ps != pd) {
        return 2;
    }
    count = ps;
    return 0;
}

// Visits the elements of per-channel data in storage order, calling
// fn(element, channel). The channel of element k follows the layout;
// every element is visited exactly once or the layout is refused before
// the first call.
enum class channel_order { innermost, inner_groups, outermost };

// Decides whether whole rounds of channels * group elements cover the data, which the run visitor
// below assumes without testing. 24 elements with 4 channels and groups of 2 make three rounds of
// 8; 20 elements would leave 4 over and return 2.
uint32_t check_channel_cover(channel_order order, uint64_t elements, uint64_t channels,
                             uint64_t group) {
    if (channels < 1 || group < 1) {
        return 5;
    }
    uint64_t block = 0;
    // block is at least 1 here, so the remainder is defined. The comparison with elements matters
    // for empty data: 0 % block is 0 and would pass, whereas block > 0 refuses it.
    if (__builtin_mul_overflow(channels, group, &block) || block > elements ||
        elements % block != 0) {
        return 2;  // a partial group would stay unwritten
    }
    (void)order;
    return 0;
}

// Whether consecutive elements are consecutive channels: the channel is the
// innermost index, or groups of one element each follow the channels (a
// depthwise layer's weights).
bool channels_consecutive(channel_order order, uint64_t group) {
    return order == channel_order::innermost || (order == channel_order::inner_groups && group == 1);
}

// The same visit in runs of consecutive elements: one(k, n, c) for n
// elements of channel c from element k on, or, where consecutive elements
// are consecutive channels, each(k, n) for n elements of the channels 0, 1, ...
template <class One, class Each>
void for_each_channel_run(channel_order order, uint64_t elements, uint64_t channels,
                          uint64_t group, const One& one, const Each& each) {
    // Groups of one element are mapped to the innermost case, which gives one long run per round
    // instead of many runs of length 1.
    if (channels_consecutive(order, group)) {
        order = channel_order::innermost;
    }
    if (order == channel_order::outermost) {
        const uint64_t per_channel = elements / channels;
        for (uint64_t c = 0; c < channels; ++c) {
            one(c * per_channel, per_channel, c);
        }
        return;
    }
    // Relies on check_channel_cover for a non-zero divisor that does not overflow, and on group
    // being 1 in the innermost order, where each round advances k by channels alone.
    const uint64_t groups = elements / (channels * group);
    uint64_t k = 0;
    for (uint64_t g = 0; g < groups; ++g) {
        if (order == channel_order::innermost) {
            each(k, channels);
            k += channels;
            continue;
        }
        // With 2 channels, groups of 3 and 12 elements, the runs start at 0, 3, 6 and 9 and belong
        // to channels 0, 1, 0 and 1.
        for (uint64_t c = 0; c < channels; ++c) {
            one(k, group, c);
            k += group;
        }
    }
}

// Breaks the runs up into single elements: inside a run of one channel the channel stays c, inside
// a round of consecutive channels the position in the round is the channel.
template <class Fn>
void for_each_channel(channel_order order, uint64_t elements, uint64_t channels, uint64_t group,
                      const Fn& fn) {
    for_each_channel_run(
        order, elements, channels, group,
        [&](uint64_t k, uint64_t n, uint64_t c) {
            for (uint64_t j = 0; j < n; ++j) {
                fn(k + j, c);
            }
        },
        [&](uint64_t k, uint64_t n) {
            for (uint64_t j = 0; j < n; ++j) {
                fn(k + j, j);
            }
        });
}

}  // namespace

// Brings weights with one scale per channel to the destination's single scale. The source layout
// decides the visiting order, check_channel_cover confirms that whole rounds fill the data, and
// only then is anything written.
uint32_t per_channel_to_tensor(const ozm_nn_tensor& src, ozm_nn_tensor& dst) {
    const bytes_view s = view(src);
    const bytes_view d = view(dst);
    if (s.data == nullptr || d.data == nullptr) {
        return 5;
    }
    const ozm_nn_data_layout& sl = src.storage().layout;
    uint64_t ps = 0;
    if (uint32_t status = same_dense_count(src, dst, true, ps)) {
        return status;
    }
    const ozm_nn_quant& sq = src.quantization();
    const ozm_nn_quant& dq = dst.quantization();
    const ozm_nn_tensor_shape& shape = dst.shape();
    const uint64_t channels = sq.per_channel.size();
    if (shape.size() != 4 || shape[0] < 0 || channels != static_cast<uint64_t>(shape[0])) {
        return 5;
    }
    // Entry 0 is the innermost. With dimension 0 there, neighbours differ in channel; with
    // dimension 3 before dimension 0, shape[3] neighbours share one; other layouts are read as one
    // block per channel.
    channel_order order = channel_order::outermost;
    uint64_t group = 1;
    if (ids_are(sl, {0, 3, 2, 1})) {
        order = channel_order::innermost;
    } else if (ids_are(sl, {3, 0, 2, 1})) {
        order = channel_order::inner_groups;
        group = shape[3] < 0 ? 0 : static_cast<uint64_t>(shape[3]);
    }
    if (uint32_t status = check_channel_cover(order, ps, channels, group)) {
        return status;
    }
    if (!ozm_nn_is_divisor_scale(dq.scale)) {
        return 5;
    }
    const int32_t qmin = static_cast<int32_t>(dq.qmin);
    const int32_t qmax = static_cast<int32_t>(dq.qmax);
    // The clamped result fits 16 bits; an 8-bit destination keeps its low
    // byte.
    const uint32_t width = dst.element_size() == 1 ? 1 : 2;
    using requant_runs = ozm_nn_channel_requant::runs;
    // The run kind comes from the same predicate the visitor uses, so consecutive_channels is
    // announced exactly when the visitor calls only its second callback, run_channels. The two
    // have to stay in step.
    const ozm_nn_channel_requant requant(sq.per_channel, dq.scale, dq.offset, qmin, qmax, width,
                                         ozm_nn_channel_requant::lanes::widest,
                                         channels_consecutive(order, group) ? requant_runs::consecutive_channels
                                                                            : requant_runs::any);
    for_each_channel_run(
        order, ps, channels, group,
        [&](uint64_t k, uint64_t n, uint64_t c) { requant.run(d.data + k * width, s.data + k, n, 1, c); },
        [&](uint64_t k, uint64_t n) { requant.run_channels(d.data + k * width, s.data + k, n, 0); });
    return 0;
}

// Turns integers into floats in storage order. int32 data needs exact byte sizes; 8- and 16-bit
// data may have spare bytes, but needs an unquantised destination and, if per-channel, channels
// along dimension 3.
uint32_t dequantise(const ozm_nn_tensor& src, ozm_nn_tensor& dst) {
    const ozm_nn_data_type type = src.data_type();
    const bool small = type == OZM_NN_DATA_UINT8 || type == OZM_NN_DATA_UINT16 ||
                       type == OZM_NN_DATA_INT8 || type == OZM_NN_DATA_INT16;
    if (!small && type != OZM_NN_DATA_INT32) {
        return 2;
    }
    const bytes_view s = view(src);
    const bytes_view d = view(dst);
    if (s.data == nullptr || d.data == nullptr) {
        return 5;
    }
    const ozm_nn_quant& sq = src.quantization();
    const ozm_nn_data_layout& dl = dst.storage().layout;
    if (small && dst.quantization().type != OZM_NN_QUANT_NONE) {
        return 2;
    }
    uint64_t ps = 0;
    if (uint32_t status = same_dense_count(src, dst, !small, ps)) {
        return status;
    }
    const uint32_t width = src.element_size();
    auto store = [&](uint64_t i, float v) { ozm_nn_store<float>(d.data + i * 4, v); };

    if (type == OZM_NN_DATA_INT32) {
        if (sq.is_per_channel_quant()) {
            // Per-channel int32 data carries one record per element, so element i uses record i
            // and no channel order has to be worked out.
            if (sq.per_channel.size() != ps) {
                return 5;
            }
            for (uint64_t i = 0; i < ps; ++i) {
                const ozm_nn_quant_tf& ch = sq.per_channel[i];
                store(i, ozm_nn_dequantise(ozm_nn_load<int32_t>(s.data + i * 4), ch.scale,
                                           ch.offset));
            }
            return 0;
        }
        for (uint64_t i = 0; i < ps; ++i) {
            store(i, ozm_nn_dequantise(ozm_nn_load<int32_t>(s.data + i * 4), sq.scale, sq.offset));
        }
        return 0;
    }

    if (!sq.is_per_channel_quant()) {
        for (uint64_t i = 0; i < ps; ++i) {
            const int32_t q = read_by_signedness(s.data + i * width, width, sq.is_signed);
            store(i, ozm_nn_dequantise(q, sq.scale, sq.offset));
        }
        return 0;
    }
    if (!sq.is_signed) {
        return 2;
    }
    const uint64_t channels = sq.per_channel.size();
    channel_order order = channel_order::innermost;
    uint64_t group = 1;
    // The channel position is taken from the destination layout. As entry 0, neighbours are
    // consecutive channels; as entry 1 of four, dl[0].size neighbours share one. With sizes 2 and
    // 8, elements 0 and 1 use channel 0, elements 2 and 3 channel 1.
    if (!dl.empty() && dl[0].dim == 3 && dl[0].size == channels) {
        order = channel_order::innermost;
    } else if (dl.size() == 4 && dl[1].dim == 3 && dl[1].size == channels) {
        order = channel_order::inner_groups;
        group = dl[0].size;
        // An empty tensor succeeds here; check_channel_cover would refuse it.
        if (ps == 0) {
            return 0;
        }
    } else {
        return 2;
    }
    if (uint32_t status = check_channel_cover(order, ps, channels, group)) {
        return status;
    }
    for_each_channel(order, ps, channels, group, [&](uint64_t i, uint64_t c) {
        const ozm_nn_quant_tf& ch = sq.per_channel[c];
        const int32_t q = read_by_signedness(s.data + i * width, width, true);
        store(i, ozm_nn_dequantise(q, ch.scale, ch.offset));
    });
    return 0;
}

// Quantises float data to 8 or 16 bits, deriving the parameters from the data when the
// destination's record is incomplete. The record can thus change, and the written values are to be
// read with the one left in dst.
uint32_t quantise_float(const ozm_nn_tensor& src, ozm_nn_tensor& dst) {
    if (src.data_type() != OZM_NN_DATA_FLOAT32) {
        return 2;
    }
    const bytes_view s = view(src);
    const bytes_view d = view(dst);
    if (s.data == nullptr || d.data == nullptr) {
        return 5;
    }
    ozm_nn_quant& dq = dst.quantization();
    if (dq.type != OZM_NN_QUANT_TF8 && dq.type != OZM_NN_QUANT_TF16) {
        return 2;
    }
    uint64_t ps = 0;
    if (uint32_t status = same_dense_count(src, dst, true, ps)) {
        return status;
    }
    ozm_nn_quant q = dq;
    if (!ozm_nn_helper::is_quant_complete(q)) {
        // Starting from the opposite extremes lets the first finite element set both bounds. A NaN
        // compares false both ways and leaves them alone.
        float lo = FLT_MAX;
        float hi = -FLT_MAX;
        for (uint64_t i = 0; i < ps; ++i) {
            const float x = ozm_nn_load<float>(s.data + i * 4);
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
        }
        ozm_nn_helper::re_quantization(q, lo, hi, false);
    }
    // A range of one value has no step to count in; refuse it before the
    // record or the data change.
    if (ps > 0 && !ozm_nn_is_divisor_scale(q.scale)) {
        return 5;
    }
    dq = q;
    const int32_t qmin = static_cast<int32_t>(q.qmin);
    const int32_t qmax = static_cast<int32_t>(q.qmax);
    const bool narrow = dst.element_size() == 1;
    for (uint64_t i = 0; i < ps; ++i) {
        const int32_t v =
            ozm_nn_clamp(ozm_nn_quantise(ozm_nn_load<float>(s.data + i * 4), q.scale, q.offset),
                         qmin, qmax);
        if (narrow) {
            // The low byte is stored, so -1 becomes 0xFF, which a signed reader gets back as -1.
            d.data[i] = static_cast<uint8_t>(v);
        } else {
            ozm_nn_store<int16_t>(d.data + i * 2, static_cast<int16_t>(v));
        }
    }
    return 0;
}

}  // namespace ozm_nn_convert
