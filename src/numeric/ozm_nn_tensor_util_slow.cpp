// The element-by-element conversion between any two four-entry layouts,
// through the tensors' random-access accessors.

#include <cstdint>
#include <type_traits>

#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_accessor.h"
#include "numeric/ozm_nn_helper.h"
#include "numeric/ozm_nn_quant_math.h"
#include "numeric/ozm_nn_tensor_util.h"

namespace {

// All instantiations share this signature, which lets one table hold converters for different
// element types.
typedef int (*converter_fn)(ozm_nn_tensor&, ozm_nn_tensor&);

struct converter_row {
    ozm_nn_data_type src;
    ozm_nn_data_type dst;
    converter_fn convert;
};

// One converter per supported pair, ordered by source type then
// destination type.
constexpr converter_row kConverters[] = {
    {OZM_NN_DATA_FLOAT32, OZM_NN_DATA_FLOAT32, &ozm_nn_tensor_util::convert_generic_4d_random<float, float>},
    {OZM_NN_DATA_FLOAT32, OZM_NN_DATA_UINT8, &ozm_nn_tensor_util::convert_generic_4d_random<float, unsigned char>},
    {OZM_NN_DATA_FLOAT32, OZM_NN_DATA_UINT16, &ozm_nn_tensor_util::convert_generic_4d_random<float, unsigned short>},
    {OZM_NN_DATA_FLOAT32, OZM_NN_DATA_INT32, &ozm_nn_tensor_util::convert_generic_4d_random<float, int>},
    {OZM_NN_DATA_UINT8, OZM_NN_DATA_FLOAT32, &ozm_nn_tensor_util::convert_generic_4d_random<unsigned char, float>},
    {OZM_NN_DATA_UINT8, OZM_NN_DATA_UINT8, &ozm_nn_tensor_util::convert_generic_4d_random<unsigned char, unsigned char>},
    {OZM_NN_DATA_UINT8, OZM_NN_DATA_UINT16, &ozm_nn_tensor_util::convert_generic_4d_random<unsigned char, unsigned short>},
    {OZM_NN_DATA_UINT8, OZM_NN_DATA_INT32, &ozm_nn_tensor_util::convert_generic_4d_random<unsigned char, int>},
    {OZM_NN_DATA_UINT8, OZM_NN_DATA_INT8, &ozm_nn_tensor_util::convert_generic_4d_random<unsigned char, signed char>},
    {OZM_NN_DATA_UINT16, OZM_NN_DATA_FLOAT32, &ozm_nn_tensor_util::convert_generic_4d_random<unsigned short, float>},
    {OZM_NN_DATA_UINT16, OZM_NN_DATA_UINT8, &ozm_nn_tensor_util::convert_generic_4d_random<unsigned short, unsigned char>},
    {OZM_NN_DATA_UINT16, OZM_NN_DATA_UINT16, &ozm_nn_tensor_util::convert_generic_4d_random<unsigned short, unsigned short>},
    {OZM_NN_DATA_INT32, OZM_NN_DATA_INT32, &ozm_nn_tensor_util::convert_generic_4d_random<int, int>},
};

// Offset and scale of a quantised side; 5 when the record cannot map
// integers to reals.
uint32_t side_parameters(const ozm_nn_tensor& t, bool quantised, int32_t& offset, float& scale) {
    // Zeroed first so that a float side and a refused record both leave defined values: the caller
    // reads dst_scale before it acts on the status.
    offset = 0;
    scale = 0.0f;
    if (!quantised) {
        return 0;
    }
    const ozm_nn_quant& q = t.quantization();
    if (!ozm_nn_helper::is_quant_complete(q)) {
        return 5;
    }
    offset = q.offset;
    scale = q.scale;
    return 0;
}

}  // namespace

// Takes each element to a real number in float and from there to the destination type, even when S
// and D are the same, so integers are requantised with the destination's record rather than
// copied. The definition lives in this source file, and the addresses taken in kConverters are
// what instantiate it; a new pair needs a row there.
template <class S, class D>
int ozm_nn_tensor_util::convert_generic_4d_random(ozm_nn_tensor& src, ozm_nn_tensor& dst) {
    constexpr bool float_source = std::is_same<S, float>::value;
    constexpr bool float_destination = std::is_same<D, float>::value;
    ozm_nn_tensor_accessor<S> in;
    ozm_nn_tensor_accessor<D> out;
    // The bitwise or runs both bindings, where a logical one could skip the second. Statuses are
    // gathered this way until all checks are done, so that a nonzero one is not lost.
    uint32_t status = in.set_tensor(&src) | out.set_tensor(&dst);
    int32_t src_offset = 0, dst_offset = 0;
    float src_scale = 0.0f, dst_scale = 0.0f;
    status |= side_parameters(src, !float_source, src_offset, src_scale);
    status |= side_parameters(dst, !float_destination, dst_offset, dst_scale);
    // The destination scale divides every element.
    if (!float_destination && !ozm_nn_is_divisor_scale(dst_scale)) {
        status |= 5;
    }
    const ozm_nn_tensor_shape& shape = src.shape();
    // The entry count is tested before the shape is indexed. Negative sizes are refused because
    // the unsigned casts below would turn -1 into 4294967295 iterations.
    if (shape != dst.shape() || shape.size() != 4 || shape[0] < 0 || shape[1] < 0 ||
        shape[2] < 0 || shape[3] < 0) {
        return static_cast<int>(status | 5);
    }
    if (status != 0) {
        return static_cast<int>(status);
    }
    const uint32_t n = static_cast<uint32_t>(shape[0]), hs = static_cast<uint32_t>(shape[1]),
                   ws = static_cast<uint32_t>(shape[2]), ds = static_cast<uint32_t>(shape[3]);
    for (uint32_t b = 0; b < n; ++b) {
        for (uint32_t h = 0; h < hs; ++h) {
            for (uint32_t w = 0; w < ws; ++w) {
                for (uint32_t d = 0; d < ds; ++d) {
                    // Positions are logical, in batch, height, width, depth order, and each
                    // accessor maps them to its own tensor's storage. The loop order therefore
                    // need not match either layout.
                    const S* p = in.ptr(b, h, w, d);
                    D* q = out.ptr(b, h, w, d);
                    // Unlike the checks above, this one can fail midway, when earlier elements
                    // have already been written.
                    if (p == nullptr || q == nullptr) {
                        return 5;  // the source reaches past the destination's layout
                    }
                    float v = 0.0f;
                    if constexpr (float_source) {
                        v = *p;
                    } else {
                        v = ozm_nn_dequantise(static_cast<int32_t>(*p), src_scale, src_offset);
                    }
                    // With scale 0.5 and offset -128, a value of 1.0 becomes 2 + 128 = 130. With
                    // offset 0 and a uint8 destination, results outside the range wrap: 400 is
                    // stored as 144 and -1 as 255. Going through uint32_t is what makes the
                    // narrowing keep the low bits.
                    if constexpr (float_destination) {
                        *q = v;
                    } else {
                        // No clamping: the low bits of the 32-bit value.
                        const int32_t i = ozm_nn_to_int32(ozm_nn_round(v / dst_scale) -
                                                          static_cast<float>(dst_offset));
                        *q = static_cast<D>(static_cast<uint32_t>(i));
                    }
                }
            }
        }
    }
    return 0;
}

uint32_t ozm_nn_tensor_util::convert_4d_slow(ozm_nn_tensor& src, ozm_nn_tensor& dst) {
    // The pairs are not symmetrical: uint8 converts to int8 but int8 is never a source, and int32
    // converts only to int32.
    for (const converter_row& row : kConverters) {
        if (row.src == src.data_type() && row.dst == dst.data_type()) {
            return static_cast<uint32_t>(row.convert(src, dst));
        }
    }
    return 5;
}
