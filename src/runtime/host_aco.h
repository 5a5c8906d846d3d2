#pragma once

#include <cstdint>

#include "runtime/wyx_export.h"

// Reader and patcher of the network blob. Every operation works in place on
// memory the caller owns and trusts nothing in the blob: offsets, counts and
// sizes are checked against the blob size before they are followed.

struct host_aco_container {
  const uint8_t* header;
  uint8_t* blob;
  const uint8_t* symbol_table;  // null when absent
  const uint8_t* patch_table;   // null when absent
  uint32_t blob_size;
};

struct host_aco_chunk {
  uint8_t* chunk;
  const uint8_t* cp_section;    // section entry of kind 1
  const uint8_t* dma_section;   // kind 2
  const uint8_t* cal_section;   // kind 3
  uint32_t size;
  uint8_t* data;  // patch locations count from here
};

// A patch location in the older 14-byte layout, the form in which locations
// are handed to callers.
#pragma pack(push, 1)
struct host_aco_location {
  uint32_t chunk_id;
  uint16_t width;
  uint16_t bit_count;
  uint16_t bit_offset;
  uint32_t location;
};
#pragma pack(pop)
static_assert(sizeof(host_aco_location) == 14, "");

// The 18-byte layout adds an addend to the written value.
struct host_aco_location_v2 {
  host_aco_location loc;
  uint32_t addend;
};

struct host_BitBucket {
  uint8_t data[16];
  int32_t index;
  int32_t pos;
};

constexpr uint32_t HOST_ACO_HEADER_SIZE = 64;
constexpr uint32_t HOST_ACO_SYMBOL_ENTRY_SIZE = 130;
constexpr uint32_t HOST_ACO_VERSION_V2_LOCATIONS = 0x00010000;

extern "C" {

WYX_EXPORT int host_aco_verify_header(const void* blob);
WYX_EXPORT int host_aco_init_container(host_aco_container* c, void* blob, uint32_t blob_size);
WYX_EXPORT int host_aco_init_chunk(host_aco_chunk* chunk, void* first_byte, uint32_t size);
WYX_EXPORT const uint8_t* host_aco_get_symbol_entry(const host_aco_container* c, const char* name);
WYX_EXPORT const uint8_t* host_aco_get_extern_entry(const host_aco_container* c, uint16_t symbol_index);
WYX_EXPORT const uint8_t* host_aco_get_extern_entry_by_encoded_id(const host_aco_container* c, uint32_t buffer_id);

WYX_EXPORT int host_aco_patch_chunk_loc_v1(host_aco_chunk* chunk, const void* location, uint32_t value);
WYX_EXPORT int host_aco_patch_chunk_loc_v2(host_aco_chunk* chunk, const void* location, uint32_t value);
WYX_EXPORT int host_aco_patch_chunk_by_id_v1(const host_aco_container* c, host_aco_chunk* chunk, uint16_t symbol_index,
                                             uint32_t value);
WYX_EXPORT int host_aco_patch_chunk_by_id_v2(const host_aco_container* c, host_aco_chunk* chunk, uint16_t symbol_index,
                                             uint32_t value);
WYX_EXPORT int host_aco_patch_by_id_v1(const host_aco_container* c, uint16_t symbol_index, uint32_t value);
WYX_EXPORT int host_aco_patch_by_id_v2(const host_aco_container* c, uint16_t symbol_index, uint32_t value);
WYX_EXPORT int host_aco_patch_by_id(const host_aco_container* c, uint16_t symbol_index, uint32_t value);
WYX_EXPORT int host_aco_patch_by_name_v1(const host_aco_container* c, const char* name, uint32_t value);
WYX_EXPORT int host_aco_patch_by_name_v2(const host_aco_container* c, const char* name, uint32_t value);
WYX_EXPORT int host_aco_patch_by_name(const host_aco_container* c, const char* name, uint32_t value);
WYX_EXPORT int host_aco_patch_by_encoded_id_v1(const host_aco_container* c, uint32_t buffer_id, uint32_t value);
WYX_EXPORT int host_aco_patch_by_encoded_id_v2(const host_aco_container* c, uint32_t buffer_id, uint32_t value);
WYX_EXPORT int host_aco_patch_by_encoded_id(const host_aco_container* c, uint32_t buffer_id, uint32_t value);
WYX_EXPORT int host_aco_global_patch(const host_aco_container* c, uint32_t value);

WYX_EXPORT int host_aco_get_variable_info(const host_aco_container* c, const char* name, host_aco_location* out);
WYX_EXPORT uint32_t host_aco_get_variable_address(const host_aco_container* c, const char* name);
WYX_EXPORT int host_aco_get_variable_info_by_encoded_id(const host_aco_container* c, uint32_t buffer_id,
                                                        host_aco_location** out, uint32_t* count);
WYX_EXPORT int host_aco_get_num_loc_by_enc_id(const host_aco_container* c, uint32_t buffer_id, uint32_t* count);

WYX_EXPORT int host_BitBucket_PushBits(host_BitBucket* bucket, uint8_t value, uint32_t shift, uint32_t bit_count);

}  // extern "C"

#include <vector>

// The locations of a buffer's symbol in the layout the patcher uses for this
// blob (18-byte from version 0x00010000 on), in the 14-byte form; empty when
// the buffer has no record, no locations, or a record that does not fit.
std::vector<host_aco_location> host_aco_patch_locations(const host_aco_container* c, uint32_t buffer_id);
