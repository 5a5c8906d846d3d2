#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "runtime/wyx_log.h"
#include "runtime/wyx_network_info.h"
#include "zubrant_wyx_nn.h"

class ozm_nn_allocator;
struct wyx_network_context;

// Life of a graph.
enum wyx_graph_state : uint32_t {
  WYX_GRAPH_TORN_DOWN = 0,
  WYX_GRAPH_CREATED = 1,
  WYX_GRAPH_BUILDING = 2,
  WYX_GRAPH_COMPILED = 3,
  WYX_GRAPH_LOADED = 4,
};

enum wyx_node_kind : uint32_t {
  WYX_NODE_OPERATION = 0,
  WYX_NODE_CONSTANT = 1,
  WYX_NODE_EMPTY_CONSTANT = 2,
};

// Options word of a context.
enum wyx_graph_option : uint32_t {
  WYX_OPTION_STATIC_NODES = 1u << 0,
  WYX_OPTION_COMPRESSION = 1u << 1,
  WYX_OPTION_FORCE_SIGNED = 1u << 2,
  WYX_OPTION_NO_XTILING = 1u << 3,
};

// CPU-tail flags the compile driver sets.
enum wyx_cpu_tail_flag : uint32_t {
  WYX_TAIL_SOFTMAX = 0x100,
  WYX_TAIL_DEQUANTISED = 0x200,
  WYX_TAIL_ARGMAX = 0x400,
};

// One appended record. Operation records: words are operation number,
// padding code, input count, output count. Constant records: batches,
// height, width, depth; an empty constant has no data.
struct _node {
  _node* next;
  uint32_t record_size;  // sizeof(_node)
  uint32_t kind;         // wyx_node_kind
  uint32_t node_id;
  uint32_t words[4];
  union {
    const input* inputs;
    const uint8_t* data;
  };
  union {
    const output* outputs;
    uint32_t data_len;
  };
};
static_assert(sizeof(_node) == 56, "appended record is 56 bytes");

struct _graph_node_list {
  _node* head;
  _node* tail;
  uint32_t count;
};

// The per-graph state behind a graph id.
struct wyx_graph_context {
  uint32_t graph_id = 0;
  _graph_node_list nodes{};
  uint32_t state = WYX_GRAPH_TORN_DOWN;
  wyx_network_context* network = nullptr;
  wyx_network_info network_info{};  // filled by the compile driver or a restore
  ozm_nn_allocator* allocator = nullptr;
  uint32_t serialized_size = 0;
  const uint8_t* offline_model = nullptr;
  uint32_t offline_model_size = 0;
  uint32_t cpu_tail_flags = 0;
  uint32_t prealloc_groups = 0;
  uint32_t host_execution = 0;
  uint32_t dsp_flags = 0;
  uint32_t options = 0;
  wyx_log_fn log_fn = nullptr;
  uint32_t user_word = 0;
  // Private copies of appended arrays in static-nodes mode. They are owned
  // here rather than through the records, so a record never frees memory
  // that was appended before the mode was switched on.
  std::vector<std::unique_ptr<uint8_t[]>> static_copies;
};

// Creates a context in state 1 with its network context and allocator; null
// when the runtime cannot start.
wyx_graph_context* do_graph_startup();

int32_t do_config(wyx_graph_context* ctx, uint32_t config_id, void* param, uint32_t param_len);

int32_t do_append_node(wyx_graph_context* ctx, uint32_t node_id, uint32_t operation, uint32_t padding,
                       uint32_t num_inputs, uint32_t num_outputs, const input* inputs, const output* outputs);
int32_t do_append_const_node(wyx_graph_context* ctx, uint32_t node_id, uint32_t batches, uint32_t height,
                             uint32_t width, uint32_t depth, const uint8_t* data, uint32_t data_len);
int32_t do_append_empty_const_node(wyx_graph_context* ctx, uint32_t node_id, uint32_t batches, uint32_t height,
                                   uint32_t width, uint32_t depth, uint32_t data_len);
int32_t do_populate_const_node(wyx_graph_context* ctx);

// Compiles a graph under construction and, when load is 1, loads it.
int32_t do_prepare(wyx_graph_context* ctx, int32_t load);
int32_t do_prepare_offline_model(wyx_graph_context* ctx, const uint8_t* model, int32_t size);

// Releases the allocator, the network, the records and the context.
int32_t do_teardown(wyx_graph_context* ctx);

// A zeroed record linked at the tail of the list, or null.
_node* create_and_add_node(wyx_graph_context* ctx);
