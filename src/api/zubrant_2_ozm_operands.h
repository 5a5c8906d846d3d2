#ifndef ZUBRANT_2_OZM_OPERANDS_H
#define ZUBRANT_2_OZM_OPERANDS_H

#include <cstdint>
#include <vector>

#include "api/ozm_2_zubrant_obj.h"
#include "graph/ozm_nn_tensor_shape.h"

class ozm_nn_quant;
class ozm_nn_tensor;
struct ozm_nn_padding;

// Operands of the appended operations: constant records become constant
// nodes over the caller's data, min/max inputs become quantisation, and
// constants carrying shapes, paddings and axes become node properties.
// "The constant of an input" is the constant record whose id is the input's
// source id. Every size derived from a record's dimensions is computed in
// 64 bits and checked.

// --- constants -------------------------------------------------------------

// The constant record an input names, or null.
const _append_constant_node_ext_obj* get_constant_record(const ozm_2_zubrant_obj* ctx, const input* in);

// batches * height * width * depth; false when a dimension does not fit a
// tensor shape (above INT32_MAX) or the product exceeds 32 bits.
bool get_constant_element_count(const _append_constant_node_ext_obj& rec, uint64_t* count);

// A new CONSTANT_DATA node for the input's constant record (always a new
// one: the node map then names the newest).
uint32_t create_const_node(ozm_2_zubrant_obj* ctx, const input* in, ozm_nn_data_type type, ozm_nn_quant_type kind,
                           bool standard_layout);
uint32_t create_const_tensor(ozm_2_zubrant_obj* ctx, ozm_nn_port* port, const _append_constant_node_ext_obj* rec,
                             ozm_nn_data_type type, ozm_nn_quant_type kind, bool standard_layout);

// The tensor on the constant node the input names, or null.
ozm_nn_tensor* get_constant_tensor(ozm_2_zubrant_obj* ctx, const input* in);

// Replaces the storage layout by one entry per (dimension id, size) pair.
uint32_t set_tensor_storage(ozm_nn_tensor* tensor, int count, const int pairs[][2]);

// Relabels a 4-d constant without moving its data: dimension i of the old
// shape becomes dimension order[i] of the new one.
uint32_t rearrange_weight_tensor_shape(ozm_2_zubrant_obj* ctx, const input* in, int count, const int order[4]);
// (1, 1, 1, d) becomes (d, 1, 1, 1).
uint32_t rearrange_bias_tensor_shape(ozm_2_zubrant_obj* ctx, const input* in);

// --- reading constants ------------------------------------------------------

// The constant's data when it holds at least n elements of element_size
// bytes (and its length covers all of its elements), else null.
const uint8_t* get_value_n(const ozm_2_zubrant_obj* ctx, const input* in, uint64_t n, uint32_t element_size);
const uint8_t* get_value_1(const ozm_2_zubrant_obj* ctx, const input* in, uint32_t element_size);
// The constant's first 32-bit word.
uint32_t get_float_value(const ozm_2_zubrant_obj* ctx, const input* in, float* value);
uint32_t get_int32_value(const ozm_2_zubrant_obj* ctx, const input* in, int32_t* value);
// The first n f32 values, copied (caller data need not be aligned).
uint32_t get_float_values_n(const ozm_2_zubrant_obj* ctx, const input* in, uint64_t n, std::vector<float>* values);
uint32_t get_int32_values_n(const ozm_2_zubrant_obj* ctx, const input* in, uint64_t n,
                            std::vector<int32_t>* values);
// The element count; 5 when the input names no constant.
uint64_t get_num_elements(const ozm_2_zubrant_obj* ctx, const input* in);
// (batches, height, width, depth).
uint32_t get_shape(const ozm_2_zubrant_obj* ctx, const input* in, std::vector<uint32_t>* dims);
// The record's first rank max sizes.
uint32_t get_ozm_shape(const output* out, ozm_nn_tensor_shape* shape);
// Four signed values, or none for a constant without bytes.
uint32_t get_explicit_padding(const ozm_2_zubrant_obj* ctx, const input* in, std::vector<int32_t>* values);
uint32_t get_min_max(const ozm_2_zubrant_obj* ctx, const input* in_min, const input* in_max, float* min,
                     float* max);

// --- quantisation from min/max ---------------------------------------------

// The quantisation of a kind over [min, max] as the converter derives it:
// unsigned TF8/TF16, signed TF32 over +-2147483647, NONE without scale; 2
// for any other kind.
uint32_t get_range_quant(ozm_nn_quant_type kind, float min, float max, ozm_nn_quant* quant);
// The tensor the input refers to takes the range of in_min / in_max.
uint32_t update_input_tensor_q(ozm_2_zubrant_obj* ctx, const input* in, const input* in_min, const input* in_max);
// The node's output 0 tensor takes [min, max].
uint32_t set_output_q(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, float min, float max);
uint32_t update_output_tensor_q(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, const input* in_min,
                                const input* in_max);
uint32_t get_ozm_q_from_min_max(float min, float max, ozm_nn_quant_type kind, ozm_nn_quant& q, bool is_signed,
                                bool symmetric);

// --- properties from inputs -------------------------------------------------

uint32_t handle_padding(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, uint32_t code);
uint32_t get_ozm_padding(uint32_t code, ozm_nn_padding* padding);
uint32_t handle_custom_padding(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, const input* pads_in,
                               const input* fill_in);
uint32_t handle_stride(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, const input* in);
uint32_t handle_pool_size(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, const input* in);
uint32_t set_dilation(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, const input* in);
uint32_t set_default_dilation(ozm_nn_node* node);
uint32_t handle_axis(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, const input* in);
uint32_t handle_reduce_axis(ozm_2_zubrant_obj* ctx, ozm_nn_node* node, const input* in);

// --- per-channel scales ------------------------------------------------------

uint32_t handle_per_channel_scales_weights(ozm_2_zubrant_obj* ctx, ozm_nn_tensor* tensor, const input* scales_in,
                                           int channels);
uint32_t handle_per_channel_scales_bias(ozm_2_zubrant_obj* ctx, ozm_nn_tensor* tensor, const input* scales_in,
                                        int channels, float in_scale);

#endif
