// A pool, convolution or depthwise layer whose caller declares an output
// its window, stride and padding do not give from its input: its kernel
// would be tiled against sizes that do not describe its input (an average
// pool over 4x4 declared 40x40 read 96 bytes past its 512-byte input).
// Prepare refuses it with a line that names the layer and both shapes; the
// output the rule gives prepares. On both accelerator versions.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/android_log.h"
#include "platform/android_log_capture.h"
#include "platform/sim_npu_device.h"
#include "support/network_builder.h"
#include "zubrant_wyx_nn.h"

namespace {

using map = network_builder::map;
using pad_rule = network_builder::pad_rule;

struct layer_case {
    const char* name;
    const char* op;  // as the error line names it
    map (*make)(network_builder& b, const map& in);
};

// Over an 8x8x32 map, each giving 4x4 (stride 2) or 8x8 (stride 1).
const layer_case kLayers[] = {
    {"average pool 3x3 /2 same", "AVGPOOL",
     [](network_builder& b, const map& in) { return b.avg_pool(in, 3, 2, pad_rule::same); }},
    {"max pool 2x2 /2 valid", "MAXPOOL",
     [](network_builder& b, const map& in) { return b.max_pool(in, 2, 2, pad_rule::valid); }},
    {"convolution 3x3 same", "CONV2D", [](network_builder& b, const map& in) { return b.conv(in, 3, 3, 32, 1); }},
    {"convolution 3x3 /2 valid", "CONV2D",
     [](network_builder& b, const map& in) { return b.conv(in, 3, 3, 32, 2, pad_rule::valid); }},
    {"depthwise 3x3 /2 same", "DEPTHWISE_CONV2D",
     [](network_builder& b, const map& in) { return b.depthwise(in, 2); }},
};

struct hardware {
    const char* name;
    uint32_t version;  // as the device reports it
};

std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", v);
    return text;
}

bool logged(const std::string& text) {
    for (const android_log_capture::line& line : android_log_capture::instance().lines()) {
        if (line.prio == ANDROID_LOG_ERROR && line.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Prepares the layer over an 8x8x32 graph input with its output declared
// `grow` larger (or smaller) in height and width than the rule gives.
int prepare_declared(const layer_case& c, int grow, map& made) {
    network_builder b(1);
    const map in = b.input(8, 8, 32);
    made = c.make(b, in);
    const map out = b.declared(made, made.x + grow, made.y + grow);
    b.output({out});
    uint32_t graph = 0;
    EXPECT_EQ(zubrant_wyx_nn_init(&graph), 0);
    EXPECT_EQ(zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
    EXPECT_EQ(b.append_to(graph), 0);
    const int status = zubrant_wyx_nn_prepare(graph);
    EXPECT_EQ(zubrant_wyx_nn_teardown(graph), 0);
    return status;
}

TEST(DeclaredOutputShape, OneLargerOrSmallerThanTheWindowGivesIsRefusedWithTheLayerAndBothShapes) {
    const hardware versions[] = {{"1.1", 0x10010000u}, {"2.0", 0x20010000u}};
    for (const hardware& hw : versions) {
        sim_npu_config config;
        config.hw_version = hw.version;
        sim_npu_device::instance().reset(config);
        for (const layer_case& c : kLayers) {
            for (int grow : {0, 1, -1}) {
                SCOPED_TRACE(std::string(c.name) + " declared " + std::to_string(grow) + " on " + hw.name);
                android_log_capture::instance().clear();
                map made;
                const int status = prepare_declared(c, grow, made);
                if (grow == 0) {
                    EXPECT_EQ(status, 0);
                    continue;
                }
                EXPECT_EQ(status, ZUBRANT_WYX_NN_COMPILE_FAILED);
                const std::string given = std::to_string(made.y) + "x" + std::to_string(made.x);
                const std::string declared = std::to_string(made.y + grow) + "x" + std::to_string(made.x + grow);
                EXPECT_TRUE(logged(std::string(c.op) + " node " + hex(made.node) + " declares an output of " + declared +
                                   " (height x width); its window, stride and padding give " + given +
                                   " from its 8x8 input"));
                // The refusal is a compile status of its own, not a kernel's code.
                EXPECT_TRUE(logged("compiler error 2"));
            }
        }
    }
    sim_npu_device::instance().reset();
}

// An average pool over 4x4x32 declared 40x40 (an upsampling by 10 in the
// scaling kernel, whose tiles started past the input's 4-pixel rows).
TEST(DeclaredOutputShape, AnUpsamplingPoolIsRefusedBeforeAnyTiling) {
    for (uint32_t version : {0x10010000u, 0x20010000u}) {
        sim_npu_config config;
        config.hw_version = version;
        sim_npu_device::instance().reset(config);
        android_log_capture::instance().clear();
        network_builder b(1);
        const map pooled = b.declared(b.avg_pool(b.input(4, 4, 32), 3, 2, pad_rule::same), 40, 40);
        b.output({pooled});
        uint32_t graph = 0;
        ASSERT_EQ(zubrant_wyx_nn_init(&graph), 0);
        ASSERT_EQ(zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
        ASSERT_EQ(b.append_to(graph), 0);
        EXPECT_EQ(zubrant_wyx_nn_prepare(graph), ZUBRANT_WYX_NN_COMPILE_FAILED);
        EXPECT_TRUE(logged("declares an output of 40x40 (height x width); its window, stride and padding give 2x2 from "
                           "its 4x4 input"));
        EXPECT_EQ(zubrant_wyx_nn_teardown(graph), 0);
    }
    sim_npu_device::instance().reset();
}

}  // namespace
