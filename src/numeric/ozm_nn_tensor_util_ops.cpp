// Whole-tensor utilities of ozm_nn_tensor_util: element-wise combination,
// broadcasting, in-place quantisation, extremes and the single-value test.

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>

#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_storage_memory.h"
#include "graph/ozm_nn_tensor.h"
#include "numeric/ozm_nn_element_ops.h"
#include "numeric/ozm_nn_eval_binary_op.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_quant_math.h"
#include "numeric/ozm_nn_tensor_convert.h"
#include "numeric/ozm_nn_tensor_util.h"

using ozm_nn_convert::element_count;
using ozm_nn_convert::holds_exactly;
using ozm_nn_convert::ids_are;
using ozm_nn_convert::unpadded;

// Widening first keeps the sum of two large floats from overflowing here; narrowing is left to the
// cast in eval_binary_op.
double add_func(float a, float b) { return static_cast<double>(a) + static_cast<double>(b); }

// Two 24-bit significands need at most 48 bits and double holds 53, so the product is not rounded
// until eval_binary_op narrows it.
double mul_func(float a, float b) { return static_cast<double>(a) * static_cast<double>(b); }

// Rewrites dst in place as fn(dst, src), with dst as the left operand, which matters for a
// function that is not commutative. Every check comes before the first store, so a refusal leaves
// dst as it was.
uint32_t eval_binary_op(ozm_nn_tensor& dst, const ozm_nn_tensor& src, ozm_nn_binary_fn fn) {
    if (fn == nullptr) {
        return 5;
    }
    if (dst.data_type() != OZM_NN_DATA_FLOAT32 || src.data_type() != OZM_NN_DATA_FLOAT32) {
        return 2;
    }
    const ozm_nn_data_layout& dl = dst.storage().layout;
    const ozm_nn_data_layout& sl = src.storage().layout;
    if (!unpadded(dl) || !unpadded(sl)) {
        return 2;
    }
    uint64_t nd = 0;
    uint64_t ns = 0;
    if (!element_count(dl, nd) || !element_count(sl, ns) || dst.storage().data == nullptr ||
        src.storage().data == nullptr || !holds_exactly(dst.storage().size, 4, nd) ||
        !holds_exactly(src.storage().size, 4, ns)) {
        return 1;
    }
    if (dl.size() != 4 || sl.size() != 4 || dl[0].size != sl[0].size) {
        return 2;
    }
    // src either matches dst in all sizes or is a single innermost run, with its three outer sizes
    // 1, that is repeated over dst.
    const bool same = dl[1].size == sl[1].size && dl[2].size == sl[2].size && dl[3].size == sl[3].size;
    const bool repeated = sl[1].size == 1 && sl[2].size == 1 && sl[3].size == 1;
    if (!same && !repeated) {
        return 2;
    }
    uint8_t* d = dst.storage().data + dst.storage().offset;
    const uint8_t* s = src.storage().data + src.storage().offset;
    for (uint64_t i = 0; i < nd; ++i) {
        // With an innermost size of 3, dst element 4 pairs with src element 4 % 3 = 1. An ns of 0
        // never reaches the modulo: the innermost sizes are equal, so nd is 0 as well and the loop
        // does not run.
        const uint64_t j = same ? i : i % ns;
        const float a = ozm_nn_load<float>(d + i * 4);
        const float b = ozm_nn_load<float>(s + j * 4);
        ozm_nn_store<float>(d + i * 4, static_cast<float>(fn(a, b)));
    }
    return 0;
}

uint32_t ozm_nn_tensor_util::inplace_add(ozm_nn_tensor& dst, const ozm_nn_tensor& src) {
    return eval_binary_op(dst, src, add_func);
}

uint32_t ozm_nn_tensor_util::inplace_multiply(ozm_nn_tensor& dst, const ozm_nn_tensor& src) {
    return eval_binary_op(dst, src, mul_func);
}

// Sizes are compared from index 0, not aligned at the last dimension as NumPy does: {3} against
// {2,3} is refused because 3 != 2, while {1,4,4,8} against {2,4,4,8} passes. Trailing dimensions
// that src lacks are not tested, so an empty source shape passes.
bool ozm_nn_tensor_util::can_broadcast(const ozm_nn_tensor& src, const ozm_nn_tensor& dst) {
    const ozm_nn_tensor_shape& s = src.shape();
    const ozm_nn_tensor_shape& d = dst.shape();
    if (d.size() < s.size()) {
        return false;
    }
    for (size_t k = 0; k < s.size(); ++k) {
        if (s[k] != 1 && s[k] != d[k]) {
            return false;
        }
    }
    return true;
}

uint32_t ozm_nn_tensor_util::broadcast(ozm_nn_tensor& src, ozm_nn_tensor& dst) {
    const ozm_nn_data_layout& sl = src.storage().layout;
    const ozm_nn_data_layout& dl = dst.storage().layout;
    if (!ids_are(sl, {3, 2, 1, 0}) || !ids_are(dl, {3, 2, 1, 0})) {
        ozm_nn_logging::error("--Tensors do not have the same layout! \n");
        return 2;
    }
    if (!can_broadcast(src, dst)) {
        ozm_nn_logging::error("--Source shape cannot be broadcasted to destination! \n");
        return 2;
    }
    if (src.storage().data == nullptr || dst.storage().data == nullptr) {
        return 5;
    }
    const uint32_t width = dst.element_size();
    if (width != src.element_size()) {
        return 2;  // elements are moved, not converted
    }
    const ozm_nn_tensor_shape& ss = src.shape();
    const ozm_nn_tensor_shape& ds = dst.shape();
    // A source dimension that matches the destination's follows its
    // position; one of size 1 (or missing) stays at 0.
    bool follows[4] = {};
    // can_broadcast has made sure that ds has at least as many entries as ss, so ds[k] is in
    // range. Where both sizes are 1 the flag is true, which does no harm as the position is then 0
    // anyway.
    for (size_t k = 0; k < 4 && k < ss.size(); ++k) {
        follows[k] = ss[k] == ds[k];
    }
    // Layout entries run innermost first, the reverse of the shapes: entry 0 is depth here, while
    // follows[3] is the flag for depth.
    const uint64_t sd = sl[0].size, sw = sl[1].size, sh = sl[2].size;
    const uint64_t n = dl[3].size, h = dl[2].size, w = dl[1].size, d = dl[0].size;
    // Both buffers must hold what the walk reads and writes.
    typedef unsigned __int128 wide;
    // The highest source index the walk uses in one dimension; the size > 0 test keeps size - 1
    // from wrapping round on an empty dimension.
    auto last = [](bool f, uint64_t size) { return static_cast<wide>(f && size > 0 ? size - 1 : 0); };
    // One past the highest source element read. A {1,1,1,8} source spread over {2,4,4,8} gives 0 +
    // 0 + 0 + 7 + 1 = 8 elements, 32 bytes for floats. The sum is 128 bits wide because a 64-bit
    // product could wrap and let a buffer that is too small pass.
    const wide furthest = last(follows[0], n) * sh * sw * sd + last(follows[1], h) * sw * sd +
                          last(follows[2], w) * sd + last(follows[3], d) + 1;
    uint64_t count = 0;
    // furthest is at least 1 even when the destination is empty and nothing is read, hence the
    // count > 0 condition.
    if (!element_count(dl, count) || !ozm_nn_convert::holds_at_least(dst.storage().size, width, count) ||
        (count > 0 && furthest * width > src.storage().size)) {
        return 5;
    }
    const uint8_t* s = src.storage().data + src.storage().offset;
    uint8_t* out = dst.storage().data + dst.storage().offset;
    for (uint64_t b = 0; b < n; ++b) {
        for (uint64_t y = 0; y < h; ++y) {
            for (uint64_t x = 0; x < w; ++x) {
                // Source index of depth 0 at this position. A dimension that does not follow adds
                // 0, which makes the same source elements come round again.
                const uint64_t row = (follows[0] ? b : 0) * sh * sw * sd +
                                     (follows[1] ? y : 0) * sw * sd + (follows[2] ? x : 0) * sd;
                for (uint64_t c = 0; c < d; ++c) {
                    const uint64_t at = row + (follows[3] ? c : 0);
                    std::memcpy(out, s + at * width, width);
                    // The loops visit dst in its storage order, depth fastest, so the output
                    // pointer only ever advances and needs no index.
                    out += width;
                }
            }
        }
    }
    return 0;
}

// Settles a range, derives the record from it, converts into a copy and then takes over the copy's
// buffer. The data type of t is changed last, because copy_tensor still has to read t as float
// data.
uint32_t ozm_nn_tensor_util::quantize_tensor(ozm_nn_tensor& t, ozm_nn_quant_type kind) {
    if (t.data_type() != OZM_NN_DATA_FLOAT32) {
        ozm_nn_logging::info("\tnot float32 format, abort quantization for this tensor\n");
        return 0;
    }
    ozm_nn_data_storage& storage = t.storage();
    const uint64_t values = storage.size / 4;
    if (storage.data == nullptr || values == 0) {
        return 5;
    }
    // A reference to the tensor's own record: the assignments below land in t, and copy_tensor is
    // given this same record.
    ozm_nn_quant& q = t.quantization();
    float lo = q.min;
    float hi = q.max;
    // A range with an unset end is taken from the data as a whole.
    if (std::isnan(lo) || std::isnan(hi)) {
        const uint8_t* data = storage.data + storage.offset;
        // Both ends restart from the data even if only one was unset: a record with min 0 and max
        // NaN over the values -1 and 3 gives the range -1 to 3.
        lo = hi = ozm_nn_load<float>(data);
        for (uint64_t i = 1; i < values; ++i) {
            const float x = ozm_nn_load<float>(data + i * 4);
            lo = x < lo ? x : lo;
            hi = x > hi ? x : hi;
        }
    }
    // The stored integers are unsigned, so the range is derived for
    // unsigned values: the record then describes the bytes it keeps.
    q.type = kind;
    q.is_signed = false;
    if (ozm_nn_helper::re_quantization(q, lo, hi, false) != 0) {
        return 5;
    }
    ozm_nn_data_type type = OZM_NN_DATA_INVALID;
    switch (kind) {
        case OZM_NN_QUANT_TF8:
            type = OZM_NN_DATA_UINT8;
            break;
        case OZM_NN_QUANT_TF16:
            type = OZM_NN_DATA_UINT16;
            break;
        case OZM_NN_QUANT_TF32:
            type = OZM_NN_DATA_INT32;
            break;
        default:
            return 5;
    }
    std::unique_ptr<ozm_nn_tensor> copy(ozm_nn_helper::copy_tensor(t, type, q));
    if (copy == nullptr) {
        return 5;
    }
    // The conversion has finished reading the old buffer by now. It is released only if t owns it;
    // borrowed data stays with its owner.
    if (t.data_ownership()) {
        ozm_nn_storage_memory::release(storage.data);
    }
    // Both tensors now name the same buffer, so ownership is taken from the copy before the
    // unique_ptr destroys it and given to t. Leaving out the first step would have two owners for
    // one buffer.
    storage = copy->storage();
    copy->set_data_ownership(false);
    t.set_data_ownership(true);
    t.set_data_type(type);
    return 0;
}

uint32_t ozm_nn_tensor_util::get_min_max(const ozm_nn_tensor& t, int& min, int& max) {
    const ozm_nn_data_type type = t.data_type();
    if (type != OZM_NN_DATA_UINT8 && type != OZM_NN_DATA_UINT16) {
        return 2;
    }
    const ozm_nn_data_storage& storage = t.storage();
    if (storage.data == nullptr || storage.size == 0) {
        return 5;
    }
    const bool narrow = type == OZM_NN_DATA_UINT8;
    const uint32_t width = narrow ? 1 : 2;
    // The limits start crossed so that the first element replaces them: for the bytes 5 and 9, max
    // goes 0, 5, 9 and min goes 255, 5. They are set after the checks, so a refusal leaves the
    // caller's values alone.
    max = 0;
    min = narrow ? 255 : 65535;
    const uint8_t* data = storage.data + storage.offset;
    for (uint64_t i = 0; i < storage.size / width; ++i) {
        const int v = narrow ? data[i] : ozm_nn_load<uint16_t>(data + i * 2);
        max = v > max ? v : max;
        min = v < min ? v : min;
    }
    return 0;
}

uint32_t ozm_nn_tensor_util::is_tensor_single_value(ozm_nn_tensor* t, float value) {
    if (t == nullptr) {
        return 5;
    }
    // The element width follows from the quantisation kind, not from the tensor's data type.
    const ozm_nn_quant& q = t->quantization();
    uint32_t width = 0;
    switch (q.type) {
        case OZM_NN_QUANT_NONE:
        case OZM_NN_QUANT_TF32:
            width = 4;
            break;
        case OZM_NN_QUANT_TF8:
            width = 1;
            break;
        case OZM_NN_QUANT_TF16:
            width = 2;
            break;
        default:
            return 5;
    }
    const ozm_nn_data_storage& storage = t->storage();
    if (storage.layout.size() < 4 || storage.data == nullptr) {
        return 5;
    }
    // A layout with more than four entries is judged on its first four alone.
    const ozm_nn_data_layout first4(storage.layout.begin(), storage.layout.begin() + 4);
    uint64_t count = 0;
    if (!element_count(first4, count) ||
        !ozm_nn_convert::holds_at_least(storage.size, width, count)) {
        return 5;  // never read past the stored bytes
    }
    const uint8_t* data = storage.data + storage.offset;
    if (q.type == OZM_NN_QUANT_NONE) {
        for (uint64_t i = 0; i < count; ++i) {
            // The tolerance is absolute, about 1.2e-7. Neighbouring floats above 2 lie further
            // apart than that, so for larger values this amounts to an exact comparison.
            if (std::fabs(ozm_nn_load<float>(data + i * 4) - value) > FLT_EPSILON) {
                return 5;
            }
        }
        return 0;
    }
    // The stored equivalent of value, as an unsigned 32-bit integer.
    const float s = ozm_nn_round(value / q.scale) - static_cast<float>(q.offset);
    // Value 1.0 with scale 0.5 and offset -3 gives 2 + 3 = 5. The negated test also sends NaN to
    // 0, and the upper one keeps out values of 2^32 and more, whose cast to uint32_t would be
    // undefined.
    const uint32_t stored = !(s > 0.0f) ? 0u : (s >= 4294967296.0f ? 0xFFFFFFFFu : static_cast<uint32_t>(s));
    for (uint64_t i = 0; i < count; ++i) {
        uint32_t element = 0;
        if (width == 1) {
            element = data[i];
        } else if (width == 2) {
            element = ozm_nn_load<uint16_t>(data + i * 2);
        } else {
            element = ozm_nn_load<uint32_t>(data + i * 4);
        }
        // Only the element's own bits are compared, so a stored form of 300 is matched as 44 in
        // 8-bit data. Width 4 has its own constant because shifting a 32-bit value by 32 is
        // undefined.
        const uint32_t mask = width == 4 ? 0xFFFFFFFFu : ((1u << (8 * width)) - 1);
        if (element != (stored & mask)) {
            return 5;
        }
    }
    return 0;
}

// The comparison is made in long before narrowing, so where long is wider than int a value outside
// int's range is clamped instead of losing its high bits.
int ozm_nn_tensor_util::saturate(long value, int lo, int hi) {
    if (value < lo) {
        return lo;
    }
    if (value > hi) {
        return hi;
    }
    return static_cast<int>(value);
}
