// The exported graph API: look the graph up, check its state, trace the
// call, log Enter and Exit and hand the work to the context operations.

#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "api/wyx_api_trace.h"
#include "api/wyx_graph_context.h"
#include "api/wyx_graph_execute.h"
#include "api/wyx_graph_serialize.h"
#include "api/wyx_graph_table.h"
#include "runtime/os_layer.h"
#include "runtime/wyx_log.h"
#include "zubrant_wyx_nn.h"

// Lines about a known graph are mirrored to its log callback.
#define API_LOG(ctx, level, format, ...) WYX_LOG((ctx)->network, level, format, ##__VA_ARGS__)
#define API_LOGE(ctx, format, ...) API_LOG(ctx, WYX_LOG_ERROR, format, ##__VA_ARGS__)
#define API_LOGV(ctx, format, ...) API_LOG(ctx, WYX_LOG_VERBOSE, format, ##__VA_ARGS__)

namespace {

constexpr uint32_t kCpuSetBits = 1024;

// The calling thread runs on the last online processor from now on.
void pin_to_last_processor() {
  const long online = sysconf(_SC_NPROCESSORS_ONLN);
  cpu_set_t set;
  CPU_ZERO(&set);
  if (online >= 1 && online - 1 < static_cast<long>(kCpuSetBits)) CPU_SET(static_cast<int>(online - 1), &set);
  if (sched_setaffinity(static_cast<pid_t>(syscall(SYS_gettid)), sizeof set, &set) != 0)
    WYX_LOGV(nullptr, "Fail to set CPU affinity");
}

// Looks a graph up for the calls whose failure message is "Invalid graph".
wyx_graph_context* find_graph(uint32_t graph_id) {
  wyx_graph_context* ctx = graph_id_table_lookup(graph_id);
  if (ctx == nullptr) WYX_LOGE(nullptr, "Invalid graph, nn id %x not found", graph_id);
  return ctx;
}

// The same for the calls whose failure message is "nn id %x not found".
wyx_graph_context* find_prepared_graph(uint32_t graph_id) {
  wyx_graph_context* ctx = graph_id_table_lookup(graph_id);
  if (ctx == nullptr) WYX_LOGE(nullptr, "nn id %x not found", graph_id);
  return ctx;
}

// The calls on accelerator tensors need a loaded graph. Null when the lookup
// failed (rc -1); else the graph, with rc 0 when it is loaded and
// `not_loaded` when it is not.
wyx_graph_context* find_loaded_graph(uint32_t graph_id, const char* api, int32_t not_loaded, int32_t& rc) {
  WYX_LOGV(nullptr, "Enter: %s id: %d", api, static_cast<int>(graph_id));
  wyx_graph_context* ctx = find_prepared_graph(graph_id);
  rc = ctx == nullptr ? ZUBRANT_WYX_NN_NOT_FOUND : ZUBRANT_WYX_NN_OK;
  if (ctx != nullptr && ctx->state != WYX_GRAPH_LOADED) {
    API_LOGE(ctx, "Graph not prepared %x", graph_id);
    rc = not_loaded;
  }
  return ctx;
}

// The Exit line of a call that found its graph, mirrored to the graph's log.
int32_t exit_with(wyx_graph_context* ctx, const char* api, uint32_t graph_id, int32_t rc) {
  API_LOGV(ctx, "Exit: %s id: %d return value: %d", api, static_cast<int>(graph_id), rc);
  return rc;
}

// The main step of a call, timed at verbose level.
class profile_step {
 public:
  profile_step(wyx_graph_context* ctx, const char* name, bool mirrored = true)
      : ctx_(ctx), name_(name), mirrored_(mirrored), on_(wyx_log_level() >= WYX_LOG_VERBOSE) {
    if (on_) start_ = os_get_timestamp();
  }
  ~profile_step() {
    if (!on_) return;
    const os_timestamp end = os_get_timestamp();
    const float ms = os_elapsed_ms(start_, end);
    if (mirrored_)
      API_LOGV(ctx_, "profile time for %s = %.2f ms\n", name_, static_cast<double>(ms));
    else
      WYX_LOGV(nullptr, "profile time for %s = %.2f ms\n", name_, static_cast<double>(ms));
  }

 private:
  wyx_graph_context* ctx_;
  const char* name_;
  bool mirrored_;
  bool on_;
  os_timestamp start_{};
};

// Appends move a graph from created to under construction.
bool start_building(wyx_graph_context* ctx) {
  if (ctx->state != WYX_GRAPH_CREATED && ctx->state != WYX_GRAPH_BUILDING) {
    API_LOGE(ctx, "append: graph not under construction: state is %d", static_cast<int>(ctx->state));
    return false;
  }
  ctx->state = WYX_GRAPH_BUILDING;
  return true;
}

void trace_append(const wyx_api_trace& trace, uint32_t graph_id, uint32_t node_id, uint32_t operation,
                  uint32_t padding, const input* inputs, uint32_t num_inputs, const output* outputs,
                  uint32_t num_outputs) {
  if (operation < ZUBRANT_WYX_NN_OP_COUNT)
    trace.line(
        "zubrant_wyx_nn_append_node( id=0x%x, node_id=0x%x, operation=%s #%d, padding=%d, num_inputs=%d, "
        "num_outputs=%d)\n",
        graph_id, node_id, wyx_zubrant_nn_op_names[operation], operation, padding, num_inputs, num_outputs);
  else
    trace.line(
        "zubrant_wyx_nn_append_node( id=0x%x, node_id=0x%x, operation=INVALID! #%d, padding=%d, num_inputs=%d, "
        "num_outputs=%d)\n",
        graph_id, node_id, operation, padding, num_inputs, num_outputs);
  for (uint32_t i = 0; i < num_inputs; ++i)
    trace.line("       input[%d] : src_id=0x%x, x, output_idx=%d\n", i, inputs[i].src_id, inputs[i].output_idx);
  for (uint32_t i = 0; i < num_outputs; ++i) {
    const output& o = outputs[i];
    trace.line("       output[%d] : rank=%d, x, elementsize=%d, zero_offset=%d stepsize=%f\n", i, o.rank,
               o.elementsize, o.zero_offset, static_cast<double>(o.stepsize));
    // The rank comes from the caller; the record holds at most eight sizes.
    const uint32_t rank = o.rank < ZUBRANT_WYX_NN_MAX_DIMENSIONS ? o.rank : ZUBRANT_WYX_NN_MAX_DIMENSIONS;
    for (uint32_t r = 0; r < rank; ++r) trace.line("          rank[%d] max_sizes=%d\n", r, o.max_sizes[r]);
  }
}

}  // namespace

int zubrant_wyx_nn_init(uint32_t* graph_id) {
  WYX_LOGV(nullptr, "Enter: %s", __func__);
  if (graph_id == nullptr) {
    WYX_LOGE(nullptr, "Invalid pointer");
    return ZUBRANT_WYX_NN_NOT_FOUND;
  }
  wyx_graph_context* ctx = do_graph_startup();
  if (ctx == nullptr) {
    WYX_LOGE(nullptr, "Could not perform graph startup");
    return ZUBRANT_WYX_NN_STARTUP_FAILED;
  }
  // Pinned only now: the runtime's workers, started with the first graph,
  // keep every processor instead of inheriting this one.
  pin_to_last_processor();
  const uint32_t id = graph_id_table_add_entry(ctx);
  if (id == 0) {
    WYX_LOGE(nullptr, "Could not add graph table entry");
    do_teardown(ctx);
    return ZUBRANT_WYX_NN_EXEC_FAILED;
  }
  *graph_id = id;
  ctx->graph_id = id;
  {
    const wyx_api_trace trace(id, __func__);
    trace.line("zubrant_wyx_nn_init( id=0x%x)\n", id);
  }
  API_LOGV(ctx, "Exit: %s id: %d", __func__, static_cast<int>(id));
  return ZUBRANT_WYX_NN_OK;
}

int zubrant_wyx_nn_set_config_params(uint32_t graph_id, uint32_t config_id, void* param, uint32_t param_len) {
  wyx_graph_context* ctx = nullptr;
  if (config_id != ZUBRANT_WYX_NN_CONFIG_API_LOG_FN) {
    ctx = graph_id_table_lookup(graph_id);
    if (ctx == nullptr) return ZUBRANT_WYX_NN_NOT_FOUND;
  }
  {
    const wyx_api_trace trace(graph_id, __func__);
    trace.line("zubrant_wyx_nn_set_config_params( id=0x%x, config_id=%d, param_len=%u )\n", graph_id, config_id,
               param_len);
    if (param_len != 0) {
      const bool is_callback = config_id == ZUBRANT_WYX_NN_CONFIG_API_LOG_FN ||
                               config_id == ZUBRANT_WYX_NN_CONFIG_LOG_FN ||
                               config_id == ZUBRANT_WYX_NN_CONFIG_LOG_FN_ALT;
      // A callback is dumped as the pointer it is, never as the code it
      // points at; a null parameter has nothing to dump.
      if (is_callback)
        trace.dump(&param, sizeof param);
      else if (param != nullptr)
        trace.dump(param, param_len);
    }
  }
  return do_config(ctx, config_id, param, param_len);
}

int zubrant_wyx_nn_set_debug_level(uint32_t graph_id, int32_t level) {
  WYX_LOGV(nullptr, "Enter: %s id: %d", __func__, static_cast<int>(graph_id));
  wyx_graph_context* ctx = find_graph(graph_id);
  if (ctx == nullptr) return ZUBRANT_WYX_NN_NOT_FOUND;
  wyx_set_log_level(level < 0 ? 0u : static_cast<uint32_t>(level));
  if (wyx_log_level() >= WYX_LOG_VERBOSE) API_LOGV(ctx, "Exit: %s id: %d", __func__, static_cast<int>(graph_id));
  return ZUBRANT_WYX_NN_OK;
}

int zubrant_wyx_nn_append_node(uint32_t graph_id, uint32_t node_id, uint32_t operation, uint32_t padding,
                               const input* inputs, uint32_t num_inputs, const output* outputs, uint32_t num_outputs) {
  WYX_LOGV(nullptr, "Enter: %s id: %d", __func__, static_cast<int>(graph_id));
  wyx_graph_context* ctx = find_graph(graph_id);
  if (ctx == nullptr) return ZUBRANT_WYX_NN_NOT_FOUND;
  if (!start_building(ctx)) return ZUBRANT_WYX_NN_NOT_BUILDING;
  if ((num_inputs != 0 && inputs == nullptr) || (num_outputs != 0 && outputs == nullptr)) {
    API_LOGE(ctx, "append: null inputs or outputs for node 0x%x", node_id);
    return ZUBRANT_WYX_NN_BAD_ARGUMENT;
  }
  {
    const wyx_api_trace trace(graph_id, __func__);
    trace_append(trace, graph_id, node_id, operation, padding, inputs, num_inputs, outputs, num_outputs);
  }
  const int32_t rc = do_append_node(ctx, node_id, operation, padding, num_inputs, num_outputs, inputs, outputs);
  API_LOGV(ctx, "Exit: %s id: %d return value: %d", __func__, static_cast<int>(graph_id), rc);
  return rc;
}

int zubrant_wyx_nn_append_const_node(uint32_t graph_id, uint32_t node_id, uint32_t batches, uint32_t height,
                                     uint32_t width, uint32_t depth, const uint8_t* data, uint32_t data_len) {
  WYX_LOGV(nullptr, "Enter: %s id: %d", __func__, static_cast<int>(graph_id));
  wyx_graph_context* ctx = find_graph(graph_id);
  if (ctx == nullptr) return ZUBRANT_WYX_NN_NOT_FOUND;
  if (!start_building(ctx)) return ZUBRANT_WYX_NN_NOT_BUILDING;
  if (data_len != 0 && data == nullptr) {
    API_LOGE(ctx, "append: null data for constant node 0x%x", node_id);
    return ZUBRANT_WYX_NN_BAD_ARGUMENT;
  }
  {
    const wyx_api_trace trace(graph_id, __func__);
    trace.line(
        "zubrant_wyx_nn_append_const_node( id=0x%x, node_id=0x%x, batches=%d, height=%d, width=%d, depth=%d "
        "data_len=%d )\n",
        graph_id, node_id, batches, height, width, depth, data_len);
    if (data_len != 0) trace.dump(data, data_len);
  }
  const int32_t rc = do_append_const_node(ctx, node_id, batches, height, width, depth, data, data_len);
  API_LOGV(ctx, "Exit: %s id: %d return value: %d", __func__, static_cast<int>(graph_id), rc);
  return rc;
}

int zubrant_wyx_nn_append_empty_const_node(uint32_t graph_id, uint32_t node_id, uint32_t batches, uint32_t height,
                                           uint32_t width, uint32_t depth, uint32_t data_len) {
  WYX_LOGV(nullptr, "Enter: %s id: %d", __func__, static_cast<int>(graph_id));
  wyx_graph_context* ctx = find_graph(graph_id);
  if (ctx == nullptr) return ZUBRANT_WYX_NN_NOT_FOUND;
  if (!start_building(ctx)) return ZUBRANT_WYX_NN_NOT_BUILDING;
  {
    const wyx_api_trace trace(graph_id, __func__);
    trace.line(
        "zubrant_wyx_nn_append_empty_const_node( id=0x%x, node_id=0x%x, batches=%d, height=%d, width=%d, "
        "depth=%d data_len=%d )\n",
        graph_id, node_id, batches, height, width, depth, data_len);
  }
  const int32_t rc = do_append_empty_const_node(ctx, node_id, batches, height, width, depth, data_len);
  API_LOGV(ctx, "Exit: %s id: %d return value: %d", __func__, static_cast<int>(graph_id), rc);
  return rc;
}

int zubrant_wyx_nn_populate_const_node(uint32_t graph_id, uint32_t node_id, const uint8_t* data, uint32_t data_len,
                                       uint32_t target_offset) {
  WYX_LOGV(nullptr, "Enter: %s id: %d", __func__, static_cast<int>(graph_id));
  wyx_graph_context* ctx = find_graph(graph_id);
  if (ctx == nullptr) return ZUBRANT_WYX_NN_NOT_FOUND;
  if (!start_building(ctx)) return ZUBRANT_WYX_NN_NOT_BUILDING;
  {
    const wyx_api_trace trace(graph_id, __func__);
    trace.line("zubrant_wyx_nn_populate_const_node( id=0x%x, node_id=0x%x, data_len=%d, target_offset=%d )\n",
               graph_id, node_id, data_len, target_offset);
    if (data_len != 0 && data != nullptr) trace.dump(data, data_len);
  }
  const int32_t rc = do_populate_const_node(ctx);
  API_LOGV(ctx, "Exit: %s id: %d return value: %d", __func__, static_cast<int>(graph_id), rc);
  return rc;
}

int zubrant_wyx_nn_prepare_from_offline_model(uint32_t graph_id, const uint8_t* buffer, uint32_t length) {
  WYX_LOGV(nullptr, "Enter: %s id: %d", __func__, static_cast<int>(graph_id));
  wyx_graph_context* ctx = find_graph(graph_id);
  if (ctx == nullptr) return ZUBRANT_WYX_NN_NOT_FOUND;
  if (ctx->state != WYX_GRAPH_CREATED) {
    API_LOGE(ctx, "offline model: graph is not newly created: state is %d", static_cast<int>(ctx->state));
    return ZUBRANT_WYX_NN_NOT_NEW;
  }
  ctx->state = WYX_GRAPH_BUILDING;
  {
    const wyx_api_trace trace(graph_id, __func__);
    trace.line("zubrant_wyx_nn_prepare_from_offline_model( id=0x%x bin_size %d )\n", graph_id, length);
    if (length != 0 && buffer != nullptr) trace.dump(buffer, length);
  }
  int32_t rc = 0;
  {
    const profile_step step(ctx, "do_prepare_offline_model");
    rc = do_prepare_offline_model(ctx, buffer, static_cast<int32_t>(length > 0x7FFFFFFFu ? 0 : length));
  }
  API_LOGV(ctx, "Exit: %s id: %d return value: %d", __func__, static_cast<int>(graph_id), rc);
  return rc;
}

int zubrant_wyx_nn_prepare(uint32_t graph_id) {
  WYX_LOGV(nullptr, "Enter: %s id: %d", __func__, static_cast<int>(graph_id));
  wyx_graph_context* ctx = find_graph(graph_id);
  if (ctx == nullptr) return ZUBRANT_WYX_NN_NOT_FOUND;
  {
    const wyx_api_trace trace(graph_id, __func__);
    trace.line("zubrant_wyx_nn_prepare( id=0x%x)\n", graph_id);
  }
  int32_t rc = 0;
  {
    const profile_step step(ctx, "do_prepare");
    rc = do_prepare(ctx, 1);
  }
  API_LOGV(ctx, "Exit: %s return value: %d", __func__, rc);
  return rc;
}

int zubrant_wyx_nn_execute(uint32_t graph_id, uint32_t batches, uint32_t height, uint32_t width, uint32_t depth,
                           const uint8_t* data, uint32_t data_len, uint32_t* batches_out, uint32_t* height_out,
                           uint32_t* width_out, uint32_t* depth_out, uint8_t* output_data, uint32_t output_capacity,
                           uint32_t* output_len) {
  if (batches_out == nullptr || height_out == nullptr || width_out == nullptr || depth_out == nullptr ||
      output_len == nullptr) {
    WYX_LOGE(nullptr, "Invalid pointer");
    return ZUBRANT_WYX_NN_NOT_FOUND;
  }
  WYX_LOGV(nullptr, "Enter: %s id: %d", __func__, static_cast<int>(graph_id));
  const zubrant_wyx_nn_tensordef in{batches, height, width, depth, const_cast<uint8_t*>(data), data_len, data_len, 0};
  zubrant_wyx_nn_tensordef out{0, 0, 0, 0, output_data, output_capacity, 0, 0};
  const int rc = zubrant_wyx_nn_execute_new(graph_id, &in, 1, &out, 1);
  *batches_out = out.batches;
  *height_out = out.height;
  *width_out = out.width;
  *depth_out = out.depth;
  *output_len = out.data_valid_len;
  WYX_LOGV(nullptr, "Exit: %s id: %d return value: %d", __func__, static_cast<int>(graph_id), rc);
  return rc;
}

int zubrant_wyx_nn_execute_new(uint32_t graph_id, const zubrant_wyx_nn_tensordef* inputs, uint32_t num_inputs,
                               zubrant_wyx_nn_tensordef* outputs, uint32_t num_outputs) {
  WYX_LOGV(nullptr, "Enter: %s id: %d", __func__, static_cast<int>(graph_id));
  wyx_graph_context* ctx = find_graph(graph_id);
  if (ctx == nullptr) return ZUBRANT_WYX_NN_NOT_FOUND;
  int rc = ZUBRANT_WYX_NN_NOT_PREPARED;
  if (ctx->state != WYX_GRAPH_LOADED) {
    API_LOGE(ctx, "graph not prepared");
  } else {
    {
      const wyx_api_trace trace(graph_id, __func__);
      trace.line("zubrant_wyx_nn_execute_new(id=0x%x, in=%d, out=%d)\n", graph_id, num_inputs, num_outputs);
      for (uint32_t i = 0; inputs != nullptr && i < num_inputs; ++i) {
        trace.line("     input[%d] batches=%d height=%d width=%d depth=%d datalen=%d data_valid_len=%d\n", i,
                   inputs[i].batches, inputs[i].height, inputs[i].width, inputs[i].depth, inputs[i].dataLen,
                   inputs[i].data_valid_len);
        if (inputs[i].data != nullptr) trace.dump(inputs[i].data, inputs[i].dataLen);
      }
    }
    {
      const profile_step step(ctx, "do_execute");
      rc = do_execute(ctx, inputs, num_inputs, outputs, num_outputs);
    }
    {
      const wyx_api_trace trace(graph_id, __func__);
      for (uint32_t i = 0; outputs != nullptr && i < num_outputs; ++i) {
        trace.line("     output[%d] batches=%d height=%d width=%d depth=%d datalen=%d data_valid_len=%d\n", i,
                   outputs[i].batches, outputs[i].height, outputs[i].width, outputs[i].depth, outputs[i].dataLen,
                   outputs[i].data_valid_len);
        if (outputs[i].data != nullptr) trace.dump(outputs[i].data, outputs[i].dataLen);
      }
    }
    if (rc != 0) API_LOGE(ctx, "fail in execute_new()");
  }
  return exit_with(ctx, __func__, graph_id, rc);
}

int zubrant_wyx_nn_get_num_nodes_in_graph(uint32_t graph_id, uint32_t* count) {
  if (count == nullptr) {
    WYX_LOGE(nullptr, "num_nodes param can't be null");
    return ZUBRANT_WYX_NN_NOT_FOUND;
  }
  *count = 0;
  WYX_LOGV(nullptr, "Enter: %s id: %d", __func__, static_cast<int>(graph_id));
  wyx_graph_context* ctx = find_prepared_graph(graph_id);
  if (ctx == nullptr) return ZUBRANT_WYX_NN_NOT_FOUND;
  if (ctx->state != WYX_GRAPH_LOADED) {
    API_LOGE(ctx, "graph not prepared");
    return ZUBRANT_WYX_NN_NOT_FOUND;
  }
  *count = ctx->network_info.num_layers;
  if (*count == 0) {
    API_LOGE(ctx, "0 nodes in present graph");
    return ZUBRANT_WYX_NN_NOT_FOUND;
  }
  API_LOGV(ctx, "Exit: %s id: %d", __func__, static_cast<int>(graph_id));
  return ZUBRANT_WYX_NN_OK;
}

int zubrant_wyx_nn_serialize_size(uint32_t graph_id, uint32_t* size) {
  if (size == nullptr) {
    WYX_LOGE(nullptr, "Invalid pointer");
    return ZUBRANT_WYX_NN_NOT_FOUND;
  }
  *size = 0;
  WYX_LOGV(nullptr, "Enter: %s id: %d", __func__, static_cast<int>(graph_id));
  wyx_graph_context* ctx = find_prepared_graph(graph_id);
  if (ctx == nullptr) return ZUBRANT_WYX_NN_NOT_FOUND;
  {
    const wyx_api_trace trace(graph_id, __func__);
    trace.line("zubrant_wyx_nn_serialize_size(id=0x%x)\n", graph_id);
  }
  int32_t rc = ZUBRANT_WYX_NN_OK;
  if (ctx->state != WYX_GRAPH_LOADED) {
    const profile_step step(ctx, "prepare serialize");
    rc = do_prepare(ctx, 0);
  }
  if (rc == ZUBRANT_WYX_NN_OK) {
    rc = do_get_graph_serialize_size(ctx, size);
  } else {
    API_LOGE(ctx, "do_prepare error: %d", rc);
  }
  {
    const wyx_api_trace trace(graph_id, __func__);
    trace.line("     zubrant_wyx_nn_serialize_size returned size %d rc %d", *size, rc);
  }
  API_LOGV(ctx, "Exit: %s id: %d return value: %d", __func__, static_cast<int>(graph_id), rc);
  return rc;
}

int zubrant_wyx_nn_serialize(uint32_t graph_id, uint8_t* buffer, uint32_t length) {
  if (buffer == nullptr || length == 0) {
    WYX_LOGE(nullptr, "Serialize buffer is null or buffer length is 0 id: %x", graph_id);
    return ZUBRANT_WYX_NN_BAD_ARGUMENT;
  }
  WYX_LOGV(nullptr, "Enter: %s id: %d", __func__, static_cast<int>(graph_id));
  wyx_graph_context* ctx = find_prepared_graph(graph_id);
  if (ctx == nullptr) return ZUBRANT_WYX_NN_NOT_FOUND;
  {
    const wyx_api_trace trace(graph_id, __func__);
    trace.line("zubrant_wyx_nn_serialize(id=0x%x buf=0x%x buf_len=%d)\n", graph_id,
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer)), length);
  }
  const int32_t rc = do_graph_serialize(ctx, buffer, length);
  {
    const wyx_api_trace trace(graph_id, __func__);
    trace.line("     zubrant_wyx_nn_serialize returned rc %d\n", rc);
    trace.dump(buffer, length);
  }
  API_LOGV(ctx, "Exit: %s id: %d return value: %d", __func__, static_cast<int>(graph_id), rc);
  return rc;
}

int zubrant_wyx_nn_deserialize(const uint8_t* buffer, uint32_t length, uint32_t* graph_id) {
  WYX_LOGV(nullptr, "Enter: %s", __func__);
  if (graph_id == nullptr) {
    WYX_LOGE(nullptr, "Invalid pointer");
    return ZUBRANT_WYX_NN_NOT_FOUND;
  }
  {
    const wyx_api_trace trace(*graph_id, __func__);
    trace.line("zubrant_wyx_nn_deserialize(id=0x%x buf=0x%x buf_len=%d)\n", *graph_id,
               static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer)), length);
    if (length != 0 && buffer != nullptr) trace.dump(buffer, length);
  }
  wyx_graph_context* ctx = nullptr;
  int32_t rc = ZUBRANT_WYX_NN_OK;
  {
    const profile_step step(nullptr, "do_graph_deserialize", false);
    rc = do_graph_deserialize(buffer, length, &ctx);
  }
  if (rc != ZUBRANT_WYX_NN_OK) {
    WYX_LOGE(nullptr, "zubrant_wyx_nn_deserialize: do_graph_deserialize error:%d\n", rc);
    return rc;
  }
  {
    const profile_step step(nullptr, "prepare deserialize", false);
    rc = do_prepare(ctx, 1);
  }
  if (rc != ZUBRANT_WYX_NN_OK) {
    API_LOGE(ctx, "zubrant_wyx_nn_deserialize: do prepare error:%d\n", rc);
    do_teardown(ctx);
    return rc;
  }
  *graph_id = graph_id_table_add_entry(ctx);
  if (*graph_id == 0) {
    do_teardown(ctx);
    return ZUBRANT_WYX_NN_EXEC_FAILED;
  }
  ctx->graph_id = *graph_id;
  WYX_LOGV(nullptr, "Exit: %s id: %d return value: %d", __func__, static_cast<int>(*graph_id), 0);
  return ZUBRANT_WYX_NN_OK;
}

int zubrant_wyx_nn_get_memory_layout(uint32_t graph_id, uint32_t output_flag, uint32_t index,
                                     zubrant_wyx_nn_hw_tensor* layout, uint8_t* quant_values) {
  int32_t rc = 0;
  wyx_graph_context* ctx = find_loaded_graph(graph_id, __func__, ZUBRANT_WYX_NN_NOT_FOUND, rc);
  if (ctx == nullptr) return rc;
  if (rc == ZUBRANT_WYX_NN_OK && layout == nullptr) {
    API_LOGE(ctx, "Invalid pointer");
    rc = ZUBRANT_WYX_NN_NOT_FOUND;
  }
  if (rc == ZUBRANT_WYX_NN_OK) rc = do_get_memory_layout(ctx, output_flag != 0 ? 1 : 0, index, layout, quant_values);
  return exit_with(ctx, __func__, graph_id, rc);
}

int zubrant_wyx_nn_register_tensor(uint32_t graph_id, zubrant_wyx_nn_hw_tensor* tensor) {
  int32_t rc = 0;
  wyx_graph_context* ctx = find_loaded_graph(graph_id, __func__, ZUBRANT_WYX_NN_WRONG_STATE, rc);
  if (ctx == nullptr) return rc;
  if (rc == ZUBRANT_WYX_NN_OK) rc = do_register_tensor_wyx(ctx, tensor);
  return exit_with(ctx, __func__, graph_id, rc);
}

int zubrant_wyx_nn_deregister_tensor(uint32_t graph_id, zubrant_wyx_nn_hw_tensor* tensor) {
  int32_t rc = 0;
  wyx_graph_context* ctx = find_loaded_graph(graph_id, __func__, ZUBRANT_WYX_NN_WRONG_STATE, rc);
  if (ctx == nullptr) return rc;
  if (rc == ZUBRANT_WYX_NN_OK) rc = do_deregister_tensor_wyx(ctx, tensor);
  return exit_with(ctx, __func__, graph_id, rc);
}

int zubrant_wyx_nn_execute_hw(uint32_t graph_id, const zubrant_wyx_nn_hw_tensor* inputs, uint32_t num_inputs,
                              const zubrant_wyx_nn_hw_tensor* outputs, uint32_t num_outputs,
                              zubrant_wyx_nn_execute_complete_fn complete, void* user_data) {
  int32_t rc = 0;
  wyx_graph_context* ctx = find_loaded_graph(graph_id, __func__, ZUBRANT_WYX_NN_NOT_FOUND, rc);
  if (ctx == nullptr) return rc;
  if (rc == ZUBRANT_WYX_NN_OK) rc = do_execute_hw(ctx, inputs, num_inputs, outputs, num_outputs, complete, user_data);
  return exit_with(ctx, __func__, graph_id, rc);
}

int zubrant_wyx_nn_teardown(uint32_t graph_id) {
  WYX_LOGV(nullptr, "Enter: %s id: %d", __func__, static_cast<int>(graph_id));
  {
    const wyx_api_trace trace(graph_id, __func__);
    trace.line("zubrant_wyx_nn_teardown( id=0x%x)\n", graph_id);
  }
  wyx_graph_context* ctx = find_graph(graph_id);
  if (ctx == nullptr) return ZUBRANT_WYX_NN_NOT_FOUND;
  if (ctx->state < WYX_GRAPH_BUILDING) API_LOGV(ctx, "teardown: graph was not under construction");
  if (graph_id_table_remove_entry(ctx) != 0) return ZUBRANT_WYX_NN_NOT_FOUND;
  const int32_t rc = do_teardown(ctx);
  WYX_LOGV(nullptr, "Exit: %s id: %d return value: %d", __func__, static_cast<int>(graph_id), rc);
  return ZUBRANT_WYX_NN_OK;
}

int zubrant_wyx_nn_version(int32_t* version) {
  if (version == nullptr) return ZUBRANT_WYX_NN_NOT_FOUND;
  *version = ZUBRANT_WYX_NN_VERSION;
  return ZUBRANT_WYX_NN_OK;
}

int zubrant_wyx_nn_config(void) { return ZUBRANT_WYX_NN_OK; }

int zubrant_wyx_nn_getlog(void) { return ZUBRANT_WYX_NN_OK; }

int wyx_partition_manager_get_num_partitions(void) { return 1; }

int do_assign_api_log_fn_ptr(zubrant_wyx_nn_api_log_fn fn) {
  wyx_set_api_log_fn(fn);
  return ZUBRANT_WYX_NN_OK;
}
