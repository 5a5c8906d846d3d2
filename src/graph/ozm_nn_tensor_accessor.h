#ifndef OZM_NN_TENSOR_ACCESSOR_H
#define OZM_NN_TENSOR_ACCESSOR_H

#include <cstdint>
#include <limits>
#include <type_traits>

#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_geometry.h"

// Random access to the elements of a tensor with a four-entry storage
// layout (plain orders and the depth-32 order) by logical index. T is the
// element type matching the tensor's data type; the layout numbers are
// taken when the tensor is bound, so a later change of its storage needs a
// new set_tensor.
template <typename T>
class ozm_nn_tensor_accessor {
    static_assert(std::is_arithmetic<T>::value && sizeof(T) <= 4, "element types of the graph model");

public:
    ozm_nn_tensor_accessor() = default;

    // 0, or 5 (with an error message) for a tensor that cannot be bound; a
    // failed call keeps the earlier binding.
    uint32_t set_tensor(ozm_nn_tensor* tensor) {
        if (ozm_nn_tensor_geometry::check(tensor) != ozm_nn_tensor_geometry::fit::ok) {
            ozm_nn_logging::error("Invalid tensor or tensor layout.");
            return 5;
        }
        tensor_ = tensor;
        geo_.bind(*tensor, sizeof(T));
        return 0;
    }

    // The element at (batch, height, width, depth), or null outside the
    // tensor or when unbound. The depth-32 layout has no batch entry and
    // ignores the batch index.
    T* ptr(uint32_t b, uint32_t h, uint32_t w, uint32_t d) const {
        if (tensor_ == nullptr) {
            return nullptr;
        }
        uint64_t index[ozm_nn_tensor_geometry::entries] = {};
        if (geo_.depth32) {
            index[0] = d % ozm_nn_tensor_geometry::depth_block;
            index[1] = w;
            index[2] = d / ozm_nn_tensor_geometry::depth_block;
            index[3] = h;
        } else {
            index[geo_.map[0]] = b;
            index[geo_.map[1]] = h;
            index[geo_.map[2]] = w;
            index[geo_.map[3]] = d;
        }
        // Every term and partial sum is checked against the stored positions:
        // layouts read from outside may have strides whose products wrap.
        uint64_t offset = 0;
        for (uint32_t k = 0; k < ozm_nn_tensor_geometry::entries; ++k) {
            const uint64_t p = geo_.start[k] + index[k];
            uint64_t term = 0;
            if (p >= geo_.end[k] || !ozm_nn_checked_size::mul(geo_.stride[k], p, geo_.total, term) ||
                !ozm_nn_checked_size::add(offset, term, geo_.total, offset)) {
                return nullptr;
            }
        }
        if (offset >= geo_.total) {
            return nullptr;
        }
        return reinterpret_cast<T*>(geo_.data) + offset;
    }

    // The real value of the element: scale * (offset + value) for the
    // integer types, the stored value for float; NaN outside the tensor.
    float float_val(uint32_t b, uint32_t h, uint32_t w, uint32_t d) const {
        const T* p = ptr(b, h, w, d);
        if (p == nullptr) {
            return std::numeric_limits<float>::quiet_NaN();
        }
        return real_value(*p, tensor_->quantization());
    }

    // The dequantisation rule shared with the iterator's users.
    static float real_value(T value, const ozm_nn_quant& quant) {
        if constexpr (std::is_floating_point<T>::value) {
            return value;
        } else {
            // The sum wraps in 32 bits, then reads as the type's signedness
            // (unsigned only for the 32-bit unsigned type).
            const uint32_t sum = static_cast<uint32_t>(quant.offset) + static_cast<uint32_t>(value);
            if constexpr (std::is_same<T, unsigned int>::value) {
                return quant.scale * static_cast<float>(sum);
            } else {
                return quant.scale * static_cast<float>(static_cast<int32_t>(sum));
            }
        }
    }

private:
    ozm_nn_tensor* tensor_ = nullptr;
    ozm_nn_tensor_geometry geo_;
};

#endif
