/*
 * Declares the conversion handlers that turn an appended operation record into a graph node, along
 * with the shared bodies behind some of them. The handlers declared through the macro have one
 * signature, so a single function pointer type can hold the address of each. Data comes in through
 * the record and the operation data, while the context carries the conversion state from one call
 * to the next. The shared bodies also take the operation type as an argument, which lets one body
 * serve several operations.
 */
#ifndef ZUBRANT_2_OZM_HANDLERS_H
#define ZUBRANT_2_OZM_HANDLERS_H

#include <cstdint>

#include "api/ozm_2_zubrant_obj.h"

// One handler per family of appended operations: each checks the record's
// input and output counts before it reads an input, makes the operation's
// node with its ports, operands and properties, and returns a status
// (nonzero fails the conversion).
#define OZM_2_ZUBRANT_HANDLER(name) \
    uint32_t name(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec, const ozm_2_zubrant_op_data* op_data)

// The macro supplies the whole signature, so a parameter added to it changes this entire list at
// once, and the definitions and any function pointer type that holds them must change with it. It
// is undefined after the list to keep the name from leaking into files that include this header.
OZM_2_ZUBRANT_HANDLER(handle_input_node);
OZM_2_ZUBRANT_HANDLER(handle_output_node);
OZM_2_ZUBRANT_HANDLER(handle_supernode_node);
OZM_2_ZUBRANT_HANDLER(handle_depthwise_supernode_node);
OZM_2_ZUBRANT_HANDLER(handle_conv_node);
OZM_2_ZUBRANT_HANDLER(handle_depth_conv_node);
OZM_2_ZUBRANT_HANDLER(handle_deconv_node);
OZM_2_ZUBRANT_HANDLER(handle_conv_node_16);
OZM_2_ZUBRANT_HANDLER(handle_depth_conv_node_16);
OZM_2_ZUBRANT_HANDLER(handle_transposed_conv_node);
OZM_2_ZUBRANT_HANDLER(handle_matmul_node);
OZM_2_ZUBRANT_HANDLER(handle_fully_connected_node);
OZM_2_ZUBRANT_HANDLER(handle_bias_add_node);
OZM_2_ZUBRANT_HANDLER(handle_elementwise_op_node);
OZM_2_ZUBRANT_HANDLER(handle_max_pool_node);
OZM_2_ZUBRANT_HANDLER(handle_avg_pool_node);
OZM_2_ZUBRANT_HANDLER(handle_concat_node);
OZM_2_ZUBRANT_HANDLER(handle_relu_node);
OZM_2_ZUBRANT_HANDLER(handle_relux_node);
OZM_2_ZUBRANT_HANDLER(handle_clamp_node);
OZM_2_ZUBRANT_HANDLER(handle_sigmoid_node);
OZM_2_ZUBRANT_HANDLER(handle_tanh_node);
OZM_2_ZUBRANT_HANDLER(handle_swish_node);
OZM_2_ZUBRANT_HANDLER(handle_hswish_node);
OZM_2_ZUBRANT_HANDLER(handle_prelu_node);
OZM_2_ZUBRANT_HANDLER(handle_prelu_v2_node);
OZM_2_ZUBRANT_HANDLER(handle_requantize_node);
OZM_2_ZUBRANT_HANDLER(handle_quantize_shrink_node);
OZM_2_ZUBRANT_HANDLER(handle_quantize_node);
OZM_2_ZUBRANT_HANDLER(handle_dequantize_node);
OZM_2_ZUBRANT_HANDLER(handle_quantize_input_node);
OZM_2_ZUBRANT_HANDLER(handle_dequantize_output_node);
OZM_2_ZUBRANT_HANDLER(handle_argmax_node);
OZM_2_ZUBRANT_HANDLER(handle_argmin_node);
OZM_2_ZUBRANT_HANDLER(handle_mean_node);
OZM_2_ZUBRANT_HANDLER(handle_pad_node);
OZM_2_ZUBRANT_HANDLER(handle_reshape_node);
OZM_2_ZUBRANT_HANDLER(handle_flatten_node);
OZM_2_ZUBRANT_HANDLER(handle_resize_node);
OZM_2_ZUBRANT_HANDLER(handle_softmax_node);
OZM_2_ZUBRANT_HANDLER(handle_softmax_uint8_node);
OZM_2_ZUBRANT_HANDLER(handle_quantized_softmax_node);
OZM_2_ZUBRANT_HANDLER(handle_min_max_node);
OZM_2_ZUBRANT_HANDLER(handle_depth_2_space);
OZM_2_ZUBRANT_HANDLER(handle_batchnorm_node);
OZM_2_ZUBRANT_HANDLER(handle_nop_node);
OZM_2_ZUBRANT_HANDLER(handle_close_node);
OZM_2_ZUBRANT_HANDLER(handle_graph_resize_node);
OZM_2_ZUBRANT_HANDLER(handle_lut_node);

#undef OZM_2_ZUBRANT_HANDLER

// Shared bodies the thin handlers forward to with their operation type.
uint32_t handle_generic_op_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec, ozm_nn_op_type op,
                                const ozm_2_zubrant_op_data* op_data, bool range_from_input);
// Overloads the three-parameter handler of the same name in the list above. The extra operation
// type selects this one in a call; where the address is taken, the type of the target pointer
// decides between the two.
uint32_t handle_conv_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec, ozm_nn_op_type op,
                          const ozm_2_zubrant_op_data* op_data);
uint32_t handle_generic_supernode_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec,
                                       ozm_nn_op_type op, const ozm_2_zubrant_op_data* op_data);
uint32_t handle_pool_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec, ozm_nn_op_type op,
                          const ozm_2_zubrant_op_data* op_data);
uint32_t handle_arg_node(ozm_2_zubrant_obj* ctx, const _append_std_node_ext_obj* rec, ozm_nn_op_type op,
                         const ozm_2_zubrant_op_data* op_data);

#endif
