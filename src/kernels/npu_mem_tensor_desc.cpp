/*
 * Logs a diagnostic and reports a total size of 1.
 */
#include "kernels/npu_mem_tensor_desc.h"

#include "graph/npu_log.h"

uint32_t npu_mem_tensor_spec::get_total_size() const {
    npu_log::get_singleton()->print(2, "unexpected call!\n");
    return 1;
}
