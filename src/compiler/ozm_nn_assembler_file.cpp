#include "compiler/ozm_nn_assembler_file.h"

#include <ostream>

#include "compiler/ozm_nn_aco_data.h"
#include "compiler/ozm_nn_aco_format.h"
#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_logging.h"

using namespace ozm_nn_aco;

ozm_nn_assembler_file::ozm_nn_assembler_file(uint32_t alignment) : alignment_(alignment) {
    tables_.set_alignment(alignment);
}

ozm_nn_assembler_file::~ozm_nn_assembler_file() = default;

uint32_t ozm_nn_assembler_file::add_npu_bin_obj(const npu_bin_obj& obj) {
    ozm_nn_assember_layer_obj layer(obj);
    return set_current_chunk(layer);
}

uint32_t ozm_nn_assembler_file::set_current_chunk(ozm_nn_assember_layer_obj& layer) {
    if (!open_) {
        open_.reset(new ozm_nn_assembler_chunk(tables_, alignment_));
        open_->set_chunk_id(next_chunk_id_++);
    }
    const uint32_t status = open_->add_layer(layer, cpc_opt_);
    if (layer.custom != nullptr) {
        ++custom_layers_;
    }
    open_->update_section_count();
    if (open_->update_chunk_size() >= kChunkCloseSize) {
        close_open_chunk();
    }
    return status;
}

void ozm_nn_assembler_file::close_open_chunk() {
    open_->update_location();
    chunks_.push_back(std::move(open_));
}

uint32_t ozm_nn_assembler_file::initialize() {
    if (open_) {
        close_open_chunk();
    }
    if (chunks_.empty()) {
        return OZM_NN_STATUS_INVALID_ARGUMENT;
    }
    uint32_t status = OZM_NN_STATUS_OK;
    largest_chunk_size_ = chunks_.front()->get_chunk_size();
    uint64_t offset = kHeaderSize;
    for (size_t i = 0; i < chunks_.size(); ++i) {
        ozm_nn_assembler_chunk& chunk = *chunks_[i];
        for (uint32_t k = 0; k < kKindCount; ++k) {
            if (chunk.section_count(static_cast<kind>(k)) > 0xFFFF) {
                ozm_nn_logging::error("network blob: chunk %u holds %u %s sections, an entry counts at most 65535\n",
                                      chunk.get_chunk_id(), chunk.section_count(static_cast<kind>(k)),
                                      kKinds[k].name);
                status |= OZM_NN_STATUS_INVALID_ARGUMENT;
            }
        }
        offset += chunk.get_chunk_size();
        if (offset > 0xFFFFFFFFull) {
            ozm_nn_logging::error("network blob: the chunks end beyond 4 GiB\n");
            return OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        if (i + 1 == chunks_.size()) {
            chunk.set_next_chunk_info(0, 0);
            break;
        }
        const uint32_t next_size = chunks_[i + 1]->get_chunk_size();
        if (chunk.set_next_chunk_info(static_cast<uint32_t>(offset), next_size) != OZM_NN_STATUS_OK) {
            ozm_nn_logging::error("network blob: chunk %u has %u bytes, a chunk header announces at most %u\n",
                                  chunks_[i + 1]->get_chunk_id(), next_size, kMaxNextChunkSize);
            status |= OZM_NN_STATUS_INVALID_ARGUMENT;
        }
        if (next_size > largest_chunk_size_) {
            largest_chunk_size_ = next_size;
        }
    }
    return status | tables_.update_extern_offset(static_cast<uint32_t>(offset));
}

uint32_t ozm_nn_assembler_file::get_total_size() const {
    uint64_t total = kHeaderSize + static_cast<uint64_t>(tables_.get_total_size());
    for (const auto& chunk : chunks_) {
        total += chunk->get_chunk_size();
    }
    return total > 0xFFFFFFFFull ? 0 : static_cast<uint32_t>(total);
}

uint32_t ozm_nn_assembler_file::write_aco_header(std::ostream& out) const {
    out.write(kMagic, sizeof kMagic);
    write_aco_data(out, kHeaderSize);
    write_aco_data(out, kVersion);
    write_aco_data(out, get_total_size());
    write_aco_data(out, static_cast<uint32_t>(chunks_.size()));
    write_aco_data(out, chunks_.empty() ? 0u : chunks_.front()->get_chunk_size());
    write_aco_data(out, largest_chunk_size_);
    tables_.write_header(out);
    write_aco_data(out, custom_layers_);
    write_aco_zeros(out, 8);
    return OZM_NN_STATUS_OK;
}

uint32_t ozm_nn_assembler_file::generate_aco(std::ostream& out) {
    const int64_t start = static_cast<int64_t>(out.tellp());
    write_aco_header(out);
    for (const auto& chunk : chunks_) {
        const uint32_t status = chunk->write_aco(out);
        if (status != OZM_NN_STATUS_OK) {
            return status;
        }
    }
    tables_.write_aco(out);
    const int64_t end = static_cast<int64_t>(out.tellp());
    if (!out || (start >= 0 && end - start != static_cast<int64_t>(get_total_size()))) {
        ozm_nn_logging::error("network blob: the stream took %lld of %u bytes\n",
                              static_cast<long long>(out ? end - start : -1), get_total_size());
        return OZM_NN_STATUS_STREAM;
    }
    return OZM_NN_STATUS_OK;
}
