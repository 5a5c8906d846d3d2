#ifndef OZM_NN_TENSOR_UTIL_H
#define OZM_NN_TENSOR_UTIL_H

#include <cstdint>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_layout.h"
#include "numeric/ozm_nn_tensor_layout_type.h"

// Whole-tensor conversions and utilities; static functions only, no state,
// so the data stage's workers call them concurrently on their own tensors.
// ozm_nn_helper's copies convert through convert(), and quantising a
// tensor in place makes such a copy: the two classes use each other.
class OZM_NN_EXPORT ozm_nn_tensor_util {
public:
    ozm_nn_tensor_util() = delete;

    // Writes src's values into dst, which the caller has given its type,
    // shape, quantisation, buffer and layout. 0 only when the whole
    // destination was written; 1 a byte size that does not hold the layout,
    // 2 an unsupported or mismatched combination, 5 missing data or an
    // unusable per-channel list or scale. A refusal writes nothing.
    static uint32_t convert(const ozm_nn_tensor& src, ozm_nn_tensor& dst);

    // Element by element through the tensors' accessors, between any two
    // four-entry layouts, for the thirteen supported pairs of element types
    // (5 for any other pair): an integer source is dequantised, an integer
    // destination quantised and stored in its low bits without clamping.
    // 5 for an unbindable tensor, an incomplete quantisation, a destination
    // scale that cannot divide or different shapes, before any write; 5 at
    // the first element the destination's layout does not hold.
    static uint32_t convert_4d_slow(ozm_nn_tensor& src, ozm_nn_tensor& dst);
    template <class S, class D>
    static int convert_generic_4d_random(ozm_nn_tensor& src, ozm_nn_tensor& dst);

    // eval_binary_op with add_func or mul_func.
    static uint32_t inplace_add(ozm_nn_tensor& dst, const ozm_nn_tensor& src);
    static uint32_t inplace_multiply(ozm_nn_tensor& dst, const ozm_nn_tensor& src);
    // Fills dst ([3,2,1,0]) from src, repeating src along its dimensions of
    // size 1. 2 (logged) for other layouts or shapes that do not broadcast,
    // or elements of different sizes; 5 for missing data or storage that
    // does not hold what the walk reads or writes.
    static uint32_t broadcast(ozm_nn_tensor& src, ozm_nn_tensor& dst);
    static bool can_broadcast(const ozm_nn_tensor& src, const ozm_nn_tensor& dst);
    // Float data replaced by unsigned 8- or 16-bit (or int32) data of the
    // kind, with a record derived from the tensor's range (or its data's)
    // for unsigned values. 0 without change for non-float tensors; 5 for
    // missing data, a failed range or conversion, or another kind.
    static uint32_t quantize_tensor(ozm_nn_tensor& t, ozm_nn_quant_type kind);
    // The stored extremes of uint8 or uint16 data; 2 for other types.
    static uint32_t get_min_max(const ozm_nn_tensor& t, int& min, int& max);
    // 0 when every stored element equals value (floats within FLT_EPSILON,
    // TF integers equal to value's stored form); 5 otherwise or when the
    // storage does not hold the layout's elements.
    static uint32_t is_tensor_single_value(ozm_nn_tensor* t, float value);
    static int saturate(long value, int lo, int hi);

    static ozm_nn_tensor_layout_type get_layout_type(const ozm_nn_tensor& t);
    static ozm_nn_tensor_layout get_tensor_layout(const ozm_nn_tensor_layout_type& type);
};

#endif
