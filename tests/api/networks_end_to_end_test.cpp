// The bundled network and MobileNet v1 and v2, built through the graph API as a framework hands
// them over (8-bit convolutions, depthwise convolutions, residual additions
// and a global average pool), prepare and execute on both accelerator
// versions of the simulated device.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../tools/bundled_network.h"
#include "platform/sim_npu_device.h"
#include "runtime/wyx_hw_query.h"
#include "support/dma_appended_check.h"
#include "zubrant_wyx_nn.h"

namespace {

constexpr uint32_t kOpAdd = 140;      // QuantizedAdd_8p8to8
constexpr uint32_t kOpAvgPool = 27;   // QuantizedAvgPool_8
constexpr uint32_t kPaddingValid = 2;

// Only conv and depthwise read window and stride, and only conv reads out_channels; the other
// kinds leave them 0. An avgpool takes its window from the running shape instead.
struct layer {
    enum kind_t { conv, depthwise, add, avgpool } kind;
    uint32_t window, stride, out_channels;
    bool linear;   // output range [-8, 8] instead of [0, 6]
    // An index into the same layer list. It must be lower than the add's own index, because build
    // looks it up among the ids already appended. Other kinds ignore the value.
    int residual;  // add: the earlier layer added to the one before
};

struct shape {
    uint32_t h, w, d;
};

// Appends the layers behind a graph input of `in` and a graph output after
// the last; the shape of each layer's output. 0 when every call succeeded.
class network_builder {
public:
    explicit network_builder(uint32_t graph) : graph_(graph) {}

    // Walks the list once, carrying the running shape s, the id of the last node and that node's
    // range flag. Each layer therefore reads the output of the one before it. shapes gains one
    // entry per layer, so its back is the shape of the network's output.
    int build(const shape& in, const std::vector<layer>& layers, std::vector<shape>& shapes) {
        const output image = bundled::tensor_output(1, in.h, in.w, in.d, 1);
        int failures = zubrant_wyx_nn_append_node(graph_, kInput, 0, 0, nullptr, 0, &image, 1) != 0;
        // ids, linear and shapes grow by one entry per layer, so a layer's position in the list
        // indexes all three. The residual lookup depends on that.
        std::vector<uint32_t> ids;
        std::vector<bool> linear;
        shape s = in;
        uint32_t producer = kInput;
        // False for the graph input, so the first layer reads its data with the range 0 to 6.
        bool producer_linear = false;
        for (size_t i = 0; i < layers.size(); ++i) {
            const layer& l = layers[i];
            // The spacing of 0x100 leaves room for a layer's constants, which use id + 1 up to id
            // + 11. Layer 2 gets 0x10200 and its constants start at 0x10201, so no ids collide
            // with the next layer or with the graph input and output.
            const uint32_t id = kFirst + 0x100 * static_cast<uint32_t>(i);
            // The input range has to be the one the producer was given as its output range, so it
            // is taken from the producer's flag and not from this layer's.
            const float lo = producer_linear ? -8.0f : 0.0f;
            const float hi = producer_linear ? 8.0f : 6.0f;
            const float out_lo = l.linear ? -8.0f : 0.0f;
            const float out_hi = l.linear ? 8.0f : 6.0f;
            if (l.kind == layer::add) {
                // The second operand may have another range than the first, so its limits come
                // from its own flag. Its shape must equal s, because the output is declared with s
                // and nothing here compares the two.
                const uint32_t other = ids[static_cast<size_t>(l.residual)];
                const float olo = linear[static_cast<size_t>(l.residual)] ? -8.0f : 0.0f;
                const float ohi = linear[static_cast<size_t>(l.residual)] ? 8.0f : 6.0f;
                const input inputs[8] = {{producer, 0},         {other, 0},           {scalar(id + 1, lo), 0},
                                         {scalar(id + 2, hi), 0}, {scalar(id + 3, olo), 0}, {scalar(id + 4, ohi), 0},
                                         {scalar(id + 5, out_lo), 0}, {scalar(id + 6, out_hi), 0}};
                failures += append(id, kOpAdd, 0, inputs, 8, s);
            } else if (l.kind == layer::avgpool) {
                // The window is carried by the constant's dimensions; its data is just zero bytes
                // of the matching size. A 2x2 input gives a 1x2x2x1 constant of 16 bytes. This has
                // to be built before s is replaced, or the window would be 1x1.
                const uint32_t window = constant(id + 1, 1, s.h, s.w, 1, std::vector<uint8_t>(size_t{s.h} * s.w * 4));
                const uint32_t stride = constant(id + 2, 1, 1, 1, 1, std::vector<uint8_t>(4));
                s = {1, 1, s.d};
                const input inputs[7] = {{producer, 0}, {scalar(id + 3, lo), 0}, {scalar(id + 4, hi), 0},
                                         {window, 0},   {stride, 0},             {scalar(id + 5, out_lo), 0},
                                         {scalar(id + 6, out_hi), 0}};
                failures += append(id, kOpAvgPool, kPaddingValid, inputs, 7, s);
            } else {
                const bool dw = l.kind == layer::depthwise;
                // Rounds up, which is the output size of SAME padding whatever the window: 64 with
                // stride 2 gives (64 + 1) / 2 = 32, and 5 would give 3. A depthwise layer keeps
                // its input depth.
                const shape out = {(s.h + l.stride - 1) / l.stride, (s.w + l.stride - 1) / l.stride,
                                   dw ? s.d : l.out_channels};
                // Weights are laid out as height, width, input depth, output depth. A depthwise
                // layer has one filter per input channel, so its last dimension is 1.
                const uint32_t w_out = dw ? 1 : out.d;
                const uint32_t weights = constant(id + 1, l.window, l.window, s.d, w_out,
                                                  bundled::pattern(size_t{l.window} * l.window * s.d * w_out, id));
                // Four bytes per output channel, one 32-bit bias each, all zero.
                std::vector<uint8_t> bias(size_t{out.d} * 4, 0);
                const uint32_t b = constant(id + 2, 1, 1, 1, out.d, bias);
                const uint32_t stride = constant(id + 3, 1, l.stride, l.stride, 1,
                                                 std::vector<uint8_t>(size_t{l.stride} * l.stride * 4));
                // The step of a 32-bit bias is the input step times the weight step, with weights
                // ranging over -1 to 1. For an input of 0 to 6 that is 6/255 * 2/255, about
                // 0.0001845. The bias range then spans the whole int32 range at that step, about
                // -396306 to 396306.
                const float bias_step = ((hi - lo) / 255.0f) * (2.0f / 255.0f);
                // The elements of a braced list are evaluated in order, so the scalar calls append
                // their constants here, before the node that refers to them.
                const input inputs[12] = {{producer, 0},
                                          {weights, 0},
                                          {scalar(id + 4, lo), 0},
                                          {scalar(id + 5, hi), 0},
                                          {scalar(id + 6, -1.0f), 0},
                                          {scalar(id + 7, 1.0f), 0},
                                          {stride, 0},
                                          {b, 0},
                                          {scalar(id + 8, -2147483648.0f * bias_step), 0},
                                          {scalar(id + 9, 2147483647.0f * bias_step), 0},
                                          {scalar(id + 10, out_lo), 0},
                                          {scalar(id + 11, out_hi), 0}};
                // The weights above needed the input depth, so s moves to the output shape only
                // now, just before the node's output is declared with it.
                s = out;
                failures += append(id, dw ? bundled::kOpDepthwiseSupernode : bundled::kOpSupernode,
                                   bundled::kPaddingSame, inputs, 12, s);
            }
            ids.push_back(id);
            linear.push_back(l.linear);
            shapes.push_back(s);
            producer = id;
            producer_linear = l.linear;
        }
        const input last[1] = {{producer, 0}};
        failures += zubrant_wyx_nn_append_node(graph_, kOutput, 1, 0, last, 1, nullptr, 0) != 0;
        // failures counts the nodes that were refused and failures_ the constants. The helpers
        // return ids and not status, so a failed constant shows up only through this sum.
        return failures + failures_;
    }

private:
    static constexpr uint32_t kInput = 0x1000;
    static constexpr uint32_t kOutput = 0x1001;
    static constexpr uint32_t kFirst = 0x10000;

    // Returns the id even when the append fails, so that calls can be nested inside an input list.
    // The failure is kept in failures_.
    uint32_t constant(uint32_t id, uint32_t b, uint32_t h, uint32_t w, uint32_t d, const std::vector<uint8_t>& data) {
        failures_ += zubrant_wyx_nn_append_const_node(graph_, id, b, h, w, d, data.data(),
                                                      static_cast<uint32_t>(data.size())) != 0;
        return id;
    }
    // Stores the float's bit pattern as a 1x1x1x1 constant of 4 bytes. This is how range limits
    // reach a node.
    uint32_t scalar(uint32_t id, float v) {
        std::vector<uint8_t> bytes(sizeof v);
        std::memcpy(bytes.data(), &v, sizeof v);
        return constant(id, 1, 1, 1, 1, bytes);
    }
    // Declares three outputs: the data at 1 byte per element, then two 4-byte scalars for its
    // minimum and maximum. Returns 1 on failure and 0 otherwise, so the results can be summed.
    int append(uint32_t id, uint32_t op, uint32_t padding, const input* inputs, uint32_t count, const shape& s) {
        const output outputs[3] = {bundled::tensor_output(1, s.h, s.w, s.d, 1), bundled::tensor_output(1, 1, 1, 1, 4),
                                   bundled::tensor_output(1, 1, 1, 1, 4)};
        return zubrant_wyx_nn_append_node(graph_, id, op, padding, inputs, count, outputs, 3) != 0;
    }

    uint32_t graph_;
    int failures_ = 0;
};

using L = layer;

// Each row of blocks is output channels and stride, and becomes a 3x3 depthwise layer followed by
// a 1x1 convolution. With the first convolution, 13 blocks, the pool and the classifier the list
// has 1 + 26 + 2 = 29 layers.
std::vector<layer> mobilenet_v1() {
    std::vector<layer> l = {{L::conv, 3, 2, 32, false, 0}};
    const uint32_t blocks[][2] = {{64, 1},  {128, 2}, {128, 1}, {256, 2}, {256, 1}, {512, 2}, {512, 1},
                                  {512, 1}, {512, 1}, {512, 1}, {512, 1}, {1024, 2}, {1024, 1}};
    for (const auto& b : blocks) {
        l.push_back({L::depthwise, 3, b[1], 0, false, 0});
        l.push_back({L::conv, 1, 1, b[0], false, 0});
    }
    l.push_back({L::avgpool, 0, 0, 0, false, 0});
    l.push_back({L::conv, 1, 1, 1000, true, 0});  // the classifier
    return l;
}

// Yields 64 layers: the first convolution, 2 for the block without expansion, 48 for the 16 blocks
// with it, 10 additions and the last 3.
std::vector<layer> mobilenet_v2() {
    std::vector<layer> l = {{L::conv, 3, 2, 32, false, 0}};
    // Expansion t, channels c, repeats n, first stride s.
    const uint32_t stages[][4] = {{1, 16, 1, 1}, {6, 24, 2, 2},  {6, 32, 3, 2}, {6, 64, 4, 2},
                                  {6, 96, 3, 1}, {6, 160, 3, 2}, {6, 320, 1, 1}};
    uint32_t channels = 32;
    for (const auto& st : stages) {
        for (uint32_t r = 0; r < st[2]; ++r) {
            // Taken before the block pushes anything, so it is the layer whose output enters the
            // block. In the second block of the 24-channel stage it is 5; the block adds layers 6,
            // 7 and 8, and the addition at 9 joins 8 with 5.
            const int block_input = static_cast<int>(l.size()) - 1;
            if (st[0] != 1) {
                l.push_back({L::conv, 1, 1, channels * st[0], false, 0});
            }
            l.push_back({L::depthwise, 3, r == 0 ? st[3] : 1, 0, false, 0});
            l.push_back({L::conv, 1, 1, st[1], true, 0});
            // Only repeats after the first have stride 1 and equal input and output channels, so
            // only there do both operands of the addition have the same shape.
            if (r > 0) {
                l.push_back({L::add, 0, 0, 0, true, block_input});
            }
            // Updated inside the repeat loop, because the next block expands from this block's
            // output. In the 24-channel stage the first expansion is 16 * 6 = 96 channels and the
            // second 24 * 6 = 144.
            channels = st[1];
        }
    }
    l.push_back({L::conv, 1, 1, 1280, false, 0});
    l.push_back({L::avgpool, 0, 0, 0, false, 0});
    l.push_back({L::conv, 1, 1, 1000, true, 0});
    return l;
}

struct hardware {
    const char* name;
    uint32_t version;  // as the device reports it
    uint32_t kind;     // as the runtime names it
};

// Each hardware version resets the shared device first, then every network goes through init,
// configuration, append, transfer check, prepare, execute and teardown on a graph of its own.
TEST(Networks, PrepareAndExecuteOnBothAcceleratorVersions) {
    const hardware versions[] = {{"1.1", 0x10010000u, WYX_HW_VERSION_1_1}, {"2.0", 0x20010000u, WYX_HW_VERSION_2_0}};
    struct net {
        const char* name;
        std::vector<layer> layers;
    };
    const net nets[] = {{"mobilenet v1", mobilenet_v1()}, {"mobilenet v2", mobilenet_v2()}};
    // Both networks halve the size five times, so 64x64 arrives at the global pool as 2x2.
    const shape in = {64, 64, 3};
    for (const hardware& hw : versions) {
        sim_npu_config config;
        config.hw_version = hw.version;
        sim_npu_device::instance().reset(config);
        for (const net& n : nets) {
            SCOPED_TRACE(std::string(n.name) + " on " + hw.name);
            uint32_t graph = 0;
            ASSERT_EQ(zubrant_wyx_nn_init(&graph), 0);
            ASSERT_EQ(zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
            std::vector<shape> shapes;
            // Fatal on failure, since the output buffer below is sized from the last entry of
            // shapes.
            ASSERT_EQ(network_builder(graph).build(in, n.layers, shapes), 0);
            const wyx_test::dma_check_report dma = wyx_test::dma_check_appended(graph);
            EXPECT_TRUE(dma.clean()) << dma.text();
            ASSERT_EQ(zubrant_wyx_nn_prepare(graph), 0);
            EXPECT_EQ(hw.kind, wyx_controller_get_hw_version());
            // Every layer runs on the accelerator.
            uint32_t layers = 0;
            EXPECT_EQ(zubrant_wyx_nn_get_num_nodes_in_graph(graph, &layers), 0);
            // A lower bound, as the graph may hold more nodes than the list has layers.
            EXPECT_GE(layers, n.layers.size());

            std::vector<uint8_t> image = bundled::pattern(size_t{in.h} * in.w * in.d, 7);
            const shape out = shapes.back();
            std::vector<uint8_t> result(size_t{out.h} * out.w * out.d);
            // The tensor definitions point into image and result, so both vectors must stay alive
            // and unresized until execution has returned.
            zubrant_wyx_nn_tensordef t_in = {1, in.h, in.w, in.d, image.data(), static_cast<uint32_t>(image.size()),
                                             static_cast<uint32_t>(image.size()), 0};
            zubrant_wyx_nn_tensordef t_out = {1, out.h, out.w, out.d, result.data(),
                                              static_cast<uint32_t>(result.size()),
                                              static_cast<uint32_t>(result.size()), 0};
            EXPECT_EQ(zubrant_wyx_nn_execute_new(graph, &t_in, 1, &t_out, 1), 0);
            EXPECT_EQ((std::vector<uint32_t>{1, 1, 1, 1000}),
                      (std::vector<uint32_t>{t_out.batches, t_out.height, t_out.width, t_out.depth}));
            EXPECT_EQ(1000u, t_out.data_valid_len);
            EXPECT_EQ(zubrant_wyx_nn_teardown(graph), 0);
        }
        SCOPED_TRACE(std::string("the bundled network on ") + hw.name);
        uint32_t graph = 0;
        ASSERT_EQ(zubrant_wyx_nn_init(&graph), 0);
        ASSERT_EQ(zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
        // The callback returns the result code it is handed unchanged and ignores the text.
        ASSERT_EQ(append_bundled_network(graph, [](const char*, int rc) { return rc; }), 0);
        const wyx_test::dma_check_report dma = wyx_test::dma_check_appended(graph);
        EXPECT_TRUE(dma.clean()) << dma.text();
        ASSERT_EQ(zubrant_wyx_nn_prepare(graph), 0);
        std::vector<uint8_t> image =
            bundled::pattern(size_t{bundled::kInputHeight} * bundled::kInputWidth * bundled::kInputDepth, 7);
        const bundled::shape out = bundled::output_shape();
        std::vector<uint8_t> result(size_t{out.h} * out.w * out.d);
        zubrant_wyx_nn_tensordef t_in = {1, bundled::kInputHeight, bundled::kInputWidth, bundled::kInputDepth,
                                         image.data(), static_cast<uint32_t>(image.size()),
                                         static_cast<uint32_t>(image.size()), 0};
        zubrant_wyx_nn_tensordef t_out = {1, out.h, out.w, out.d, result.data(), static_cast<uint32_t>(result.size()),
                                          static_cast<uint32_t>(result.size()), 0};
        EXPECT_EQ(zubrant_wyx_nn_execute_new(graph, &t_in, 1, &t_out, 1), 0);
        EXPECT_EQ(result.size(), t_out.data_valid_len);
        EXPECT_EQ(zubrant_wyx_nn_teardown(graph), 0);
    }
    // The device is a shared instance still set to version 2.0 after the loop; resetting it
    // without a configuration keeps that from reaching later tests.
    sim_npu_device::instance().reset();
}

}  // namespace

namespace {

// With activation compression on hardware 2.0 the compressed activations'
// transfers follow the compression, which the transfer decoder does not
// describe: they are listed as such, and the others pass the checks.
TEST(Networks, CompressedTransfersAreListedAndTheOthersPassTheChecks) {
    sim_npu_config config;
    config.hw_version = 0x20010000u;
    sim_npu_device::instance().reset(config);
    uint32_t graph = 0;
    ASSERT_EQ(zubrant_wyx_nn_init(&graph), 0);
    ASSERT_EQ(zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
    // Unlike the static nodes setting, this one takes a value, passed by address and size. It is
    // set before the nodes are appended.
    uint32_t on = 1;
    ASSERT_EQ(zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_COMPRESSION, &on, sizeof on), 0);
    ASSERT_EQ(append_bundled_network(graph, [](const char*, int rc) { return rc; }), 0);
    const wyx_test::dma_check_report dma = wyx_test::dma_check_appended(graph);
    EXPECT_TRUE(dma.compiled) << dma.text();
    EXPECT_TRUE(dma.findings.empty()) << dma.text();
    // Must be fatal or at least present: with an empty list the loop below would check nothing and
    // still pass.
    ASSERT_FALSE(dma.undescribed.empty()) << dma.text();
    for (const std::string& u : dma.undescribed) {
        EXPECT_NE(u.find(": compressed"), std::string::npos) << u;
    }
    EXPECT_EQ(zubrant_wyx_nn_teardown(graph), 0);
    sim_npu_device::instance().reset();
}

}  // namespace
