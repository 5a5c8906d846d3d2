#ifndef OZM_NN_COMPILER_H
#define OZM_NN_COMPILER_H

#include <cstdint>

#include "compiler/ozm_nn_compiler_info.h"
#include "graph/ozm_nn_compile_prop.h"
#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"

class ozm_nn_allocator;
class ozm_nn_graph;

// The compiler as its caller drives it: properties, init with the allocator
// for device buffers, custom operations, compile, then the result lists.
// Statuses are the compiler's unsigned codes (0 success).
class OZM_NN_EXPORT ozm_nn_compiler {
public:
    virtual ~ozm_nn_compiler() {}

    virtual uint32_t version() const = 0;
    virtual uint32_t init(ozm_nn_allocator& allocator) = 0;
    virtual uint32_t deinit() = 0;
    virtual uint32_t compile(ozm_nn_graph& graph) = 0;
    // out points to the std::vector of the kind's record type: kind 0
    // ozm_nn_bin_info (and the buffers become the caller's), 1
    // ozm_nn_io_info, 3 ozm_nn_exe_sequence_info.
    virtual uint32_t get_object(ozm_nn_obj_type kind, void* out) = 0;
    virtual uint32_t set_property(ozm_nn_compile_prop id, uint32_t value) = 0;
    virtual uint32_t get_property(ozm_nn_compile_prop id) const = 0;
    virtual uint32_t get_model_config(ozm_nn_config_info& config) = 0;
    virtual uint32_t set_custom_op(ozm_nn_op_type op, bool enable) = 0;
};

#endif
