#include "numeric/ozm_nn_helper.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <ostream>

#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_quant.h"
#include "graph/ozm_nn_tensor.h"

namespace {

constexpr uint32_t kOk = 0;
constexpr uint32_t kUnsupported = 2;
constexpr uint32_t kInvalid = 5;

// Nearest integer, halves away from zero.
float round_half_away(float v) { return std::round(v); }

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

template <typename T>
T load_le(const uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof(T));
    return v;
}

template <typename T>
void store_le(uint8_t* p, T v) {
    std::memcpy(p, &v, sizeof(T));
}

}  // namespace

uint32_t ozm_nn_helper::re_quantization(ozm_nn_quant& q, float min, float max, bool symmetric) {
    q.min = min;
    q.max = max;
    uint32_t status = kOk;
    if (!ozm_nn_quant::kind_range(q.type, q.is_signed, q.qmin, q.qmax) &&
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

int32_t ozm_nn_helper::quant_offset(float min, float max, int64_t qmin, int64_t qmax, float scale) {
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

template <typename S, typename D>
int ozm_nn_helper::requant_data(ozm_nn_tensor& t, ozm_nn_quant& target) {
    const ozm_nn_quant& own = t.quantization();
    if (!ozm_nn_helper::is_quant_complete(own) || !ozm_nn_helper::is_quant_complete(target)) {
        return kInvalid;
    }
    const ozm_nn_tensor_shape& shape = t.shape();
    uint64_t count = 0;
    if (shape.size() != 4 ||
        !ozm_nn_checked_size::product(shape, ozm_nn_checked_size::kU32Limit, count) ||
        count == 0) {
        return kInvalid;
    }
    // The shape says how many elements to read; the storage must hold them.
    ozm_nn_data_storage& storage = t.storage();
    uint64_t source_bytes = 0;
    uint64_t dest_bytes = 0;
    if (storage.data == nullptr ||
        !ozm_nn_checked_size::mul(count, sizeof(S), storage.size, source_bytes) ||
        !ozm_nn_checked_size::mul(count, sizeof(D), ozm_nn_checked_size::kU32Limit, dest_bytes)) {
        return kInvalid;
    }
    uint8_t* out = new (std::nothrow) uint8_t[dest_bytes];
    if (out == nullptr) {
        return kInvalid;
    }
    const uint8_t* in = storage.data + storage.offset;
    const float own_scale = own.scale;
    const float target_scale = target.scale;
    const float target_offset = static_cast<float>(target.offset);
    constexpr double lo = static_cast<double>(std::numeric_limits<D>::min());
    constexpr double hi = static_cast<double>(std::numeric_limits<D>::max());
    for (uint64_t i = 0; i < count; ++i) {
        int64_t q = static_cast<int64_t>(load_le<S>(in + i * sizeof(S)));
        float real = own_scale * static_cast<float>(q + own.offset);
        float v = round_half_away(real / target_scale) - target_offset;
        double clamped = std::isnan(v) ? lo : std::fmin(std::fmax(std::trunc(v), lo), hi);
        store_le<D>(out + i * sizeof(D), static_cast<D>(clamped));
    }
    if (t.data_ownership()) {
        delete[] storage.data;
    }
    storage.data = out;
    storage.offset = 0;
    storage.size = static_cast<uint32_t>(dest_bytes);
    t.set_data_ownership(true);
    return kOk;
}

template int ozm_nn_helper::requant_data<unsigned char, unsigned short>(ozm_nn_tensor&,
                                                                        ozm_nn_quant&);
template int ozm_nn_helper::requant_data<unsigned short, unsigned char>(ozm_nn_tensor&,
                                                                        ozm_nn_quant&);
// The same-width instances re_quant_tensor_min_max rewrites data with.
template int ozm_nn_helper::requant_data<unsigned char, unsigned char>(ozm_nn_tensor&, ozm_nn_quant&);
template int ozm_nn_helper::requant_data<unsigned short, unsigned short>(ozm_nn_tensor&,
                                                                         ozm_nn_quant&);
template int ozm_nn_helper::requant_data<unsigned int, unsigned int>(ozm_nn_tensor&, ozm_nn_quant&);
template int ozm_nn_helper::requant_data<signed char, signed char>(ozm_nn_tensor&, ozm_nn_quant&);
template int ozm_nn_helper::requant_data<short, short>(ozm_nn_tensor&, ozm_nn_quant&);
template int ozm_nn_helper::requant_data<int, int>(ozm_nn_tensor&, ozm_nn_quant&);

std::ostream& ozm_nn_helper::dump_tensor_layout(const std::vector<ozm_nn_layout_per_dim>& layout,
                                                std::ostream& os, unsigned long field_offset) {
    os << "[";
    for (size_t i = 0; i < layout.size(); ++i) {
        if (i > 0) {
            os << ",";
        }
        int32_t field = 0;
        if (field_offset + sizeof(field) <= sizeof(ozm_nn_layout_per_dim)) {
            std::memcpy(&field, reinterpret_cast<const uint8_t*>(&layout[i]) + field_offset,
                        sizeof(field));
        }
        os << field;
    }
    return os << "]";
}

template <typename T>
std::ostream& ozm_nn_helper::dump_vector(const std::vector<T>& values, std::ostream& os) {
    os << "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            os << ",";
        }
        os << values[i];
    }
    return os << "]";
}

template std::ostream& ozm_nn_helper::dump_vector<int>(const std::vector<int>&, std::ostream&);
template std::ostream& ozm_nn_helper::dump_vector<unsigned int>(const std::vector<unsigned int>&,
                                                                std::ostream&);
template std::ostream& ozm_nn_helper::dump_vector<float>(const std::vector<float>&, std::ostream&);

uint32_t ozm_nn_helper::alloc_tensor(ozm_nn_tensor& t,
                                     const std::vector<ozm_nn_tensor_shape_dim>& order) {
    ozm_nn_data_storage& storage = t.storage();
    if (storage.data != nullptr && !t.data_ownership()) {
        return kInvalid;
    }
    const ozm_nn_tensor_shape& shape = t.shape();
    if (shape.size() != 4) {
        return kInvalid;
    }
    auto dim_size = [&shape](uint32_t dim) -> int64_t {
        return dim < shape.size() ? shape[dim] : 0;
    };
    ozm_nn_data_layout layout;
    static const std::vector<ozm_nn_tensor_shape_dim> depth32 = {
        OZM_NN_DIM_DEPTH, OZM_NN_DIM_WIDTH, OZM_NN_DIM_DEPTH, OZM_NN_DIM_HEIGHT};
    for (ozm_nn_tensor_shape_dim dim : order) {
        if (dim_size(dim) < 0) {
            return kInvalid;
        }
    }
    if (order == depth32) {
        const uint32_t depth = static_cast<uint32_t>(shape[OZM_NN_DIM_DEPTH]);
        const uint32_t width = static_cast<uint32_t>(shape[OZM_NN_DIM_WIDTH]);
        const uint32_t height = static_cast<uint32_t>(shape[OZM_NN_DIM_HEIGHT]);
        const uint32_t blocks = depth / 32 + (depth % 32 != 0 ? 1 : 0);
        layout = {{OZM_NN_DIM_DEPTH, 0, 32, 32},
                  {OZM_NN_DIM_WIDTH, 0, width, width},
                  {OZM_NN_DIM_DEPTH, 0, blocks, blocks},
                  {OZM_NN_DIM_HEIGHT, 0, height, height}};
    } else {
        for (ozm_nn_tensor_shape_dim dim : order) {
            const uint32_t size = static_cast<uint32_t>(dim_size(dim));
            layout.push_back({dim, 0, size, size});
        }
    }
    uint64_t count = 1;
    for (const ozm_nn_layout_per_dim& entry : layout) {
        if (!ozm_nn_checked_size::mul(count, entry.extent, ozm_nn_checked_size::kU32Limit, count)) {
            return kInvalid;
        }
    }
    const uint32_t element_bytes = ozm_nn_data_type_size(t.data_type());
    uint64_t bytes = 0;
    if (element_bytes == 0xFFFFFFFFu ||
        !ozm_nn_checked_size::mul(count, element_bytes, ozm_nn_checked_size::kU32Limit, bytes)) {
        return kInvalid;
    }
    uint8_t* data = new (std::nothrow) uint8_t[bytes]();
    if (data == nullptr) {
        return kInvalid;
    }
    if (storage.data != nullptr) {
        delete[] storage.data;
    }
    storage.data = data;
    storage.kind = 0;
    storage.offset = 0;
    storage.size = static_cast<uint32_t>(bytes);
    storage.layout = layout;
    t.set_data_ownership(true);
    return kOk;
}
