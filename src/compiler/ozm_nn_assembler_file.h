#ifndef OZM_NN_ASSEMBLER_FILE_H
#define OZM_NN_ASSEMBLER_FILE_H

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

#include "compiler/ozm_nn_assember_layer_obj.h"
#include "compiler/ozm_nn_assembler_chunk.h"
#include "compiler/ozm_nn_assembler_extern.h"
#include "graph/ozm_nn_export.h"

// The network blob: a 64-byte header, the chunks the layers were cut into
// (a chunk closes once it reaches 29697 bytes) and the patch and symbol
// tables the runtime relocates it with. Calling order: enable_cpc_opt,
// one add_npu_bin_obj or set_current_chunk per layer in execution order,
// initialize, get_total_size, generate_aco into a stream of that size.
// The sections stay the kernels'; they must outlive the assembler's use.
class OZM_NN_EXPORT ozm_nn_assembler_file {
public:
    // alignment: 16, or 32 for hardware 2.0.
    explicit ozm_nn_assembler_file(uint32_t alignment);
    virtual ~ozm_nn_assembler_file();

    ozm_nn_assembler_file(const ozm_nn_assembler_file&) = delete;
    ozm_nn_assembler_file& operator=(const ozm_nn_assembler_file&) = delete;

    // Every added layer's CPC program takes this option.
    void enable_cpc_opt(uint32_t option) { cpc_opt_ = option; }
    uint32_t add_npu_bin_obj(const npu_bin_obj& obj);
    // Adds the layer to the open chunk (opening one when none is); the
    // chunk's add_layer status.
    uint32_t set_current_chunk(ozm_nn_assember_layer_obj& layer);
    // Closes the open chunk, links the chunks and places the tables. 5
    // without any chunk, when a successor chunk is larger than its
    // predecessor's header can announce (it is laid out all the same), when
    // a chunk's section count passes 16 bits or the blob passes 32-bit
    // offsets; the tables' own status otherwise.
    uint32_t initialize();
    // 64 + chunk sizes + table sizes; 0 when that passes 32 bits.
    uint32_t get_total_size() const;
    uint32_t write_aco_header(std::ostream& out) const;
    // The whole blob. The first failing chunk's status; 3 when the stream
    // fails or takes other than get_total_size() bytes.
    uint32_t generate_aco(std::ostream& out);

    const std::vector<std::unique_ptr<ozm_nn_assembler_chunk>>& chunks() const { return chunks_; }
    const ozm_nn_assembler_extern& tables() const { return tables_; }
    uint32_t largest_chunk_size() const { return largest_chunk_size_; }
    uint32_t custom_layer_count() const { return custom_layers_; }

private:
    void close_open_chunk();

    std::vector<std::unique_ptr<ozm_nn_assembler_chunk>> chunks_;
    std::unique_ptr<ozm_nn_assembler_chunk> open_;
    ozm_nn_assembler_extern tables_;
    uint32_t largest_chunk_size_ = 0;
    uint32_t next_chunk_id_ = 1;
    uint32_t alignment_;
    uint32_t cpc_opt_ = 0;
    uint32_t custom_layers_ = 0;
};

#endif
