#ifndef WYX_TESTS_DMA_APPENDED_CHECK_H
#define WYX_TESTS_DMA_APPENDED_CHECK_H

// The transfer checks for networks appended through the graph API.

#include <cstdint>
#include <functional>

#include "support/dma_check_report.h"

class ozm_nn_compiler_base;

namespace wyx_test {

// Compiles the operations appended under `graph_id` as prepare would (the
// graph's allocator and options, the device's hardware version and custom
// operations, a CPU tail split off) and checks every DMA transfer of the
// accelerator part. The graph is left as it was, so prepare can follow;
// the buffers of this compile stay with the graph's allocator until
// teardown. `also`, when given, sees the compiler of a compile that
// succeeded after the transfer checks, while it holds its results.
dma_check_report dma_check_appended(uint32_t graph_id,
                                    const std::function<void(ozm_nn_compiler_base&)>& also = {});

}  // namespace wyx_test

#endif
