#ifndef OZM_NN_LUT_H
#define OZM_NN_LUT_H

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "graph/ozm_nn_platform.h"

class ozm_nn_lut_base;

// The tuning lookup table that travels with a graph: kernel choices the
// compiler prefers over its own search. Shared between holders through a
// reference count; rm_ref() deletes the table when the last one lets go.
// The table itself (ozm_nn_lut_base) and its row belong to the targets; the
// graph model holds tables as ozm_nn_lut_base* by a forward declaration and
// reaches what it needs of them through the static members below, which
// are defined beside the table. Those are not virtual: the interface's
// slots are the six operations and the destructors, in this order.
class OZM_NN_EXPORT ozm_nn_lut {
public:
    // First graph-file version whose tables carry the platform word.
    static constexpr uint32_t first_platform_version = 102;

    // A new table without rows, of platform 1, holding one reference; null
    // when memory is short.
    static ozm_nn_lut* create();
    // Every table is an ozm_nn_lut_base; these convert between the two
    // views without the table's header.
    static ozm_nn_lut_base* table_of(ozm_nn_lut& lut);
    static ozm_nn_lut& interface_of(ozm_nn_lut_base& table);
    // The table's own add_ref, row count and deserialize(is, graph_version).
    static void table_add_ref(ozm_nn_lut_base& table);
    // The rows the table holds: 0 without a row array.
    static uint32_t table_rows(const ozm_nn_lut_base& table);
    static uint32_t table_deserialize(ozm_nn_lut_base& table, std::istream& is,
                                      uint32_t graph_version);

    virtual uint32_t init(const std::vector<std::string>& rows) = 0;
    virtual uint32_t serialize(std::ostream& os) = 0;
    // The current form (with platform word).
    virtual uint32_t deserialize(std::istream& is) = 0;
    virtual uint32_t rm_ref() = 0;
    virtual uint32_t set_platform(ozm_nn_platform platform) = 0;
    virtual uint32_t platform() const = 0;
    virtual ~ozm_nn_lut() = default;
};

#endif
