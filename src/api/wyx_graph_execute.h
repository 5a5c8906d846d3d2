#ifndef WYX_GRAPH_EXECUTE_H
#define WYX_GRAPH_EXECUTE_H

#include <cstdint>

#include "zubrant_wyx_nn.h"

struct _wyx_buffer_v2_t;
struct wyx_graph_context;
struct wyx_network_context;
struct wyx_network_info;

// The execute front end: checks a caller's tensors against the loaded
// network, describes them as the runtime's buffer records and runs the
// network on them; and the operations on caller buffers mapped on the
// accelerator.

// What the front end reads of a loaded graph.
struct wyx_execute_target {
    wyx_network_context* net;
    const wyx_network_info* info;
    bool force_signed;
};

// 0, -7 (the controller failed), -12 (a tensor does not describe its
// buffer), -13 (counts, sizes or batches do not match), -15 (allocation).
int32_t wyx_execute(const wyx_execute_target& target, const zubrant_wyx_nn_tensordef* inputs, uint32_t num_inputs,
                    zubrant_wyx_nn_tensordef* outputs, uint32_t num_outputs);

// The record of network buffer `buffer_id` for batch `batch`, pointing into
// the caller's tensor `first` of `defs`; 0 or -1.
int32_t fill_buffer_desc(const wyx_execute_target& target, uint32_t batch, uint32_t first, _wyx_buffer_v2_t* record,
                         const zubrant_wyx_nn_tensordef* defs, uint32_t buffer_id);

// The layout input (or output) `index` of the network expects; 0 or -1.
int32_t wyx_get_memory_layout(wyx_network_context* net, bool output, uint32_t index, zubrant_wyx_nn_hw_tensor* out,
                              uint8_t* quant_out);
int32_t wyx_register_tensor(wyx_network_context* net, zubrant_wyx_nn_hw_tensor* tensor);
int32_t wyx_deregister_tensor(wyx_network_context* net, zubrant_wyx_nn_hw_tensor* tensor);

// Runs the network on registered buffers; 0, -1 (allocation) or -7.
int32_t wyx_execute_hw(const wyx_execute_target& target, const zubrant_wyx_nn_hw_tensor* inputs,
                       uint32_t num_inputs, const zubrant_wyx_nn_hw_tensor* outputs, uint32_t num_outputs,
                       zubrant_wyx_nn_execute_complete_fn done, void* user_data);

// The graph-context operations over the above, for a graph in state 4.
int32_t do_execute(wyx_graph_context* ctx, const zubrant_wyx_nn_tensordef* inputs, uint32_t num_inputs,
                   zubrant_wyx_nn_tensordef* outputs, uint32_t num_outputs);
int32_t do_get_memory_layout(wyx_graph_context* ctx, uint8_t output, uint32_t index, zubrant_wyx_nn_hw_tensor* out,
                             uint8_t* quant_out);
int32_t do_register_tensor_wyx(wyx_graph_context* ctx, zubrant_wyx_nn_hw_tensor* tensor);
int32_t do_deregister_tensor_wyx(wyx_graph_context* ctx, zubrant_wyx_nn_hw_tensor* tensor);
int32_t do_execute_hw(wyx_graph_context* ctx, const zubrant_wyx_nn_hw_tensor* inputs, uint32_t num_inputs,
                      const zubrant_wyx_nn_hw_tensor* outputs, uint32_t num_outputs,
                      zubrant_wyx_nn_execute_complete_fn done, void* user_data);

#endif
