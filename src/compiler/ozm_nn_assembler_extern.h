#ifndef OZM_NN_ASSEMBLER_EXTERN_H
#define OZM_NN_ASSEMBLER_EXTERN_H

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "sections/npu_patch_info.h"

// The blob's patch and symbol tables: for every buffer symbol, each place a
// section needs that buffer's address. Symbols are ordered byte-wise by
// name, and a symbol's position in that order is its index in both tables.
class OZM_NN_EXPORT ozm_nn_assembler_extern {
public:
    using symbol_map = std::map<std::string, std::vector<npu_patch_info>>;

    ozm_nn_assembler_extern();
    virtual ~ozm_nn_assembler_extern();

    ozm_nn_assembler_extern(const ozm_nn_assembler_extern&) = delete;
    ozm_nn_assembler_extern& operator=(const ozm_nn_assembler_extern&) = delete;

    // Appends a copy under its symbol, making the symbol when it is new; 0.
    uint32_t add_extern(const npu_patch_info& info);
    // Adds the block offset of its section type (1 CAL, 2 DMA, 3 CPC,
    // 6 custom) to the location of every record of the chunk; records of
    // other types are left alone. 0.
    uint32_t update_extern_location(uint32_t chunk_id, uint32_t cal_offset, uint32_t dma_offset,
                                    uint32_t cpc_offset, uint32_t custom_offset);
    // With at least one symbol, places the patch table at blob offset
    // `offset` and the symbol table behind it; without symbols nothing.
    // 0; 2 when a symbol has more locations than one record holds or there
    // are more symbols than 16-bit indexes name, 5 for an empty name or one
    // longer than its field, 5 when the tables end beyond 32-bit offsets.
    // Nothing is placed on failure.
    uint32_t update_extern_offset(uint32_t offset);
    // Padded patch table size + symbol table size; 0 without symbols.
    uint32_t get_total_size() const;
    void set_alignment(uint32_t alignment) { alignment_ = alignment; }

    // Header bytes 28 to 51 (zeros without symbols); 0.
    uint32_t write_header(std::ostream& out) const;
    // The patch table, its padding and the symbol table; nothing without
    // symbols. 0.
    uint32_t write_aco(std::ostream& out) const;
    uint32_t write_symbol_aco(std::ostream& out) const;
    // The name and zeros up to 128 bytes; 5 and nothing written for an
    // empty name or one longer than 127 bytes.
    static uint32_t write_symbol_name(std::ostream& out, const std::string& name);

    const symbol_map& symbols() const { return symbols_; }
    uint32_t symbol_count() const { return static_cast<uint32_t>(symbols_.size()); }
    uint32_t patch_table_offset() const { return patch_offset_; }
    uint32_t patch_table_size() const { return patch_size_; }
    uint32_t patch_table_padding() const { return patch_padding_; }
    uint32_t symbol_table_offset() const { return symbol_offset_; }
    uint32_t symbol_table_size() const { return symbol_size_; }

private:
    struct record_ref {
        std::vector<npu_patch_info>* list;
        size_t index;
    };

    uint32_t patch_offset_ = 0;
    uint32_t symbol_offset_ = 0;
    uint32_t patch_padding_ = 0;
    uint32_t patch_size_ = 0;  // padding included
    uint32_t symbol_size_ = 0;
    symbol_map symbols_;
    // The records of each chunk id, so that closing a chunk touches only
    // its own records rather than every record of the blob. Map nodes do
    // not move, so a list pointer stays valid as the map grows.
    std::unordered_map<uint32_t, std::vector<record_ref>> by_chunk_;
    uint32_t alignment_ = 16;
};

#endif
