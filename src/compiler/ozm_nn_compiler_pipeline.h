#ifndef OZM_NN_COMPILER_PIPELINE_H
#define OZM_NN_COMPILER_PIPELINE_H

#include <cstddef>
#include <cstdint>

class ozm_nn_compiler_internal;
class ozm_nn_compiler_stage;

// The fixed order of the compile stages. A stage's position is its index
// here; the compiler finds the target and metadata stages by it.
enum ozm_nn_compiler_stage_index : uint32_t {
    OZM_NN_STAGE_SHAPE = 0,
    OZM_NN_STAGE_GRAPH = 1,
    OZM_NN_STAGE_SORT = 2,
    OZM_NN_STAGE_VALIDATION = 3,
    OZM_NN_STAGE_KWYF = 4,
    OZM_NN_STAGE_TARGET = 5,
    OZM_NN_STAGE_MEM = 6,
    OZM_NN_STAGE_COMPOSITE = 7,
    OZM_NN_STAGE_META = 8,
    OZM_NN_STAGE_DUMP = 9,
    OZM_NN_STAGE_COUNT = 10,
};

// Makes one stage on a compiler context; null when it cannot be made.
using ozm_nn_compiler_stage_maker = ozm_nn_compiler_stage* (*)(ozm_nn_compiler_internal& context);

struct ozm_nn_compiler_pipeline_row {
    const char* name;  // what the stage object carries and the logs print
    // Null while the stage is not part of this build: the pipeline then
    // holds a stand-in that refuses every compile.
    ozm_nn_compiler_stage_maker make;
};

// One row per stage, in pipeline order.
extern const ozm_nn_compiler_pipeline_row ozm_nn_compiler_pipeline[OZM_NN_STAGE_COUNT];

// The stage of one row: the real stage, or the stand-in with the row's name.
ozm_nn_compiler_stage* ozm_nn_make_compiler_stage(ozm_nn_compiler_stage_index index,
                                                  ozm_nn_compiler_internal& context);

#endif
