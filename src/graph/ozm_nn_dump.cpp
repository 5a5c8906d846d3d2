/*
 * Writes vectors as text to a stream the caller supplies and returns that same stream, so calls
 * can be chained; nothing is kept between calls.
 */
#include "graph/ozm_nn_dump.h"

#include <cstdint>
#include <cstring>
#include <ostream>

#include "graph/ozm_nn_data_storage.h"

std::ostream& ozm_nn_dump::dump_tensor_layout(const std::vector<ozm_nn_layout_per_dim>& layout,
                                              std::ostream& os, unsigned long field_offset) {
    os << "[";
    for (size_t i = 0; i < layout.size(); ++i) {
        if (i > 0) {
            os << ",";
        }
        int32_t field = 0;
        // The entry is four 32-bit fields, 16 bytes: offset 12 passes since 12 + 4 <= 16, while
        // offset 13 leaves field at 0 and a 0 is printed for each entry.
        if (field_offset + sizeof(field) <= sizeof(ozm_nn_layout_per_dim)) {
            std::memcpy(&field, reinterpret_cast<const uint8_t*>(&layout[i]) + field_offset,
                        sizeof(field));
        }
        os << field;
    }
    return os << "]";
}

template <typename T>
std::ostream& ozm_nn_dump::dump_vector(const std::vector<T>& values, std::ostream& os) {
    os << "[";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i > 0) {
            os << ",";
        }
        os << values[i];
    }
    return os << "]";
}

// The template's body is in this .cpp, so callers elsewhere link only against the instantiations
// listed here.
template std::ostream& ozm_nn_dump::dump_vector<int>(const std::vector<int>&, std::ostream&);
template std::ostream& ozm_nn_dump::dump_vector<unsigned int>(const std::vector<unsigned int>&,
                                                              std::ostream&);
template std::ostream& ozm_nn_dump::dump_vector<float>(const std::vector<float>&, std::ostream&);
