/*
 * Maps each stage index to a name and a maker function, and builds stages from that table. The
 * enum value is used directly as the row number, so rows must stay in enum order: index 6,
 * OZM_NN_STAGE_MEM, has to find the memory planning row. Adding or moving a stage means changing
 * the enum and the table together.
 */
#include "compiler/ozm_nn_compiler_pipeline.h"

#include <new>

#include "compiler/ozm_nn_compiler_absent_stage.h"
#include "compiler/ozm_nn_compiler_composite.h"
#include "compiler/ozm_nn_compiler_dump.h"
#include "compiler/ozm_nn_compiler_kwyf.h"
#include "compiler/ozm_nn_compiler_mem.h"
#include "compiler/ozm_nn_compiler_meta.h"
#include "compiler/ozm_nn_compiler_shape.h"
#include "compiler/ozm_nn_compiler_sort.h"
#include "compiler/ozm_nn_compiler_target.h"
#include "compiler/ozm_nn_compiler_validation.h"
#include "passes/ozm_nn_compiler_graph.h"

namespace {

// One instance per stage class gives every row a function of the same pointer type.
template <typename Stage>
ozm_nn_compiler_stage* make(ozm_nn_compiler_internal& context) {
    // Gives null instead of throwing when the memory for the stage cannot be had.
    return new (std::nothrow) Stage(context);
}

}  // namespace

// A stage joins the pipeline by naming its maker in its row.
const ozm_nn_compiler_pipeline_row ozm_nn_compiler_pipeline[OZM_NN_STAGE_COUNT] = {
    {"inference shape", &make<ozm_nn_compiler_shape>},
    {"graph transformation", &make<ozm_nn_compiler_graph>},
    {"graph sorting", &make<ozm_nn_compiler_sort>},
    {"graph validation", &make<ozm_nn_compiler_validation>},
    {"kwyf planning", &make<ozm_nn_compiler_kwyf>},
    {"target optimization", &make<ozm_nn_compiler_target>},
    {"memory planning", &make<ozm_nn_compiler_mem>},
    {"data & code combined", &make<ozm_nn_compiler_composite>},
    {"meta data generation", &make<ozm_nn_compiler_meta>},
    {"info dump", &make<ozm_nn_compiler_dump>},
};

// The index must be below OZM_NN_STAGE_COUNT. The result comes from new and may be null, so
// callers check it before use.
ozm_nn_compiler_stage* ozm_nn_make_compiler_stage(ozm_nn_compiler_stage_index index,
                                                  ozm_nn_compiler_internal& context) {
    const ozm_nn_compiler_pipeline_row& row = ozm_nn_compiler_pipeline[index];
    if (row.make != nullptr) {
        return row.make(context);
    }
    return new (std::nothrow) ozm_nn_compiler_absent_stage(context, row.name);
}
