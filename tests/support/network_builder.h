#ifndef NETWORK_BUILDER_H
#define NETWORK_BUILDER_H

#include <array>
#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "../../tools/published_networks.h"
#include "support/node_list_builder.h"

// Builds a network's operation list as a framework lowers it for the graph
// API: one record per operation in the DSP library's numbering, the inputs
// in that library's order, every quantised tensor with its real minimum and
// maximum as scalar constants, weights and 32-bit biases as constants from
// a seeded generator. It is a walker of published_networks.h, so the
// published layer lists build with it; `append_to` then appends the
// records to a graph through the graph API.
//
// Activations are 8-bit (unsigned, TF8) or, with an element size of 2,
// 16-bit. Ranges follow the activation: [0, 6] after relu6, [0, 8] after
// relu, [-8, 8] for linear outputs and before PReLU, hard swish and tanh,
// which are operations of their own; weights span +-1/sqrt(fan-in), which
// keeps outputs spread over those ranges.
//
// With per-channel weights, as post-training quantisation hands them over,
// every super node, depthwise super node and transposed convolution takes
// int8 codes in [-127, 127] with zero point 0 and one f32 scale per output
// channel as input 13 (super nodes then carry their dilation in input 12),
// the scales of a layer spread by a factor drawn from 10 to 100 between its
// widest and its narrowest channel; the weight range is the widest
// channel's, and the 32-bit bias of channel c is in units of input step x
// scale c. The classifier's matrix product has no per-channel input and
// keeps per-tensor weights.
class network_builder {
public:
    using act = published::act;
    using pad_rule = published::pad_rule;

    // A feature map: its shape and the record output that makes it.
    struct map {
        uint32_t x = 0, y = 0, c = 0;  // width, height, depth
        uint32_t node = 0;
        uint32_t index = 0;
        float min = 0.0f, max = 0.0f;
        uint32_t element_size = 1;
    };

    // An operation's numbers in its 8-bit and 16-bit forms.
    struct operation {
        uint32_t u8, u16;
    };

    enum class weight_kind { per_tensor, per_channel };

    // The per-channel scales one weighted layer was given, in the order it
    // was appended: what its converted weights must stand for.
    struct channel_scales {
        uint32_t layer = 0;    // the record's id
        uint32_t weights = 0;  // the weight constant's id
        // The graph model's dimension (0 batch = output channel, 1 height,
        // 2 width, 3 depth) of each of the constant's four, as the graph
        // API relabels the weights of the layer's operation.
        std::array<uint32_t, 4> model_dim{};
        std::vector<float> scales;
    };

    explicit network_builder(uint32_t seed, uint32_t element_size = 1,
                             weight_kind weights = weight_kind::per_tensor);
    network_builder(const network_builder&) = delete;
    network_builder& operator=(const network_builder&) = delete;

    // Biases of real values within +-0.5 whatever their codes, as a trained
    // network hands them over. Otherwise their codes stay within 2^25,
    // which the lane scaling of the depthwise kernel keeps inside 32 bits.
    void use_real_biases() { real_biases_ = true; }

    // The graph input, ranged [-1, 1], and the graph outputs.
    map input(uint32_t x, uint32_t y, uint32_t c);
    void output(const std::vector<map>& maps);

    map conv(const map& in, uint32_t kx, uint32_t ky, uint32_t c, uint32_t stride = 1,
             pad_rule rule = pad_rule::same, uint32_t pad = 0, act a = act::relu6, uint32_t dilation = 1);
    map conv1x1(const map& in, uint32_t c, uint32_t stride = 1, act a = act::relu6);
    map depthwise(const map& in, uint32_t stride = 1, uint32_t dilation = 1, act a = act::relu6, uint32_t k = 3,
                  pad_rule rule = pad_rule::same);
    map add(const map& a, const map& b, act after = act::linear);
    map mul(const map& a, const map& b);
    map concat(const std::vector<map>& maps);
    map max_pool(const map& in, uint32_t k, uint32_t stride, pad_rule rule);
    map avg_pool(const map& in, uint32_t k, uint32_t stride, pad_rule rule);
    map global_avg_pool(const map& in);
    map padded_avg_pool(const map& in);
    map up_conv(const map& in, uint32_t c, act a = act::relu);
    map resize(const map& in, uint32_t out_x, uint32_t out_y, bool align_corners);
    map prelu(const map& in);
    map hard_swish(const map& in);
    map sigmoid(const map& in);
    map tanh(const map& in);
    map depth_to_space(const map& in, uint32_t block);
    // 8-bit: QuantizedMatMul_8x8to32, QuantizedBiasAdd_32p32to32 and
    // Requantize_32to8; the operation set has no 16-bit matrix product, so
    // 16-bit logits come from a 1x1 convolution.
    map classifier(const map& in, uint32_t classes);
    // The CPU tails: QuantizedSoftmax_8 over the depth, ArgMax_8toInt32
    // along it.
    map softmax(const map& in);
    map argmax(const map& in);

    // The map `m` with another declared width and height: the record that
    // makes it declares an output its window does not give (a caller's
    // mistake).
    map declared(const map& m, uint32_t x, uint32_t y);

    // The graph's own tuning table, in the table's serialised form, as the
    // pseudo-operation -1 carries it.
    void tuning_table(const std::vector<uint8_t>& serialized);

    const std::vector<map>& inputs() const { return inputs_; }
    const std::vector<map>& outputs() const { return outputs_; }
    const std::vector<channel_scales>& per_channel_layers() const { return per_channel_; }
    // The bytes of every weight constant appended (biases not counted).
    uint64_t weight_bytes() const { return weight_bytes_; }
    node_list_builder& records() { return records_; }
    const node_list_builder& records() const { return records_; }

    // Appends every record to a graph in state 1 or 2 whose records keep
    // their own copies of appended arrays (configuration "static nodes").
    // The number of calls that failed.
    int append_to(uint32_t graph) const;

private:
    uint32_t next_id() { return next_id_++; }
    uint32_t scalar(float v);
    uint32_t int_scalar(int32_t v);
    uint32_t int_values(const std::vector<int32_t>& v);
    // A constant whose four dimensions carry a stride or window.
    uint32_t dims(uint32_t h, uint32_t w);
    uint32_t weights(uint32_t n, uint32_t h, uint32_t w, uint32_t d);
    // int8 codes in [-127, 127].
    uint32_t signed_weights(uint32_t n, uint32_t h, uint32_t w, uint32_t d);
    // Bias codes of real values within +-0.5 in steps of input step x
    // scale of each channel (one scale for all without a list).
    uint32_t bias(uint32_t count, float step, const std::vector<float>& scales = {});
    // One scale per channel, the widest `widest`, the narrowest a factor of
    // 10 to 100 below it.
    std::vector<float> spread_scales(uint32_t channels, float widest);
    // The scales as the f32 constant of input 13, noted for the layer.
    uint32_t channel_list(uint32_t layer, uint32_t weights, const std::array<uint32_t, 4>& model_dim,
                          const std::vector<float>& scales);
    map make(uint32_t node, uint32_t x, uint32_t y, uint32_t c, float min, float max, uint32_t element_size = 0) const;
    // A weighted layer: supernode, depthwise supernode or transposed
    // convolution, with what follows it.
    map weighted(uint32_t op, const map& in, const map& out, uint32_t kx, uint32_t ky, uint32_t stride,
                 uint32_t padding, uint32_t dilation, act a, bool transposed);
    map range_op(uint32_t op, const std::vector<::input>& inputs, const map& shape, uint32_t padding = 0);
    map elementwise(const operation& op, const map& a, const map& b, const map& out);
    map pool(const operation& op, const map& in, const map& out, uint32_t kh, uint32_t kw, uint32_t stride,
             uint32_t padding);
    uint32_t number(const operation& op) const { return element_size_ == 2 ? op.u16 : op.u8; }
    uint32_t code_bits() const { return element_size_ * 8; }
    float code_step(const map& m) const;

    node_list_builder records_;
    bool real_biases_ = false;
    std::mt19937 random_;
    uint32_t element_size_;
    weight_kind weight_kind_;
    std::vector<channel_scales> per_channel_;
    uint64_t weight_bytes_ = 0;
    uint32_t next_id_ = 0x1000;
    std::map<uint32_t, uint32_t> scalars_;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> dims_;
    std::vector<map> inputs_;
    std::vector<map> outputs_;
};

#endif
