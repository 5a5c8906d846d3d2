#ifndef OZM_NN_HELPER_H
#define OZM_NN_HELPER_H

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "graph/ozm_nn_export.h"

class ozm_nn_graph;
class ozm_nn_node;
class ozm_nn_quant;
class ozm_nn_tensor;
struct ozm_nn_layout_per_dim;
struct ozm_nn_quant_tf;
enum ozm_nn_tensor_shape_dim : uint32_t;
enum ozm_nn_quant_type : uint32_t;
enum ozm_nn_data_type : uint32_t;
enum ozm_nn_port_type : uint32_t;
enum ozm_nn_op_type : uint32_t;
enum ozm_nn_fused_activation : uint32_t;

// Quantisation arithmetic and tensor helpers of the compiler: static
// members only, no objects and no state.
class OZM_NN_EXPORT ozm_nn_helper {
public:
    // The graph model's own quantisation arithmetic, which its tensors use
    // too: ozm_nn_quant::re_quantization and ozm_nn_quant::quant_offset.
    static uint32_t re_quantization(ozm_nn_quant& q, float min, float max, bool symmetric);
    static int32_t quant_offset(float min, float max, int64_t qmin, int64_t qmax, float scale);

    // The integer range of `kind` and the signedness into one channel entry,
    // with the symmetric request; statuses as re_quantization. Scale and
    // offset are not touched.
    static uint32_t set_quantized_range(ozm_nn_quant_tf& entry, ozm_nn_quant_type kind,
                                        bool is_signed, bool symmetric);

    // The inverse of re_quantization: scale and offset given, the integer
    // range and the real range derived. Statuses as re_quantization.
    static uint32_t re_quantization_delta_offset(ozm_nn_quant& q, float scale, int32_t offset,
                                                 bool symmetric);

    // One channel entry per channel range, each with the kind's range, its
    // scale and (unless symmetric) its offset. Always 0.
    static uint32_t compute_per_channel_delta_offset(ozm_nn_quant& q, bool symmetric);

    // One per-tensor range covering every channel range; 5 without channel
    // ranges, else re_quantization's status.
    static uint32_t compute_global_quant(ozm_nn_quant& q, bool symmetric);

    // Reduces a per-channel quantisation to a symmetric per-tensor one in
    // `out` (which may be `in`): TF8 when the channel scales agree within 1 %
    // or `force` is set, TF16 for TF8 channels that do not agree. 5 without
    // channel ranges, 2 for a kind without a per-tensor counterpart.
    static uint32_t channel_to_tensor_quant(ozm_nn_quant& in, ozm_nn_quant& out, bool force);

    // The output rescaling of a kernel: (acc >> k) * m >> p lands the
    // accumulator in the output's integer units. 5, with nothing written,
    // when either scale is zero, infinite or NaN or the output range is NaN.
    static uint32_t calculate_mpk(const ozm_nn_quant& acc, const ozm_nn_quant& out, int& m, int& p,
                                  int& k);

    // One float quantised by a TF8 (u8 form) or TF16 (u16 form) record and
    // clamped to the unsigned range; 2 and 0 written for any other kind.
    static uint32_t float_to_tf_quant(ozm_nn_quant& q, float value, uint8_t& out);
    static uint32_t float_to_tf_quant(ozm_nn_quant& q, float value, uint16_t& out);

    // ozm_nn_quant::is_quant_complete.
    static bool is_quant_complete(const ozm_nn_quant& q);
    // Same signedness and, when both are complete, min and max within
    // FLT_EPSILON; two incomplete records are the same range.
    static bool is_same_range(const ozm_nn_quant& a, const ozm_nn_quant& b);

    // The step of t's real range over the width of `kind`, or t's own scale
    // for NONE; 2 when neither names an integer width.
    static uint32_t get_quant_delta(ozm_nn_tensor& t, double& delta, ozm_nn_quant_type kind);
    // TF8 for uint8, TF16 for uint16, NONE otherwise.
    static ozm_nn_quant_type get_quant_type(const ozm_nn_data_type& type);
    // Warns about a record that cannot be used; always 0 so that validation
    // goes on.
    static uint32_t is_valid_quant(const ozm_nn_tensor& t);

    // The graph model's own, which its tensors use too:
    // ozm_nn_requant::requant_data, ozm_nn_dump::dump_tensor_layout and
    // ozm_nn_dump::dump_vector. Instantiated and exported for the same
    // types as those: requant_data for S, D u8 and u16 either way and each of
    // u8, u16, u32, s8, s16 and s32 to itself; dump_vector for int,
    // unsigned int and float.
    template <typename S, typename D>
    static int requant_data(ozm_nn_tensor& t, ozm_nn_quant& target);
    static std::ostream& dump_tensor_layout(const std::vector<ozm_nn_layout_per_dim>& layout,
                                            std::ostream& os, unsigned long field_offset);
    template <typename T>
    static std::ostream& dump_vector(const std::vector<T>& values, std::ostream& os);

    // Gives t new zeroed data laid out in `order` (innermost first). 5 when t
    // holds data it does not own or its shape is not 4-D.
    static uint32_t alloc_tensor(ozm_nn_tensor& t, const std::vector<ozm_nn_tensor_shape_dim>& order);

    // The tensor on a port, or null for a missing port.
    static ozm_nn_tensor* get_tensor(ozm_nn_node& node, ozm_nn_port_type type, int index);
    // The node at the other end of a port connected to exactly one peer;
    // null otherwise.
    static ozm_nn_node* get_connected_node(ozm_nn_node& node, ozm_nn_port_type type, int index);
    // The four sizes of a four-dimensional shape; 5 for any other rank.
    static uint32_t get_tensor_dims(const ozm_nn_tensor& t, int& width, int& height, int& depth,
                                    int& batch);
    // The element count of a four-dimensional shape; 5 for any other rank,
    // a negative size or a count beyond int.
    static uint32_t get_tensor_elems(const ozm_nn_tensor& t, int& count);
    // The smallest multiple of k not below n (n for k = 0).
    static int ge_num_divisible_by_k(int n, int k);

    static bool is_activation_op(ozm_nn_op_type op);
    static bool is_cubic_activation_op(ozm_nn_op_type op);
    static bool is_cubic_activation_fused(ozm_nn_fused_activation activation);
    static bool is_convolution_family(ozm_nn_op_type op);
    // An average or max pooling whose window covers its input's height and
    // width.
    static bool is_global_pooling(ozm_nn_node& node);
    static bool is_same_shape(const ozm_nn_tensor& a, const ozm_nn_tensor& b);

    // A new tensor (the caller's) of `type` holding src's values in src's
    // stored order, or null. Not numbered by the factory.
    static ozm_nn_tensor* copy_tensor(const ozm_nn_tensor& src, const ozm_nn_data_type& type);
    // The same with the new tensor's quantisation given; the conversion
    // completes an incomplete one from the data. A copy of the same type
    // takes src's record instead.
    static ozm_nn_tensor* copy_tensor(const ozm_nn_tensor& src, const ozm_nn_data_type& type,
                                      const ozm_nn_quant& record);
    // Whether the port is fed by a constant-data node.
    static uint32_t is_constant_tensor(ozm_nn_node& node, ozm_nn_port_type type, int index,
                                       bool& result);
    // Total SAME padding of one dimension, never negative.
    static int calculate_same_padding(int kernel, int input, int output, int stride, int dilation);

    // A new real range for t that keeps its integer data meaning the same
    // reals (the data is rewritten in its own type; float data is left).
    // 2 for a kind without an integer range (the record still changes);
    // 5 when the data cannot be requantised. The new record is stored in
    // every case.
    static uint32_t re_quant_tensor_min_max(ozm_nn_tensor& t, float min, float max);
    // The same from a scale and offset.
    static uint32_t re_quant_tensor_delta_offset(ozm_nn_tensor& t, float scale, int32_t offset);
    // Precision conversion (ozm_nn_convert_quantization mode) of each node
    // and, for the modes that change the width of weights, of the constant
    // and variable data feeding it. 5 for an empty list; the first failing
    // status otherwise; nothing is undone.
    static uint32_t requant_node(const std::vector<ozm_nn_node*>& nodes, uint32_t mode);
    static bool if_support_requant(ozm_nn_node& node);
    // requant_node on the nodes of those names or ids, in list order; 5 (with
    // an error naming it) for a name or id without a node, before anything
    // is converted, and for an empty list.
    static uint32_t requant_node_by_name(ozm_nn_graph& g, const std::vector<std::string>& names,
                                         uint32_t mode);
    static uint32_t requant_node_by_id(ozm_nn_graph& g, const std::vector<unsigned int>& ids,
                                       uint32_t mode);
    // Gives every TF8, TF16 and TF32 output-0 tensor of the graph's OP,
    // INPUT and CONSTANT_DATA nodes the requested signedness (non-zero:
    // signed): the range is re-derived from its min and max (only the
    // integer range when they are unset), the data type follows, and stored
    // integers are re-encoded so they keep their real values. 0, or 5 for a
    // node without an output port or tensor.
    static uint32_t update_graph_signedness(ozm_nn_graph& g, uint32_t is_signed);
    // Whether the first input node's tensor is quantised.
    static bool is_fixed_model(ozm_nn_graph& g);

    // The graph file with data, to and from a file; true on success.
    static bool save(ozm_nn_graph& g, const std::string& path);
    static bool restore(ozm_nn_graph& g, const std::string& path);
    // int32 data with the 32-bit output quantisation of scale 2^-20 over
    // [-2048, 2048]; an int32 tensor is left as it is. 5 for null.
    static uint32_t set_default_qoz_output_quantization(ozm_nn_tensor* t);
};

#endif
