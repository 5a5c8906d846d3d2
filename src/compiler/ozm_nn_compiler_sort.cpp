#include "compiler/ozm_nn_compiler_sort.h"

#include <memory>
#include <new>

#include "graph/ozm_nn_compiler_status.h"
#include "graph/ozm_nn_graph_base.h"
#include "graph/ozm_nn_graph_traverser_dftop.h"
#include "targets/ozm_nn_compiler_internal.h"

namespace {

constexpr uint32_t kListed = TRAVERSE_OP | TRAVERSE_INPUT | TRAVERSE_OUTPUT;

}  // namespace

ozm_nn_compiler_sort::ozm_nn_compiler_sort(ozm_nn_compiler_internal& context)
    : ozm_nn_compiler_stage(context, "graph sorting") {}

uint32_t ozm_nn_compiler_sort::compile(ozm_nn_graph_base& graph) {
    std::unique_ptr<ozm_nn_graph_traverser_dftop> order(new (std::nothrow)
                                                            ozm_nn_graph_traverser_dftop(graph, kListed));
    if (!order) {
        return OZM_NN_STATUS_FAILURE;
    }
    const uint32_t status = order->init();
    if (status != OZM_NN_STATUS_OK) {
        return status;
    }
    context().set_graph_traverser(order.release());
    return OZM_NN_STATUS_OK;
}
