#ifndef OZM_NN_STRING_TABLE_H
#define OZM_NN_STRING_TABLE_H

#include <iosfwd>
#include <string>

#include "graph/ozm_nn_enums.h"
#include "graph/ozm_nn_export.h"

// Name tables indexed by enumeration value; the last row of each (but the
// compression state's) is "INVALID". Filled at load, never written after.
extern OZM_NN_EXPORT const std::string ozm_node_type_table[6];
extern OZM_NN_EXPORT const std::string ozm_op_type_table[79];
extern OZM_NN_EXPORT const std::string ozm_port_type_table[3];
extern OZM_NN_EXPORT const std::string ozm_quantization_type_table[11];
extern OZM_NN_EXPORT const std::string ozm_padding_type_table[7];
extern OZM_NN_EXPORT const std::string ozm_property_type_table[27];
extern OZM_NN_EXPORT const std::string ozm_fused_activation_table[12];
extern OZM_NN_EXPORT const std::string ozm_kwyf_status_table[3];

// Each prints the table row of a valid value and a fixed "INVALID <enum>"
// text for anything else (the INVALID value itself included); no separator.
OZM_NN_EXPORT std::ostream& operator<<(std::ostream& os, const ozm_nn_node_type& v);
OZM_NN_EXPORT std::ostream& operator<<(std::ostream& os, const ozm_nn_op_type& v);
OZM_NN_EXPORT std::ostream& operator<<(std::ostream& os, const ozm_nn_port_type& v);
OZM_NN_EXPORT std::ostream& operator<<(std::ostream& os, const ozm_nn_quant_type& v);
OZM_NN_EXPORT std::ostream& operator<<(std::ostream& os, const ozm_nn_padding_type& v);
OZM_NN_EXPORT std::ostream& operator<<(std::ostream& os, const ozm_nn_op_prop& v);
OZM_NN_EXPORT std::ostream& operator<<(std::ostream& os, const ozm_nn_fused_activation& v);

#endif
