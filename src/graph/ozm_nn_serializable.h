#ifndef OZM_NN_SERIALIZABLE_H
#define OZM_NN_SERIALIZABLE_H

#include <cstdint>
#include <iosfwd>

#include "graph/ozm_nn_export.h"

// Second base of every stored object of the graph model; forwards to the
// object's own record writer and reader.
class OZM_NN_EXPORT ozm_nn_serializable {
public:
    virtual ~ozm_nn_serializable() = default;
    virtual uint32_t serialize(std::ostream& os) = 0;
    virtual uint32_t deserialize(std::istream& is) = 0;
};

#endif
