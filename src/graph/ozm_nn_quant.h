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
