#ifndef OZM_NN_HELPER_H
#define OZM_NN_HELPER_H

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "graph/ozm_nn_export.h"

class ozm_nn_quant;
class ozm_nn_tensor;
struct ozm_nn_layout_per_dim;
enum ozm_nn_tensor_shape_dim : uint32_t;

// Quantisation arithmetic and tensor helpers of the compiler: static
// members only, no objects and no state.
class OZM_NN_EXPORT ozm_nn_helper {
public:
    // Sets min and max, the integer range of the record's kind and
    // signedness, scale and offset. 0; 2 for a kind without an integer range
    // (QMN8, QMN16, TF64, above TF32_PerChan; the record's range is kept);
    // 5 for a symmetric request on an unsigned record. The record is updated
    // in every case.
    static uint32_t re_quantization(ozm_nn_quant& q, float min, float max, bool symmetric);

    // The offset of a real range quantised over [qmin, qmax] with the given
    // (single-precision) scale: round(min / scale) - qmin, halves away from
    // zero; 0 with the warning "Bad quantization: zero scale!" when
    // |scale| < FLT_EPSILON.
    //
    // min / scale is taken at the exact step (max - min) / (qmax - qmin)
    // rather than at the rounded scale, so a range that puts real 0 half-way
    // between two integers lands on the half: unsigned TF8 over -1..1 gives
    // -128 (real 0 quantises to 128), where the rounded scale would give
    // -127.
    static int32_t quant_offset(float min, float max, int64_t qmin, int64_t qmax, float scale);

    // Rewrites t's S-typed data as D-typed data of quantisation `target`
    // (t's own quantisation and type stay). 5 when either quantisation is
    // incomplete, the shape is not 4-D with elements, or the storage holds
    // fewer than the shape's elements.
    template <typename S, typename D>
    static int requant_data(ozm_nn_tensor& t, ozm_nn_quant& target);

    // "[" the 32-bit field at byte `field_offset` (0 dim, 4 start, 8 size,
    // 12 extent) of each entry, joined by "," "]".
    static std::ostream& dump_tensor_layout(const std::vector<ozm_nn_layout_per_dim>& layout,
                                            std::ostream& os, unsigned long field_offset);

    // "[" values joined by "," "]"; int, unsigned int and float.
    template <typename T>
    static std::ostream& dump_vector(const std::vector<T>& values, std::ostream& os);

    // Gives t new zeroed data laid out in `order` (innermost first). 5 when t
    // holds data it does not own or its shape is not 4-D.
    static uint32_t alloc_tensor(ozm_nn_tensor& t, const std::vector<ozm_nn_tensor_shape_dim>& order);
};

#endif
