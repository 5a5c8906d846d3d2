/*
 * Declares stream output for the shared kernel records; <iosfwd> suffices because std::ostream
 * appears only by reference, so code that prints must include <ostream> itself.
 */
#pragma once

#include <iosfwd>

#include "graph/ozm_nn_export.h"
#include "kernels/npu_data_descriptor_i.h"
#include "kernels/npu_data_layout_descriptor.h"
#include "kernels/npu_tensor_descriptor.h"
#include "kernels/npu_tiling_descriptor_i.h"

// Diagnostic printers of the shared kernel records.
OZM_NN_EXPORT std::ostream& operator<<(std::ostream& os, const npu_tensor_descriptor& d);
OZM_NN_EXPORT std::ostream& operator<<(std::ostream& os, const npu_data_layout_descriptor& l);
OZM_NN_EXPORT std::ostream& operator<<(std::ostream& os, const npu_tiling_descriptor_i& t);
OZM_NN_EXPORT std::ostream& operator<<(std::ostream& os, const npu_data_descriptor_i& d);
