/*
 * Gathers layers into one chunk of the network blob and writes it out. Adding a layer gives each
 * of its sections an offset inside the block of its kind and hands its patch records to the shared
 * tables. Once the layers are in, the entry count must be settled before the chunk size, because
 * the entry table's length moves every block; the size pass in turn fixes the block offsets that
 * the patch locations and the header need. Writing comes last and checks the bytes produced
 * against the sizes recorded at placement.
 */
#include "compiler/ozm_nn_assembler_chunk.h"

#include <ostream>

#include "compiler/ozm_nn_aco_data.h"
#include "compiler/ozm_nn_assembler_extern.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_logging.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_cpc_section.h"
#include "sections/npu_custom_cmd_section.h"
#include "sections/npu_dma_section.h"

using namespace ozm_nn_aco;

namespace {

// A block stays below 1 GiB, so that four blocks, their paddings and the
// chunk header always fit the 32-bit chunk size.
constexpr uint64_t kMaxBlockSize = 0x40000000;

// The CPC unit whose configuration address each DMA slot's piece gives,
// in npu_data_type order: the output goes to the output channel, the second
// input to input channel 4.
constexpr npu_cpc_configure_type kCpcUnitOfSlot[npu_data_type_count] = {
    NPU_CPC_DMA_INPUT,
    NPU_CPC_DMA_WEIGHT,
    NPU_CPC_DMA_BIAS,
    NPU_CPC_DMA_COEFF,
    NPU_CPC_DMA_OUTPUT,
    NPU_CPC_DMA_INPUT2,
};

}  // namespace

// The tables are kept by pointer and not owned, so they must outlive the chunk. The alignment must
// be a power of two, as the padding is computed with a mask.
ozm_nn_assembler_chunk::ozm_nn_assembler_chunk(ozm_nn_assembler_extern& tables, uint32_t alignment)
    : tables_(&tables), alignment_(alignment) {}

ozm_nn_assembler_chunk::~ozm_nn_assembler_chunk() = default;

// Appends one section to the end of its kind's block. With pieces of 100 and 40 bytes, the first
// gets offset 0 and the second offset 100.
uint32_t ozm_nn_assembler_chunk::place(npu_section& section, kind k, uint32_t& piece_offset,
                                       uint32_t& piece_size) {
    int size = 0;
    uint32_t status = OZM_NN_STATUS_OK;
    if (section.get_size(size) != 0 || size < 0) {
        status = OZM_NN_STATUS_KERNEL;
    }
    // A failed section is still placed with the size it reported, so the
    // layer's record stays whole; the status fails the compile.
    piece_size = size < 0 ? 0 : static_cast<uint32_t>(size);
    // The sum is taken in 64 bits so that it cannot wrap before the comparison. A rejected piece
    // leaves the block's size, its presence flag and the patch tables untouched.
    if (block_size_[k] + static_cast<uint64_t>(piece_size) > kMaxBlockSize) {
        ozm_nn_logging::error("network blob: section %s of %u bytes does not fit the %s block of chunk %u\n",
                              section.getName().c_str(), piece_size, kKinds[k].name, chunk_id_);
        piece_size = 0;
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    piece_offset = block_size_[k];
    // This uses the offset from before the block grows, which is where the piece starts.
    update_patch_info(section, piece_offset);
    block_size_[k] += piece_size;
    // Presence is separate from size: a section of zero bytes still gives its kind an entry in the
    // chunk's table.
    present_[k] = 1;
    return status;
}

// Places the sections of a layer and keeps a copy of its record. A CPC section is required, and
// without one nothing is changed. On other failures the layer is still recorded and counted, and
// the status tells the caller.
uint32_t ozm_nn_assembler_chunk::add_layer(ozm_nn_assember_layer_obj& layer, uint32_t cpc_opt) {
    if (layer.cpc == nullptr) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t status = OZM_NN_STATUS_OK;
    uint32_t piece = 0;
    layer.cal_offset = 0;
    if (layer.cal != nullptr) {
        status |= place(*layer.cal, KIND_CAL, layer.cal_offset, layer.cal_size);
        running_count_[KIND_CAL] += 1;
    }
    // All slots are cleared first because the placing loop stops at the first failure, and the
    // slots it doesn't reach must still read 0.
    for (uint32_t slot = 0; slot < npu_data_type_count; ++slot) {
        layer.dma_offset[slot] = 0;
    }
    for (uint32_t slot = 0; slot < npu_data_type_count && status == OZM_NN_STATUS_OK; ++slot) {
        if (layer.dma[slot] != nullptr) {
            status |= place(*layer.dma[slot], KIND_DMA, layer.dma_offset[slot], piece);
            running_count_[KIND_DMA] += 1;
        }
    }
    // The option is set before placement, so the section already has it when it is asked for its
    // size.
    layer.cpc->setCpcOpt(cpc_opt != 0);
    uint32_t cpc_offset = 0;
    status |= place(*layer.cpc, KIND_CPC, cpc_offset, piece);
    int entries = 0;
    layer.cpc->get_entry_count(entries);
    // CPC counts the entries of the programs, while the other kinds count sections: layers with 5
    // and 7 entries add 12 here.
    running_count_[KIND_CPC] += entries < 0 ? 0 : static_cast<uint32_t>(entries);
    layer.custom_offset = 0;
    if (layer.custom != nullptr) {
        status |= place(*layer.custom, KIND_CUSTOM, layer.custom_offset, piece);
        running_count_[KIND_CUSTOM] += 1;
    }
    // The record is copied only after placement, since the writers later read the offsets and the
    // CAL size from the copy.
    layers_.push_back(layer);
    ++layer_count_;
    return status;
}

// Works on copies, so the section's own records keep their section-relative locations. A record at
// location 8 of a piece placed at offset 100 enters the tables as 108, still relative to the
// block.
uint32_t ozm_nn_assembler_chunk::update_patch_info(npu_section& section, uint32_t offset) {
    for (const npu_patch_info& record : section.get_patch_info()) {
        npu_patch_info placed = record;
        placed.chunk_id = chunk_id_;
        placed.location += offset;
        tables_->add_extern(placed);
    }
    return OZM_NN_STATUS_OK;
}

// The entry count only grows here: it is raised to the number of kinds present and never lowered.
void ozm_nn_assembler_chunk::update_section_count() {
    uint32_t kinds = 0;
    for (uint32_t k = 0; k < kKindCount; ++k) {
        kinds += present_[k];
    }
    if (kinds > entry_count_) {
        entry_count_ = kinds;
    }
}

// Lays the blocks out behind the header. With alignment 16 and three entries the header takes 36
// bytes, so 12 zeros put the CAL block at 48. If that block has 100 bytes, DMA starts at 148; 40
// bytes of DMA and 8 of padding put the next block at 196.
uint32_t ozm_nn_assembler_chunk::update_chunk_size() {
    uint32_t s = kChunkHeaderSize + kEntrySize * entry_count_;
    if (present_[KIND_CAL]) {
        // Only a CAL block is aligned at its start; every block is padded
        // to the alignment at its end except the CAL block.
        padding_[KIND_CAL] = padding(s, alignment_);
        block_offset_[KIND_CAL] = s + padding_[KIND_CAL];
        s = block_offset_[KIND_CAL] + block_size_[KIND_CAL];
    }
    for (uint32_t k = KIND_DMA; k < kKindCount; ++k) {
        if (present_[k]) {
            block_offset_[k] = s;
            padding_[k] = padding(block_size_[k], alignment_);
            s += block_size_[k] + padding_[k];
        }
    }
    // The header writes these copies, so its counts match the layers present when the size was
    // last computed.
    for (uint32_t k = 0; k < kKindCount; ++k) {
        section_count_[k] = running_count_[k];
    }
    chunk_size_ = s;
    return chunk_size_;
}

// The limit also keeps the size within the header's 16-bit field. An oversized value is refused
// and the earlier size stays, but the offset has already been stored.
uint32_t ozm_nn_assembler_chunk::set_next_chunk_info(uint32_t offset, uint32_t size) {
    next_offset_ = offset;
    if (size > kMaxNextChunkSize) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    next_size_ = size;
    return OZM_NN_STATUS_OK;
}

// Passes the tables the start of each block, which is known only after update_chunk_size has run.
uint32_t ozm_nn_assembler_chunk::update_location() {
    return tables_->update_extern_location(chunk_id_, block_offset_[KIND_CAL], block_offset_[KIND_DMA],
                                           block_offset_[KIND_CPC], block_offset_[KIND_CUSTOM]);
}

// Entries are written in block order for the kinds present. Stream failures are not reported here;
// the block checks that follow find them.
uint32_t ozm_nn_assembler_chunk::write_chunk_header(std::ostream& out) const {
    write_aco_data(out, chunk_id_);
    write_aco_data(out, next_offset_);
    write_aco_data(out, static_cast<uint16_t>(next_size_));
    write_aco_data(out, static_cast<uint16_t>(entry_count_));
    for (uint32_t k = 0; k < kKindCount; ++k) {
        if (present_[k]) {
            write_aco_data(out, kKinds[k].entry_type);
            write_aco_data(out, static_cast<uint16_t>(section_count_[k]));
            write_aco_data(out, block_offset_[k]);
        }
    }
    // These zeros fill the gap up to the CAL block's offset. They are written before that block's
    // start is measured, so they don't count towards its size.
    write_aco_zeros(out, present_[KIND_CAL] ? padding_[KIND_CAL] : 0);
    return OZM_NN_STATUS_OK;
}

// Compares the bytes written since start with the size summed at placement, because a difference
// would shift all later offsets. The stream is tested first, and a negative position, as tellp
// gives when it fails, skips the comparison.
uint32_t ozm_nn_assembler_chunk::check_block(std::ostream& out, int64_t start, kind k) const {
    if (!out) {
        ozm_nn_logging::error("network blob: writing the %s block of chunk %u failed\n", kKinds[k].name, chunk_id_);
        return OZM_NN_STATUS_STREAM;
    }
    const int64_t end = static_cast<int64_t>(out.tellp());
    if (start >= 0 && end >= 0 && end - start != static_cast<int64_t>(block_size_[k])) {
        ozm_nn_logging::error("network blob: the %s pieces of chunk %u took %lld bytes, their sections reported %u\n",
                              kKinds[k].name, chunk_id_, static_cast<long long>(end - start), block_size_[k]);
        return OZM_NN_STATUS_KERNEL;
    }
    return OZM_NN_STATUS_OK;
}

// The check must come before the padding, which is not part of the block's recorded size. A
// failure while writing the padding is left for the next check of the stream.
uint32_t ozm_nn_assembler_chunk::finish_block(std::ostream& out, int64_t start, kind k) const {
    const uint32_t status = check_block(out, start, k);
    write_aco_zeros(out, padding_[k]);
    return status;
}

uint32_t ozm_nn_assembler_chunk::write_cal_block(std::ostream& out) {
    const int64_t start = static_cast<int64_t>(out.tellp());
    // The size word and these zeros fill one alignment unit, 4 + 12 bytes for alignment 16; below
    // 8 only the word is written. The section's reported size has to cover this lead, or
    // check_block fails.
    const uint32_t lead_zeros = alignment_ >= 8 ? alignment_ - 4 : 0;
    for (uint32_t i = 0; i < layers_.size(); ++i) {
        ozm_nn_assember_layer_obj& layer = layers_[i];
        if (layer.cal == nullptr) {
            continue;
        }
        write_aco_data(out, layer.cal_size);
        write_aco_zeros(out, lead_zeros);
        if (layer.cal->generateAcoSection(out) != 0) {
            ozm_nn_logging::error("aco generation for layer %d ret = %d\n", static_cast<int>(i),
                                  static_cast<int>(OZM_NN_STATUS_KERNEL));
            return OZM_NN_STATUS_KERNEL;
        }
    }
    return check_block(out, start, KIND_CAL);
}

uint32_t ozm_nn_assembler_chunk::write_dma_block(std::ostream& out) {
    const int64_t start = static_cast<int64_t>(out.tellp());
    for (uint32_t i = 0; i < layers_.size(); ++i) {
        // Slots are written in the order in which add_layer placed them, which keeps the recorded
        // offsets true.
        for (npu_dma_section* dma : layers_[i].dma) {
            if (dma != nullptr && dma->generateAcoSection(out) != 0) {
                ozm_nn_logging::error("dma generation for layer %d ret = %d\n", static_cast<int>(i),
                                      static_cast<int>(OZM_NN_STATUS_KERNEL));
                return OZM_NN_STATUS_KERNEL;
            }
        }
    }
    return finish_block(out, start, KIND_DMA);
}

uint32_t ozm_nn_assembler_chunk::write_cpc_block(std::ostream& out) {
    const int64_t start = static_cast<int64_t>(out.tellp());
    for (ozm_nn_assember_layer_obj& layer : layers_) {
        if (layer.cpc == nullptr) {
            continue;
        }
        // The program points each unit at its piece by the piece's offset
        // inside the block of its kind.
        layer.cpc->setConfigCpcAddr(NPU_CPC_CAL, layer.cal_offset);
        // The addresses have to be set before the section is generated below. An empty slot passes
        // offset 0.
        for (uint32_t slot = 0; slot < npu_data_type_count; ++slot) {
            layer.cpc->setConfigCpcAddr(kCpcUnitOfSlot[slot], layer.dma_offset[slot]);
        }
        layer.cpc->setConfigCpcAddr(NPU_CPC_CUSTOM, layer.custom_offset);
        // The lead word counts towards the block, so the section's reported size must include its
        // four bytes.
        write_aco_data(out, kCpcLeadWord);
        if (layer.cpc->generateAcoSection(out) != 0) {
            return OZM_NN_STATUS_KERNEL;
        }
    }
    return finish_block(out, start, KIND_CPC);
}

uint32_t ozm_nn_assembler_chunk::write_custom_block(std::ostream& out) {
    const int64_t start = static_cast<int64_t>(out.tellp());
    for (ozm_nn_assember_layer_obj& layer : layers_) {
        if (layer.custom != nullptr && layer.custom->generateAcoSection(out) != 0) {
            return OZM_NN_STATUS_KERNEL;
        }
    }
    return finish_block(out, start, KIND_CUSTOM);
}

uint32_t ozm_nn_assembler_chunk::write_aco(std::ostream& out) {
    write_chunk_header(out);
    using block_writer = uint32_t (ozm_nn_assembler_chunk::*)(std::ostream&);
    // The order must match the kinds, as update_chunk_size assigned the offsets in that order.
    constexpr block_writer kWriters[kKindCount] = {
        &ozm_nn_assembler_chunk::write_cal_block,
        &ozm_nn_assembler_chunk::write_dma_block,
        &ozm_nn_assembler_chunk::write_cpc_block,
        &ozm_nn_assembler_chunk::write_custom_block,
    };
    for (block_writer write : kWriters) {
        const uint32_t status = (this->*write)(out);
        if (status != OZM_NN_STATUS_OK) {
            return status;
        }
    }
    // Catches a failure in the last block's padding, which no later block check would see.
    if (!out) {
        ozm_nn_logging::error("network blob: writing chunk %u failed\n", chunk_id_);
        return OZM_NN_STATUS_STREAM;
    }
    return OZM_NN_STATUS_OK;
}
