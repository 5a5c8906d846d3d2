#ifndef WYX_COMPILER_CONTROLLER_H
#define WYX_COMPILER_CONTROLLER_H

#include <cstdint>

#include "runtime/wyx_export.h"

class ozm_nn_allocator;
class ozm_nn_compiler;
class ozm_nn_factory;
class ozm_nn_graph;
class ozm_nn_partition;
struct wyx_graph_context;
struct wyx_network_context;
struct wyx_network_info;

// The compile driver: runs the factory's compiler and partitioner over a
// graph, accepts an unsupported CPU tail, and turns the compiler's results
// into the runtime's network information.

struct wyx_compile_settings {
    ozm_nn_allocator* allocator;     // the graph's; the compiler allocates through it
    uint32_t options;                // the graph context's wyx_graph_option bits
    uint32_t hw_version;
    uint32_t custom_op_mask;         // the firmware's custom-operation bits
    bool has_dequantize_output;      // the appended graph holds operation 214
    float softmax_beta;              // 1.0 unless the appended softmax carries one
    wyx_network_context* log_ctx;    // where errors are mirrored; may be null
};

// Driver result codes.
constexpr int32_t WYX_COMPILE_OK = 0;
constexpr int32_t WYX_COMPILE_FAILED = 1;

// Compiler or partition status -> driver result: 0 -> 0, 1 -> 2, 2 -> 8,
// 7 -> 16, any other -> 1.
int32_t wyx_map_compile_status(uint32_t status);

// The five compile properties, in the order the compiler expects them.
WYX_EXPORT void wyx_set_compile_properties(ozm_nn_compiler& compiler, const wyx_compile_settings& settings);

// Enables on partition and compiler each operation whose bit the firmware
// reports as a custom operation.
void wyx_enable_custom_ops(ozm_nn_partition& partition, ozm_nn_compiler& compiler, uint32_t mask);

// Compiles `graph` (taken over and deleted here) and fills `info` and the
// CPU-tail flags. The factory supplies compiler and partition. 0, or the
// driver's non-zero result.
int32_t wyx_compile_graph(ozm_nn_factory& factory, ozm_nn_graph* graph, const wyx_compile_settings& settings,
                          wyx_network_info* info, uint32_t* cpu_tail_flags);

// What prepare runs on a graph under construction: the graph from the
// caller's offline model or from the appended node list, compiled with the
// factory's compiler into the context's network information. The context's
// prepare runs it, so the driver and the graph context use each other.
int32_t wyx_compiler_optimizer(wyx_graph_context* ctx, uint32_t hw_version);
// The same with the compiler-side objects from `factory`.
int32_t wyx_compiler_optimizer(wyx_graph_context* ctx, uint32_t hw_version, ozm_nn_factory& factory);

struct _graph_node_list;
struct _node;

// Exported for callers outside the library; nothing inside it relies on
// them beyond append_node.
extern "C" {

// Reports the context's CPU-tail flags and the node-list scans of the
// driver (operation 214 present, the appended softmax beta); outputs may be
// null. 0, or -1 for a null context.
WYX_EXPORT int32_t temp_network_scan(wyx_graph_context* ctx, uint8_t* has_dequantize_output, uint8_t* argmax,
                                     uint8_t* softmax, uint8_t* float_output, float* softmax_beta);

// Links the record at the tail of the list, clears its next pointer and
// counts it. Null arguments do nothing.
WYX_EXPORT void append_node(_graph_node_list* list, _node* node);
// Walks the list (at most its count of records) and reports nothing.
WYX_EXPORT void dump_list(const _graph_node_list* list);
// The record's node id; for a record whose id is -1, its output count after
// walking its ports (0 for a record other than an operation). -1 for null.
WYX_EXPORT int32_t dump_node_info(const _node* node, int32_t depth);

// Builders of records for a CPU part of the node list. No path of the
// library has one, so they build nothing: the records are null, the counts
// 0, and the list is left as it was.
WYX_EXPORT _node* create_new_output_node(_graph_node_list* list, uint32_t node_id);
WYX_EXPORT _node* create_new_input_node(_graph_node_list* list, uint32_t node_id);
WYX_EXPORT uint32_t build_node_id_list(const _graph_node_list* list, uint32_t* ids, uint32_t capacity);
WYX_EXPORT uint32_t build_nodes_list(const _graph_node_list* from, _graph_node_list* to);

}  // extern "C"

// Frees what the driver or a restore allocated in `info` (description
// arrays and io entries) and clears those fields.
void wyx_network_info_free_io(wyx_network_info* info);

#endif
