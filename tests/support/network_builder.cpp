/*
 * Builds quantized networks with random weights as a list of node records, which append_to()
 * replays into a graph. A layer method adds its constants, then its operation, and returns a map:
 * the node and output to read, the shape and the real range of the values. The next layer takes
 * that map and writes its range out as scalar inputs, so ranges are declared along the way and not
 * measured. Weights, biases and slopes draw from one generator seeded in the constructor, so an
 * extra draw, or layers in another order, changes the values drawn after it.
 */
#include "support/network_builder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "zubrant_wyx_nn.h"

namespace {

// Operation numbers of the DSP library, 8-bit and 16-bit forms.
using op_pair = network_builder::operation;
constexpr uint32_t kInput = 0;
constexpr uint32_t kOutput = 1;
constexpr op_pair kSupernode = {180, 390};           // Supernode_8x8p32to8, Supernode_16x16p32to16
constexpr op_pair kDepthwise = {181, 396};           // DepthwiseSupernode_..p32to..
constexpr op_pair kTransposed = {399, 388};          // QuantizedTransposeConv2d_..p32to..
constexpr op_pair kAdd = {140, 341};                 // QuantizedAdd_8p8to8, QuantizedAdd_u16
constexpr op_pair kMul = {302, 343};                 // QuantizedMul_8x8to8, QuantizedMul_u16
constexpr op_pair kConcat = {31, 358};               // QuantizedConcat_8, QuantizedConcat_u16
constexpr op_pair kMaxPool = {25, 405};              // QuantizedMaxPool_8, _16
constexpr op_pair kAvgPool = {27, 404};              // QuantizedAvgPool_8, _16
constexpr op_pair kResizeBilinear = {141, 407};      // QuantizedResizeBilinear_8, _16
constexpr op_pair kPRelu = {353, 408};               // QuantizedPRelu_8_V2, QuantizedPRelu_16_V2
constexpr op_pair kHardSwish = {411, 412};           // QuantizedHardSwish_8, _16
constexpr op_pair kSigmoid = {115, 262};             // QuantizedSigmoid_8, _16
constexpr uint32_t kTanh = 117;                      // QuantizedTanh_8
constexpr op_pair kDepthToSpace = {213, 377};        // DepthToSpace_8, _16
// classifier() chains this operation with the next two in 8-bit networks; 16-bit ones get a
// convolution instead.
constexpr uint32_t kMatMul = 17;                     // QuantizedMatMul_8x8to32
constexpr uint32_t kBiasAdd = 176;                   // QuantizedBiasAdd_32p32to32
constexpr uint32_t kRequantize = 70;                 // Requantize_32to8
constexpr uint32_t kSoftmax = 119;                   // QuantizedSoftmax_8
constexpr uint32_t kArgMax = 316;                    // ArgMax_8toInt32
constexpr uint32_t kTuningTable = 0xFFFFFFFFu;       // the pseudo-operation -1

// Padding codes of an operation record.
constexpr uint32_t kPadSame = 1;
constexpr uint32_t kPadValid = 2;
constexpr uint32_t kPadCaffeSame = 5;

// Shapes are (batch, height, width, depth), so depth is axis 3.
constexpr uint32_t kDepthAxis = 3;
// 2^31, the reach of a signed 32-bit code: a range of +-kInt32Steps * step makes one code worth
// step.
constexpr float kInt32Steps = 2147483648.0f;

struct range {
    float min, max;
};

// The range of a layer's output with the activation that follows it.
range range_of(published::act a) {
    switch (a) {
    case published::act::relu6:
        return {0.0f, 6.0f};
    case published::act::relu:
        return {0.0f, 8.0f};
    default:
        return {-8.0f, 8.0f};
    }
}

// Output size along one dimension; the explicit pad is symmetric.
uint32_t extent(uint32_t in, uint32_t k, uint32_t s, published::pad_rule rule, uint32_t pad, uint32_t dilation) {
    // The input elements a dilated kernel reaches across: k 3 with dilation 2 spans 5.
    const uint32_t span = (k - 1) * dilation + 1;
    switch (rule) {
    case published::pad_rule::same:
        return (in + s - 1) / s;
    case published::pad_rule::valid:
        return (in - span) / s + 1;
    default:
        return (in + 2 * pad - span) / s + 1;
    }
}

// The record's padding code; an explicit pad is the symmetric one of
// CAFFE_SAME, which is what the published networks use.
uint32_t padding_code(published::pad_rule rule) {
    switch (rule) {
    case published::pad_rule::same:
        return kPadSame;
    case published::pad_rule::valid:
        return kPadValid;
    default:
        return kPadCaffeSame;
    }
}

template <class T>
std::vector<uint8_t> bytes_of(const std::vector<T>& v) {
    std::vector<uint8_t> b(v.size() * sizeof(T));
    // data() of an empty vector may be null, which memcpy does not allow even for zero bytes.
    if (!b.empty()) std::memcpy(b.data(), v.data(), b.size());
    return b;
}

// The widest code of int8 weights with zero point 0.
constexpr float kInt8Bound = 127.0f;

}  // namespace

// An element size other than 2 is taken as 1.
network_builder::network_builder(uint32_t seed, uint32_t element_size, weight_kind weights)
    : random_(seed), element_size_(element_size == 2 ? 2 : 1), weight_kind_(weights) {}

// Returns one shared node for equal values, so layers with the same range read the same constants.
// The key is the bit pattern and not the float, which keeps 0.0 and -0.0 apart and lets a NaN find
// itself.
uint32_t network_builder::scalar(float v) {
    uint32_t bits = 0;
    std::memcpy(&bits, &v, 4);
    auto it = scalars_.find(bits);
    if (it != scalars_.end()) {
        return it->second;
    }
    const uint32_t id = next_id();
    records_.scalar(id, v);
    scalars_[bits] = id;
    return id;
}

// Not cached, unlike scalar(): each call adds a node.
uint32_t network_builder::int_scalar(int32_t v) {
    const uint32_t id = next_id();
    records_.scalar_int(id, v);
    return id;
}

uint32_t network_builder::int_values(const std::vector<int32_t>& v) {
    const uint32_t id = next_id();
    records_.constant(id, 1, 1, 1, static_cast<uint32_t>(v.size()), bytes_of(v));
    return id;
}

// The pair is carried by the constant's shape, height before width, and its contents are zeros.
// Strides, windows and dilations of the same size share one node, so a 2x2 window with stride 2
// reads the same constant twice.
uint32_t network_builder::dims(uint32_t h, uint32_t w) {
    auto it = dims_.find({h, w});
    if (it != dims_.end()) {
        return it->second;
    }
    const uint32_t id = next_id();
    records_.constant(id, 1, h, w, 1, std::vector<uint8_t>(size_t{h} * w * 4));
    dims_[{h, w}] = id;
    return id;
}

// Random codes over the full range of the element. Bytes are drawn one by one, so a 16-bit weight
// takes two draws and both its halves are random.
uint32_t network_builder::weights(uint32_t n, uint32_t h, uint32_t w, uint32_t d) {
    const uint32_t id = next_id();
    std::vector<uint8_t> bytes(size_t{n} * h * w * d * element_size_);
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(random_() >> 24);
    // Counted before the vector is moved into the record. Biases and prelu slopes are not part of
    // this total.
    weight_bytes_ += bytes.size();
    records_.constant(id, n, h, w, d, std::move(bytes));
    return id;
}

// Weights for per-channel layers, one byte each whatever the network's element size.
uint32_t network_builder::signed_weights(uint32_t n, uint32_t h, uint32_t w, uint32_t d) {
    const uint32_t id = next_id();
    std::vector<uint8_t> bytes(size_t{n} * h * w * d);
    // The remainder runs from 0 to 254, so the codes run from -127 to 127. -128 does not occur,
    // which keeps the weights within kInt8Bound on both sides.
    for (uint8_t& b : bytes) b = static_cast<uint8_t>(static_cast<int8_t>(static_cast<int32_t>(random_() % 255) - 127));
    weight_bytes_ += bytes.size();
    records_.constant(id, n, h, w, d, std::move(bytes));
    return id;
}

// A bias of real values within +-0.5, in steps of input scale x weight
// scale, as the convolution accumulates; unless the biases are real ones,
// codes stay within 2^25, since the depthwise kernel scales biases by up to
// 32 in its 32-bit accumulators (16-bit steps are small enough to reach
// that bound).
uint32_t network_builder::bias(uint32_t count, float step, const std::vector<float>& scales) {
    const uint32_t id = next_id();
    std::vector<int32_t> codes(count);
    for (uint32_t i = 0; i < count; ++i) {
        // Without scales, step is already the product of input and weight step; with them it is
        // the input step alone and scales needs an entry for each of the count channels. A channel
        // step of 0.001 gives a limit of 500 codes, or 0.5. The cap of 33554432 is 2^25, and 32
        // times that is 2^30, which still fits 32 bits; it takes over once the step falls below
        // about 1.5e-8.
        const double channel_step = scales.empty() ? step : static_cast<double>(step) * scales[i];
        // A real bias is what a 32-bit code holds of it.
        const double limit = std::min(0.5 / channel_step, real_biases_ ? 2147483647.0 : 33554432.0);
        // Maps a draw of 0 to -1 and the largest 32-bit draw to 1.
        const double unit = static_cast<double>(random_()) / 4294967295.0 * 2.0 - 1.0;
        codes[i] = static_cast<int32_t>(unit * limit);
    }
    records_.constant(id, 1, 1, 1, count, bytes_of(codes));
    return id;
}

// The widest channel first, the narrowest last, the others between them
// evenly on a log scale at random.
std::vector<float> network_builder::spread_scales(uint32_t channels, float widest) {
    const auto unit = [this] { return static_cast<double>(random_()) / 4294967295.0; };
    // The ratio of the widest to the narrowest scale, from 10 to 100.
    const double spread = std::pow(10.0, 1.0 + unit());
    std::vector<float> scales(channels);
    for (uint32_t c = 0; c < channels; ++c) {
        // The exponent of the spread: with widest 0.01 and spread 100, 0 gives 0.01, 0.5 gives
        // 0.001 and 1 gives 0.0001. The first-channel test comes first, so a lone channel gets the
        // widest scale. Only the channels in between use up a draw.
        const double at = c == 0 ? 0.0 : c + 1 == channels ? 1.0 : unit();
        scales[c] = static_cast<float>(widest / std::pow(spread, at));
    }
    return scales;
}

// Adds the scales as a float constant and keeps them in per_channel_ with the layer and weights
// they belong to. The layer's own record does not exist yet at this point, so the caller must
// already have taken its id.
uint32_t network_builder::channel_list(uint32_t layer, uint32_t weights, const std::array<uint32_t, 4>& model_dim,
                                       const std::vector<float>& scales) {
    const uint32_t id = next_id();
    records_.constant(id, 1, 1, 1, static_cast<uint32_t>(scales.size()), bytes_of(scales));
    per_channel_.push_back({layer, weights, model_dim, scales});
    return id;
}

// The real value of one code: a range of [-8, 8] gives 16 / 255, about 0.063, in 8 bits and 16 /
// 65535, about 0.00024, in 16. The network's element size is used and not the map's, so this does
// not fit the 32-bit maps of argmax() or classifier()'s sums.
float network_builder::code_step(const map& m) const {
    const float codes = element_size_ == 2 ? 65535.0f : 255.0f;
    return (m.max - m.min) / codes;
}

network_builder::map network_builder::make(uint32_t node, uint32_t x, uint32_t y, uint32_t c, float min, float max,
                                           uint32_t element_size) const {
    map m;
    m.x = x;
    m.y = y;
    m.c = c;
    m.node = node;
    m.min = min;
    m.max = max;
    // 0 stands for the network's own element size.
    m.element_size = element_size == 0 ? element_size_ : element_size;
    return m;
}

// The range [-1, 1] is kept in the map alone; it enters the graph when a layer that reads the
// input writes it as scalars. The arguments are width first, the recorded shape height first.
network_builder::map network_builder::input(uint32_t x, uint32_t y, uint32_t c) {
    const uint32_t id = next_id();
    records_.op(id, kInput, {}, {node_list_builder::out({1, y, x, c}, element_size_)});
    inputs_.push_back(make(id, x, y, c, -1.0f, 1.0f));
    return inputs_.back();
}

void network_builder::output(const std::vector<map>& maps) {
    // The :: is needed, as a plain input names the member function inside this class.
    std::vector<::input> in;
    for (const map& m : maps) in.push_back({m.node, m.index});
    records_.op(next_id(), kOutput, in, {});
    outputs_.insert(outputs_.end(), maps.begin(), maps.end());
}

// Shared by the convolutions: makes weights and bias, records the operation and, for prelu,
// hard_swish and tanh, appends the activation as a further operation whose map is returned
// instead. Only the shape of out is used; the output range follows from the activation.
network_builder::map network_builder::weighted(uint32_t op, const map& in, const map& out, uint32_t kx, uint32_t ky,
                                               uint32_t stride, uint32_t padding, uint32_t dilation, act a,
                                               bool transposed) {
    const bool depthwise = op == kDepthwise.u8 || op == kDepthwise.u16;
    // The weights one output value sums over. The weight range +-1 / sqrt(fan_in) narrows as the
    // sum gets longer: a 1x1 kernel over 64 channels has w = 0.125, a 3x3 depthwise one w = 1/3.
    const uint32_t fan_in = kx * ky * (depthwise ? 1 : in.c);
    const float w = 1.0f / std::sqrt(static_cast<float>(fan_in));
    // step below is the real value of one bias code, the input step times the weight step.
    // Per-tensor weights spread 2w over all codes; the widest per-channel scale is w / 127.
    const float codes = element_size_ == 2 ? 65535.0f : 255.0f;
    const bool per_channel = weight_kind_ == weight_kind::per_channel;
    // The widest channel of per-channel weights spans the per-tensor range.
    const float step = per_channel ? code_step(in) * (w / kInt8Bound) : code_step(in) * (2.0f * w / codes);
    std::vector<float> scales;
    if (per_channel) {
        scales = spread_scales(out.c, w / kInt8Bound);
    }
    // Supernodes take weights (height, width, input depth, output depth),
    // depthwise ones (height, width, depth, 1), transposed convolutions
    // (output depth, height, width, input depth).
    const auto make_weights = [&](uint32_t n, uint32_t h, uint32_t wd, uint32_t d) {
        return per_channel ? signed_weights(n, h, wd, d) : weights(n, h, wd, d);
    };
    const uint32_t wt = transposed  ? make_weights(out.c, ky, kx, in.c)
                        : depthwise ? make_weights(ky, kx, in.c, 1)
                                    : make_weights(ky, kx, in.c, out.c);
    uint32_t b = 0;
    if (per_channel) {
        const float in_step = code_step(in);
        // bias() multiplies in each channel's scale itself, so it gets the input step and not
        // step, which already holds the widest scale.
        b = bias(out.c, in_step, scales);
    } else {
        b = bias(out.c, step);
    }
    const range r = range_of(a);
    // Taken before the inputs are built because channel_list() files the scales under it.
    // Constants made below may so have higher ids than the layer, yet their records still come
    // before it.
    const uint32_t id = next_id();
    std::vector<::input> inputs;
    if (transposed) {
        // 0 data, 1 weights, 2-3 data range, 4-5 weight range, 6 padding,
        // 7 stride, 8 bias, 9-10 bias range, 11-12 output range.
        inputs = {{in.node, in.index},         {wt, 0},
                  {scalar(in.min), 0},          {scalar(in.max), 0},
                  {scalar(-w), 0},              {scalar(w), 0},
                  {int_values({0, 0, 0, 0}), 0}, {dims(stride, stride), 0},
                  {b, 0},                       {scalar(-kInt32Steps * step), 0},
                  {scalar(kInt32Steps * step), 0}, {scalar(r.min), 0},
                  {scalar(r.max), 0}};
        // The scales follow input 12 and become input 13, the same position as in the other
        // branch.
        if (per_channel) {
            inputs.push_back({channel_list(id, wt, {0, 1, 2, 3}, scales), 0});
        }
    } else {
        // 0 data, 1 weights, 2-3 data range, 4-5 weight range, 6 stride,
        // 7 bias, 8-9 bias range, 10-11 output range, 12 dilation.
        inputs = {{in.node, in.index},  {wt, 0},
                  {scalar(in.min), 0},  {scalar(in.max), 0},
                  {scalar(-w), 0},      {scalar(w), 0},
                  {dims(stride, stride), 0}, {b, 0},
                  {scalar(-kInt32Steps * step), 0}, {scalar(kInt32Steps * step), 0},
                  {scalar(r.min), 0},   {scalar(r.max), 0}};
        // Dilation is an optional last input, left out when it is 1. Per-channel layers write it
        // even then: inputs go by position, and without it the scales would land at 12 instead of
        // 13.
        if (dilation != 1 || per_channel) {
            inputs.push_back({dims(dilation, dilation), 0});
        }
        if (per_channel) {
            // (height, width, input depth, output depth) or, depthwise,
            // (height, width, depth, multiplier).
            const std::array<uint32_t, 4> conv_dims{1, 2, 3, 0}, depthwise_dims{1, 2, 0, 3};
            // The lists give, for each axis of the weights as recorded, its axis in the model. The
            // axis of the output channels maps to 0 in all three forms: the last one here, the
            // third for depthwise, the first for transposed convolutions.
            inputs.push_back({channel_list(id, wt, depthwise ? depthwise_dims : conv_dims, scales), 0});
        }
    }
    records_.op(id, op, std::move(inputs), node_list_builder::quantized_out({1, out.y, out.x, out.c}, element_size_), padding);
    // The range before any appended activation, which that operation takes as its input range.
    const map made = make(id, out.x, out.y, out.c, r.min, r.max);
    if (a == act::prelu) {
        return prelu(made);
    }
    if (a == act::hard_swish) {
        return hard_swish(made);
    }
    if (a == act::tanh) {
        return tanh(made);
    }
    return made;
}

network_builder::map network_builder::conv(const map& in, uint32_t kx, uint32_t ky, uint32_t c, uint32_t stride,
                                           pad_rule rule, uint32_t pad, act a, uint32_t dilation) {
    map out = in;
    out.x = extent(in.x, kx, stride, rule, pad, dilation);
    out.y = extent(in.y, ky, stride, rule, pad, dilation);
    out.c = c;
    const uint32_t op = number(kSupernode);
    return weighted(op, in, out, kx, ky, stride, padding_code(rule), dilation, a, false);
}

network_builder::map network_builder::conv1x1(const map& in, uint32_t c, uint32_t stride, act a) {
    return conv(in, 1, 1, c, stride, pad_rule::same, 0, a);
}

// The output keeps the input's depth, since out starts as a copy of in and c is left alone.
network_builder::map network_builder::depthwise(const map& in, uint32_t stride, uint32_t dilation, act a,
                                                uint32_t k, pad_rule rule) {
    map out = in;
    out.x = extent(in.x, k, stride, rule, 0, dilation);
    out.y = extent(in.y, k, stride, rule, 0, dilation);
    const uint32_t op = number(kDepthwise);
    return weighted(op, in, out, k, k, stride, padding_code(rule), dilation, a, false);
}

// A 2x2 kernel with stride 2 and no padding gives (n - 1) * 2 + 2 = 2n, so 16 becomes 32 and the
// windows neither overlap nor leave gaps.
network_builder::map network_builder::up_conv(const map& in, uint32_t c, act a) {
    map out = in;
    out.x = in.x * 2;
    out.y = in.y * 2;
    out.c = c;
    const uint32_t op = number(kTransposed);
    return weighted(op, in, out, 2, 2, 2, kPadValid, 1, a, true);
}

// Records an operation and returns shape with the new node filled in. The caller must already have
// set the size, range and element size of the output in shape; its node and index are ignored,
// which lets callers start from a copy of their input's map. The scalars in the callers' lists are
// recorded before this body runs, and so precede the operation.
network_builder::map network_builder::range_op(uint32_t op, const std::vector<::input>& inputs, const map& shape,
                                               uint32_t padding) {
    const uint32_t id = next_id();
    records_.op(id, op, inputs, node_list_builder::quantized_out({1, shape.y, shape.x, shape.c}, shape.element_size), padding);
    map m = shape;
    m.node = id;
    m.index = 0;
    return m;
}

// 0-1 operands, 2-3 and 4-5 their ranges, 6-7 the output range.
network_builder::map network_builder::elementwise(const operation& op, const map& a, const map& b, const map& out) {
    return range_op(number(op),
                    {{a.node, a.index},
                     {b.node, b.index},
                     {scalar(a.min), 0},
                     {scalar(a.max), 0},
                     {scalar(b.min), 0},
                     {scalar(b.max), 0},
                     {scalar(out.min), 0},
                     {scalar(out.max), 0}},
                    out);
}

// Element-wise outputs span what the operands can reach, cut by the
// activation that follows.
network_builder::map network_builder::add(const map& a, const map& b, act after) {
    // The output has a's shape, here and in mul(), so an operand to be broadcast belongs in b.
    map out = a;
    out.min = a.min + b.min;
    out.max = a.max + b.max;
    // No activation is appended; the narrower range does the clipping. Two [-8, 8] operands give
    // [-16, 16] when linear, [0, 8] with relu and [0, 6] with relu6.
    if (after != act::linear) {
        out.min = 0.0f;
        out.max = std::min(out.max, range_of(after).max);
    }
    return elementwise(kAdd, a, b, out);
}

network_builder::map network_builder::mul(const map& a, const map& b) {
    map out = a;
    // With negative bounds, either extreme can come from any pair of ends, so all four products
    // are compared: [-8, 8] times [0, 1] gives [-8, 8].
    const float p[4] = {a.min * b.min, a.min * b.max, a.max * b.min, a.max * b.max};
    out.min = std::min(std::min(p[0], p[1]), std::min(p[2], p[3]));
    out.max = std::max(std::max(p[0], p[1]), std::max(p[2], p[3]));
    return elementwise(kMul, a, b, out);
}

// 0 axis, then the tensors, their minimums and their maximums; the output
// spans all the inputs' ranges.
network_builder::map network_builder::concat(const std::vector<map>& maps) {
    // maps must not be empty. Width and height come from the first map; the depth restarts at 0
    // because the loop counts the first map too.
    map out = maps.front();
    out.c = 0;
    std::vector<::input> inputs = {{int_scalar(kDepthAxis), 0}};
    for (const map& m : maps) {
        inputs.push_back({m.node, m.index});
        out.c += m.c;
        out.min = std::min(out.min, m.min);
        out.max = std::max(out.max, m.max);
    }
    // Separate loops, as the minimums have to stand together before the maximums: two tensors take
    // inputs 1-2, their minimums 3-4 and their maximums 5-6.
    for (const map& m : maps) inputs.push_back({scalar(m.min), 0});
    for (const map& m : maps) inputs.push_back({scalar(m.max), 0});
    const uint32_t op = number(kConcat);
    return range_op(op, inputs, out);
}

// 0 data, 1-2 data range, 3 window, 4 stride, 5-6 output range (the
// input's).
network_builder::map network_builder::pool(const operation& op, const map& in, const map& out, uint32_t kh, uint32_t kw,
                                           uint32_t stride, uint32_t padding) {
    // A maximum or a mean cannot leave the range of its inputs, so the output range repeats the
    // input's.
    return range_op(number(op),
                    {{in.node, in.index},
                     {scalar(in.min), 0},
                     {scalar(in.max), 0},
                     {dims(kh, kw), 0},
                     {dims(stride, stride), 0},
                     {scalar(in.min), 0},
                     {scalar(in.max), 0}},
                    out, padding);
}

network_builder::map network_builder::max_pool(const map& in, uint32_t k, uint32_t stride, pad_rule rule) {
    map out = in;
    out.x = extent(in.x, k, stride, rule, 0, 1);
    out.y = extent(in.y, k, stride, rule, 0, 1);
    return pool(kMaxPool, in, out, k, k, stride, padding_code(rule));
}

network_builder::map network_builder::avg_pool(const map& in, uint32_t k, uint32_t stride, pad_rule rule) {
    map out = in;
    out.x = extent(in.x, k, stride, rule, 0, 1);
    out.y = extent(in.y, k, stride, rule, 0, 1);
    return pool(kAvgPool, in, out, k, k, stride, padding_code(rule));
}

// Overwrites the size that an already recorded output declares, so it has to run after the layer
// and before append_to(). Later layers must use the returned map, as the one passed in keeps the
// old size. If there is no such output, the map comes back unchanged.
network_builder::map network_builder::declared(const map& m, uint32_t x, uint32_t y) {
    ::output* o = records_.declared_output(m.node, m.index);
    if (o == nullptr) {
        return m;
    }
    // Shapes are [batch, height, width, depth].
    o->max_sizes[1] = y;
    o->max_sizes[2] = x;
    map d = m;
    d.x = x;
    d.y = y;
    return d;
}

network_builder::map network_builder::global_avg_pool(const map& in) {
    map out = in;
    out.x = 1;
    out.y = 1;
    // The window is the whole input, so valid padding leaves one position in each direction.
    return pool(kAvgPool, in, out, in.y, in.x, 1, kPadValid);
}

// SAME padding leaves the padding out of each window's divisor.
network_builder::map network_builder::padded_avg_pool(const map& in) {
    return pool(kAvgPool, in, in, 3, 3, 1, kPadSame);
}

// 0 data, 1 new size, 2-3 data range, 4 align corners, 5-6 output range.
network_builder::map network_builder::resize(const map& in, uint32_t out_x, uint32_t out_y, bool align_corners) {
    // Unlike the sizes made by dims(), the new size is passed as two integer values, height before
    // width. Interpolation stays between its neighbours, so the range is kept.
    map out = in;
    out.x = out_x;
    out.y = out_y;
    const uint32_t op = number(kResizeBilinear);
    return range_op(op,
                    {{in.node, in.index},
                     {int_values({static_cast<int32_t>(out_y), static_cast<int32_t>(out_x)}), 0},
                     {scalar(in.min), 0},
                     {scalar(in.max), 0},
                     {int_scalar(align_corners ? 1 : 0), 0},
                     {scalar(in.min), 0},
                     {scalar(in.max), 0}},
                    out);
}

// One slope per channel, coded around 0.25 over [0, 0.5].
network_builder::map network_builder::prelu(const map& in) {
    const uint32_t alpha = next_id();
    std::vector<uint8_t> slopes(size_t{in.c} * element_size_);
    // The shift leaves 0 to 63, so a byte is 100 to 163 and a slope about 0.20 to 0.32. In 16 bits
    // both bytes are drawn this way, and the high one puts the slope in the same span.
    for (uint8_t& s : slopes) s = static_cast<uint8_t>(100 + (random_() >> 26));
    records_.constant(alpha, 1, 1, 1, in.c, std::move(slopes));
    map out = in;
    // Slopes are coded up to 0.5, so half the input's minimum bounds the output: -8 becomes -4.
    // Without negative input the minimum is 0.
    out.min = in.min < 0.0f ? in.min * 0.5f : 0.0f;
    const uint32_t op = number(kPRelu);
    return range_op(op,
                    {{in.node, in.index},
                     {scalar(in.min), 0},
                     {scalar(in.max), 0},
                     {alpha, 0},
                     {scalar(0.0f), 0},
                     {scalar(0.5f), 0},
                     {scalar(out.min), 0},
                     {scalar(out.max), 0}},
                    out);
}

// x * relu6(x + 3) / 6 reaches its least value, -3/8, at x = -3/2.
network_builder::map network_builder::hard_swish(const map& in) {
    map out = in;
    // The [-8, 8] that weighted() passes takes the first case and gives [-0.375, 8].
    out.min = in.min < -3.0f ? -0.375f : std::min(0.0f, in.min * (in.min + 3.0f) / 6.0f);
    // relu6(x + 3) / 6 is at most 1, so a positive input is not enlarged.
    out.max = in.max;
    const uint32_t op = number(kHardSwish);
    return range_op(op,
                    {{in.node, in.index},
                     {scalar(in.min), 0},
                     {scalar(in.max), 0},
                     {scalar(out.min), 0},
                     {scalar(out.max), 0}},
                    out);
}

// The two fixed-range activations take the input's range and no output
// range; the operation gives the output its own.
network_builder::map network_builder::sigmoid(const map& in) {
    // The fixed range is set in the map for the layers that read it.
    map out = in;
    out.min = 0.0f;
    out.max = 1.0f;
    return range_op(number(kSigmoid), {{in.node, in.index}, {scalar(in.min), 0}, {scalar(in.max), 0}}, out);
}

network_builder::map network_builder::tanh(const map& in) {
    map out = in;
    out.min = -1.0f;
    out.max = 1.0f;
    return range_op(kTanh, {{in.node, in.index}, {scalar(in.min), 0}, {scalar(in.max), 0}}, out);
}

// 0 data, 1 block size, 2-3 data range, which the output keeps.
network_builder::map network_builder::depth_to_space(const map& in, uint32_t block) {
    // Moves depth into area: with block 2, 12 channels become 3 at twice the width and height. The
    // depth has to be a multiple of block * block, since the division drops a remainder.
    map out = in;
    out.x = in.x * block;
    out.y = in.y * block;
    out.c = in.c / (block * block);
    return range_op(number(kDepthToSpace),
                    {{in.node, in.index}, {int_scalar(static_cast<int32_t>(block)), 0}, {scalar(in.min), 0},
                     {scalar(in.max), 0}},
                    out);
}

network_builder::map network_builder::classifier(const map& in, uint32_t classes) {
    // 16-bit networks end in a linear 1x1 convolution, whose logits have the range [-8, 8].
    if (element_size_ == 2) {
        map logits = conv1x1(in, classes, 1, act::linear);
        return logits;
    }
    const float w = 1.0f / std::sqrt(static_cast<float>(in.c));
    const float step = code_step(in) * (2.0f * w / 255.0f);
    // The range that makes one 32-bit code worth step. The bias is coded in the same step, so sums
    // and bias add up code by code. The weights here are per-tensor ones whatever the weight kind.
    const float lo = -kInt32Steps * step, hi = kInt32Steps * step;
    map sums = in;
    sums.c = classes;
    sums.min = lo;
    sums.max = hi;
    // range_op() declares its output with the map's element size, so this makes the sums 32-bit.
    sums.element_size = 4;
    // 0 data, 1 weights (1, 1, depth, classes), 2-3 data range, 4-5 weight
    // range, 6-7 output range.
    const uint32_t wt = weights(1, 1, in.c, classes);
    sums = range_op(kMatMul,
                    {{in.node, in.index},
                     {wt, 0},
                     {scalar(in.min), 0},
                     {scalar(in.max), 0},
                     {scalar(-w), 0},
                     {scalar(w), 0},
                     {scalar(lo), 0},
                     {scalar(hi), 0}},
                    sums);
    // 0 data, 1 bias, 2-3 data range, 4-5 bias range.
    const uint32_t b = bias(classes, step);
    sums = range_op(kBiasAdd,
                    {{sums.node, 0}, {b, 0}, {scalar(lo), 0}, {scalar(hi), 0}, {scalar(lo), 0}, {scalar(hi), 0}},
                    sums);
    // 0 data, 1-2 data range, 3-4 target range.
    map logits = sums;
    // A fixed range for the 8-bit logits, where one code is 32 / 255, about 0.125.
    logits.min = -16.0f;
    logits.max = 16.0f;
    logits.element_size = 1;
    return range_op(kRequantize,
                    {{sums.node, 0}, {scalar(lo), 0}, {scalar(hi), 0}, {scalar(logits.min), 0},
                     {scalar(logits.max), 0}},
                    logits);
}

network_builder::map network_builder::softmax(const map& in) {
    map out = in;
    out.min = 0.0f;
    out.max = 1.0f;
    return range_op(kSoftmax, {{in.node, in.index}, {scalar(in.min), 0}, {scalar(in.max), 0}}, out);
}

// 0 data, 1 axis, 2-3 data range; the one output is the 32-bit index.
network_builder::map network_builder::argmax(const map& in) {
    // Recorded directly, since range_op() would declare a quantized output. The index has no real
    // range, so the map carries 0 to 0.
    const uint32_t id = next_id();
    records_.op(id, kArgMax,
                {{in.node, in.index}, {int_scalar(kDepthAxis), 0}, {scalar(in.min), 0}, {scalar(in.max), 0}},
                {node_list_builder::out({1, in.y, in.x, 1}, 4)});
    return make(id, in.x, in.y, 1, 0.0f, 0.0f, 4);
}

void network_builder::tuning_table(const std::vector<uint8_t>& serialized) {
    // The bytes are stored as they are in a constant, and an operation without outputs refers to
    // it, so no layer reads from it.
    const uint32_t table = next_id();
    records_.constant(table, 1, 1, 1, static_cast<uint32_t>(serialized.size()), serialized);
    records_.op(next_id(), kTuningTable, {{table, 0}}, {});
}

// Replays the records in the order they were made, which puts constants before the operations that
// read them. A rejected node is counted and the walk goes on, so 0 means that all were accepted.
// The builder is not changed, so the same network can go into several graphs.
int network_builder::append_to(uint32_t graph) const {
    int failures = 0;
    for (const _node* n = records_.list()->head; n != nullptr; n = n->next) {
        // Kind 0 is an operation, anything else a constant, and the four words change meaning with
        // it: operation, padding and the input and output counts, or the constant's four sizes.
        if (n->kind == 0) {
            failures += zubrant_wyx_nn_append_node(graph, n->node_id, n->words[0], n->words[1], n->inputs,
                                                   n->words[2], n->outputs, n->words[3]) != 0;
        } else {
            failures += zubrant_wyx_nn_append_const_node(graph, n->node_id, n->words[0], n->words[1], n->words[2],
                                                         n->words[3], n->data, n->data_len) != 0;
        }
    }
    return failures;
}
