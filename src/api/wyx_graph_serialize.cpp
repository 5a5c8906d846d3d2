/*
 * Writes a compiled network into one flat buffer and rebuilds a graph context from such a buffer.
 * The parts follow each other in a fixed order: header, settings, payload block, network block,
 * three data blocks (blob, network data, intermediates), buffer descriptions with inputs first,
 * and io entries. Writer and reader share these offsets, so a change to one needs the same change
 * in the other. Reading has two phases: check_header and check_blocks validate the buffer and note
 * where the parts lie, and only then does wyx_read_network allocate and copy.
 */
#include "api/wyx_graph_serialize.h"

#include <cstring>

#include "api/wyx_compiler_controller.h"
#include "api/wyx_graph_context.h"
#include "graph/ozm_nn_checked_size.h"
#include "runtime/allocator_api.h"
#include "runtime/os_layer.h"
#include "runtime/wyx_device_memory.h"
#include "runtime/wyx_log.h"
#include "runtime/wyx_memory_layout.h"
#include "runtime/wyx_network_info.h"

namespace {

// Seven words. The reader insists on this exact size, so a longer settings block would make
// earlier buffers unreadable.
constexpr uint32_t kSettingsSize = 28;
constexpr uint32_t kPayloadSize = 20;
// Nine words, a minimum for the reader: it steps over the block by its stored size, so a longer
// one is accepted.
constexpr uint32_t kNetworkBlockSize = 36;
// Three words: the header's own size, the size of the data and its id.
constexpr uint32_t kDataBlockHeader = 12;
// This size and the next come from in-memory structs that are copied whole, so changing either
// struct changes the stored format.
constexpr uint32_t kEntrySize = sizeof(wyx_io_entry);
constexpr uint32_t kDescSize = sizeof(wyx_buffer_desc);
constexpr uint32_t kAlignment = 1024;
constexpr uint32_t kReadAccess = 1;
constexpr uint64_t kWriteSync = 2;

// Blocks after the blob start wherever its size puts them, so words may be unaligned and are
// copied bytewise, in the host's byte order.
void put32(uint8_t* at, uint32_t v) { std::memcpy(at, &v, 4); }

uint32_t get32(const uint8_t* at) {
    uint32_t v;
    std::memcpy(&v, at, 4);
    return v;
}

// A bounded walk over the caller's buffer: every read is checked against
// its end first.
class reader {
public:
    reader(const uint8_t* data, uint64_t length) : data_(data), length_(length) {}

    // Comparing with length_ - at avoids a sum that could wrap. For a length of 100, at = 96 with
    // size 8 fails because 8 > 4. An `at` past the end is refused before the subtraction.
    bool fits(uint64_t at, uint64_t size) const { return at <= length_ && size <= length_ - at; }
    // word() and at() do not check anything themselves; a fits() covering the range must have
    // succeeded first.
    uint32_t word(uint64_t at) const { return get32(data_ + at); }
    const uint8_t* at(uint64_t offset) const { return data_ + offset; }

private:
    const uint8_t* data_;
    uint64_t length_;
};

// Where the parts of a checked buffer lie.
struct layout {
    // All positions are byte offsets from the start of the buffer, valid only once check_blocks
    // has returned 0.
    uint64_t blob;
    uint32_t blob_size;
    uint64_t network_data;
    uint32_t network_data_size;
    uint32_t network_data_id;
    uint32_t intermediate_size;
    uint32_t intermediate_id;
    uint64_t records;  // first description record
    uint64_t entries;  // io entries
};

bool known_quant_kind(uint32_t kind) {
    return kind == WYX_QUANT_NONE || kind == WYX_QUANT_TF8 || kind == WYX_QUANT_FLOAT || kind == WYX_QUANT_TF32 ||
           kind == WYX_QUANT_TF16 || kind == WYX_QUANT_SIGNED_TF8 || kind == WYX_QUANT_SIGNED_TF16;
}

// The byte size the runtime gives a description, in 64 bits; false when it
// does not fit the runtime's 32-bit size. Only the strides that size the
// buffer count: the batch stride alone when there is one (it is the size of
// one batch), the depth-32 rows, or the product of the strides.
bool described_bytes(const wyx_buffer_desc& desc, uint64_t& bytes) {
    constexpr uint64_t kLimit = ozm_nn_checked_size::kU32Limit;
    const wyx_buffer_dim* d = desc.dims;
    if (desc.num_dims == 4 && d[3].dim_type == WYX_DIM_BATCH) {
        // This value needs no limit check, since one 32-bit stride is the whole size.
        bytes = d[3].stride;
        return true;
    }
    if (d[0].dim_type == WYX_DIM_X && d[0].block_size == 32) {
        // Rounds the depth up to full groups of 32: a stride of 40 becomes 71 / 32 * 32 = 64. With
        // 1-byte elements, 10 columns and 5 rows the buffer is 64 * 1 * 10 * 5 = 3200 bytes.
        const uint64_t depth_row = (uint64_t{d[1].stride} + 31) / 32 * 32;
        return ozm_nn_checked_size::mul(depth_row, d[1].element_size, kLimit, bytes) &&
               ozm_nn_checked_size::mul(bytes, d[0].stride, kLimit, bytes) &&
               ozm_nn_checked_size::mul(bytes, d[2].stride, kLimit, bytes);
    }
    // The innermost stride already includes the element size, so no further factor is needed:
    // strides 16, 3 and 2 give 96 bytes.
    bytes = 1;
    for (uint32_t i = 0; i < desc.num_dims; ++i) {
        if (!ozm_nn_checked_size::mul(bytes, d[i].stride, kLimit, bytes)) {
            return false;
        }
    }
    return true;
}

// A description the execute path, the conversion workers and the CPU tail
// can trust: a dimension count within the array, a size that is exactly
// what the runtime computes from it (the batch record's stride, which the
// writer sets to the buffer's size, or the depth-32 rows rounded to their
// 32 lanes), and a layout whose elements all lie inside a buffer of that
// size, so that nothing a restored description says can move a read or
// write past its buffer. The size may exceed what the stored records
// address (a compiled buffer keeps room for blocks its layers read or write
// past the elements); what an execute copies or fills stops at what they
// address.
bool valid_description(const wyx_buffer_desc& desc, uint32_t size) {
    // The dimension count has to be tested first, because described_bytes loops up to it over a
    // fixed array.
    if (desc.num_dims < 1 || desc.num_dims > WYX_MAX_BUFFER_DIMS || !known_quant_kind(desc.quant_kind)) {
        return false;
    }
    uint64_t bytes = 0;
    // Equality, not an upper bound: a stored size that differs from the computed one in either
    // direction is refused.
    if (!described_bytes(desc, bytes) || bytes != size) {
        return false;
    }
    wyx_memory_layout layout;
    return get_memory_layout(desc, layout) != WYX_LAYOUT_INVALID && layout.span <= size;
}

// Reads nothing until the whole header is known to fit, then tests the fields one by one. `length`
// must be the length the reader was built with, as the stored size is compared with it.
int32_t check_header(const reader& r, uint32_t length, wyx_network_context* log_ctx) {
    if (!r.fits(0, WYX_SERIAL_HEADER_SIZE)) {
        WYX_LOGE(log_ctx, "do_graph_deserialize: deserialize buffer size: %d doesnt match header contents %d",
                 length, WYX_SERIAL_HEADER_SIZE);
        return WYX_SERIAL_BAD_HEADER;
    }
    // Four bytes are compared, so the terminating zero after the three letters is part of the
    // signature.
    if (std::memcmp(r.at(0), "WYX", 4) != 0) {
        WYX_LOGE(log_ctx, "do_graph_deserialize: Invalid signature");
        return WYX_SERIAL_BAD_HEADER;
    }
    const uint32_t header_size = r.word(4);
    if (header_size != WYX_SERIAL_HEADER_SIZE) {
        WYX_LOGE(log_ctx, "do_graph_deserialize: Invalid header size %d, expecting %d", header_size,
                 WYX_SERIAL_HEADER_SIZE);
        return WYX_SERIAL_BAD_HEADER;
    }
    const uint32_t version = r.word(8);
    // An older file version is accepted and only a newer one refused, while the NN, compiler and
    // execution values below must match exactly.
    if (version > WYX_SERIAL_FILE_VERSION) {
        WYX_LOGE(log_ctx, "do_graph_deserialize: Invalid version 0x%x, expecting <= 0x%x", version,
                 WYX_SERIAL_FILE_VERSION);
        return WYX_SERIAL_BAD_HEADER;
    }
    // The word at 16 counts the bytes after the header. The sum is made in 64 bits so that a huge
    // stored value cannot wrap round to the real length. Missing and surplus bytes are both
    // refused.
    const uint64_t contents = uint64_t{header_size} + r.word(16);
    if (contents != length) {
        WYX_LOGE(log_ctx, "do_graph_deserialize: deserialize buffer size: %d doesnt match header contents %d",
                 length, static_cast<uint32_t>(contents));
        return WYX_SERIAL_BAD_HEADER;
    }
    if (r.word(40) != WYX_NN_VERSION) {
        WYX_LOGE(log_ctx, "do_graph_deserialize: NN version mismatch - Saved as: %d vs expected %d", r.word(40),
                 WYX_NN_VERSION);
        return WYX_SERIAL_BAD_HEADER;
    }
    if (r.word(24) != WYX_SERIAL_EXECUTION_TYPE) {
        WYX_LOGE(log_ctx, "do_graph_deserialize: Execution environment was: %d vs expected %d", r.word(24),
                 WYX_SERIAL_EXECUTION_TYPE);
        return WYX_SERIAL_BAD_HEADER;
    }
    if (r.word(36) != WYX_SERIAL_COMPILER_VERSION) {
        WYX_LOGE(log_ctx, "do_graph_deserialize: Compiler version mismatch - Saved as: %d vs expected %d",
                 r.word(36), WYX_SERIAL_COMPILER_VERSION);
        return WYX_SERIAL_BAD_HEADER;
    }
    // The firmware and driver words are only logged, not compared.
    WYX_LOGV(log_ctx, "---- Header Info ----");
    WYX_LOGV(log_ctx, "File Ver: 0x%x, NN Ver: 0x%x, Exe Type: 0x%x", version, r.word(40), r.word(24));
    WYX_LOGV(log_ctx, "Compiler Ver: 0x%x, FW Ver: 0x%x, Drv Ver: 0x%x", r.word(36), r.word(48), r.word(44));
    WYX_LOGV(log_ctx, "---------------------");
    return 0;
}

// A malformed payload block and a failed allocation share this code, so the caller cannot tell
// them apart from the status.
int32_t payload_error(wyx_network_context* log_ctx) {
    WYX_LOGE(log_ctx, "wyx_zubrant_runtime_deserialize_network error: %d", 1);
    return WYX_SERIAL_ALLOC_FAILED;
}

int32_t bad_block(wyx_network_context* log_ctx, const char* what, uint64_t at) {
    WYX_LOGE(log_ctx, "do_graph_deserialize: %s at %llu does not fit the buffer", what,
             static_cast<unsigned long long>(at));
    return WYX_SERIAL_BAD_BUFFER;
}

// A block of a size word and two words (size and id) followed by `size`
// bytes of data that may be absent (intermediates); returns the offset
// after it, 0 when it does not fit.
uint64_t data_block(const reader& r, uint64_t at, bool with_bytes, uint32_t& size, uint32_t& id, uint64_t& bytes) {
    // The three header words are read only after they are known to fit; then the stated header
    // size is checked as well, since it may be larger than three words.
    if (!r.fits(at, kDataBlockHeader)) {
        return 0;
    }
    const uint32_t header = r.word(at);
    size = r.word(at + 4);
    id = r.word(at + 8);
    if (header < kDataBlockHeader || !r.fits(at, header)) {
        return 0;
    }
    // Data starts after the stated header, not after 12 bytes. A block at 200 with a header of 12
    // and a size of 100 has its data at 212 and returns 312; without bytes it returns 212. A real
    // result is at least 12, so 0 is free to mean failure.
    bytes = at + header;
    const uint64_t data = with_bytes ? size : 0;
    return r.fits(bytes, data) ? bytes + data : 0;
}

// Checks every block, count and record against the buffer; fills `l`, the
// network block's words into `info` and the settings.
int32_t check_blocks(const reader& r, wyx_network_info* info, wyx_network_settings* settings, layout& l,
                     wyx_network_context* log_ctx) {
    // The order of these tests matters: the size word must fit before it is read, and the whole
    // block before the words in it are.
    const uint64_t s = WYX_SERIAL_HEADER_SIZE;
    if (!r.fits(s, 4) || r.word(s) != kSettingsSize || !r.fits(s, kSettingsSize)) {
        WYX_LOGE(log_ctx, "wyx_zubrant_runtime_deserialize_network error: mismatch in expected structure size");
        return WYX_SERIAL_BAD_BUFFER;
    }
    settings->cpu_tail_flags = r.word(s + 8);
    settings->prealloc_groups = r.word(s + 16);
    settings->host_execution = r.word(s + 20);
    settings->dsp_flags = r.word(s + 24);

    const uint64_t p = s + kSettingsSize;
    if (!r.fits(p, 8)) {
        return bad_block(log_ctx, "payload block", p);
    }
    // Between 8 and 20 bytes are accepted because only the first two words are read. The fits()
    // test at `n` below also proves that the whole payload block lies inside the buffer.
    const uint32_t payload_size = r.word(p);
    if (payload_size > kPayloadSize || payload_size < 8 || r.word(p + 4) != 1) {
        return payload_error(log_ctx);
    }
    const uint64_t n = p + payload_size;
    if (!r.fits(n, 4) || r.word(n) < kNetworkBlockSize || !r.fits(n, r.word(n))) {
        return bad_block(log_ctx, "network block", n);
    }
    const uint32_t inputs = r.word(n + 8);
    const uint32_t outputs = r.word(n + 12);
    // `info` is filled while later blocks are still unchecked, so after a failure its contents are
    // partial and must be discarded.
    info->num_layers = r.word(n + 16);
    info->power_level = r.word(n + 20);
    info->dcvs_value = r.word(n + 24);
    info->reserved = r.word(n + 28);
    info->flags = r.word(n + 32);

    // The next block is located by the size stored in this one, which lets a longer network block
    // pass.
    uint64_t at = n + r.word(n);
    uint32_t blob_id = 0;
    at = data_block(r, at, true, l.blob_size, blob_id, l.blob);
    // A network without a blob has nothing to run, so an empty one is an error here, while empty
    // network data is allowed.
    if (at == 0 || l.blob_size == 0) {
        return bad_block(log_ctx, "blob block", at);
    }
    // The limit for both steps below is the blob's own size, so the minimum bytes of all layers
    // plus the blob's header must fit inside it.
    uint64_t layers_bytes = 0;
    // The layer count sizes what execute asks the firmware for, so it is
    // bounded by what the blob can hold before anything trusts it.
    if (!ozm_nn_checked_size::mul(info->num_layers, WYX_SERIAL_MIN_LAYER_BYTES, l.blob_size, layers_bytes) ||
        !ozm_nn_checked_size::add(layers_bytes, WYX_SERIAL_BLOB_HEADER_SIZE, l.blob_size, layers_bytes)) {
        WYX_LOGE(log_ctx, "do_graph_deserialize: %u layers do not fit a blob of %u bytes", info->num_layers,
                 l.blob_size);
        return WYX_SERIAL_BAD_BUFFER;
    }
    at = data_block(r, at, true, l.network_data_size, l.network_data_id, l.network_data);
    if (at == 0) {
        return bad_block(log_ctx, "network data block", at);
    }
    // Intermediates are working memory: only their size and id are stored, so this block has no
    // bytes to locate.
    uint64_t unused = 0;
    at = data_block(r, at, false, l.intermediate_size, l.intermediate_id, unused);
    if (at == 0) {
        return bad_block(log_ctx, "intermediate block", at);
    }

    // Records are at least 692 bytes each, so the count is bounded by the
    // buffer before any array is sized from it.
    const uint64_t count = uint64_t{inputs} + outputs;
    // A network with neither inputs nor outputs is refused. The product is made in 64 bits, so two
    // large 32-bit counts cannot wrap past this test.
    if (count == 0 || !r.fits(at, count * WYX_SERIAL_RECORD_SIZE)) {
        return bad_block(log_ctx, "buffer descriptions", at);
    }
    l.records = at;
    for (uint64_t i = 0; i < count; ++i) {
        const uint32_t size = r.word(at);
        // Each record states its own size, and a longer one is stepped over in full. The bound
        // above assumed minimum sizes, so every record is checked again at its real position.
        if (size < WYX_SERIAL_RECORD_SIZE || !r.fits(at, size)) {
            return bad_block(log_ctx, "buffer description", at);
        }
        wyx_buffer_desc desc;
        // Copied out before use because the record may be unaligned in the buffer.
        std::memcpy(&desc, r.at(at + 8), kDescSize);
        if (!valid_description(desc, r.word(at + 4))) {
            WYX_LOGE(log_ctx, "do_graph_deserialize: invalid buffer description %u", static_cast<uint32_t>(i));
            return WYX_SERIAL_BAD_BUFFER;
        }
        at += size;
    }
    // No entry count is stored: the reader takes one io entry for each buffer. A network therefore
    // reads back the same only if num_io_entries equals inputs plus outputs when it is written.
    if (!r.fits(at, count * kEntrySize)) {
        return bad_block(log_ctx, "io entries", at);
    }
    l.entries = at;
    // The counts are set last, so a refused buffer does not leave counts without the arrays they
    // describe.
    info->num_inputs = inputs;
    info->num_outputs = outputs;
    info->num_io_entries = static_cast<uint32_t>(count);
    return 0;
}

// Allocates aligned memory and copies `bytes` into it; with null `bytes` the memory keeps whatever
// the allocator returned, which suits intermediates. `out` is written on success only.
bool restore_buffer(ozm_nn_allocator* allocator, uint32_t size, const uint8_t* bytes, wyx_memory_record& out) {
    wyx_memory_record* record = allocator_mem_alloc(allocator, size, kAlignment, kReadAccess);
    if (record == nullptr) {
        return false;
    }
    if (bytes != nullptr) {
        // A failed bracket is logged by the controller; the copy goes on.
        wyx_controller_sync_start(record->fd, kWriteSync);
        std::memcpy(record->cpu_addr, bytes, size);
        wyx_controller_sync_end(record->fd, kWriteSync);
    }
    out = *record;
    return true;
}

template <typename T>
T* alloc_array(uint32_t count) {
    void* p = nullptr;
    // Null means either a count of 0 or a failed allocation, so callers must look at the count to
    // tell which.
    if (count == 0 || os_mem_alloc(sizeof(T) * count, &p) != 0) {
        return nullptr;
    }
    // The records start zeroed because loading sets just their size and description; their
    // addresses stay empty. The memory is raw, so T has to be a plain struct.
    std::memset(p, 0, sizeof(T) * count);
    return static_cast<T*>(p);
}

}  // namespace

uint64_t wyx_serialized_network_size(const wyx_network_info& info) {
    // Must equal what wyx_write_network writes, which relies on it as its only bounds check. Sums
    // run in 64 bits. For a blob of 1000 bytes, no network data, 2 inputs, 1 output and 3 entries
    // this is the fixed part + 1000 + 3 records + 3 entries. Intermediates add no bytes of their
    // own.
    return uint64_t{WYX_SERIAL_FIXED_SIZE} + info.blob.size + info.network_data.size +
           uint64_t{WYX_SERIAL_RECORD_SIZE} * (uint64_t{info.num_inputs} + info.num_outputs) +
           uint64_t{kEntrySize} * info.num_io_entries;
}

int32_t wyx_write_network(const wyx_network_info& info, const wyx_network_settings& settings, uint8_t* buffer,
                          uint32_t length, wyx_network_context* log_ctx) {
    const os_timestamp start = os_get_timestamp();
    const uint64_t total = wyx_serialized_network_size(info);
    // The one capacity check: nothing below tests the space left. As `length` has 32 bits, passing
    // it also means that the total fits the 32-bit words that store it.
    if (buffer == nullptr || total > length) {
        WYX_LOGE(log_ctx, "do_graph_serialize: buffer of %u bytes, %llu needed", length,
                 static_cast<unsigned long long>(total));
        return WYX_SERIAL_BAD_BUFFER;
    }
    uint8_t* b = buffer;
    std::memcpy(b, "WYX", 4);
    put32(b + 4, WYX_SERIAL_HEADER_SIZE);
    put32(b + 8, WYX_SERIAL_FILE_VERSION);
    put32(b + 12, 0);
    // check_header adds the header size back and requires the result to equal the buffer's length,
    // so the buffer must later be passed with exactly this total, not with a larger capacity.
    put32(b + 16, static_cast<uint32_t>(total - WYX_SERIAL_HEADER_SIZE));
    put32(b + 24, WYX_SERIAL_EXECUTION_TYPE);
    put32(b + 36, WYX_SERIAL_COMPILER_VERSION);
    put32(b + 40, WYX_NN_VERSION);
    put32(b + 44, 0);
    put32(b + 48, 0);

    uint8_t* s = b + WYX_SERIAL_HEADER_SIZE;
    put32(s, kSettingsSize);
    put32(s + 8, settings.cpu_tail_flags);
    put32(s + 16, settings.prealloc_groups);
    put32(s + 20, settings.host_execution);
    put32(s + 24, settings.dsp_flags);

    uint8_t* p = s + kSettingsSize;
    put32(p, kPayloadSize);
    put32(p + 4, 1);
    put32(p + 8, 0);
    put32(p + 12, static_cast<uint32_t>(total - 80));
    put32(p + 16, 0);

    uint8_t* n = p + kPayloadSize;
    // The position in this list is the format: entry i lands at n + 4 * i, so num_layers, entry 4,
    // is what check_blocks reads at n + 16.
    const uint32_t words[] = {kNetworkBlockSize, WYX_SERIAL_FILE_VERSION, info.num_inputs, info.num_outputs,
                              info.num_layers,   info.power_level,        info.dcvs_value, info.reserved,
                              info.flags};
    for (uint32_t i = 0; i < 9; ++i) {
        put32(n + 4 * i, words[i]);
    }

    uint8_t* at = n + kNetworkBlockSize;
    put32(at, kDataBlockHeader);
    put32(at + 4, info.blob.size);
    at += kDataBlockHeader;
    // An empty part may have no address, and memcpy must not be given a null pointer even for 0
    // bytes.
    if (info.blob.size != 0) {
        std::memcpy(at, info.blob.cpu_addr, info.blob.size);
    }
    at += info.blob.size;
    put32(at, kDataBlockHeader);
    put32(at + 4, info.network_data.size);
    put32(at + 8, info.network_data_id);
    at += kDataBlockHeader;
    if (info.network_data.size != 0) {
        std::memcpy(at, info.network_data.cpu_addr, info.network_data.size);
    }
    at += info.network_data.size;
    // Only the header of this block is written; the buffer descriptions follow directly.
    put32(at, kDataBlockHeader);
    put32(at + 4, info.intermediates.size);
    put32(at + 8, info.intermediates_id);
    at += kDataBlockHeader;

    // Inputs before outputs: the records carry no direction, so the reader splits them by the
    // input count alone.
    const _wyx_buffer_v2_t* lists[] = {info.inputs, info.outputs};
    const uint32_t counts[] = {info.num_inputs, info.num_outputs};
    for (int k = 0; k < 2; ++k) {
        for (uint32_t i = 0; i < counts[k]; ++i) {
            put32(at, WYX_SERIAL_RECORD_SIZE);
            // The reader recomputes this size from the description and refuses the network if they
            // differ, so mem.size and desc must agree when writing.
            put32(at + 4, lists[k][i].mem.size);
            std::memcpy(at + 8, &lists[k][i].desc, kDescSize);
            at += WYX_SERIAL_RECORD_SIZE;
        }
    }
    if (info.num_io_entries != 0) {
        std::memcpy(at, info.io_entries, size_t{kEntrySize} * info.num_io_entries);
    }
    WYX_LOG(log_ctx, WYX_LOG_STATS, "Stats: [serialize] - overall: [%.3f] ms",
            static_cast<double>(os_elapsed_ms(start, os_get_timestamp())));
    return 0;
}

int32_t wyx_read_network(const uint8_t* buffer, uint32_t length, ozm_nn_allocator* allocator, wyx_network_info* info,
                         wyx_network_settings* settings, wyx_network_context* log_ctx) {
    // A null buffer is given length 0, so the header check fails before any byte is read.
    const reader r(buffer, buffer == nullptr ? 0 : length);
    int32_t status = check_header(r, length, log_ctx);
    if (status != 0) {
        return status;
    }
    layout l{};
    // From here on the offsets in `l` and the counts in `info` are known to fit, which is why the
    // copies below have no bounds checks.
    status = check_blocks(r, info, settings, l, log_ctx);
    if (status != 0) {
        return status;
    }
    info->network_data_id = l.network_data_id;
    info->intermediates_id = l.intermediate_id;
    // Once one allocation fails, `ok` skips the remaining ones. Empty network data or
    // intermediates allocate nothing and leave their records as they were.
    bool ok = restore_buffer(allocator, l.blob_size, r.at(l.blob), info->blob);
    if (ok && l.network_data_size != 0) {
        ok = restore_buffer(allocator, l.network_data_size, r.at(l.network_data), info->network_data);
    }
    if (ok && l.intermediate_size != 0) {
        ok = restore_buffer(allocator, l.intermediate_size, nullptr, info->intermediates);
    }
    const uint32_t inputs = info->num_inputs;
    const uint32_t outputs = info->num_outputs;
    info->inputs = inputs != 0 ? alloc_array<_wyx_buffer_v2_t>(inputs) : nullptr;
    info->outputs = outputs != 0 ? alloc_array<_wyx_buffer_v2_t>(outputs) : nullptr;
    info->io_entries = alloc_array<wyx_io_entry>(info->num_io_entries);
    // A null array is a failure only if its count is not 0. The io arrays are freed here; memory
    // already restored came from the passed allocator and stays with it.
    if (!ok || (inputs != 0 && info->inputs == nullptr) || (outputs != 0 && info->outputs == nullptr) ||
        info->io_entries == nullptr) {
        wyx_network_info_free_io(info);
        return payload_error(log_ctx);
    }
    uint64_t at = l.records;
    // The sum cannot wrap, because check_blocks fitted this many records into the buffer. With 2
    // inputs and 1 output, i = 2 fills outputs[0].
    for (uint32_t i = 0; i < inputs + outputs; ++i) {
        _wyx_buffer_v2_t& record = i < inputs ? info->inputs[i] : info->outputs[i - inputs];
        record.mem.size = r.word(at + 4);
        std::memcpy(&record.desc, r.at(at + 8), kDescSize);
        // Steps by each record's stored size, the same walk check_blocks made, so both see the
        // same records.
        at += r.word(at);
    }
    std::memcpy(info->io_entries, r.at(l.entries), size_t{kEntrySize} * info->num_io_entries);
    return 0;
}

int32_t do_get_graph_serialize_size(wyx_graph_context* ctx, uint32_t* size) {
    if (ctx == nullptr || size == nullptr) {
        return WYX_SERIAL_BAD_BUFFER;
    }
    // A total that does not fit 32 bits is reported as size 0 with a status of 0, so a caller must
    // treat size 0 as a network that cannot be serialised.
    const uint64_t total = wyx_serialized_network_size(ctx->network_info);
    *size = total > ozm_nn_checked_size::kU32Limit ? 0 : static_cast<uint32_t>(total);
    ctx->serialized_size = *size;
    return 0;
}

int32_t do_graph_serialize(wyx_graph_context* ctx, uint8_t* buffer, uint32_t length) {
    if (ctx == nullptr) {
        return WYX_SERIAL_BAD_BUFFER;
    }
    // Initialised by position, so the order here must follow the field order of
    // wyx_network_settings.
    const wyx_network_settings settings{ctx->cpu_tail_flags, ctx->prealloc_groups, ctx->host_execution,
                                        ctx->dsp_flags};
    return wyx_write_network(ctx->network_info, settings, buffer, length, ctx->network);
}

int32_t do_graph_deserialize(const uint8_t* buffer, uint32_t length, wyx_graph_context** out) {
    const os_timestamp start = os_get_timestamp();
    // The context is created first because reading needs its allocator and its network for
    // logging.
    wyx_graph_context* ctx = do_graph_startup();
    if (ctx == nullptr) {
        return WYX_SERIAL_BAD_BUFFER;
    }
    wyx_network_settings settings{};
    const int32_t status =
        wyx_read_network(buffer, length, ctx->allocator, &ctx->network_info, &settings, ctx->network);
    if (status != 0) {
        // Discards the half-filled context together with what was read into it; `out` is left
        // untouched on failure.
        do_teardown(ctx);
        return status;
    }
    // The settings are copied only after the whole network was read, and the state changes last,
    // so the context counts as compiled only when it is complete.
    ctx->cpu_tail_flags = settings.cpu_tail_flags;
    ctx->prealloc_groups = settings.prealloc_groups;
    ctx->host_execution = settings.host_execution;
    ctx->dsp_flags = settings.dsp_flags;
    ctx->state = WYX_GRAPH_COMPILED;
    WYX_LOG(ctx->network, WYX_LOG_STATS, "Stats: [deserialize] - overall: [%.3f] ms",
            static_cast<double>(os_elapsed_ms(start, os_get_timestamp())));
    if (out != nullptr) {
        *out = ctx;
    }
    return 0;
}
