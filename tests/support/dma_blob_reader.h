#ifndef WYX_TESTS_DMA_BLOB_READER_H
#define WYX_TESTS_DMA_BLOB_READER_H

// Reads a network blob as the transfer checks need it: the chunks, each
// layer's command-processor program with the DMA images it configures, and
// the patch table that names the buffer each patched word addresses.
// Offsets, counts and sizes are checked against the blob before they are
// followed; a blob that does not hold together is invalid with a reason.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wyx_test {

// One config_dma command of a layer's program.
struct dma_blob_command {
    bool output = false;       // the write channel (channel 5)
    uint32_t channel = 0;      // the channel the command names: a read's TCM
    uint32_t block_offset = 0;  // where the image starts in its chunk's DMA block
};

struct dma_blob_layer {
    uint32_t chunk_id = 0;
    uint64_t chunk_offset = 0;     // blob offset of the chunk
    uint64_t dma_block = 0;        // blob offset of the chunk's DMA block
    uint64_t dma_block_end = 0;    // blob offset where the block ends
    std::vector<dma_blob_command> dma;  // in program order
};

class dma_blob_reader {
public:
    dma_blob_reader(const uint8_t* blob, uint64_t size);

    bool valid() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    const std::vector<dma_blob_layer>& layers() const { return layers_; }

    // The symbol ("$_<id>") whose patch record overwrites the 32-bit word
    // at `offset` bytes into chunk `chunk_id`; empty when none does.
    std::string symbol_at(uint32_t chunk_id, uint32_t offset) const;

    const uint8_t* data() const { return blob_; }
    uint64_t size() const { return size_; }

private:
    bool read_chunks(uint64_t chunks_end);
    bool read_program(const dma_blob_layer& chunk, uint64_t from, uint64_t to);
    bool read_patches(uint64_t patch_offset, uint32_t symbols, uint64_t symbol_offset);

    const uint8_t* blob_;
    uint64_t size_;
    uint32_t chunk_count_ = 0;
    std::vector<dma_blob_layer> layers_;
    std::map<std::pair<uint32_t, uint32_t>, std::string> patched_;
    std::string error_;
};

}  // namespace wyx_test

#endif
