#pragma once

#include <cstdint>

#include "runtime/wyx_export.h"

struct wyx_graph_context;

constexpr uint32_t WYX_GRAPH_TABLE_SIZE = 100;
constexpr uint32_t WYX_FIRST_GRAPH_ID = 4096;
constexpr uint32_t WYX_GRAPH_ID_END = WYX_FIRST_GRAPH_ID + WYX_GRAPH_TABLE_SIZE;

// Enters a context in the table of open graphs: its new id, or 0 when the
// table is full or cannot be allocated. Ids run 4096 .. 4195 and wrap; an id
// still held by an open graph is passed over, so ids stay unique.
uint32_t graph_id_table_add_entry(wyx_graph_context* ctx);

// The context of an open graph, or null (logging why). Exported for tools
// that reach a graph's node list.
WYX_EXPORT wyx_graph_context* graph_id_table_lookup(uint32_t graph_id);

// Takes a context out of the table; the table goes with its last graph.
// -1 when the context is not in the table.
int32_t graph_id_table_remove_entry(wyx_graph_context* ctx);
