#ifndef OP_HANDLER_TABLE_H
#define OP_HANDLER_TABLE_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <utility>

#include "api/ozm_2_zubrant_obj.h"

// Converts one appended operation record into the graph model; a status.
typedef uint32_t (*ozm_2_zubrant_handler)(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                                          const ozm_2_zubrant_op_data* op_data);

// One row of the operation table: an operation number of the appended
// list, the handler that converts it and the element types it uses.
struct op_handler_row {
    int32_t operation;
    ozm_2_zubrant_handler handler;
    const ozm_2_zubrant_op_data* op_data;
};

extern const op_handler_row op_handler_rows[];
extern const size_t op_handler_row_count;

// Operation number -> (handler, op data), built from the rows at load; a
// number listed twice keeps its first row. Read-only afterwards, so
// conversions on several threads share it.
typedef std::map<int32_t, std::pair<ozm_2_zubrant_handler, const ozm_2_zubrant_op_data*>> op_handler_map;
extern const op_handler_map op_handler_table;

#endif
