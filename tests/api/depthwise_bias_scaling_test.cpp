// A 16-bit depthwise layer with real biases (up to 0.5) over a 16x16x32
// map: outside the 16-lane mode its kernel scales the 32-bit bias codes by
// 16, past 32 bits. The search then takes a 16-lane tiling where one exists
// (hardware 2.0, stride 1), and the network prepares and passes the
// transfer checks; where none does (hardware 1.1, or stride 2) prepare
// fails with a line that names the layer, its bias and the scaled code.
// With 8-bit data the same biases are small codes and prepare everywhere.
#include <gtest/gtest.h>

#include <string>

#include "platform/android_log.h"
#include "platform/android_log_capture.h"
#include "platform/sim_npu_device.h"
#include "support/dma_appended_check.h"
#include "support/network_builder.h"
#include "zubrant_wyx_nn.h"

namespace {

struct bias_case {
    const char* name;
    uint32_t hw_version;  // as the device reports it
    uint32_t element_size;
    uint32_t stride;
    bool prepares;
};

TEST(DepthwiseBiasScaling, RealBiasesTakeTheSixteenLaneModeOrFailWithTheLayerAndTheScaledCode) {
    const bias_case cases[] = {
        {"16-bit, stride 1, on 2.0", 0x20010000u, 2, 1, true},
        {"16-bit, stride 2, on 2.0", 0x20010000u, 2, 2, false},
        {"16-bit, stride 1, on 1.1", 0x10010000u, 2, 1, false},
        {"8-bit, stride 2, on 1.1", 0x10010000u, 1, 2, true},
        {"8-bit, stride 2, on 2.0", 0x20010000u, 1, 2, true},
    };
    for (const bias_case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_npu_config config;
        config.hw_version = c.hw_version;
        sim_npu_device::instance().reset(config);
        network_builder b(3, c.element_size);
        b.use_real_biases();
        b.output({b.depthwise(b.input(16, 16, 32), c.stride)});
        uint32_t graph = 0;
        ASSERT_EQ(zubrant_wyx_nn_init(&graph), 0);
        ASSERT_EQ(zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
        ASSERT_EQ(b.append_to(graph), 0);
        // The checks read back the biases the layer hands the device too.
        const wyx_test::dma_check_report report = wyx_test::dma_check_appended(graph);
        EXPECT_EQ(report.compiled, c.prepares);
        if (report.compiled) {
            EXPECT_TRUE(report.clean()) << report.text();
            EXPECT_EQ(report.depthwise_biases, 1u);
        }
        android_log_capture::instance().clear();
        EXPECT_EQ(zubrant_wyx_nn_prepare(graph), c.prepares ? 0 : ZUBRANT_WYX_NN_COMPILE_FAILED);
        uint32_t lines = 0;
        for (const android_log_capture::line& line : android_log_capture::instance().lines()) {
            if (line.prio == ANDROID_LOG_ERROR && line.text.rfind("Error: depthwise layer _", 0) == 0) {
                ++lines;
                EXPECT_NE(line.text.find("), which a tiling outside the 16-lane mode scales by 16 to "),
                          std::string::npos)
                    << line.text;
                EXPECT_NE(line.text.find(", does not fit 32 bits, and no 16-lane tiling takes the layer"),
                          std::string::npos)
                    << line.text;
            }
        }
        EXPECT_EQ(lines, c.prepares ? 0u : 1u);
        EXPECT_EQ(zubrant_wyx_nn_teardown(graph), 0);
    }
    sim_npu_device::instance().reset();
}

}  // namespace
