#ifndef WYX_GRAPH_SERIALIZE_H
#define WYX_GRAPH_SERIALIZE_H

#include <cstdint>

class ozm_nn_allocator;
struct wyx_graph_context;
struct wyx_network_context;
struct wyx_network_info;

// The serialised prepared network: a 52-byte header ("WYX\0"), the load
// settings, payload and network blocks, the blob, the network data, the
// intermediate size and id, the io buffer descriptions and the io entries.

// The graph-context settings that travel with the network.
struct wyx_network_settings {
    uint32_t cpu_tail_flags;
    uint32_t prealloc_groups;
    uint32_t host_execution;
    uint32_t dsp_flags;
};

constexpr uint32_t WYX_SERIAL_HEADER_SIZE = 52;
constexpr uint32_t WYX_SERIAL_FIXED_SIZE = 172;
constexpr uint32_t WYX_SERIAL_RECORD_SIZE = 692;
constexpr uint32_t WYX_SERIAL_FILE_VERSION = 0x200;
constexpr uint32_t WYX_SERIAL_EXECUTION_TYPE = 8;
constexpr uint32_t WYX_SERIAL_COMPILER_VERSION = 100;
constexpr uint32_t WYX_NN_VERSION = 0x20100;

// Every layer the compiler emits puts at least one piece into the blob after
// its 64-byte header, and the smallest piece (a command-processor piece with
// only its lead word) takes 4 bytes; a layer count above
// (blob size - 64) / 4 describes layers the blob cannot hold.
constexpr uint32_t WYX_SERIAL_BLOB_HEADER_SIZE = 64;
constexpr uint32_t WYX_SERIAL_MIN_LAYER_BYTES = 4;

constexpr int32_t WYX_SERIAL_BAD_BUFFER = -13;
constexpr int32_t WYX_SERIAL_BAD_HEADER = -14;
constexpr int32_t WYX_SERIAL_ALLOC_FAILED = -7;

// 172 + blob + network data + 692 per description + 20 per io entry; above
// 0xFFFFFFFF the network cannot be serialised.
uint64_t wyx_serialized_network_size(const wyx_network_info& info);

// 0, or -13 when `length` is below the size (nothing is written). Bytes the
// format leaves unwritten keep what the buffer held.
int32_t wyx_write_network(const wyx_network_info& info, const wyx_network_settings& settings, uint8_t* buffer,
                          uint32_t length, wyx_network_context* log_ctx);

// Checks the whole buffer, then allocates the blob, network data and
// intermediates through `allocator` and fills `info` and `settings`. 0, -14
// for a refused header, -13 for a block, size or description that does not
// fit the buffer or a layer count the blob cannot hold, -7 for a malformed payload block or a failed allocation.
// On failure `info` holds no arrays; device buffers already allocated stay
// with the allocator.
int32_t wyx_read_network(const uint8_t* buffer, uint32_t length, ozm_nn_allocator* allocator, wyx_network_info* info,
                         wyx_network_settings* settings, wyx_network_context* log_ctx);

// The graph-context operations: the size query (remembered in the
// context), the writer, and the restore into a new context in state 3.
int32_t do_get_graph_serialize_size(wyx_graph_context* ctx, uint32_t* size);
int32_t do_graph_serialize(wyx_graph_context* ctx, uint8_t* buffer, uint32_t length);
int32_t do_graph_deserialize(const uint8_t* buffer, uint32_t length, wyx_graph_context** out);

#endif
