#ifndef OZM_NN_LUT_H
#define OZM_NN_LUT_H

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_platform.h"

struct ozm_lut_param;

// The tuning lookup table that travels with a graph: kernel choices the
// compiler prefers over its own search. Shared between holders through a
// reference count; rm_ref() deletes the table when the last one lets go.
// The graph model holds, copies and stores its table through this interface
// alone; the table itself (ozm_nn_lut_base) and its row (ozm_lut_param)
// belong to the targets.
class OZM_NN_EXPORT ozm_nn_lut {
public:
    // First graph-file version whose tables carry the platform word.
    static constexpr uint32_t first_platform_version = 102;

    // A new table without rows, of platform 1, holding one reference; null
    // when memory is short.
    static ozm_nn_lut* create();

    virtual uint32_t init(const std::vector<std::string>& rows) = 0;
    virtual uint32_t serialize(std::ostream& os) = 0;
    // The current form (with platform word).
    virtual uint32_t deserialize(std::istream& is) = 0;
    virtual uint32_t rm_ref() = 0;
    virtual uint32_t set_platform(ozm_nn_platform platform) = 0;
    virtual uint32_t platform() const = 0;
    virtual ~ozm_nn_lut() = default;

    // What a holder uses besides, after the operations above so that those
    // keep their places.
    virtual void add_ref() = 0;
    virtual uint32_t ref_count() const = 0;
    // The rows, exactly lut_size() of them; null when there are none.
    virtual const ozm_lut_param* lut() const = 0;
    virtual uint32_t lut_size() const = 0;
    // The form written by a graph file of graph_version.
    virtual uint32_t deserialize(std::istream& is, uint32_t graph_version) = 0;
};

#endif
