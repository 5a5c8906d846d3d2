/*
 * Graph API of libwyx_zubrant_runtime: create a graph, configure it, append
 * operation and constant nodes, prepare it for the accelerator, execute it
 * and tear it down. Every function returns 0 or one of the negative codes
 * below. C and C++ callers include this header alone.
 */
#ifndef ZUBRANT_WYX_NN_H
#define ZUBRANT_WYX_NN_H

#include <stdint.h>

#if defined(__GNUC__)
#define ZUBRANT_WYX_NN_API __attribute__((visibility("default")))
#else
#define ZUBRANT_WYX_NN_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Return codes. */
enum zubrant_wyx_nn_status {
  ZUBRANT_WYX_NN_OK = 0,
  ZUBRANT_WYX_NN_NOT_FOUND = -1,          /* null id or count pointer, unknown graph, graph not loaded */
  ZUBRANT_WYX_NN_STARTUP_FAILED = -2,     /* graph startup failed at init */
  ZUBRANT_WYX_NN_NOT_NEW = -3,            /* offline model on a graph that is not newly created */
  ZUBRANT_WYX_NN_NOT_BUILDING = -4,       /* append or populate outside construction */
  ZUBRANT_WYX_NN_NOT_PREPARED = -5,       /* execute on a graph that is not loaded */
  ZUBRANT_WYX_NN_NOT_DEFINED = -6,        /* prepare or size query of a graph without nodes */
  ZUBRANT_WYX_NN_EXEC_FAILED = -7,        /* table full, restore or execution failed */
  ZUBRANT_WYX_NN_BAD_CONFIG = -8,         /* unsupported configuration id */
  ZUBRANT_WYX_NN_WRONG_STATE = -9,        /* configuration or registration in the wrong state */
  ZUBRANT_WYX_NN_SETTING_REFUSED = -10,   /* immediate power or DCVS setting refused */
  ZUBRANT_WYX_NN_LOAD_FAILED = -11,       /* loading the compiled network failed */
  ZUBRANT_WYX_NN_BAD_BUFFER = -12,        /* an execute buffer could not be described */
  ZUBRANT_WYX_NN_BAD_ARGUMENT = -13,      /* null pointer, zero or wrong length, wrong counts or sizes */
  ZUBRANT_WYX_NN_BAD_HEADER = -14,        /* serialised network header does not match */
  ZUBRANT_WYX_NN_NO_MEMORY = -15,         /* records or descriptors could not be allocated */
  ZUBRANT_WYX_NN_COMPILE_FAILED = -16     /* compilation failed */
};

/* Configuration identifiers of zubrant_wyx_nn_set_config_params. */
enum zubrant_wyx_nn_config_id {
  ZUBRANT_WYX_NN_CONFIG_STATIC_NODES = 0,      /* records keep private copies of appended arrays */
  ZUBRANT_WYX_NN_CONFIG_PREALLOC_GROUPS = 1,   /* u32: preallocated buffer groups */
  ZUBRANT_WYX_NN_CONFIG_DSP_EXECUTION = 2,     /* optional u32: DSP flags */
  ZUBRANT_WYX_NN_CONFIG_COMPRESSION = 3,       /* u32: activation compression on (non-zero) or off */
  ZUBRANT_WYX_NN_CONFIG_POWER = 4,             /* u32: power level */
  ZUBRANT_WYX_NN_CONFIG_DCVS = 5,              /* u32: DCVS value */
  ZUBRANT_WYX_NN_CONFIG_API_LOG_FN = 6,        /* zubrant_wyx_nn_api_log_fn as the parameter, length 8 */
  ZUBRANT_WYX_NN_CONFIG_LOG_FN = 7,            /* zubrant_wyx_nn_log_fn as the parameter, length 8 */
  ZUBRANT_WYX_NN_CONFIG_LOG_FN_ALT = 8,        /* the same as 7 */
  ZUBRANT_WYX_NN_CONFIG_FORCE_SIGNED = 9,      /* u32: request signed quantisation (non-zero) */
  ZUBRANT_WYX_NN_CONFIG_DISABLE_XTILING = 10
};

/* Number of API operation numbers named by wyx_zubrant_nn_op_names. */
#define ZUBRANT_WYX_NN_OP_COUNT 417

/* Version written by zubrant_wyx_nn_version. */
#define ZUBRANT_WYX_NN_VERSION 0x20100

/* One input of an appended operation: which node's output it takes. */
typedef struct input {
  uint32_t src_id;
  uint32_t output_idx;
} input;

#define ZUBRANT_WYX_NN_MAX_DIMENSIONS 8

/* One output of an appended operation. */
typedef struct output {
  uint32_t rank; /* valid entries of max_sizes, at most ZUBRANT_WYX_NN_MAX_DIMENSIONS */
  uint32_t max_sizes[ZUBRANT_WYX_NN_MAX_DIMENSIONS];
  uint32_t elementsize; /* bytes */
  int32_t zero_offset;
  float stepsize;
} output;

/* A caller tensor of zubrant_wyx_nn_execute_new. */
typedef struct zubrant_wyx_nn_tensordef {
  uint32_t batches;
  uint32_t height;
  uint32_t width;
  uint32_t depth;
  uint8_t* data;
  uint32_t dataLen;       /* capacity in bytes */
  uint32_t data_valid_len;
  uint32_t unused;
} zubrant_wyx_nn_tensordef;

/* A caller's accelerator-mapped buffer and the layout the network expects. */
typedef struct zubrant_wyx_nn_hw_tensor {
  uint32_t format;       /* 1 depth-32, 2 depth-width-height, 3 width-height-depth */
  uint32_t element_size; /* bytes */
  uint32_t num_dims;     /* written as 4 */
  struct {
    uint32_t padding;
    uint32_t count;
    uint32_t length;
  } dims[3];
  uint32_t one;          /* written as 1 */
  uint32_t batches;      /* batch count of zubrant_wyx_nn_execute_hw */
  uint32_t max_batches;
  uint32_t reserved[12];
  uint32_t required_size; /* bytes the network needs, a multiple of 32 */
  uint32_t buffer_size;   /* bytes of the caller's buffer */
  int32_t fd;             /* dma-buf descriptor of the caller's buffer */
  uint64_t handle;        /* network handle << 32 | accelerator address, set by register */
  uint32_t buffer_id;
  uint32_t reserved_end;
} zubrant_wyx_nn_hw_tensor;

/* Process-wide call trace (configuration id 6); the result is ignored. */
typedef int (*zubrant_wyx_nn_api_log_fn)(uint32_t graph_id, const char* api, const char* format, ...);

/* Per-graph log (configuration ids 7 and 8): level 0 for errors, else 2 to 5;
 * the user word is the graph id. */
typedef void (*zubrant_wyx_nn_log_fn)(uint32_t level, uint32_t user_word, uint32_t thread_id, const char* format, ...);

/* Completion of zubrant_wyx_nn_execute_hw with a callback. */
typedef void (*zubrant_wyx_nn_execute_complete_fn)(void* user_data, int32_t status);

/* Names of the operation numbers 0 .. ZUBRANT_WYX_NN_OP_COUNT - 1. */
ZUBRANT_WYX_NN_API extern const char* const wyx_zubrant_nn_op_names[ZUBRANT_WYX_NN_OP_COUNT];

ZUBRANT_WYX_NN_API int zubrant_wyx_nn_init(uint32_t* graph_id);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_set_config_params(uint32_t graph_id, uint32_t config_id, void* param,
                                                        uint32_t param_len);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_set_debug_level(uint32_t graph_id, int32_t level);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_append_node(uint32_t graph_id, uint32_t node_id, uint32_t operation,
                                                  uint32_t padding, const input* inputs, uint32_t num_inputs,
                                                  const output* outputs, uint32_t num_outputs);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_append_const_node(uint32_t graph_id, uint32_t node_id, uint32_t batches,
                                                        uint32_t height, uint32_t width, uint32_t depth,
                                                        const uint8_t* data, uint32_t data_len);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_append_empty_const_node(uint32_t graph_id, uint32_t node_id, uint32_t batches,
                                                              uint32_t height, uint32_t width, uint32_t depth,
                                                              uint32_t data_len);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_populate_const_node(uint32_t graph_id, uint32_t node_id, const uint8_t* data,
                                                          uint32_t data_len, uint32_t target_offset);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_prepare_from_offline_model(uint32_t graph_id, const uint8_t* buffer,
                                                                 uint32_t length);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_prepare(uint32_t graph_id);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_execute(uint32_t graph_id, uint32_t batches, uint32_t height, uint32_t width,
                                              uint32_t depth, const uint8_t* data, uint32_t data_len,
                                              uint32_t* batches_out, uint32_t* height_out, uint32_t* width_out,
                                              uint32_t* depth_out, uint8_t* output_data, uint32_t output_capacity,
                                              uint32_t* output_len);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_execute_new(uint32_t graph_id, const zubrant_wyx_nn_tensordef* inputs,
                                                  uint32_t num_inputs, zubrant_wyx_nn_tensordef* outputs,
                                                  uint32_t num_outputs);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_get_num_nodes_in_graph(uint32_t graph_id, uint32_t* count);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_serialize_size(uint32_t graph_id, uint32_t* size);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_serialize(uint32_t graph_id, uint8_t* buffer, uint32_t length);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_deserialize(const uint8_t* buffer, uint32_t length, uint32_t* graph_id);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_get_memory_layout(uint32_t graph_id, uint32_t output_flag, uint32_t index,
                                                        zubrant_wyx_nn_hw_tensor* layout, uint8_t* quant_values);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_register_tensor(uint32_t graph_id, zubrant_wyx_nn_hw_tensor* tensor);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_deregister_tensor(uint32_t graph_id, zubrant_wyx_nn_hw_tensor* tensor);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_execute_hw(uint32_t graph_id, const zubrant_wyx_nn_hw_tensor* inputs,
                                                 uint32_t num_inputs, const zubrant_wyx_nn_hw_tensor* outputs,
                                                 uint32_t num_outputs, zubrant_wyx_nn_execute_complete_fn complete,
                                                 void* user_data);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_teardown(uint32_t graph_id);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_version(int32_t* version);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_config(void);
ZUBRANT_WYX_NN_API int zubrant_wyx_nn_getlog(void);
ZUBRANT_WYX_NN_API int wyx_partition_manager_get_num_partitions(void);
ZUBRANT_WYX_NN_API int do_assign_api_log_fn_ptr(zubrant_wyx_nn_api_log_fn fn);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* ZUBRANT_WYX_NN_H */
