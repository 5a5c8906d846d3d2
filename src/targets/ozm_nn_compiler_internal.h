#ifndef OZM_NN_COMPILER_INTERNAL_H
#define OZM_NN_COMPILER_INTERNAL_H

#include <cstdint>
#include <vector>

#include "graph/ozm_nn_compile_prop.h"
#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"

class ozm_nn_allocator;
class ozm_nn_graph_traverser_base;
class ozm_nn_node_base;
class ozm_nn_target_base;
// The result records are the compiler's (compiler/ozm_nn_compiler_info.h).
// The lists below are ozm_nn_bin_info, ozm_nn_io_info,
// ozm_nn_intermediate_info and ozm_nn_exe_sequence_info, spelled by their
// element types so that the targets and passes, which never read them, need
// not see the records.
struct ozm_nn_bin_item_info;
struct ozm_nn_io_item_info;
struct ozm_nn_intermediate_item_info;
struct ozm_nn_exe_sequence_item_info;
struct ozm_nn_macc_info;

// What a compile's stages, targets and passes see of the compiler: the
// allocator for device buffers, the node order the later stages walk, the
// target chosen for a node, the compile properties, the result lists and
// which operations the firmware runs as custom operations. The compiler
// implements it, and so does the partitioner for the passes it runs.
class OZM_NN_EXPORT ozm_nn_compiler_internal {
public:
    virtual ~ozm_nn_compiler_internal() {}

    // Null before init.
    virtual ozm_nn_allocator* get_allocator() = 0;
    // Null until the sorting stage of the current compile installed one.
    virtual ozm_nn_graph_traverser_base* get_graph_traverser() = 0;
    // Takes ownership; a traverser it replaces is deleted.
    virtual void set_graph_traverser(ozm_nn_graph_traverser_base* traverser) = 0;
    // Null without a target stage or without a target for the node.
    virtual ozm_nn_target_base* get_target(ozm_nn_node_base* node) = 0;
    // The result lists; valid while a pipeline exists.
    virtual std::vector<ozm_nn_bin_item_info>& get_bin_info() = 0;
    virtual std::vector<ozm_nn_io_item_info>& get_io_info() = 0;
    virtual std::vector<ozm_nn_intermediate_item_info>& get_intermediate_info() = 0;
    virtual uint32_t get_compiling_option(ozm_nn_compile_prop id) const = 0;
    // Writes one of the values only stages set (layer count, largest
    // candidate count): 0, or 5 for any other property.
    virtual uint32_t set_internal_value(ozm_nn_compile_prop id, uint32_t value) = 0;
    virtual std::vector<ozm_nn_exe_sequence_item_info>& get_exe_sequence_info() = 0;
    virtual ozm_nn_macc_info& get_macc_info() = 0;
    virtual bool get_custom_op_status(ozm_nn_op_type op) const = 0;
};

#endif
