#ifndef ZUBRANT_2_OZM_H
#define ZUBRANT_2_OZM_H

#include <cstdint>

#include "api/ozm_2_zubrant_obj.h"
#include "runtime/wyx_export.h"

struct _graph_node_list;
struct _node;

// Turns a graph's appended node list into a new graph, or null when any
// record cannot be converted, an edge cannot be made or a requested resize
// fails. The graph's constant tensors point into the list's data, which
// must outlive the graph's use. Exported for tools that compile a graph's
// node list themselves.
WYX_EXPORT ozm_nn_graph* create_graph(ozm_nn_factory* factory, const char* name, const _graph_node_list* list);

ozm_nn_graph* create_graph_internal(ozm_2_zubrant_obj* ctx, const char* name, const _graph_node_list* list);

// The converter's views of an appended record of kind 0 (operation) and of
// kind 1 or 2 (constant, empty constant).
_append_std_node_ext_obj operation_view(const _node& rec);
_append_constant_node_ext_obj constant_view(const _node& rec);

// Converts one operation record with its table handler, or as an UNKNOWN
// node when the table has no row for its number.
uint32_t handle_standard_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec);
uint32_t handle_unsupported_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec);

// Joins the recorded edges in order; the first failure ends the walk.
uint32_t create_edge(ozm_2_zubrant_obj* ctx);

// Records an edge into `port` from the input's source, making the
// source's constant node first when it is a constant without one.
uint32_t handle_input_port(ozm_2_zubrant_obj* ctx, ozm_nn_port* port, const input* in,
                           const ozm_2_zubrant_data_def* def);

// Gives `port` a new tensor shaped from the output record.
uint32_t handle_output_port(ozm_2_zubrant_obj* ctx, ozm_nn_port* port, const output* out, ozm_nn_data_type type,
                            ozm_nn_quant_type kind);

#endif
