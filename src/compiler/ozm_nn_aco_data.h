#ifndef OZM_NN_ACO_DATA_H
#define OZM_NN_ACO_DATA_H

#include <cstdint>
#include <iosfwd>

#include "graph/ozm_nn_export.h"

// One blob field in little-endian byte order. The stream's state records a
// failed write; the writers of the blob check it after each piece.
OZM_NN_EXPORT void write_aco_data(std::ostream& out, uint32_t value);
OZM_NN_EXPORT void write_aco_data(std::ostream& out, uint16_t value);
OZM_NN_EXPORT void write_aco_data(std::ostream& out, uint8_t value);
// count zero bytes.
OZM_NN_EXPORT void write_aco_zeros(std::ostream& out, uint32_t count);

#endif
