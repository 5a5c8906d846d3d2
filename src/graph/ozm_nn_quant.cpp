#include "graph/ozm_nn_quant.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "graph/ozm_nn_logging.h"

namespace {

constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();
constexpr uint32_t kOk = 0;
constexpr uint32_t kUnsupported = 2;
constexpr uint32_t kInvalid = 5;

// Integer from a rounded value; values beyond the target saturate and NaN
// gives 0 rather than an undefined conversion.
template <typename Int>
Int saturate(double v) {
    if (std::isnan(v)) {
        return 0;
    }
    if (v <= static_cast<double>(std::numeric_limits<Int>::min())) {
        return std::numeric_limits<Int>::min();
    }
    if (v >= static_cast<double>(std::numeric_limits<Int>::max())) {
        return std::numeric_limits<Int>::max();
    }
    return static_cast<Int>(v);
}

}  // namespace

ozm_nn_quant::ozm_nn_quant()
    : type(OZM_NN_QUANT_NONE),
      min(kUnset),
      max(kUnset),
      is_signed(true),
      offset(0),
      scale(kUnset),
      qmin(0),
      qmax(0) {}

ozm_nn_quant::ozm_nn_quant(ozm_nn_quant_type kind, float min_value, float max_value,
                          bool signed_values, bool symmetric)
    : type(kind),
      min(min_value),
      max(max_value),
      is_signed(signed_values),
      offset(0),
      scale(kUnset),
      qmin(0),
      qmax(0) {
    re_quantization(*this, min_value, max_value, symmetric);
}

ozm_nn_quant::ozm_nn_quant(ozm_nn_quant_type kind, float min_value, float max_value,
                          ozm_nn_data_type data_type, bool symmetric)
    : ozm_nn_quant(kind, min_value, max_value, ozm_nn_data_type_signed(data_type), symmetric) {}

ozm_nn_quant::ozm_nn_quant(ozm_nn_quant_type kind, float min_value, float max_value,
                          bool signed_values, int offset_value, float scale_value,
                           bool symmetric)
    : type(kind),
      min(min_value),
      max(max_value),
      is_signed(signed_values),
      offset(offset_value),
      scale(scale_value),
      qmin(0),
      qmax(0) {
    kind_range(kind, signed_values, qmin, qmax);
    if (signed_values && symmetric) {
        qmin = -qmax;
    }
}

bool ozm_nn_quant::is_per_channel_quant() const {
    return type == OZM_NN_QUANT_TF8_PER_CHAN || type == OZM_NN_QUANT_TF16_PER_CHAN ||
           type == OZM_NN_QUANT_TF32_PER_CHAN;
}

bool ozm_nn_quant::is_qmn_quant() const {
    return type == OZM_NN_QUANT_QMN8 || type == OZM_NN_QUANT_QMN16;
}

bool ozm_nn_quant::is_tf_quant() const {
    return type == OZM_NN_QUANT_TF8 || type == OZM_NN_QUANT_TF16 || type == OZM_NN_QUANT_TF32;
}

bool ozm_nn_quant::is_symmetric_quant() const { return is_signed && qmin + qmax == 0; }

bool ozm_nn_quant::kind_range(ozm_nn_quant_type kind, bool is_signed, int64_t& qmin,
                             int64_t& qmax) {
    switch (kind) {
        case OZM_NN_QUANT_TF8:
        case OZM_NN_QUANT_TF8_PER_CHAN:
            qmin = is_signed ? -128 : 0;
            qmax = is_signed ? 127 : 255;
            return true;
        case OZM_NN_QUANT_TF16:
        case OZM_NN_QUANT_TF16_PER_CHAN:
            qmin = is_signed ? -32768 : 0;
            qmax = is_signed ? 32767 : 65535;
            return true;
        case OZM_NN_QUANT_TF32:
        case OZM_NN_QUANT_TF32_PER_CHAN:
            qmin = is_signed ? -2147483648LL : 0;
            qmax = is_signed ? 2147483647LL : 4294967295LL;
            return true;
        default:
            return false;
    }
}

uint32_t ozm_nn_quant::re_quantization(ozm_nn_quant& q, float min, float max, bool symmetric) {
    q.min = min;
    q.max = max;
    uint32_t status = kOk;
    if (!kind_range(q.type, q.is_signed, q.qmin, q.qmax) &&
        q.type != OZM_NN_QUANT_NONE) {
        status = kUnsupported;
    }
    if (symmetric) {
        if (q.is_signed) {
            q.qmin = -q.qmax;
        } else {
            status = kInvalid;
        }
    }
    float span = max - min;
    q.scale = static_cast<float>(static_cast<double>(span) / static_cast<double>(q.qmax - q.qmin));
    q.offset = quant_offset(min, max, q.qmin, q.qmax, q.scale);
    if (symmetric && q.offset != 0) {
        ozm_nn_logging::warn("Bad symetric quantization!");
    }
    return status;
}

int32_t ozm_nn_quant::quant_offset(float min, float max, int64_t qmin, int64_t qmax, float scale) {
    if (std::fabs(scale) < FLT_EPSILON) {
        ozm_nn_logging::warn("Bad quantization: zero scale!");
        return 0;
    }
    float span = max - min;
    double steps = static_cast<double>(min) * static_cast<double>(qmax - qmin) /
                   static_cast<double>(span);
    if (!std::isfinite(steps)) {
        // An empty integer range or unset bounds: fall back to the rounded
        // scale, which is what the range-free kinds have to go on.
        steps = static_cast<double>(min / scale);
    }
    return saturate<int32_t>(std::round(steps) - static_cast<double>(qmin));
}

bool ozm_nn_quant::is_quant_complete(const ozm_nn_quant& q) {
    if (q.is_tf_quant()) {
        return !(std::isnan(q.min) || std::isnan(q.max) || std::isnan(q.scale) ||
                 (q.qmin == 0 && q.qmax == 0));
    }
    if (q.is_per_channel_quant()) {
        return !(q.per_channel.empty() && q.per_channel_range.empty());
    }
    return true;
}
