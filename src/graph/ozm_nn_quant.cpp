#include "graph/ozm_nn_quant.h"

#include <limits>

#include "numeric/ozm_nn_helper.h"

namespace {

constexpr float kUnset = std::numeric_limits<float>::quiet_NaN();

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
    ozm_nn_helper::re_quantization(*this, min_value, max_value, symmetric);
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
