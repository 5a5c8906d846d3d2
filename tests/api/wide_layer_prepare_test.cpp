// A node list whose per-channel layer declares an output about 1.28e9
// pixels wide, the shape a fuzzed op list reached: prepare refuses it, and
// the kernel searches behind it stay within what the TCMs can hold rather
// than walking the width (a billion steps before the bounds).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "../../tools/bundled_network.h"
#include "platform/sim_npu_device.h"
#include "zubrant_wyx_nn.h"

namespace {

constexpr uint32_t kOpMaxPool = 25;  // QuantizedMaxPool_8
constexpr uint32_t kPaddingValid = 2;
constexpr uint32_t kWide = 1280000000u;

class appender {
public:
    explicit appender(uint32_t graph) : graph_(graph) {}

    uint32_t constant(uint32_t id, uint32_t h, uint32_t w, const std::vector<uint8_t>& data) {
        failures += zubrant_wyx_nn_append_const_node(graph_, id, 1, h, w, 1, data.data(),
                                                     static_cast<uint32_t>(data.size())) != 0;
        return id;
    }
    uint32_t scalar(uint32_t id, float v) {
        std::vector<uint8_t> bytes(sizeof v);
        std::memcpy(bytes.data(), &v, sizeof v);
        return constant(id, 1, 1, bytes);
    }

    uint32_t graph_;
    int failures = 0;
};

TEST(WideLayerPrepare, AMaxPoolOfAPastAddressableWidthIsRefused) {
    for (uint32_t version : {0x10010000u, 0x20010000u}) {
        SCOPED_TRACE(version);
        sim_npu_config config;
        config.hw_version = version;
        sim_npu_device::instance().reset(config);
        uint32_t graph = 0;
        ASSERT_EQ(zubrant_wyx_nn_init(&graph), 0);
        ASSERT_EQ(zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
        appender a(graph);
        const output image = bundled::tensor_output(1, 4, kWide, 32, 1);
        ASSERT_EQ(zubrant_wyx_nn_append_node(graph, 0x1000, bundled::kOpInput, 0, nullptr, 0, &image, 1), 0);
        const input inputs[5] = {{0x1000, 0},
                                 {a.scalar(0x2001, 0.0f), 0},
                                 {a.scalar(0x2002, 6.0f), 0},
                                 {a.constant(0x2003, 2, 2, std::vector<uint8_t>(16)), 0},
                                 {a.constant(0x2004, 2, 2, std::vector<uint8_t>(16)), 0}};
        const output outputs[3] = {bundled::tensor_output(1, 2, kWide / 2, 32, 1),
                                   bundled::tensor_output(1, 1, 1, 1, 4), bundled::tensor_output(1, 1, 1, 1, 4)};
        ASSERT_EQ(zubrant_wyx_nn_append_node(graph, 0x2000, kOpMaxPool, kPaddingValid, inputs, 5, outputs, 3), 0);
        const input last[1] = {{0x2000, 0}};
        ASSERT_EQ(zubrant_wyx_nn_append_node(graph, 0x3000, bundled::kOpOutput, 0, last, 1, nullptr, 0), 0);
        ASSERT_EQ(a.failures, 0);
        EXPECT_EQ(zubrant_wyx_nn_prepare(graph), -16);
        EXPECT_EQ(zubrant_wyx_nn_teardown(graph), 0);
    }
    sim_npu_device::instance().reset();
}

}  // namespace
