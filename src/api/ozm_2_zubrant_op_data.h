#ifndef OZM_2_ZUBRANT_OP_DATA_H
#define OZM_2_ZUBRANT_OP_DATA_H

#include "api/ozm_2_zubrant_obj.h"

// Element types and quantisation kinds per operation family, in the role
// order data input, output, second operand, bias.
inline constexpr ozm_2_zubrant_data_def data_def_u8 = {OZM_NN_DATA_UINT8, OZM_NN_QUANT_TF8};
inline constexpr ozm_2_zubrant_data_def data_def_s8 = {OZM_NN_DATA_INT8, OZM_NN_QUANT_TF8};
inline constexpr ozm_2_zubrant_data_def data_def_u16 = {OZM_NN_DATA_UINT16, OZM_NN_QUANT_TF16};
inline constexpr ozm_2_zubrant_data_def data_def_s16 = {OZM_NN_DATA_INT16, OZM_NN_QUANT_TF16};
inline constexpr ozm_2_zubrant_data_def data_def_i32 = {OZM_NN_DATA_INT32, OZM_NN_QUANT_TF32};
inline constexpr ozm_2_zubrant_data_def data_def_f32 = {OZM_NN_DATA_FLOAT32, OZM_NN_QUANT_NONE};

inline constexpr ozm_2_zubrant_op_data op_data_u8 = {{data_def_u8, data_def_u8, data_def_u8, data_def_u8}};
inline constexpr ozm_2_zubrant_op_data op_data_u8_bias32 = {{data_def_u8, data_def_u8, data_def_u8, data_def_i32}};
inline constexpr ozm_2_zubrant_op_data op_data_u8_out32 = {{data_def_u8, data_def_i32, data_def_u8, data_def_u8}};
inline constexpr ozm_2_zubrant_op_data op_data_i32 = {{data_def_i32, data_def_i32, data_def_i32, data_def_i32}};
inline constexpr ozm_2_zubrant_op_data op_data_prelu = {{data_def_u8, data_def_u8, data_def_f32, data_def_u8}};
inline constexpr ozm_2_zubrant_op_data op_data_u16 = {{data_def_u16, data_def_u16, data_def_u16, data_def_u16}};
inline constexpr ozm_2_zubrant_op_data op_data_u16_bias32 = {{data_def_u16, data_def_u16, data_def_u16, data_def_i32}};
inline constexpr ozm_2_zubrant_op_data op_data_u16_w8_bias32 = {{data_def_u16, data_def_u16, data_def_u8, data_def_i32}};
inline constexpr ozm_2_zubrant_op_data op_data_rq_32_8 = {{data_def_i32, data_def_u8, data_def_u8, data_def_u8}};
inline constexpr ozm_2_zubrant_op_data op_data_rq_32_16 = {{data_def_i32, data_def_s16, data_def_u8, data_def_u8}};
inline constexpr ozm_2_zubrant_op_data op_data_rq_8_16 = {{data_def_s8, data_def_s16, data_def_s8, data_def_s8}};
inline constexpr ozm_2_zubrant_op_data op_data_rq_16_8 = {{data_def_s16, data_def_s8, data_def_s8, data_def_s8}};
inline constexpr ozm_2_zubrant_op_data op_data_quant_u8 = {{data_def_f32, data_def_u8, data_def_u8, data_def_u8}};
inline constexpr ozm_2_zubrant_op_data op_data_dequant_u8 = {{data_def_u8, data_def_f32, data_def_u8, data_def_u8}};
inline constexpr ozm_2_zubrant_op_data op_data_quant_u16 = {{data_def_f32, data_def_u16, data_def_f32, data_def_f32}};
inline constexpr ozm_2_zubrant_op_data op_data_float = {{data_def_f32, data_def_f32, data_def_f32, data_def_f32}};

// Type and kind of a tensor that only its element size describes (graph
// inputs, outputs of operations the converter does not know).
inline constexpr ozm_2_zubrant_data_def data_def_from_element_size(uint32_t element_size) {
    return element_size == 2 ? data_def_u16 : element_size == 4 ? data_def_f32 : data_def_u8;
}

#endif
