#ifndef OZM_NN_TENSOR_ITERATOR_H
#define OZM_NN_TENSOR_ITERATOR_H

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "graph/ozm_nn_logging.h"
#include "graph/ozm_nn_tensor.h"
#include "graph/ozm_nn_tensor_geometry.h"

// Walks every stored position of a tensor with a four-entry storage layout
// in storage order (entry 0 fastest), padding included; is_valid() tells
// the elements from the padding. Iterators copy the layout numbers when
// they are made.
template <typename T>
class ozm_nn_tensor_iterator {
    static_assert(std::is_arithmetic<T>::value && sizeof(T) <= 4, "element types of the graph model");
    static constexpr uint32_t n = ozm_nn_tensor_geometry::entries;

public:
    class iterator {
    public:
        // A negative position is the end. A tensor that cannot be bound
        // gives an empty iterator, equal to the end at once.
        iterator(ozm_nn_tensor* tensor, int position) {
            if (ozm_nn_tensor_geometry::check(tensor) != ozm_nn_tensor_geometry::fit::ok) {
                return;
            }
            tensor_ = tensor;
            geo_.bind(*tensor, sizeof(T));
            position_ = position < 0 ? geo_.total : std::min(static_cast<uint32_t>(position), geo_.total);
            // Position to coordinates; the span of entry k, e0 * .. * e(k-1),
            // is its stride.
            uint64_t rest = position_;
            for (uint32_t k = n; k-- > 0;) {
                const uint64_t span = geo_.stride[k];
                coordinate_[k] = span == 0 ? 0 : static_cast<uint32_t>(rest / span);
                rest -= uint64_t{coordinate_[k]} * span;
            }
        }

        // The element at the position; only positions before the end hold one.
        T& operator*() const { return reinterpret_cast<T*>(geo_.data)[position_]; }

        iterator& operator++() {
            if (position_ >= geo_.total) {
                return *this;
            }
            ++position_;
            ++coordinate_[0];
            for (uint32_t k = 0; k + 1 < n && coordinate_[k] >= geo_.extent[k]; ++k) {
                coordinate_[k] = 0;
                ++coordinate_[k + 1];
            }
            if (coordinate_[n - 1] >= geo_.extent[n - 1]) {
                for (uint32_t k = 0; k < n; ++k) {
                    coordinate_[k] = geo_.extent[k];
                }
            }
            return *this;
        }
        iterator operator++(int) {
            iterator before = *this;
            ++*this;
            return before;
        }
        bool operator==(const iterator& other) const { return position_ == other.position_; }
        bool operator!=(const iterator& other) const { return position_ != other.position_; }

        // Index along each layout entry, innermost first.
        uint32_t get_4d_physical_index(uint32_t* out) const {
            for (uint32_t k = 0; k < n; ++k) {
                out[k] = coordinate_[k] - geo_.start[k];
            }
            return 0;
        }
        // Index in the order batch, height, width, depth.
        uint32_t get_4d_logical_index(uint32_t* out) const {
            if (geo_.depth32) {
                out[0] = 0;
                out[1] = coordinate_[3] - geo_.start[3];
                out[2] = coordinate_[1] - geo_.start[1];
                out[3] = (coordinate_[0] - geo_.start[0]) +
                         ozm_nn_tensor_geometry::depth_block * (coordinate_[2] - geo_.start[2]);
                return 0;
            }
            for (uint32_t j = 0; j < n; ++j) {
                const uint32_t k = geo_.map[j];
                out[j] = coordinate_[k] - geo_.start[k];
            }
            return 0;
        }
        // Whether the position holds an element rather than padding.
        bool is_valid() const {
            if (tensor_ == nullptr) {
                return false;
            }
            for (uint32_t k = 0; k < n; ++k) {
                if (coordinate_[k] < geo_.start[k] || coordinate_[k] >= geo_.end[k]) {
                    return false;
                }
            }
            if (geo_.depth32 && geo_.extent[2] > 0 && coordinate_[2] == geo_.extent[2] - 1) {
                return geo_.depth_remainder == 0 || coordinate_[0] < geo_.depth_remainder;
            }
            return true;
        }

    private:
        ozm_nn_tensor* tensor_ = nullptr;
        ozm_nn_tensor_geometry geo_;
        uint32_t position_ = 0;
        uint32_t coordinate_[n] = {};
    };

    // 0; 5 with an error message for a null tensor or a bad layout, 5
    // without one for a tensor without data.
    uint32_t set_tensor(ozm_nn_tensor* tensor) {
        const ozm_nn_tensor_geometry::fit fit = ozm_nn_tensor_geometry::check(tensor);
        if (fit == ozm_nn_tensor_geometry::fit::bad_layout) {
            ozm_nn_logging::error("Invalid tensor or tensor layout.");
            return 5;
        }
        if (fit == ozm_nn_tensor_geometry::fit::no_data) {
            return 5;
        }
        tensor_ = tensor;
        return 0;
    }

    iterator begin() const { return iterator(tensor_, 0); }
    iterator end() const { return iterator(tensor_, -1); }

    // Stored positions by the layout: the product of the extents; 0 unless
    // the shape has four dimensions.
    uint32_t count() const {
        if (tensor_ == nullptr || tensor_->shape().size() != n) {
            return 0;
        }
        uint64_t product = 1;
        for (const ozm_nn_layout_per_dim& e : tensor_->storage().layout) {
            product *= e.extent;
            if (product > 0xFFFFFFFFu) {
                return 0xFFFFFFFFu;
            }
        }
        return static_cast<uint32_t>(product);
    }

    // Whether every layout entry is all elements, no padding.
    bool no_padding() const {
        if (tensor_ == nullptr) {
            return false;
        }
        for (const ozm_nn_layout_per_dim& e : tensor_->storage().layout) {
            if (e.size != e.extent) {
                return false;
            }
        }
        return true;
    }

private:
    ozm_nn_tensor* tensor_ = nullptr;
};

#endif
