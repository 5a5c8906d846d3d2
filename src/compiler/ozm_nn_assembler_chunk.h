#ifndef OZM_NN_ASSEMBLER_CHUNK_H
#define OZM_NN_ASSEMBLER_CHUNK_H

#include <cstdint>
#include <iosfwd>
#include <vector>

#include "compiler/ozm_nn_aco_format.h"
#include "compiler/ozm_nn_assember_layer_obj.h"
#include "graph/ozm_nn_export.h"

class npu_section;
class ozm_nn_assembler_extern;

// One chunk of the network blob: a header with an entry per kind of block
// present, then the blocks of all its layers' CAL, DMA, CPC and custom
// pieces in that order. The chunk lays its layers out as they are added;
// their patch records go to the blob's tables, stamped with this chunk's id
// and located relative to their block until update_location makes them
// chunk offsets.
class OZM_NN_EXPORT ozm_nn_assembler_chunk {
public:
    ozm_nn_assembler_chunk(ozm_nn_assembler_extern& tables, uint32_t alignment);
    virtual ~ozm_nn_assembler_chunk();

    ozm_nn_assembler_chunk(const ozm_nn_assembler_chunk&) = delete;
    ozm_nn_assembler_chunk& operator=(const ozm_nn_assembler_chunk&) = delete;

    // Sizes each section of the layer once, reserves its piece in its
    // block and hands its patch records on. 5, with nothing changed, for a
    // layer without a CPC section; otherwise 8 when a section failed to
    // report a usable size (the layer is still added) or 5 when a block
    // would pass 32-bit sizes, else 0.
    uint32_t add_layer(ozm_nn_assember_layer_obj& layer, uint32_t cpc_opt);
    // Stamps a copy of each of the section's records with this chunk's id,
    // moves it by offset and adds it to the tables; 0.
    uint32_t update_patch_info(npu_section& section, uint32_t offset);
    // Lays the present blocks out behind the entry table; the chunk size.
    uint32_t update_chunk_size();
    uint32_t get_chunk_size() const { return chunk_size_; }
    // The number of entries never shrinks below the kinds present so far.
    void update_section_count();
    void set_chunk_id(uint32_t id) { chunk_id_ = id; }
    uint32_t get_chunk_id() const { return chunk_id_; }
    // The next chunk's size is stored only when it is at most 32768; 5
    // otherwise (the offset is stored either way).
    uint32_t set_next_chunk_info(uint32_t offset, uint32_t size);
    // Makes this chunk's patch locations offsets from the chunk start; 0.
    uint32_t update_location();

    // Chunk header, entries and the padding before the first block; 0.
    uint32_t write_chunk_header(std::ostream& out) const;
    // The whole chunk: 0; 8 when a section fails to write its piece; 3 when
    // the stream fails or a block's pieces do not add up to the sizes the
    // sections reported.
    uint32_t write_aco(std::ostream& out);

    uint32_t layer_count() const { return layer_count_; }
    const std::vector<ozm_nn_assember_layer_obj>& layers() const { return layers_; }
    bool present(ozm_nn_aco::kind k) const { return present_[k] != 0; }
    uint32_t block_offset(ozm_nn_aco::kind k) const { return block_offset_[k]; }
    uint32_t block_size(ozm_nn_aco::kind k) const { return block_size_[k]; }
    uint32_t section_count(ozm_nn_aco::kind k) const { return section_count_[k]; }
    uint32_t entry_count() const { return entry_count_; }
    uint32_t next_chunk_offset() const { return next_offset_; }
    uint32_t next_chunk_size() const { return next_size_; }

private:
    // Sizes one section and reserves its piece at the end of the kind's
    // block; piece_offset receives where it starts inside the block.
    uint32_t place(npu_section& section, ozm_nn_aco::kind k, uint32_t& piece_offset, uint32_t& piece_size);
    uint32_t write_cal_block(std::ostream& out);
    uint32_t write_dma_block(std::ostream& out);
    uint32_t write_cpc_block(std::ostream& out);
    uint32_t write_custom_block(std::ostream& out);
    // After a block's pieces: the stream must be good and, when it reports
    // positions, hold exactly the block's size since start.
    uint32_t check_block(std::ostream& out, int64_t start, ozm_nn_aco::kind k) const;
    // check_block, then the block's padding.
    uint32_t finish_block(std::ostream& out, int64_t start, ozm_nn_aco::kind k) const;

    ozm_nn_assembler_extern* tables_;
    uint32_t padding_[ozm_nn_aco::kKindCount] = {};
    uint32_t block_offset_[ozm_nn_aco::kKindCount] = {};
    uint32_t section_count_[ozm_nn_aco::kKindCount] = {};
    uint8_t present_[ozm_nn_aco::kKindCount] = {};
    uint32_t layer_count_ = 0;
    uint32_t chunk_size_ = 0;
    uint32_t chunk_id_ = 0;
    uint32_t next_offset_ = 0;
    uint32_t next_size_ = 0;
    std::vector<ozm_nn_assember_layer_obj> layers_;
    uint32_t block_size_[ozm_nn_aco::kKindCount] = {};
    uint32_t running_count_[ozm_nn_aco::kKindCount] = {};
    uint32_t alignment_;
    uint32_t entry_count_ = 0;
};

#endif
