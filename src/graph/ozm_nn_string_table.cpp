/*
 * Turns enumeration values into text by using the value as a row number in a fixed table of names.
 * The stream operators hand their value and table to one template, which checks the range before
 * it reads a row. The header has to be included here: its extern declarations give these const
 * arrays external linkage, which const objects at namespace scope otherwise lack. The rows are
 * std::string objects built by this unit's initialisers, so no table may be read or printed before
 * those have run.
 */
#include "graph/ozm_nn_string_table.h"

#include <ostream>

// Definition order is initialisation order within this unit (node type,
// operation, port, quantisation, padding, property, fused activation,
// compression state); destruction runs in reverse.

const std::string ozm_node_type_table[6] = {
    "INPUT",
    "OUTPUT",
    "OP",
    "CONSTANT_DATA",
    "VARIABLE_DATA",
    "INVALID",
};

// A row's position is its meaning: CONV2D is row 2 and GLOBAL_AVERAGE_POOL row 77. A name put in
// the middle shifts those after it, so the enumeration, the array size here and the size in the
// header have to change together.
const std::string ozm_op_type_table[79] = {
    "UNKNOWN",
    "NOP",
    "CONV2D",
    "DEPTHWISE_CONV2D",
    "DECONV",
    "DEPTHWISE_DECONV",
    "AVGPOOL",
    "MAXPOOL",
    "CONCAT",
    "ELEMENTWISE_ADD",
    "ELEMENTWISE_SUB",
    "ELEMENTWISE_MUL",
    "FULLY_CONNECTED",
    "RESIZE_BILINEAR",
    "RESHAPE",
    "RELU",
    "PRELU",
    "SOFTMAX",
    "QUANTIZE",
    "REQUANTIZE",
    "DEQUANTIZE",
    "BIAS_ADD",
    "PAD",
    "MIN",
    "MAX",
    "DEPTH2SPACE",
    "CLAMP",
    "BATCHNORM",
    "RESIZE_NEAREST_NEIGHBOR",
    "RELUX",
    "SIGMOID",
    "TANH",
    "SWISH",
    "HSWISH",
    "PERMUTE",
    "ARGMAX",
    "ARGMIN",
    "LEAKYRELU",
    "REDUCE",
    "LAYOUT_CONVERT",
    "LOG",
    "POW",
    "SQRT",
    "EXP",
    "SQUEEZE",
    "SLICE",
    "RNN",
    "UNSQUEEZE",
    "GRU",
    "ELEMENTWISE_DIV",
    "TRANSPOSE",
    "LSTM",
    "MATMUL",
    "GEMM",
    "SPACE2DEPTH",
    "LOGSOFTMAX",
    "UNISEQ_LSTM",
    "HARDTANH",
    "MAXOUT",
    "FRAMER",
    "GATHER",
    "INNER_PRODUCT",
    "INPUT_NORMALIZE",
    "FEATURE_NORMALIZE",
    "CONSTANT",
    "FEATURE",
    "SHAPE",
    "ACCUMULATE",
    "CONV1D",
    "CLIP",
    "SVDRNN",
    "CONSTANT_FILL",
    "SMMOP",
    "FSTOP",
    "HMMOP",
    "CLP",
    "PCEN",
    "GLOBAL_AVERAGE_POOL",
    "INVALID",
};

const std::string ozm_port_type_table[3] = {
    "INPUT",
    "OUTPUT",
    "INVALID",
};

// Also indexed directly by the tensor's dump_meta_info, which can therefore print the last row,
// while the stream operator replaces that row with its own text.
const std::string ozm_quantization_type_table[11] = {
    "NONE",
    "QMN8",
    "QMN16",
    "TF8",
    "TF16",
    "TF32",
    "TF64",
    "TF8_PerChan",
    "TF16_PerChan",
    "TF32_PerChan",
    "INVALID",
};

const std::string ozm_padding_type_table[7] = {
    "OZM_NN_PADDING_NONE",
    "OZM_NN_PADDING_UNKNOWN",
    "OZM_NN_PADDING_VALID",
    "OZM_NN_PADDING_SAME",
    "OZM_NN_PADDING_CUSTOM",
    "OZM_NN_PADDING_CAFFE_SAME",
    "INVALID",
};

const std::string ozm_property_type_table[27] = {
    "STRIDE",
    "PADDING",
    "POOLING_SIZE",
    "WORKING_AXIS",
    "SOFTMAX_BETA",
    "ELEMENTWISE_COEFFICIENT",
    "RESHAPE",
    "FUSED_ACTIVATION",
    "QUANTIZATION",
    "RESIZE",
    "IO",
    "DILATION",
    "GROUP",
    "CHANNEL_MULTIPLIER",
    "INCLUDE_PADDING",
    "CUBIC_INPUT_RANGE",
    "PERMUTE_ORDER",
    "LEAKYRELU_ALPHA",
    "MULTI_AXES",
    "REDUCE_TYPE",
    "SLICE_VECTORS",
    "RNN_CONFIG",
    "FRAMER_CONFIG",
    "CLIP_RANGE",
    "HARDTANH_RANGE",
    "CONSTFILL_CONFIG",
    "INVALID",
};

const std::string ozm_fused_activation_table[12] = {
    "NONE",
    "RELU",
    "RELU1",
    "RELU6",
    "TANH",
    "SIGMOID",
    "PRELU",
    "CLAMP",
    "SWISH",
    "HSWISH",
    "LEAKYRELU",
    "INVALID",
};

// There is no INVALID row here, so print_name does not suit this table: with N = 3 it would accept
// 0 and 1 and refuse 2, which is ENABLED.
const std::string ozm_kwyf_status_table[3] = {
    "DEFAULT",
    "DISABLED",
    "ENABLED",
};

namespace {

// The valid values are those below the INVALID row, so a table of N rows
// prints rows 0 to N-2.
template <size_t N>
std::ostream& print_name(std::ostream& os, uint32_t value, const std::string (&table)[N],
                         const char* invalid_text) {
    // N is deduced from the array, so the bound follows the table's size. The value is unsigned,
    // so a negative number converted to it becomes large and lands in the invalid branch too.
    if (value < N - 1) {
        return os << table[value];
    }
    return os << invalid_text;
}

}  // namespace

std::ostream& operator<<(std::ostream& os, const ozm_nn_node_type& v) {
    // With 6 rows, 4 prints VARIABLE_DATA, while 5 and above print the fixed text.
    return print_name(os, v, ozm_node_type_table, "INVALID ozm_nn_node_type");
}

std::ostream& operator<<(std::ostream& os, const ozm_nn_op_type& v) {
    return print_name(os, v, ozm_op_type_table, "INVALID ozm_nn_op_type");
}

std::ostream& operator<<(std::ostream& os, const ozm_nn_port_type& v) {
    return print_name(os, v, ozm_port_type_table, "INVALID ozm_nn_port_type");
}

std::ostream& operator<<(std::ostream& os, const ozm_nn_quant_type& v) {
    return print_name(os, v, ozm_quantization_type_table, "INVALID ozm_nn_quant_type");
}

std::ostream& operator<<(std::ostream& os, const ozm_nn_padding_type& v) {
    return print_name(os, v, ozm_padding_type_table, "INVALID ozm_nn_padding_type");
}

std::ostream& operator<<(std::ostream& os, const ozm_nn_op_prop& v) {
    return print_name(os, v, ozm_property_type_table, "INVALID ozm_nn_op_prop");
}

std::ostream& operator<<(std::ostream& os, const ozm_nn_fused_activation& v) {
    return print_name(os, v, ozm_fused_activation_table, "INVALID ozm_nn_fused_activation");
}
