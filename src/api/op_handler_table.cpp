/*
 * Builds the lookup from an operation number to the handler function and op data record used for
 * it. The rows are a compile-time array; build_op_handler_table copies them in order into a map
 * during static initialisation, and op_handler_table holds the result as a constant from then on.
 * Several numbers share one handler and differ only in the op data: 43 and 180 both name
 * handle_supernode_node, with op_data_u8 and op_data_u8_bias32. Supporting another number
 * therefore takes a new row, and a new handler or record only where no listed one fits.
 */
#include "api/op_handler_table.h"

#include "api/ozm_2_zubrant_op_data.h"
#include "api/zubrant_2_ozm_handlers.h"

// In the order the rows are inserted; 400 is listed twice and keeps one entry.
constexpr op_handler_row op_handler_rows[] = {
    {0, handle_input_node, &op_data_u8},  // INPUT
    {1, handle_output_node, &op_data_u8},  // OUTPUT
    {43, handle_supernode_node, &op_data_u8},  // Supernode_8x8p8to8
    {142, handle_supernode_node, &op_data_u8},  // Supernode_8x8p8to8_d32
    {174, handle_supernode_node, &op_data_u8},  // InputSupernode_8x8p8to8_outd32
    {180, handle_supernode_node, &op_data_u8_bias32},  // Supernode_8x8p32to8
    {182, handle_supernode_node, &op_data_u8_bias32},  // Supernode_8x8p32to8_d32
    {184, handle_supernode_node, &op_data_u8_bias32},  // InputSupernode_8x8p32to8_outd32
    {390, handle_supernode_node, &op_data_u16_bias32},  // Supernode_16x16p32to16
    {391, handle_supernode_node, &op_data_u16_bias32},  // Supernode_16x16p32to16_d32
    {392, handle_supernode_node, &op_data_u16_bias32},  // Supernode_u16x16p32to16_d32
    {401, handle_supernode_node, &op_data_u16_w8_bias32},  // Supernode_u16x8p32to16_d32
    {160, handle_depthwise_supernode_node, &op_data_u8},  // DepthwiseSupernode_8x8p8to8
    {161, handle_depthwise_supernode_node, &op_data_u8},  // DepthwiseSupernode_8x8p8to8_d32
    {181, handle_depthwise_supernode_node, &op_data_u8_bias32},  // DepthwiseSupernode_8x8p32to8
    {183, handle_depthwise_supernode_node, &op_data_u8_bias32},  // DepthwiseSupernode_8x8p32to8_d32
    {394, handle_depthwise_supernode_node, &op_data_u16},  // DepthwiseSupernode_16x16p16to16
    {395, handle_depthwise_supernode_node, &op_data_u16},  // DepthwiseSupernode_16x16p16to16_d32
    {396, handle_depthwise_supernode_node, &op_data_u16_bias32},  // DepthwiseSupernode_16x16p32to16
    {397, handle_depthwise_supernode_node, &op_data_u16_bias32},  // DepthwiseSupernode_16x16p32to16_d32
    {400, handle_depthwise_supernode_node, &op_data_u16_w8_bias32},  // DepthwiseSupernode_16x8p32to16_d32
    {400, handle_depthwise_supernode_node, &op_data_u16_w8_bias32},  // DepthwiseSupernode_16x8p32to16_d32
    {15, handle_conv_node, &op_data_u8_out32},  // QuantizedConv2d_8x8to32
    {156, handle_depth_conv_node, &op_data_u8_out32},  // QuantizedDepthwiseConv2d_8x8to32
    {109, handle_deconv_node, &op_data_u8_out32},  // QuantizedDeconv_8x8to32
    {399, handle_transposed_conv_node, &op_data_u8_bias32},  // QuantizedTransposeConv2d_8x8p32to8
    {388, handle_transposed_conv_node, &op_data_u16_bias32},  // QuantizedTransposeConv2d_16x16p32to16
    {402, handle_transposed_conv_node, &op_data_u16_w8_bias32},  // QuantizedTransposeConv2d_16x8p32to16
    {17, handle_matmul_node, &op_data_u8_out32},  // QuantizedMatMul_8x8to32
    {164, handle_fully_connected_node, &op_data_u8},  // FullyConnected_u8
    {33, handle_bias_add_node, &op_data_u8_out32},  // QuantizedBiasAdd_8p8to32
    {176, handle_bias_add_node, &op_data_i32},  // QuantizedBiasAdd_32p32to32
    {140, handle_elementwise_op_node, &op_data_u8},  // QuantizedAdd_8p8to8
    {165, handle_elementwise_op_node, &op_data_u8},  // QuantizedAdd_8p8to8_d32
    {298, handle_elementwise_op_node, &op_data_u8},  // QuantizedSub_8p8to8
    {172, handle_elementwise_op_node, &op_data_u8},  // QuantizedSub_8p8to8_d32
    {302, handle_elementwise_op_node, &op_data_u8},  // QuantizedMul_8x8to8
    {162, handle_elementwise_op_node, &op_data_u8},  // QuantizedMul_8x8to8_d32
    {113, handle_elementwise_op_node, &op_data_u8_out32},  // QuantizedAdd_8p8to32
    {125, handle_elementwise_op_node, &op_data_u8_out32},  // QuantizedSub_8p8to32
    {111, handle_elementwise_op_node, &op_data_u8_out32},  // QuantizedMul_8x8to32
    {337, handle_elementwise_op_node, &op_data_u16},  // QuantizedAdd_16
    {341, handle_elementwise_op_node, &op_data_u16},  // QuantizedAdd_u16
    {338, handle_elementwise_op_node, &op_data_u16},  // QuantizedAdd_u16_d32
    {339, handle_elementwise_op_node, &op_data_u16},  // QuantizedSub_16
    {342, handle_elementwise_op_node, &op_data_u16},  // QuantizedSub_u16
    {340, handle_elementwise_op_node, &op_data_u16},  // QuantizedMul_16
    {343, handle_elementwise_op_node, &op_data_u16},  // QuantizedMul_u16
    {25, handle_max_pool_node, &op_data_u8},  // QuantizedMaxPool_8
    {145, handle_max_pool_node, &op_data_u8},  // QuantizedMaxPool_8_d32
    {405, handle_max_pool_node, &op_data_u16},  // QuantizedMaxPool_16
    {27, handle_avg_pool_node, &op_data_u8},  // QuantizedAvgPool_8
    {149, handle_avg_pool_node, &op_data_u8},  // QuantizedAvgPool_8_d32
    {404, handle_avg_pool_node, &op_data_u16},  // QuantizedAvgPool_16
    {31, handle_concat_node, &op_data_u8},  // QuantizedConcat_8
    {147, handle_concat_node, &op_data_u8},  // QuantizedConcat_8_d32
    {358, handle_concat_node, &op_data_u16},  // QuantizedConcat_u16
    {21, handle_relu_node, &op_data_u8},  // QuantizedRelu_8
    {409, handle_relu_node, &op_data_u16},  // QuantizedRelu_16
    {23, handle_relux_node, &op_data_u8},  // QuantizedReluX_8
    {410, handle_relux_node, &op_data_u16},  // QuantizedReluX_16
    {167, handle_clamp_node, &op_data_u8},  // QuantizedClamp_8
    {115, handle_sigmoid_node, &op_data_u8},  // QuantizedSigmoid_8
    {191, handle_sigmoid_node, &op_data_u8},  // QuantizedSigmoid_8_d32
    {262, handle_sigmoid_node, &op_data_u16},  // QuantizedSigmoid_16
    {117, handle_tanh_node, &op_data_u8},  // QuantizedTanh_8
    {189, handle_tanh_node, &op_data_u8},  // QuantizedTanh_8_d32
    {261, handle_swish_node, &op_data_u16},  // QuantizedTanh_16
    {413, handle_swish_node, &op_data_u8},  // QuantizedSwish_8
    {414, handle_swish_node, &op_data_u16},  // QuantizedSwish_16
    {411, handle_hswish_node, &op_data_u8},  // QuantizedHardSwish_8
    {412, handle_hswish_node, &op_data_u16},  // QuantizedHardSwish_16
    {89, handle_prelu_node, &op_data_prelu},  // QuantizedPRelu_8
    {353, handle_prelu_v2_node, &op_data_u8},  // QuantizedPRelu_8_V2
    {408, handle_prelu_v2_node, &op_data_u16},  // QuantizedPRelu_16_V2
    {70, handle_requantize_node, &op_data_rq_32_8},  // Requantize_32to8
    {265, handle_requantize_node, &op_data_rq_32_16},  // Requantize_32to16
    {403, handle_requantize_node, &op_data_u8},  // Requantize_8to8
    {351, handle_requantize_node, &op_data_u16},  // Requantize_16_16
    {350, handle_requantize_node, &op_data_u16},  // Requantize_u16_u16
    {415, handle_requantize_node, &op_data_rq_8_16},  // Requantize_8_16
    {416, handle_requantize_node, &op_data_rq_16_8},  // Requantize_16_8
    {19, handle_quantize_shrink_node, &op_data_rq_32_8},  // QuantizeDownAndShrinkRange_32to8
    {258, handle_quantize_shrink_node, &op_data_quant_u16},  // Quantize_16
    {352, handle_quantize_shrink_node, &op_data_quant_u16},  // Quantize_u16
    {39, handle_quantize_node, &op_data_quant_u8},  // Quantize
    {41, handle_dequantize_node, &op_data_dequant_u8},  // Dequantize
    {205, handle_quantize_input_node, &op_data_u8},  // QuantizeINPUT_f_to_8
    {214, handle_dequantize_output_node, &op_data_u8},  // DequantizeOUTPUT_8tof
    {317, handle_argmax_node, &op_data_u8},  // ArgMax_8
    {379, handle_argmax_node, &op_data_u8},  // ArgMax_8_d32
    {316, handle_argmax_node, &op_data_u8_out32},  // ArgMax_8toInt32
    {333, handle_argmin_node, &op_data_u8},  // ArgMin_8
    {380, handle_argmin_node, &op_data_u8},  // ArgMin_8_d32
    {355, handle_mean_node, &op_data_u8},  // QuantizedMean_8
    {134, handle_pad_node, &op_data_u8},  // QuantizedPad_8
    {60, handle_reshape_node, &op_data_u8},  // QuantizedReshape
    {14, handle_flatten_node, &op_data_u8},  // Flatten
    {141, handle_resize_node, &op_data_u8},  // QuantizedResizeBilinear_8
    {204, handle_resize_node, &op_data_u8},  // QuantizedResizeBilinear_8_d32
    {329, handle_resize_node, &op_data_u8},  // ResizeNearestNeighbor_8
    {406, handle_resize_node, &op_data_u16},  // ResizeNearestNeighbor_16
    {407, handle_resize_node, &op_data_u16},  // QuantizedResizeBilinear_16
    {46, handle_softmax_node, &op_data_float},  // Softmax_f
    {271, handle_softmax_uint8_node, &op_data_u8},  // Softmax_uint8
    {119, handle_quantized_softmax_node, &op_data_u8},  // QuantizedSoftmax_8
    {35, handle_min_max_node, &op_data_float},  // Min_f
    {37, handle_min_max_node, &op_data_float},  // Max_f
    {213, handle_depth_2_space, &op_data_u8},  // DepthToSpace_8
    {377, handle_depth_2_space, &op_data_u16},  // DepthToSpace_16
    {215, handle_batchnorm_node, &op_data_u8},  // QuantizedBatchNorm_8x8p8to8
    {217, handle_batchnorm_node, &op_data_u8},  // QuantizedBatchNorm_8x8p8to8_d32
    {216, handle_batchnorm_node, &op_data_u8_bias32},  // QuantizedBatchNorm_8x8p32to8
    {218, handle_batchnorm_node, &op_data_u8_bias32},  // QuantizedBatchNorm_8x8p32to8_d32
    {2, handle_nop_node, &op_data_u8},  // Nop
    {7, handle_close_node, &op_data_u8},  // Close_q_quint8
    {-2, handle_graph_resize_node, &op_data_i32},  // graph resize request
    {-1, handle_lut_node, &op_data_u8_bias32},  // graph tuning lookup table
};

// Taken from the array itself, whose bound comes from its initialiser, so a new row is counted
// without an edit here. It counts rows, not distinct operations: the 118 rows fill 117 map entries
// because of the repeated 400. The value is a compile-time constant, so it is ready before the
// dynamic initialisation of op_handler_table, whose loop runs up to it.
const size_t op_handler_row_count = sizeof(op_handler_rows) / sizeof(op_handler_rows[0]);

namespace {

// Runs once, from the initialiser of op_handler_table. It reads only constants of this file and
// the addresses stored in them, so it does not depend on the order in which other source files
// initialise their objects. The addresses are copied, not followed: no handler is called and no op
// data record is read here.
op_handler_map build_op_handler_table() {
    op_handler_map table;
    // Row order matters only for a number listed more than once; for the others a lookup gives the
    // same result however the rows are sorted.
    for (size_t i = 0; i < op_handler_row_count; ++i) {
        // The keys -2 and -1 lie outside the named API operation numbers, which run from 0 to 416,
        // so these two rows take no number away from a named operation. The operation field has to
        // stay signed to hold them, since brace initialisation rejects a negative constant for an
        // unsigned field.
        const op_handler_row& row = op_handler_rows[i];
        // An existing key is left untouched by emplace, and its result is not looked at, so the
        // first row of a number wins and a later one is dropped silently. To change an operation,
        // edit its row; appending a second one has no effect. The pair holds the handler first and
        // the op data second: 182 maps to handle_supernode_node and the address of
        // op_data_u8_bias32. Only the pointer is stored, so the rows that name one record share
        // it, and a change to that record reaches each of their operations.
        table.emplace(row.operation, std::make_pair(row.handler, row.op_data));
    }
    // The map is returned by value, but the local is built in place or moved out, so its entries
    // are not copied again.
    return table;
}

}  // namespace

// Initialised dynamically, so a static object in another source file must not look anything up
// from its own initialiser: the order between files is not fixed and the map may not be
// constructed yet. It is const and nothing is added after initialisation, so concurrent lookups
// need no lock. Not every operation number has a row: 3, for example, is absent, so code that
// looks up a number must allow for a miss.
const op_handler_map op_handler_table = build_op_handler_table();
