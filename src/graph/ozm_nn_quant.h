#ifndef OZM_NN_QUANT_H
#define OZM_NN_QUANT_H

#include <cstdint>
#include <utility>
#include <vector>

#include "graph/ozm_nn_data_type.h"
#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"

// One channel's parameters of a per-channel quantisation.
struct ozm_nn_quant_tf {
    int32_t offset = 0;
    float scale = 0.0f;
    int64_t qmin = 0;
    int64_t qmax = 0;
};

// A stored integer q stands for the real value scale * (q + offset), with q in
// [qmin, qmax]. min, max and scale are NaN while unset.
class OZM_NN_EXPORT ozm_nn_quant {
public:
    ozm_nn_quant();
    // Derives range, scale and offset from [min, max] (status not kept).
    ozm_nn_quant(ozm_nn_quant_type kind, float min, float max, bool is_signed, bool symmetric);
    ozm_nn_quant(ozm_nn_quant_type kind, float min, float max, ozm_nn_data_type type,
                 bool symmetric);
    // Takes offset and scale as given; only the range is derived.
    ozm_nn_quant(ozm_nn_quant_type kind, float min, float max, bool is_signed, int offset,
                 float scale, bool symmetric);

    bool is_per_channel_quant() const;
    bool is_qmn_quant() const;
    bool is_tf_quant() const;
    bool is_symmetric_quant() const;

    // The integer range of a kind: false (and nothing set) for kinds that have
    // none (NONE, QMN8, QMN16, TF64, INVALID and above).
    static bool kind_range(ozm_nn_quant_type kind, bool is_signed, int64_t& qmin, int64_t& qmax);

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

    // Whether the record has what its kind needs to map integers to reals.
    static bool is_quant_complete(const ozm_nn_quant& q);

    ozm_nn_quant_type type;
    float min;
    float max;
    bool is_signed;
    int32_t offset;
    float scale;
    int64_t qmin;
    int64_t qmax;
    std::vector<ozm_nn_quant_tf> per_channel;
    std::vector<std::pair<float, float>> per_channel_range;  // (min, max) per channel
};

#endif
