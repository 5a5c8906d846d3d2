#ifndef OZM_NN_NODE_NAME_H
#define OZM_NN_NODE_NAME_H

#include <string>

// A node name as the compiler and the layer-data lookup compare it: ASCII
// letters and digits kept (upper case lowered), every other byte '_'; with
// keep_leading_dollar a '$' as the first character stays, the mark of a
// name the compiler generated. The result has the input's length.
std::string ozm_nn_normalized_name(const std::string& name, bool keep_leading_dollar);

#endif
