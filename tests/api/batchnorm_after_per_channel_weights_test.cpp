// A convolution with per-channel weight scales followed by a batch
// normalisation, appended through the graph API as a framework lowers it:
// prepare refuses the network and the log says which layer and why.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../tools/bundled_network.h"
#include "platform/android_log.h"
#include "platform/android_log_capture.h"
#include "platform/sim_npu_device.h"
#include "zubrant_wyx_nn.h"

namespace {

constexpr uint32_t kOpBatchNorm = 215;  // QuantizedBatchNorm_8x8p8to8
constexpr uint32_t kInput = 0x1000;
constexpr uint32_t kOutput = 0x1001;
constexpr uint32_t kConv = 0x2000;
constexpr uint32_t kNorm = 0x3000;
constexpr uint32_t kChannels = 8;

class appender {
public:
    explicit appender(uint32_t graph) : graph_(graph) {}

    uint32_t constant(uint32_t id, uint32_t b, uint32_t h, uint32_t w, uint32_t d, const std::vector<uint8_t>& data) {
        failures_ += bundled::append_constant(graph_, id, b, h, w, d, data) != 0;
        return id;
    }
    uint32_t scalar(uint32_t id, float v) {
        failures_ += bundled::append_scalar(graph_, id, v) != 0;
        return id;
    }
    void op(uint32_t id, uint32_t operation, const std::vector<input>& inputs) {
        const output outputs[3] = {bundled::tensor_output(1, 4, 4, kChannels, 1), bundled::tensor_output(1, 1, 1, 1, 4),
                                   bundled::tensor_output(1, 1, 1, 1, 4)};
        failures_ += zubrant_wyx_nn_append_node(graph_, id, operation, bundled::kPaddingSame, inputs.data(),
                                                static_cast<uint32_t>(inputs.size()), outputs, 3) != 0;
    }

    // in [1,4,4,8] -> 1x1 convolution with per-channel scales -> batch
    // normalisation -> out.
    int build() {
        const output image = bundled::tensor_output(1, 4, 4, kChannels, 1);
        failures_ += zubrant_wyx_nn_append_node(graph_, kInput, 0, 0, nullptr, 0, &image, 1) != 0;
        const uint32_t weights = constant(kConv + 1, 1, 1, kChannels, kChannels, bundled::pattern(kChannels * kChannels, 3));
        const uint32_t bias = constant(kConv + 2, 1, 1, 1, kChannels, std::vector<uint8_t>(kChannels * 4, 0));
        const uint32_t stride = constant(kConv + 3, 1, 1, 1, 1, std::vector<uint8_t>(4));
        const uint32_t dilation = constant(kConv + 4, 1, 1, 1, 1, std::vector<uint8_t>(4));
        std::vector<uint8_t> scales(kChannels * 4);
        for (uint32_t c = 0; c < kChannels; ++c) {
            const float s = 0.01f * static_cast<float>(c + 1);
            std::memcpy(&scales[c * 4], &s, 4);
        }
        const uint32_t per_channel = constant(kConv + 5, 1, 1, 1, kChannels, scales);
        op(kConv, bundled::kOpSupernode,
           {{kInput, 0}, {weights, 0}, {scalar(kConv + 6, 0.0f), 0}, {scalar(kConv + 7, 6.0f), 0},
            {scalar(kConv + 8, -1.0f), 0}, {scalar(kConv + 9, 1.0f), 0}, {stride, 0}, {bias, 0},
            {scalar(kConv + 10, -1.0f), 0}, {scalar(kConv + 11, 1.0f), 0}, {scalar(kConv + 12, 0.0f), 0},
            {scalar(kConv + 13, 6.0f), 0}, {dilation, 0}, {per_channel, 0}});
        const uint32_t scale = constant(kNorm + 1, 1, 1, 1, kChannels, std::vector<uint8_t>(kChannels, 128));
        const uint32_t shift = constant(kNorm + 2, 1, 1, 1, kChannels, std::vector<uint8_t>(kChannels, 10));
        op(kNorm, kOpBatchNorm,
           {{kConv, 0}, {scale, 0}, {scalar(kNorm + 3, 0.0f), 0}, {scalar(kNorm + 4, 6.0f), 0},
            {scalar(kNorm + 5, 0.0f), 0}, {scalar(kNorm + 6, 2.0f), 0}, {shift, 0}, {scalar(kNorm + 7, 0.0f), 0},
            {scalar(kNorm + 8, 1.0f), 0}, {scalar(kNorm + 9, 0.0f), 0}, {scalar(kNorm + 10, 6.0f), 0}});
        const input last[1] = {{kNorm, 0}};
        failures_ += zubrant_wyx_nn_append_node(graph_, kOutput, 1, 0, last, 1, nullptr, 0) != 0;
        return failures_;
    }

private:
    uint32_t graph_;
    int failures_ = 0;
};

TEST(BatchNormAfterPerChannelWeights, PrepareRefusesTheNetworkAndLogsTheLayerAndWhy) {
    sim_npu_device::instance().reset();
    android_log_capture::instance().clear();
    uint32_t graph = 0;
    ASSERT_EQ(zubrant_wyx_nn_init(&graph), 0);
    ASSERT_EQ(zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
    ASSERT_EQ(appender(graph).build(), 0);
    EXPECT_EQ(zubrant_wyx_nn_prepare(graph), ZUBRANT_WYX_NN_COMPILE_FAILED);
    bool logged = false;
    for (const android_log_capture::line& line : android_log_capture::instance().lines()) {
        logged = logged || (line.prio == ANDROID_LOG_ERROR &&
                            line.text == "fold_batchnorm_into_conv_and_deconv: batch normalisation 0x3000 cannot be "
                                         "folded into CONV2D node 0x2000: per-channel weights");
    }
    EXPECT_TRUE(logged);
    EXPECT_EQ(zubrant_wyx_nn_teardown(graph), 0);
}

}  // namespace
