#ifndef OZM_NN_TARGET_OBSERVER_H
#define OZM_NN_TARGET_OBSERVER_H

#include <cstdint>

#include "graph/ozm_nn_export.h"

class ozm_nn_target;

// Told the new status each time a target has been processed.
class OZM_NN_EXPORT ozm_nn_target_observer {
public:
    virtual ~ozm_nn_target_observer() {}
    virtual void notify(ozm_nn_target* target, uint32_t status) = 0;
};

#endif
