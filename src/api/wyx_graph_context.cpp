/*
 * Holds the life of one graph from start-up to teardown, driven by the state field of its context.
 * Appending fills a linked list of records, which point at the caller's arrays or, in static-nodes
 * mode, at copies the context owns. Preparing compiles a graph in the building state into the
 * network information, then hands that to the controller to load, after which the records are
 * released. Configuration calls edit the same context, and most of them are accepted only in
 * certain states. Every later call relies on the network context and allocator that start-up
 * created, and teardown releases them in a fixed order.
 */
#include "api/wyx_graph_context.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "api/wyx_api_trace.h"
#include "api/wyx_compiler_controller.h"
#include "runtime/allocator_api.h"
#include "runtime/ozm_nn_allocator.h"
#include "runtime/wyx_hw_query.h"
#include "runtime/wyx_network_context.h"
#include "runtime/wyx_network_load.h"

// Messages about a graph go to the Android log and to the graph's log
// callback, which configuration ids 7 and 8 install on its network context.
#define GRAPH_LOG(ctx, level, format, ...) WYX_LOG((ctx)->network, level, format, ##__VA_ARGS__)
#define GRAPH_LOGE(ctx, format, ...) GRAPH_LOG(ctx, WYX_LOG_ERROR, format, ##__VA_ARGS__)
#define GRAPH_INFO(ctx, format, ...) GRAPH_LOG(ctx, WYX_LOG_INFO, format, ##__VA_ARGS__)

namespace {

constexpr uint32_t kValueLength = 4;     // configuration values are one u32
constexpr uint32_t kPointerLength = 8;   // callbacks are passed as the parameter itself

// Copied bytewise because the caller's pointer need not be aligned for a u32. It must be non-null
// with four readable bytes, which callers check first.
uint32_t value_of(const void* param) {
  uint32_t v = 0;
  std::memcpy(&v, param, sizeof v);
  return v;
}

// Both bounds are inclusive and rely on the numeric order of the states: CREATED to BUILDING
// accepts 1 and 2 and refuses 0, 3 and 4.
bool state_in(const wyx_graph_context* ctx, uint32_t lo, uint32_t hi) { return ctx->state >= lo && ctx->state <= hi; }

// The checks shared by the configuration ids that take one u32: length
// first, then a parameter to read it from, then the state. A macro, since
// the log callback receives the literal formats.
#define CHECK_VALUE(ctx, id, param, len, length_format, lo, hi, state_message)                           \
  do {                                                                                                \
    if ((len) != kValueLength) {                                                                      \
      GRAPH_LOGE(ctx, length_format, static_cast<int>(kValueLength), static_cast<int>(len));         \
      return ZUBRANT_WYX_NN_BAD_ARGUMENT;                                                             \
    }                                                                                                 \
    if ((param) == nullptr) {                                                                         \
      GRAPH_LOGE(ctx, "Null parameter for config id %d", static_cast<int>(id));                      \
      return ZUBRANT_WYX_NN_BAD_ARGUMENT;                                                             \
    }                                                                                                 \
    if (!state_in(ctx, lo, hi)) {                                                                     \
      GRAPH_LOGE(ctx, state_message);                                                                 \
      return ZUBRANT_WYX_NN_WRONG_STATE;                                                              \
    }                                                                                                 \
  } while (0)

// Before loading, the value is only recorded with its flag, so the controller is not called and
// nothing can be refused yet. Once the graph is loaded it is applied at once.
int32_t config_power(wyx_graph_context* ctx, uint32_t value) {
  if (ctx->state != WYX_GRAPH_LOADED) {
    ctx->network_info.power_level = value;
    ctx->network_info.flags |= WYX_NET_POWER_SET;
    GRAPH_INFO(ctx, "Will set initial power param to %d when network started", static_cast<int>(value));
    return ZUBRANT_WYX_NN_OK;
  }
  // The stored level and its flag change only after the controller accepts the value. If level 3
  // is in force and a request for 5 is refused, network_info still says 3.
  const uint32_t rc = wyx_controller_set_power_param(ctx->network, value);
  if (rc != 0) {
    GRAPH_LOGE(ctx, "Setting initial power param to %d now returned 0x%x", static_cast<int>(value), rc);
    return ZUBRANT_WYX_NN_SETTING_REFUSED;
  }
  ctx->network_info.power_level = value;
  ctx->network_info.flags |= WYX_NET_POWER_SET;
  GRAPH_INFO(ctx, "Setting initial power param to %d now", static_cast<int>(value));
  return ZUBRANT_WYX_NN_OK;
}

// Works like config_power: recorded before loading, applied immediately afterwards, and stored in
// the loaded state only once the controller has accepted it.
int32_t config_dcvs(wyx_graph_context* ctx, uint32_t value) {
  if (ctx->state != WYX_GRAPH_LOADED) {
    ctx->network_info.dcvs_value = value;
    ctx->network_info.flags |= WYX_NET_DCVS_SET;
    GRAPH_INFO(ctx, "Will set initial dcvs param to %d when network started", static_cast<int>(value));
    return ZUBRANT_WYX_NN_OK;
  }
  const uint32_t rc = wyx_controller_set_dcvs_param(ctx->network, value);
  if (rc != 0) {
    GRAPH_LOGE(ctx, "Setting initial dcvs param to %d now returned 0x%x", static_cast<int>(value), rc);
    return ZUBRANT_WYX_NN_SETTING_REFUSED;
  }
  ctx->network_info.dcvs_value = value;
  ctx->network_info.flags |= WYX_NET_DCVS_SET;
  GRAPH_INFO(ctx, "Setting initial dcvs param to %d now", static_cast<int>(value));
  return ZUBRANT_WYX_NN_OK;
}

// The parameter is the function pointer itself, not the address of one, so its length must be 8
// and nothing is read through it.
int32_t config_log_fn(wyx_graph_context* ctx, void* param, uint32_t len) {
  if (len != kPointerLength) {
    GRAPH_LOGE(ctx, "Invalid param length for log function pointer - expecting %d but got %d",
               static_cast<int>(kPointerLength), static_cast<int>(len));
    return ZUBRANT_WYX_NN_BAD_ARGUMENT;
  }
  if (!state_in(ctx, WYX_GRAPH_CREATED, WYX_GRAPH_LOADED)) {
    GRAPH_LOGE(ctx, "Invalid state for log callback function assignment");
    return ZUBRANT_WYX_NN_WRONG_STATE;
  }
  ctx->log_fn = reinterpret_cast<wyx_log_fn>(param);
  // The graph id is copied at this moment as the word registered with the callback. The id must
  // therefore be assigned before the callback is configured, since a later change would not reach
  // the controller.
  ctx->user_word = ctx->graph_id;
  if (ctx->network == nullptr)
    WYX_LOGE(nullptr, "%s: Invalid network context", "wyx_controller_set_log_callback_fn_ptr");
  else
    wyx_controller_set_log_callback_fn_ptr(ctx->network, ctx->log_fn, ctx->user_word);
  // Logged after the installation, so that the message can already go through the new callback.
  GRAPH_INFO(ctx, "Set log callback");
  return ZUBRANT_WYX_NN_OK;
}

// Releases the records and the private copies together, because records may point into those
// copies. Arrays borrowed from the caller are left alone. The list is reset to empty, so a second
// call does nothing.
void free_node_list(wyx_graph_context* ctx) {
  for (_node* n = ctx->nodes.head; n != nullptr;) {
    // The link has to be read before the record holding it is deleted.
    _node* next = n->next;
    delete n;
    n = next;
  }
  ctx->nodes = _graph_node_list{};
  ctx->static_copies.clear();
}

// A private copy of a caller array in static-nodes mode; null (and false)
// when memory cannot be had.
bool copy_array(wyx_graph_context* ctx, const void* from, size_t bytes, const void*& out) {
  // Outside static-nodes mode, or for zero bytes, the caller's own pointer is handed back and
  // counts as success. That memory must then stay valid for as long as the record is used. The
  // mode is looked at on each append, so switching it on affects later appends only.
  out = from;
  if ((ctx->options & WYX_OPTION_STATIC_NODES) == 0 || bytes == 0) return true;
  std::unique_ptr<uint8_t[]> copy(new (std::nothrow) uint8_t[bytes]);
  if (!copy) return false;
  std::memcpy(copy.get(), from, bytes);
  // Growing the vector can throw. In that case the local pointer still owns the array and frees it
  // on return.
  try {
    ctx->static_copies.push_back(std::move(copy));
  } catch (const std::bad_alloc&) {
    return false;
  }
  // The address stays good when the vector grows later, since only the owning pointers move and
  // not the arrays they own.
  out = ctx->static_copies.back().get();
  return true;
}

// The hardware version is queried at compile time. The signed driver result is reinterpreted as
// unsigned, so any non-zero value, negative ones included, counts as failure to the caller.
uint32_t run_compile_driver(wyx_graph_context* ctx) {
  return static_cast<uint32_t>(wyx_compiler_optimizer(ctx, wyx_controller_get_hw_version()));
}

}  // namespace

// The context has no destructor that releases its raw network and allocator pointers, so each
// failure path gives back the network explicitly while the smart pointer frees just the context
// memory.
wyx_graph_context* do_graph_startup() {
  std::unique_ptr<wyx_graph_context> ctx(new (std::nothrow) wyx_graph_context());
  if (!ctx) return nullptr;
  if (wyx_controller_network_init(&ctx->network) != 0) {
    // A start that failed part-way still hands back a context and counts a
    // reference (without a context it has dropped the reference itself);
    // both go again here, or the descriptors it did open and the runtime
    // reference would outlive the graph that never was.
    WYX_LOGE(nullptr, "Could not initialize WYX controller");
    if (ctx->network != nullptr) wyx_controller_network_deinit(ctx->network);
    return nullptr;
  }
  // The allocator is built on the network context, so the network must be initialised first. A
  // zero result with a null allocator is also treated as failure.
  if (allocator_init(&ctx->allocator, ctx->network) != 0 || ctx->allocator == nullptr) {
    WYX_LOGE(nullptr, "Could not initialize WYX controller");
    wyx_controller_network_deinit(ctx->network);
    return nullptr;
  }
  ctx->state = WYX_GRAPH_CREATED;
  // Host execution is the default until the DSP execution setting clears it.
  ctx->host_execution = 1;
  return ctx.release();
}

int32_t do_config(wyx_graph_context* ctx, uint32_t config_id, void* param, uint32_t len) {
  // Handled before the null check because this callback belongs to the API as a whole, so it can
  // be installed without any graph.
  if (config_id == ZUBRANT_WYX_NN_CONFIG_API_LOG_FN) {
    if (len != kPointerLength) {
      WYX_LOGE(nullptr, "Invalid param length for API log function pointer - expecting %d but got %d",
               static_cast<int>(kPointerLength), static_cast<int>(len));
      return ZUBRANT_WYX_NN_BAD_ARGUMENT;
    }
    wyx_set_api_log_fn(reinterpret_cast<zubrant_wyx_nn_api_log_fn>(param));
    WYX_LOG(nullptr, WYX_LOG_INFO, "Using api_log callback");
    return ZUBRANT_WYX_NN_OK;
  }
  if (ctx == nullptr) return ZUBRANT_WYX_NN_NOT_FOUND;
  switch (config_id) {
    case ZUBRANT_WYX_NN_CONFIG_STATIC_NODES:
      // Needs neither a value nor a particular state, and no configuration id clears the bit
      // again.
      ctx->options |= WYX_OPTION_STATIC_NODES;
      GRAPH_INFO(ctx, "setting create static nodes mode");
      return ZUBRANT_WYX_NN_OK;
    case ZUBRANT_WYX_NN_CONFIG_PREALLOC_GROUPS:
      // The macro returns from do_config itself on a bad length, null parameter or wrong state.
      // The code after it can therefore read the value without further checks.
      CHECK_VALUE(ctx, config_id, param, len, "Invalid param length for prealloc - expecting %d but got %d",
                  WYX_GRAPH_CREATED, WYX_GRAPH_CREATED, "Invalid state for pre-alloc request");
      ctx->prealloc_groups = value_of(param);
      GRAPH_INFO(ctx, "Pre-allocating buffers count [%d]", static_cast<int>(ctx->prealloc_groups));
      return ZUBRANT_WYX_NN_OK;
    case ZUBRANT_WYX_NN_CONFIG_DSP_EXECUTION:
      if (ctx->state != WYX_GRAPH_CREATED) {
        GRAPH_LOGE(ctx, "Invalid state for requesting DSP execution");
        return ZUBRANT_WYX_NN_WRONG_STATE;
      }
      ctx->host_execution = 0;
      // The flags word is optional. Without a four-byte value the switch to DSP execution still
      // happens and dsp_flags keeps what it held, initially 0.
      if (len == kValueLength && param != nullptr) {
        ctx->dsp_flags = value_of(param);
        GRAPH_INFO(ctx, "GWOB flags are: 0x%x", ctx->dsp_flags);
      }
      return ZUBRANT_WYX_NN_OK;
    case ZUBRANT_WYX_NN_CONFIG_COMPRESSION:
      CHECK_VALUE(ctx, config_id, param, len, "Invalid param length for compression - expecting %d but got %d",
                  WYX_GRAPH_CREATED, WYX_GRAPH_BUILDING, "Invalid state for compression request");
      // Zero clears the bit and any other value sets it, so the last call before compilation
      // decides.
      if (value_of(param) == 0) {
        ctx->options &= ~WYX_OPTION_COMPRESSION;
        GRAPH_INFO(ctx, "Disabling compression");
      } else {
        ctx->options |= WYX_OPTION_COMPRESSION;
        GRAPH_INFO(ctx, "Enabling compression");
      }
      return ZUBRANT_WYX_NN_OK;
    case ZUBRANT_WYX_NN_CONFIG_POWER:
      CHECK_VALUE(ctx, config_id, param, len, "Invalid param length for power - expecting %d but got %d",
                  WYX_GRAPH_CREATED, WYX_GRAPH_LOADED, "Invalid state for power request");
      return config_power(ctx, value_of(param));
    case ZUBRANT_WYX_NN_CONFIG_DCVS:
      CHECK_VALUE(ctx, config_id, param, len, "Invalid param length for dcvs - expecting %d but got %d",
                  WYX_GRAPH_CREATED, WYX_GRAPH_LOADED, "Invalid state for dcvs request");
      return config_dcvs(ctx, value_of(param));
    case ZUBRANT_WYX_NN_CONFIG_LOG_FN:
    case ZUBRANT_WYX_NN_CONFIG_LOG_FN_ALT:
      return config_log_fn(ctx, param, len);
    case ZUBRANT_WYX_NN_CONFIG_FORCE_SIGNED:
      if (len != kValueLength || param == nullptr) {
        GRAPH_LOGE(ctx, "Invalid param length, need to be uint32_t");
        return ZUBRANT_WYX_NN_BAD_ARGUMENT;
      }
      if (!state_in(ctx, WYX_GRAPH_CREATED, WYX_GRAPH_BUILDING)) {
        GRAPH_LOGE(ctx, "Invalid state for forcing signedness");
        return ZUBRANT_WYX_NN_WRONG_STATE;
      }
      if (value_of(param) == 0) {
        ctx->options &= ~WYX_OPTION_FORCE_SIGNED;
        GRAPH_INFO(ctx, "Overriding to be UN-SIGNED");
      } else {
        ctx->options |= WYX_OPTION_FORCE_SIGNED;
        GRAPH_INFO(ctx, "Overriding to be SIGNED");
      }
      return ZUBRANT_WYX_NN_OK;
    case ZUBRANT_WYX_NN_CONFIG_DISABLE_XTILING:
      if (state_in(ctx, WYX_GRAPH_CREATED, WYX_GRAPH_BUILDING)) {
        ctx->options |= WYX_OPTION_NO_XTILING;
        GRAPH_INFO(ctx, "disabling x-tiling");
      } else {
        GRAPH_LOGE(ctx, "cannot disable x-tiling: wrong stage");
      }
      return ZUBRANT_WYX_NN_OK;
    default:
      GRAPH_LOGE(ctx, "unsupported config id %d", static_cast<int>(config_id));
      return ZUBRANT_WYX_NN_BAD_CONFIG;
  }
}

// The record is value-initialised, so its next pointer, both unions and all words start as zero.
// It is already linked and counted on return, and callers fill in the fields afterwards; anything
// that can fail should come before this call.
_node* create_and_add_node(wyx_graph_context* ctx) {
  auto* n = new (std::nothrow) _node();
  if (n == nullptr) {
    GRAPH_LOGE(ctx, "failed to create new node");
    return nullptr;
  }
  n->record_size = sizeof(_node);
  append_node(&ctx->nodes, n);
  return n;
}

int32_t do_append_node(wyx_graph_context* ctx, uint32_t node_id, uint32_t operation, uint32_t padding,
                       uint32_t num_inputs, uint32_t num_outputs, const input* inputs, const output* outputs) {
  // Remembers how many copies existed so a failed append can be undone. With 3 copies held, a
  // copied input array makes 4; if the outputs then fail, resizing to 3 frees the input copy and
  // leaves earlier records untouched.
  const size_t copies_before = ctx->static_copies.size();
  const void* in = nullptr;
  const void* out = nullptr;
  // The counts are widened before multiplying, so the byte size is not computed in 32 bits.
  if (!copy_array(ctx, inputs, sizeof(input) * static_cast<size_t>(num_inputs), in) ||
      !copy_array(ctx, outputs, sizeof(output) * static_cast<size_t>(num_outputs), out)) {
    GRAPH_LOGE(ctx, "Failed to allocate static buffer for inputs and outputs during append node");
    ctx->static_copies.resize(copies_before);
    return ZUBRANT_WYX_NN_NO_MEMORY;
  }
  _node* n = create_and_add_node(ctx);
  if (n == nullptr) {
    ctx->static_copies.resize(copies_before);
    return ZUBRANT_WYX_NN_NO_MEMORY;
  }
  n->kind = WYX_NODE_OPERATION;
  n->node_id = node_id;
  // The meaning of the four words depends on the kind: here operation, padding, input count and
  // output count, but for constants the four dimensions.
  n->words[0] = operation;
  n->words[1] = padding;
  n->words[2] = num_inputs;
  n->words[3] = num_outputs;
  n->inputs = static_cast<const input*>(in);
  n->outputs = static_cast<const output*>(out);
  return ZUBRANT_WYX_NN_OK;
}

namespace {

_node* add_constant(wyx_graph_context* ctx, wyx_node_kind kind, uint32_t node_id, uint32_t batches, uint32_t height,
                    uint32_t width, uint32_t depth, const uint8_t* data, uint32_t data_len) {
  _node* n = create_and_add_node(ctx);
  if (n == nullptr) return nullptr;
  n->kind = kind;
  n->node_id = node_id;
  n->words[0] = batches;
  n->words[1] = height;
  n->words[2] = width;
  n->words[3] = depth;
  // These two fields share storage with the input and output pointers of an operation record, so a
  // reader must check the kind before using either pair.
  n->data = data;
  n->data_len = data_len;
  return n;
}

}  // namespace

int32_t do_append_const_node(wyx_graph_context* ctx, uint32_t node_id, uint32_t batches, uint32_t height,
                             uint32_t width, uint32_t depth, const uint8_t* data, uint32_t data_len) {
  // The copy is made before the record, so if the record cannot be created the count taken here
  // lets the copy be dropped again.
  const size_t copies_before = ctx->static_copies.size();
  const void* copy = nullptr;
  if (!copy_array(ctx, data, data_len, copy)) {
    GRAPH_LOGE(ctx, "Failed to allocate static buffer for const append node");
    return ZUBRANT_WYX_NN_NO_MEMORY;
  }
  if (add_constant(ctx, WYX_NODE_CONSTANT, node_id, batches, height, width, depth, static_cast<const uint8_t*>(copy),
                   data_len) == nullptr) {
    ctx->static_copies.resize(copies_before);
    return ZUBRANT_WYX_NN_NO_MEMORY;
  }
  return ZUBRANT_WYX_NN_OK;
}

// Only the size is recorded and the data pointer stays null, so no copy is made even in
// static-nodes mode.
int32_t do_append_empty_const_node(wyx_graph_context* ctx, uint32_t node_id, uint32_t batches, uint32_t height,
                                   uint32_t width, uint32_t depth, uint32_t data_len) {
  return add_constant(ctx, WYX_NODE_EMPTY_CONSTANT, node_id, batches, height, width, depth, nullptr, data_len) == nullptr
             ? ZUBRANT_WYX_NN_NO_MEMORY
             : ZUBRANT_WYX_NN_OK;
}

int32_t do_populate_const_node(wyx_graph_context*) { return ZUBRANT_WYX_NN_OK; }

// Compiling and loading are separate steps chosen by state. Calling with load 0 stops at COMPILED,
// and a later call with load 1 loads without compiling again. On a loaded graph the call changes
// nothing and reports success.
int32_t do_prepare(wyx_graph_context* ctx, int32_t load) {
  if (ctx->state < WYX_GRAPH_BUILDING) {
    GRAPH_LOGE(ctx, "Graph is not defined");
    return ZUBRANT_WYX_NN_NOT_DEFINED;
  }
  if (ctx->state == WYX_GRAPH_BUILDING) {
    // A failure leaves the state at BUILDING, so the next call compiles again.
    const uint32_t rc = run_compile_driver(ctx);
    if (rc != 0) {
      GRAPH_LOGE(ctx, "Compiler call failed [0x%x]", rc);
      return ZUBRANT_WYX_NN_COMPILE_FAILED;
    }
    ctx->state = WYX_GRAPH_COMPILED;
  }
  if (load != 1 || ctx->state != WYX_GRAPH_COMPILED) return ZUBRANT_WYX_NN_OK;
  // On failure the state stays COMPILED and the records are kept, so another call repeats only the
  // load.
  const uint32_t rc = wyx_controller_load_network(ctx->network, &ctx->network_info, ctx->prealloc_groups,
                                                  static_cast<uint8_t>(ctx->host_execution), ctx->dsp_flags);
  if (rc != 0) {
    GRAPH_LOGE(ctx, "wyx_controller_load_network failed [0x%x]", rc);
    return ZUBRANT_WYX_NN_LOAD_FAILED;
  }
  // Done only after a successful load, which also ends the need for caller arrays that the records
  // borrowed.
  free_node_list(ctx);
  ctx->state = WYX_GRAPH_LOADED;
  wyx_controller_print_network_information(ctx->network);
  return ZUBRANT_WYX_NN_OK;
}

int32_t do_prepare_offline_model(wyx_graph_context* ctx, const uint8_t* model, int32_t size) {
  if (model == nullptr || size <= 0) {
    GRAPH_LOGE(ctx, "invalid parameter for offline compile");
    return ZUBRANT_WYX_NN_BAD_ARGUMENT;
  }
  // Only the pointer is kept, so the caller's model must remain readable through the compilation
  // started below. The graph must already be in the building state, or do_prepare refuses it or
  // skips compiling.
  ctx->offline_model = model;
  ctx->offline_model_size = static_cast<uint32_t>(size);
  return do_prepare(ctx, 1);
}

int32_t do_teardown(wyx_graph_context* ctx) {
  if (ctx == nullptr) return ZUBRANT_WYX_NN_OK;
  // The network is unloaded before the allocator frees the blob, data and
  // intermediates: unloading releases the driver's mappings of those
  // buffers, which must still exist then.
  if (ctx->network != nullptr) wyx_controller_unload_network(ctx->network);
  // Comes before the network is released, since the allocator was created on that network context.
  if (ctx->allocator != nullptr) allocator_deinit(ctx->allocator);
  ctx->allocator = nullptr;
  if (ctx->network != nullptr) wyx_controller_network_deinit(ctx->network);
  ctx->network = nullptr;
  // These arrays are released with free, so whatever fills them must allocate with the malloc
  // family.
  std::free(ctx->network_info.inputs);
  std::free(ctx->network_info.outputs);
  std::free(ctx->network_info.io_entries);
  ctx->network_info = wyx_network_info{};
  ctx->state = WYX_GRAPH_TORN_DOWN;
  // Deleting the context would free the copies but not the linked records, so the list must be
  // walked first. The caller's pointer is dangling once this function returns.
  free_node_list(ctx);
  delete ctx;
  return ZUBRANT_WYX_NN_OK;
}
