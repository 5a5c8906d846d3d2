/*
 * Parses a network blob into layers with their DMA commands and a map from patched words to symbol
 * names. The constructor does all the work in order: header, chunks, the command program in each
 * chunk, then the patch and symbol tables. The first problem sets `error_` and ends the parse, so
 * layers found earlier may remain and a caller should ask valid() before using them. The blob is
 * not copied and must outlive the reader.
 */
#include "support/dma_blob_reader.h"

#include <algorithm>
#include <cstring>

namespace wyx_test {

namespace {

constexpr uint64_t kHeaderSize = 64;
constexpr uint32_t kVersion = 0x00020001;
// A symbol record is a 2-byte index followed by 128 bytes of name.
constexpr uint32_t kSymbolRecord = 130;
constexpr uint32_t kLocationSize = 18;

// Chunk entry types.
constexpr uint16_t kEntryCpc = 1;
constexpr uint16_t kEntryDma = 2;

// Command-processor opcodes (bits 0 to 15 of a command's first word).
constexpr uint32_t kProgramLead = 0x0480;
constexpr uint32_t kConfigDma = 0x0803;
// These two lists give the length of a command, and the walk over a program depends on it. An
// opcode in neither list is an error, because the start of the next command would be unknown.
constexpr uint32_t kTwoWordOpcodes[] = {kConfigDma, 0x0801, 0x0890, 0x0892};
constexpr uint32_t kOneWordOpcodes[] = {kProgramLead, 0x0409, 0x0408, 0x0491, 0x0402, 0x0404};
constexpr uint32_t kOutputChannel = 5;

// Built byte by byte, so the result depends on neither the host's byte order nor the alignment of
// `p`. Widening first keeps the shift by 24 out of a signed int.
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
uint16_t le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

template <size_t N>
bool one_of(uint32_t v, const uint32_t (&list)[N]) {
    return std::find(std::begin(list), std::end(list), v) != std::end(list);
}

}  // namespace

dma_blob_reader::dma_blob_reader(const uint8_t* blob, uint64_t size) : blob_(blob), size_(size) {
    if (blob == nullptr || size < kHeaderSize) {
        error_ = "blob shorter than its header";
        return;
    }
    if (std::memcmp(blob, "StAr", 4) != 0 || le32(blob + 4) != kHeaderSize || le32(blob + 8) != kVersion) {
        error_ = "not a blob of format 2.1";
        return;
    }
    const uint32_t total = le32(blob + 12);
    if (total > size) {
        error_ = "blob header claims " + std::to_string(total) + " bytes of " + std::to_string(size);
        return;
    }
    // From here the header's total bounds everything, and bytes after it are ignored. A total
    // below the header size is caught by the test of `chunks_end`.
    size_ = total;
    chunk_count_ = le32(blob + 16);
    const uint32_t symbol_offset = le32(blob + 28);
    const uint32_t symbols = le32(blob + 32);
    const uint32_t patch_offset = le32(blob + 40);
    // Without symbols no patch table is read, and the chunks may run to the end of the blob.
    const uint64_t chunks_end = symbols == 0 ? size_ : patch_offset;
    if (chunks_end > size_ || chunks_end < kHeaderSize) {
        error_ = "patch table outside the blob";
        return;
    }
    if (read_chunks(chunks_end) && symbols != 0) {
        read_patches(patch_offset, symbols, symbol_offset);
    }
}

bool dma_blob_reader::read_chunks(uint64_t chunks_end) {
    uint64_t at = kHeaderSize;
    for (uint32_t n = 0; n < chunk_count_; ++n) {
        if (at + 12 > chunks_end) {
            error_ = "chunk " + std::to_string(n + 1) + " runs past the chunks";
            return false;
        }
        const uint8_t* c = blob_ + at;
        const uint32_t id = le32(c);
        const uint32_t next = le32(c + 4);
        const uint16_t entries = le16(c + 10);
        const uint64_t end = next == 0 ? chunks_end : next;
        // An end beyond `at` makes every step go forward, so a link pointing back cannot loop. A
        // zero link must belong to the last chunk and to no other. The entry table has to fit too:
        // 3 entries need 12 + 24 = 36 bytes.
        if (end <= at || end > chunks_end || (next == 0) != (n + 1 == chunk_count_) ||
            at + 12 + uint64_t{8} * entries > end) {
            error_ = "chunk " + std::to_string(id) + " does not end inside the blob";
            return false;
        }
        // Blocks in chunk order; each runs to the next one or the chunk end.
        std::vector<std::pair<uint64_t, uint16_t>> blocks;
        for (uint16_t e = 0; e < entries; ++e) {
            const uint8_t* entry = c + 12 + 8 * e;
            // Entry offsets count from the start of the chunk, while the blocks are kept as blob
            // offsets.
            const uint64_t offset = at + le32(entry + 4);
            if (offset > end) {
                error_ = "block of chunk " + std::to_string(id) + " outside it";
                return false;
            }
            blocks.emplace_back(offset, le16(entry));
        }
        std::sort(blocks.begin(), blocks.end());
        dma_blob_layer chunk;
        chunk.chunk_id = id;
        chunk.chunk_offset = at;
        uint64_t cpc = 0, cpc_end = 0;
        for (size_t b = 0; b < blocks.size(); ++b) {
            // Blocks carry no length of their own here. In a chunk ending at 200, blocks at 100
            // and 160 span 100 to 160 and 160 to 200.
            const uint64_t block_end = b + 1 < blocks.size() ? blocks[b + 1].first : end;
            if (blocks[b].second == kEntryDma) {
                chunk.dma_block = blocks[b].first;
                chunk.dma_block_end = block_end;
            } else if (blocks[b].second == kEntryCpc) {
                cpc = blocks[b].first;
                cpc_end = block_end;
            }
        }
        // The program is read only after all blocks are placed, because each layer starts as a
        // copy of `chunk` and needs its DMA bounds filled in. A chunk without a program block adds
        // no layers.
        if (cpc_end > cpc && !read_program(chunk, cpc, cpc_end)) {
            return false;
        }
        at = end;
    }
    return true;
}

bool dma_blob_reader::read_program(const dma_blob_layer& chunk, uint64_t from, uint64_t to) {
    dma_blob_layer* layer = nullptr;
    for (uint64_t at = from; at + 4 <= to;) {
        const uint32_t word = le32(blob_ + at);
        const uint32_t opcode = word & 0xFFFF;
        if (word == 0) {
            break;  // the block's padding
        }
        const bool two = one_of(opcode, kTwoWordOpcodes);
        if (!two && !one_of(opcode, kOneWordOpcodes)) {
            error_ = "unknown command word " + std::to_string(word) + " in chunk " + std::to_string(chunk.chunk_id);
            return false;
        }
        if (two && at + 8 > to) {
            error_ = "command cut off at the end of chunk " + std::to_string(chunk.chunk_id);
            return false;
        }
        if (opcode == kProgramLead) {
            layers_.push_back(chunk);
            // Taken anew after each push, since growing the vector may move its elements. Nothing
            // else pushes layers while the pointer is in use.
            layer = &layers_.back();
        } else if (layer == nullptr) {
            error_ = "command before the first program lead in chunk " + std::to_string(chunk.chunk_id);
            return false;
        } else if (opcode == kConfigDma) {
            dma_blob_command cmd;
            // The word 0x00050803 has opcode 0x0803 and channel 5, so it counts as an output.
            cmd.channel = (word >> 16) & 0xFF;
            cmd.output = cmd.channel == kOutputChannel;
            cmd.block_offset = le32(blob_ + at + 4);
            layer->dma.push_back(cmd);
        }
        at += two ? 8 : 4;
    }
    return true;
}

bool dma_blob_reader::read_patches(uint64_t patch_offset, uint32_t symbols, uint64_t symbol_offset) {
    if (symbol_offset + uint64_t{kSymbolRecord} * symbols > size_) {
        error_ = "symbol table outside the blob";
        return false;
    }
    std::vector<std::string> names(symbols);
    for (uint32_t s = 0; s < symbols; ++s) {
        const uint8_t* r = blob_ + symbol_offset + uint64_t{kSymbolRecord} * s;
        const uint16_t index = le16(r);
        if (index >= symbols) {
            error_ = "symbol index " + std::to_string(index) + " out of range";
            return false;
        }
        const char* name = reinterpret_cast<const char*>(r + 2);
        // Records name their own index, so their order is free. The length is capped because a
        // full name has no terminator.
        names[index].assign(name, strnlen(name, kSymbolRecord - 2));
    }
    uint64_t at = patch_offset;
    for (uint32_t s = 0; s < symbols; ++s) {
        if (at + 10 > symbol_offset) {
            error_ = "patch table runs into the symbol table";
            return false;
        }
        const uint16_t index = le16(blob_ + at + 2);
        const uint16_t count = le16(blob_ + at + 8);
        // A record is 10 bytes plus 18 for each location, so one with 2 locations takes 46 and
        // must end before the symbol table.
        if (index >= symbols || at + 10 + uint64_t{kLocationSize} * count > symbol_offset) {
            error_ = "patch record " + std::to_string(s) + " does not fit";
            return false;
        }
        for (uint16_t l = 0; l < count; ++l) {
            const uint8_t* loc = blob_ + at + 10 + uint64_t{kLocationSize} * l;
            // Chunk id and word offset form the key; a later location with the same key replaces
            // the name.
            patched_[{le32(loc), le32(loc + 10)}] = names[index];
        }
        at += 10 + uint64_t{kLocationSize} * count;
    }
    return true;
}

std::string dma_blob_reader::symbol_at(uint32_t chunk_id, uint32_t offset) const {
    const auto it = patched_.find({chunk_id, offset});
    return it == patched_.end() ? std::string() : it->second;
}

}  // namespace wyx_test
