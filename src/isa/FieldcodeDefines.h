#pragma once

#include "graph/ozm_nn_export.h"

// Names of the instruction fields, indexed by field code; a field's listing
// item is built from its entry.
extern OZM_NN_EXPORT const char* const field_name[95];
