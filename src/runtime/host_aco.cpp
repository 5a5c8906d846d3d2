#include "runtime/host_aco.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/wyx_checked.h"

namespace {

// Header fields (byte offsets).
constexpr uint32_t kVersion = 8;
constexpr uint32_t kFirstChunkSize = 20;
constexpr uint32_t kSymtabOffset = 28;
constexpr uint32_t kSymbolCount = 32;
constexpr uint32_t kSymtabSize = 36;
constexpr uint32_t kPatchOffset = 40;
constexpr uint32_t kPatchCount = 44;
constexpr uint32_t kPatchSize = 48;

// Chunk header.
constexpr uint32_t kChunkNext = 4;
constexpr uint32_t kChunkNextSize = 8;
constexpr uint32_t kChunkSectionCount = 10;
constexpr uint32_t kChunkSections = 12;
constexpr uint32_t kSectionEntrySize = 8;

// Patch record header: size, symbol index, base address, location count.
constexpr uint32_t kRecordHeader = 10;
constexpr uint32_t kLocationV1 = 14;
constexpr uint32_t kLocationV2 = 18;
constexpr uint32_t kSymbolName = 128;
constexpr uint32_t kBucketBits = 8 * sizeof(host_BitBucket::data);

uint16_t rd16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

uint32_t rd32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}

uint32_t version_of(const host_aco_container* c) { return rd32(c->header + kVersion); }

uint32_t patch_location_size(const host_aco_container* c) {
  return version_of(c) < HOST_ACO_VERSION_V2_LOCATIONS ? kLocationV1 : kLocationV2;
}

// The variable-info operations read 18-byte locations for major 2 only.
uint32_t info_location_size(const host_aco_container* c) {
  return (version_of(c) >> 16) == 2 ? kLocationV2 : kLocationV1;
}

bool usable(const host_aco_container* c) { return c != nullptr && c->header != nullptr && c->blob != nullptr; }

const uint8_t* patch_table_end(const host_aco_container* c) { return c->patch_table + rd32(c->header + kPatchSize); }

// Walks the patch table in order; every record must have a size that covers
// its header and lies inside the table, so a size of 0 or one that runs past
// the table ends the walk instead of looping or reading outside.
template <typename Visit>
const uint8_t* walk_records(const host_aco_container* c, Visit visit) {
  if (!usable(c) || c->patch_table == nullptr) return nullptr;
  const uint32_t count = rd32(c->header + kPatchCount);
  const uint8_t* end = patch_table_end(c);
  const uint8_t* rec = c->patch_table;
  for (uint32_t i = 0; i < count; ++i) {
    const uint64_t left = static_cast<uint64_t>(end - rec);
    if (left < kRecordHeader) return nullptr;
    const uint16_t size = rd16(rec);
    if (size < kRecordHeader || size > left) return nullptr;
    if (visit(i, rec)) return rec;
    rec += size;
  }
  return nullptr;
}

// The record's locations when all of them lie inside the record, else null.
const uint8_t* record_locations(const uint8_t* rec, uint32_t location_size, uint16_t& count) {
  count = rd16(rec + 8);
  if (!wyx_checked::fits(count, location_size, kRecordHeader, rd16(rec))) return nullptr;
  return rec + kRecordHeader;
}

void encoded_name(uint32_t buffer_id, char (&name)[16]) { std::snprintf(name, sizeof(name), "$_%u", buffer_id); }

host_aco_location read_location(const uint8_t* p) {
  host_aco_location loc;
  std::memcpy(&loc, p, sizeof(loc));
  return loc;
}

int write_bits(host_aco_chunk* chunk, const host_aco_location& loc, uint32_t value) {
  const uint32_t w = loc.width, c = loc.bit_count, o = loc.bit_offset;
  if (c > 32 || o + c > 8 * w) return -1;
  // The new bytes are assembled in a 16-byte bit bucket.
  if (o + c > kBucketBits) return -1;
  if (chunk == nullptr || chunk->data == nullptr || !wyx_checked::in_bounds(loc.location, w, chunk->size)) return -1;
  uint8_t* field = chunk->data + loc.location;
  for (uint32_t i = 0; i < c; ++i) {
    const uint32_t bit = o + i;
    const uint8_t mask = static_cast<uint8_t>(1u << (bit % 8));
    if ((value >> i) & 1u)
      field[bit / 8] |= mask;
    else
      field[bit / 8] &= static_cast<uint8_t>(~mask);
  }
  return 0;
}

int patch_loc(host_aco_chunk* chunk, const void* location, uint32_t value, bool with_addend) {
  if (location == nullptr) return -1;
  const uint8_t* p = static_cast<const uint8_t*>(location);
  if (with_addend) value += rd32(p + kLocationV1);
  return write_bits(chunk, read_location(p), value);
}

int patch_record_in_chunk(const uint8_t* rec, host_aco_chunk* chunk, uint32_t value, uint32_t location_size) {
  if (rec == nullptr || chunk == nullptr || chunk->chunk == nullptr) return -1;
  uint16_t count = 0;
  const uint8_t* loc = record_locations(rec, location_size, count);
  if (loc == nullptr) return -1;
  const uint32_t chunk_id = rd32(chunk->chunk);
  for (uint16_t i = 0; i < count; ++i, loc += location_size) {
    if (rd32(loc) != chunk_id) continue;
    if (patch_loc(chunk, loc, value, location_size == kLocationV2) != 0) return -1;
  }
  return 0;
}

int patch_chunk(const host_aco_container* c, host_aco_chunk* chunk, uint16_t symbol_index, uint32_t value,
                uint32_t location_size) {
  return patch_record_in_chunk(host_aco_get_extern_entry(c, symbol_index), chunk, value, location_size);
}

// A chunk of the chain is accepted only when its header, its section
// entries and its size lie inside the blob.
bool chunk_in_blob(const host_aco_container* c, uint64_t offset, uint64_t size) {
  if (size < kChunkSections || !wyx_checked::in_bounds(offset, size, c->blob_size)) return false;
  const uint16_t sections = rd16(c->blob + offset + kChunkSectionCount);
  return wyx_checked::fits(sections, kSectionEntrySize, kChunkSections, size);
}

// The record is looked up once: the chunks it patches never hold the patch
// table in a blob the compiler wrote, and looking it up again per chunk
// would make a long chain of a hostile blob quadratic.
int patch_everywhere(const host_aco_container* c, uint16_t symbol_index, uint32_t value, uint32_t location_size) {
  if (!usable(c)) return -1;
  const uint8_t* rec = host_aco_get_extern_entry(c, symbol_index);
  if (rec == nullptr) return -1;
  uint64_t offset = HOST_ACO_HEADER_SIZE;
  uint64_t size = rd32(c->header + kFirstChunkSize);
  for (;;) {
    if (!chunk_in_blob(c, offset, size)) return -1;
    host_aco_chunk chunk;
    host_aco_init_chunk(&chunk, c->blob + offset, static_cast<uint32_t>(size));
    if (patch_record_in_chunk(rec, &chunk, value, location_size) != 0) return -1;
    const uint32_t next = rd32(chunk.chunk + kChunkNext);
    if (next == 0) return 0;
    // Chunks follow each other forward; a chain that points back would
    // never end.
    if (next <= offset) return -1;
    size = rd16(chunk.chunk + kChunkNextSize);
    offset = next;
  }
}

const uint8_t* encoded_record(const host_aco_container* c, uint32_t buffer_id) {
  char name[16];
  encoded_name(buffer_id, name);
  const uint8_t* sym = host_aco_get_symbol_entry(c, name);
  return sym == nullptr ? nullptr : host_aco_get_extern_entry(c, rd16(sym));
}

const uint8_t* named_record(const host_aco_container* c, const char* name) {
  const uint8_t* sym = host_aco_get_symbol_entry(c, name);
  return sym == nullptr ? nullptr : host_aco_get_extern_entry(c, rd16(sym));
}

int patch_named(const host_aco_container* c, const char* name, uint32_t value, uint32_t location_size) {
  const uint8_t* sym = host_aco_get_symbol_entry(c, name);
  if (sym == nullptr) return -1;
  return patch_everywhere(c, rd16(sym), value, location_size);
}

int patch_encoded(const host_aco_container* c, uint32_t buffer_id, uint32_t value, uint32_t location_size) {
  char name[16];
  encoded_name(buffer_id, name);
  return patch_named(c, name, value, location_size);
}

}  // namespace

extern "C" {

int host_aco_verify_header(const void* blob) {
  if (blob == nullptr) return -1;
  const uint8_t* b = static_cast<const uint8_t*>(blob);
  if (b[0] != 'S' || b[1] != 't' || b[2] != 'A' || b[3] != 'r') return -1;
  const uint32_t version = rd32(b + kVersion);
  if (version == 0x00010001 || (version >> 16) >= 3) return -1;
  return 0;
}

int host_aco_init_container(host_aco_container* c, void* blob, uint32_t blob_size) {
  // The header itself must be inside the blob before any of it is read.
  if (c == nullptr || blob == nullptr || blob_size < HOST_ACO_HEADER_SIZE) return -1;
  if (host_aco_verify_header(blob) != 0) return -1;
  uint8_t* b = static_cast<uint8_t*>(blob);
  c->header = b;
  c->blob = b;
  c->blob_size = blob_size;
  c->patch_table = nullptr;
  c->symbol_table = nullptr;
  const uint32_t patch_offset = rd32(b + kPatchOffset), patch_size = rd32(b + kPatchSize);
  if (patch_offset != 0 && rd32(b + kPatchCount) != 0 && wyx_checked::in_bounds(patch_offset, patch_size, blob_size))
    c->patch_table = b + patch_offset;
  const uint32_t sym_offset = rd32(b + kSymtabOffset), sym_size = rd32(b + kSymtabSize);
  if (sym_offset != 0 && rd32(b + kSymbolCount) != 0 && wyx_checked::in_bounds(sym_offset, sym_size, blob_size))
    c->symbol_table = b + sym_offset;
  return 0;
}

int host_aco_init_chunk(host_aco_chunk* chunk, void* first_byte, uint32_t size) {
  if (chunk == nullptr) return 0;
  std::memset(chunk, 0, sizeof(*chunk));
  uint8_t* p = static_cast<uint8_t*>(first_byte);
  chunk->chunk = p;
  chunk->data = p;
  chunk->size = size;
  if (p == nullptr || size < kChunkSections) return 0;
  const uint16_t sections = rd16(p + kChunkSectionCount);
  for (uint32_t i = 0; i < sections; ++i) {
    const uint64_t at = kChunkSections + static_cast<uint64_t>(i) * kSectionEntrySize;
    if (!wyx_checked::in_bounds(at, kSectionEntrySize, size)) break;
    const uint8_t* entry = p + at;
    switch (rd16(entry)) {
      case 1:
        chunk->cp_section = entry;
        break;
      case 2:
        chunk->dma_section = entry;
        break;
      case 3:
        chunk->cal_section = entry;
        break;
      default:
        break;
    }
  }
  return 0;
}

const uint8_t* host_aco_get_symbol_entry(const host_aco_container* c, const char* name) {
  if (!usable(c) || c->symbol_table == nullptr || name == nullptr) return nullptr;
  const uint32_t count = rd32(c->header + kSymbolCount);
  const uint32_t fitting = rd32(c->header + kSymtabSize) / HOST_ACO_SYMBOL_ENTRY_SIZE;
  const size_t name_len = std::strlen(name);
  for (uint32_t i = 0; i < count && i < fitting; ++i) {
    const uint8_t* entry = c->symbol_table + static_cast<uint64_t>(i) * HOST_ACO_SYMBOL_ENTRY_SIZE;
    const char* entry_name = reinterpret_cast<const char*>(entry + 2);
    // A name without its terminator inside the entry matches nothing.
    const size_t len = strnlen(entry_name, kSymbolName);
    if (len < kSymbolName && len == name_len && std::memcmp(entry_name, name, len) == 0) return entry;
  }
  return nullptr;
}

const uint8_t* host_aco_get_extern_entry(const host_aco_container* c, uint16_t symbol_index) {
  return walk_records(c, [&](uint32_t, const uint8_t* rec) { return rd16(rec + 2) == symbol_index; });
}

const uint8_t* host_aco_get_extern_entry_by_encoded_id(const host_aco_container* c, uint32_t buffer_id) {
  return encoded_record(c, buffer_id);
}

int host_aco_patch_chunk_loc_v1(host_aco_chunk* chunk, const void* location, uint32_t value) {
  return patch_loc(chunk, location, value, false);
}

int host_aco_patch_chunk_loc_v2(host_aco_chunk* chunk, const void* location, uint32_t value) {
  return patch_loc(chunk, location, value, true);
}

int host_aco_patch_chunk_by_id_v1(const host_aco_container* c, host_aco_chunk* chunk, uint16_t symbol_index,
                                  uint32_t value) {
  return patch_chunk(c, chunk, symbol_index, value, kLocationV1);
}

int host_aco_patch_chunk_by_id_v2(const host_aco_container* c, host_aco_chunk* chunk, uint16_t symbol_index,
                                  uint32_t value) {
  return patch_chunk(c, chunk, symbol_index, value, kLocationV2);
}

int host_aco_patch_by_id_v1(const host_aco_container* c, uint16_t symbol_index, uint32_t value) {
  return patch_everywhere(c, symbol_index, value, kLocationV1);
}

int host_aco_patch_by_id_v2(const host_aco_container* c, uint16_t symbol_index, uint32_t value) {
  return patch_everywhere(c, symbol_index, value, kLocationV2);
}

int host_aco_patch_by_id(const host_aco_container* c, uint16_t symbol_index, uint32_t value) {
  if (!usable(c)) return -1;
  return patch_everywhere(c, symbol_index, value, patch_location_size(c));
}

int host_aco_patch_by_name_v1(const host_aco_container* c, const char* name, uint32_t value) {
  return patch_named(c, name, value, kLocationV1);
}

int host_aco_patch_by_name_v2(const host_aco_container* c, const char* name, uint32_t value) {
  return patch_named(c, name, value, kLocationV2);
}

int host_aco_patch_by_name(const host_aco_container* c, const char* name, uint32_t value) {
  if (!usable(c)) return -1;
  return patch_named(c, name, value, patch_location_size(c));
}

int host_aco_patch_by_encoded_id_v1(const host_aco_container* c, uint32_t buffer_id, uint32_t value) {
  return patch_encoded(c, buffer_id, value, kLocationV1);
}

int host_aco_patch_by_encoded_id_v2(const host_aco_container* c, uint32_t buffer_id, uint32_t value) {
  return patch_encoded(c, buffer_id, value, kLocationV2);
}

int host_aco_patch_by_encoded_id(const host_aco_container* c, uint32_t buffer_id, uint32_t value) {
  if (!usable(c)) return -1;
  return patch_encoded(c, buffer_id, value, patch_location_size(c));
}

int host_aco_global_patch(const host_aco_container* c, uint32_t value) {
  if (!usable(c) || c->patch_table == nullptr) return -1;
  const uint32_t count = rd32(c->header + kPatchCount);
  if (count == 0) return -1;
  const uint32_t location_size = patch_location_size(c);
  int status = -1;
  uint32_t visited = 0;
  walk_records(c, [&](uint32_t i, const uint8_t* rec) {
    status = patch_everywhere(c, static_cast<uint16_t>(i), value + rd32(rec + 4), location_size);
    ++visited;
    return false;
  });
  // A count beyond the records the table holds: the last record counted
  // does not exist, so its patch failed.
  return visited == count ? status : -1;
}

int host_aco_get_variable_info(const host_aco_container* c, const char* name, host_aco_location* out) {
  const uint8_t* rec = usable(c) ? named_record(c, name) : nullptr;
  if (rec == nullptr || out == nullptr) return -1;
  uint16_t count = 0;
  const uint8_t* loc = record_locations(rec, info_location_size(c), count);
  if (loc == nullptr || count == 0) return -1;
  *out = read_location(loc);
  return 0;
}

uint32_t host_aco_get_variable_address(const host_aco_container* c, const char* name) {
  const uint8_t* rec = usable(c) ? named_record(c, name) : nullptr;
  if (rec == nullptr) return 0xFFFFFFFF;
  uint16_t count = 0;
  if (record_locations(rec, info_location_size(c), count) == nullptr || count == 0) return 0xFFFFFFFF;
  return rd32(rec + 4);
}

int host_aco_get_variable_info_by_encoded_id(const host_aco_container* c, uint32_t buffer_id, host_aco_location** out,
                                             uint32_t* count_out) {
  const uint8_t* rec = usable(c) ? encoded_record(c, buffer_id) : nullptr;
  if (rec == nullptr || out == nullptr || count_out == nullptr) return -1;
  const uint32_t location_size = info_location_size(c);
  uint16_t count = 0;
  const uint8_t* loc = record_locations(rec, location_size, count);
  if (loc == nullptr || count == 0) return -1;
  auto* array = static_cast<host_aco_location*>(std::calloc(count, sizeof(host_aco_location)));
  if (array == nullptr) return -1;
  for (uint16_t i = 0; i < count; ++i, loc += location_size) array[i] = read_location(loc);
  *count_out = count;
  *out = array;
  return 0;
}

int host_aco_get_num_loc_by_enc_id(const host_aco_container* c, uint32_t buffer_id, uint32_t* count_out) {
  const uint8_t* rec = usable(c) ? encoded_record(c, buffer_id) : nullptr;
  if (rec == nullptr || count_out == nullptr) return -1;
  const uint16_t count = rd16(rec + 8);
  if (count == 0) return -1;
  *count_out = count;
  return 0;
}

int host_BitBucket_PushBits(host_BitBucket* bucket, uint8_t value, uint32_t shift, uint32_t bit_count) {
  if (bucket == nullptr || bucket->index < 0 || bucket->pos < 0 || bucket->pos > 7) return -1;
  const uint32_t b = shift >= 32 ? 0 : static_cast<uint32_t>(value) >> shift;
  const uint32_t pos = static_cast<uint32_t>(bucket->pos), index = static_cast<uint32_t>(bucket->index);
  const uint32_t end_bit = index * 8 + pos + bit_count;
  // Refuse a push whose bits would land beyond the 16th byte.
  if (bit_count > 8 || index >= sizeof(bucket->data) || end_bit > kBucketBits) return -1;
  bucket->data[index] = static_cast<uint8_t>(bucket->data[index] | (b << pos));
  if (pos + bit_count < 8) {
    bucket->pos = static_cast<int32_t>(pos + bit_count);
    return 0;
  }
  const uint32_t new_pos = (pos + bit_count) % 8;
  bucket->index = static_cast<int32_t>(index + 1);
  bucket->pos = static_cast<int32_t>(new_pos);
  if (new_pos != 0) bucket->data[index + 1] = static_cast<uint8_t>(bucket->data[index + 1] | (b >> (bit_count - new_pos)));
  return 0;
}

}  // extern "C"

std::vector<host_aco_location> host_aco_patch_locations(const host_aco_container* c, uint32_t buffer_id) {
  std::vector<host_aco_location> out;
  const uint8_t* rec = usable(c) ? encoded_record(c, buffer_id) : nullptr;
  if (rec == nullptr) return out;
  const uint32_t location_size = patch_location_size(c);
  uint16_t count = 0;
  const uint8_t* loc = record_locations(rec, location_size, count);
  if (loc == nullptr) return out;
  out.reserve(count);
  for (uint16_t i = 0; i < count; ++i, loc += location_size) out.push_back(read_location(loc));
  return out;
}
