#ifndef OZM_NN_LUT_H
#define OZM_NN_LUT_H

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "targets/ozm_nn_platform.h"

// The tuning lookup table that travels with a graph: kernel choices the
// compiler prefers over its own search. Shared between holders through a
// reference count; rm_ref() deletes the table when the last one lets go.
class OZM_NN_EXPORT ozm_nn_lut {
public:
    virtual uint32_t init(const std::vector<std::string>& rows) = 0;
    virtual uint32_t serialize(std::ostream& os) = 0;
    virtual uint32_t deserialize(std::istream& is) = 0;
    virtual uint32_t rm_ref() = 0;
    virtual uint32_t set_platform(ozm_nn_platform platform) = 0;
    virtual uint32_t platform() const = 0;
    virtual ~ozm_nn_lut() = default;
};

#endif
