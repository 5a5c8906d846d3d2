#ifndef OZM_NN_COMPILER_DUMP_H
#define OZM_NN_COMPILER_DUMP_H

#include <cstdint>
#include <string>

#include "compiler/ozm_nn_compiler_info.h"
#include "passes/ozm_nn_compiler_stage.h"

// "info dump": with the dump property set, writes what a compile produced
// into files of the working directory named after the graph: the network
// blob (".aco"), every layer's assembly listing (".acs"), the network data
// (".bin"), the buffer and input/output records ("_io.txt"), each layer's
// output tensors ("_buf.txt") and, with the MAC property, the
// multiply-accumulate counts ("_macc.csv"). It only reads the compile's
// results; every file is opened, written and closed within one call.
class OZM_NN_EXPORT ozm_nn_compiler_dump : public ozm_nn_compiler_stage {
public:
    explicit ozm_nn_compiler_dump(ozm_nn_compiler_internal& context);

    // Every file is attempted whatever the others returned; the statuses
    // but that of "_io.txt" are ORed.
    uint32_t compile(ozm_nn_graph_base& graph) override;

    // Each takes the graph's name, of which only the file stem is used.
    uint32_t dump_aco(const std::string& name);
    uint32_t dump_acs(ozm_nn_graph_base& graph);
    uint32_t dump_netwrok_bin(const std::string& name);
    uint32_t dump_io(const std::string& name);
    uint32_t dump_buf_info(const std::string& name);
    uint32_t dump_macc_info(const std::string& name);

    // 0, or 3 when the file cannot be opened; the write itself is not
    // checked.
    static uint32_t save_to_file(const std::string& path, const uint8_t* data, uint32_t size);
    // The first buffer record of that kind, or null.
    const ozm_nn_bin_item_info* get_bin_obj(ozm_nn_bin_item_type kind) const;

    // The graph's name as a file name of the working directory: path
    // separators, NULs and runs of dots become underscores, so that no
    // name reaches outside the folder the dumps are written in.
    static std::string file_stem(const std::string& name);
};

#endif
