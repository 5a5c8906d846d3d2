#ifndef NETWORK_BUILDER_H
#define NETWORK_BUILDER_H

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

    explicit network_builder(uint32_t seed, uint32_t element_size = 1);
    network_builder(const network_builder&) = delete;
    network_builder& operator=(const network_builder&) = delete;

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

    // The graph's own tuning table, in the table's serialised form, as the
    // pseudo-operation -1 carries it.
    void tuning_table(const std::vector<uint8_t>& serialized);

    const std::vector<map>& inputs() const { return inputs_; }
    const std::vector<map>& outputs() const { return outputs_; }
    node_list_builder& records() { return records_; }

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
    uint32_t bias(uint32_t count, float step);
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
    std::mt19937 random_;
    uint32_t element_size_;
    uint32_t next_id_ = 0x1000;
    std::map<uint32_t, uint32_t> scalars_;
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> dims_;
    std::vector<map> inputs_;
    std::vector<map> outputs_;
};

#endif
