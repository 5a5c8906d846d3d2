#include "compiler/ozm_nn_assembler_extern.h"

#include <ostream>

#include "compiler/ozm_nn_aco_data.h"
#include "compiler/ozm_nn_aco_format.h"
#include "graph/ozm_nn_checked_size.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_logging.h"

using namespace ozm_nn_aco;

ozm_nn_assembler_extern::ozm_nn_assembler_extern() = default;

ozm_nn_assembler_extern::~ozm_nn_assembler_extern() = default;

uint32_t ozm_nn_assembler_extern::add_extern(const npu_patch_info& info) {
    std::vector<npu_patch_info>& list = symbols_[info.symbol];
    list.push_back(info);
    by_chunk_[info.chunk_id].push_back({&list, list.size() - 1});
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_assembler_extern::update_extern_location(uint32_t chunk_id, uint32_t cal_offset,
                                                         uint32_t dma_offset, uint32_t cpc_offset,
                                                         uint32_t custom_offset) {
    const auto found = by_chunk_.find(chunk_id);
    if (found == by_chunk_.end()) {
        return OZM_NN_STATUS_OK;
    }
    for (const record_ref& ref : found->second) {
        npu_patch_info& record = (*ref.list)[ref.index];
        switch (record.section_type) {
            case NPU_SECTION_CALCFG:
                record.location += cal_offset;
                break;
            case NPU_SECTION_DMACFG:
                record.location += dma_offset;
                break;
            case NPU_SECTION_CPCCMD:
                record.location += cpc_offset;
                break;
            case NPU_SECTION_CUSTOMDATA:
                record.location += custom_offset;
                break;
            default:
                break;
        }
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_assembler_extern::update_extern_offset(uint32_t offset) {
    if (symbols_.empty()) {
        return OZM_NN_STATUS_OK;
    }
    if (symbols_.size() > kMaxSymbols) {
        ozm_nn_logging::error("network blob: %zu patch symbols, the tables index at most %u\n", symbols_.size(),
                              kMaxSymbols);
        return OZM_NN_STATUS_UNSUPPORTED;
    }
    uint64_t records = 0;
    for (const auto& symbol : symbols_) {
        if (symbol.first.empty() || symbol.first.size() > kMaxSymbolName) {
            ozm_nn_logging::error("network blob: patch symbol \"%s\" must have 1 to %u bytes\n",
                                  symbol.first.c_str(), kMaxSymbolName);
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        // The reader takes only a symbol's first record, so a symbol's
        // locations cannot be spread over several records.
        if (symbol.second.size() > kMaxPatchLocations) {
            ozm_nn_logging::error("network blob: symbol %s has %zu patch locations, a patch record holds at most %u\n",
                                  symbol.first.c_str(), symbol.second.size(), kMaxPatchLocations);
            return OZM_NN_STATUS_UNSUPPORTED;
        }
        records += kPatchRecordHeader + kPatchLocationSize * static_cast<uint64_t>(symbol.second.size());
    }
    const uint64_t padded = records + padding(static_cast<uint32_t>(records), alignment_);
    const uint64_t symbols = static_cast<uint64_t>(kSymbolRecordSize) * symbols_.size();
    uint64_t end = 0;
    if (!ozm_nn_checked_size::add(offset, padded, ozm_nn_checked_size::kU32Limit, end) ||
        !ozm_nn_checked_size::add(end, symbols, ozm_nn_checked_size::kU32Limit, end)) {
        ozm_nn_logging::error("network blob: the patch and symbol tables end beyond 4 GiB\n");
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    patch_offset_ = offset;
    patch_padding_ = static_cast<uint32_t>(padded - records);
    patch_size_ = static_cast<uint32_t>(padded);
    symbol_offset_ = static_cast<uint32_t>(offset + padded);
    symbol_size_ = static_cast<uint32_t>(symbols);
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_assembler_extern::get_total_size() const { return patch_size_ + symbol_size_; }

uint32_t ozm_nn_assembler_extern::write_header(std::ostream& out) const {
    const uint32_t count = patch_size_ == 0 ? 0 : symbol_count();
    write_aco_data(out, symbol_offset_);
    write_aco_data(out, count);
    write_aco_data(out, symbol_size_);
    write_aco_data(out, patch_offset_);
    write_aco_data(out, count);
    write_aco_data(out, patch_size_);
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_assembler_extern::write_aco(std::ostream& out) const {
    if (symbols_.empty()) {
        return OZM_NN_STATUS_OK;
    }
    uint16_t index = 0;
    for (const auto& symbol : symbols_) {
        const std::vector<npu_patch_info>& locations = symbol.second;
        write_aco_data(out, static_cast<uint16_t>(kPatchRecordHeader + kPatchLocationSize * locations.size()));
        write_aco_data(out, index++);
        write_aco_data(out, uint32_t{0});
        write_aco_data(out, static_cast<uint16_t>(locations.size()));
        for (const npu_patch_info& p : locations) {
            write_aco_data(out, p.chunk_id);
            write_aco_data(out, p.field_width);
            write_aco_data(out, p.bit_count);
            write_aco_data(out, p.bit_offset);
            write_aco_data(out, p.location);
            write_aco_data(out, static_cast<uint32_t>(p.addend));
        }
    }
    write_aco_zeros(out, patch_padding_);
    return write_symbol_aco(out);
}

uint32_t ozm_nn_assembler_extern::write_symbol_aco(std::ostream& out) const {
    uint16_t index = 0;
    for (const auto& symbol : symbols_) {
        write_aco_data(out, index++);
        write_symbol_name(out, symbol.first);
    }
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_assembler_extern::write_symbol_name(std::ostream& out, const std::string& name) {
    if (name.empty() || name.size() > kMaxSymbolName) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    out.write(name.data(), static_cast<std::streamsize>(name.size()));
    write_aco_zeros(out, kSymbolNameField - static_cast<uint32_t>(name.size()));
    return OZM_NN_STATUS_OK;
}
