/*
 * Drives a target through its processing states around the subclass's do_process; the final state
 * is stored before the observer is notified, so status() already agrees with it.
 */
#include "targets/ozm_nn_target.h"

#include "graph/ozm_nn_node_base.h"
#include "targets/ozm_nn_target_observer.h"

ozm_nn_target::ozm_nn_target(ozm_nn_node_base& node, ozm_nn_compiler_internal& context)
    : node_(node), context_(context), name_(node.name()) {}

ozm_nn_target::~ozm_nn_target() = default;

uint32_t ozm_nn_target::process() {
    status_ = TARGET_PROCESSING;
    const uint32_t result = do_process();
    status_ = result != 0 ? TARGET_FAILED : TARGET_PROCESSED;
    if (observer_ != nullptr) {
        observer_->notify(this, status_);
    }
    return result;
}
