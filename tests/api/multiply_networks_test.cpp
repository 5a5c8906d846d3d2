// MobileNet v3's multiplies behind convolutions, appended through the
// graph API as a framework lowers them: the hard swish after a depthwise
// layer, which the passes turn into a multiply by a constant, and the
// squeeze-and-excite scaling of the map by its 1x1 vector of channels,
// which they broadcast to the map. Their element counts are no multiple of
// any block size, so the last block of every multiply reaches past its
// inputs' data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../tools/bundled_network.h"
#include "platform/sim_npu_device.h"
#include "support/network_builder.h"
#include "zubrant_wyx_nn.h"

namespace {

using map = network_builder::map;

// input -> 1x1 to c -> depthwise 3x3 -> hard swish -> squeeze (global
// average, 1x1 to c/4, 1x1 back to c, sigmoid) and excite (the map times
// the gate) -> output.
void squeeze_excite_block(network_builder& b, uint32_t x, uint32_t y, uint32_t c) {
    const map swish = b.hard_swish(b.depthwise(b.conv1x1(b.input(x, y, 16), c)));
    const map squeeze = b.conv1x1(b.global_avg_pool(swish), c / 4);
    const map gate = b.sigmoid(b.conv1x1(squeeze, c, 1, network_builder::act::linear));
    b.output({b.mul(swish, gate)});
}

struct hardware {
    const char* name;
    uint32_t version;  // as the device reports it
};

TEST(MultiplyNetworks, HardSwishAndSqueezeExciteAtMobileNetV3SizesPrepareAndExecute) {
    const hardware versions[] = {{"1.1", 0x10010000u}, {"2.0", 0x20010000u}};
    // 14 x 14 x 96 = 18816, 14 x 14 x 32 = 6272 and 7 x 7 x 32 = 1568
    // elements: no multiple of 512.
    const struct {
        uint32_t x, y, c;
    } blocks[] = {{14, 14, 96}, {14, 14, 32}, {7, 7, 32}};
    for (const hardware& hw : versions) {
        sim_npu_config config;
        config.hw_version = hw.version;
        sim_npu_device::instance().reset(config);
        for (const auto& block : blocks) {
            SCOPED_TRACE(std::to_string(block.x) + "x" + std::to_string(block.y) + "x" + std::to_string(block.c) +
                         " on " + hw.name);
            network_builder b(7);
            squeeze_excite_block(b, block.x, block.y, block.c);
            uint32_t graph = 0;
            ASSERT_EQ(zubrant_wyx_nn_init(&graph), 0);
            ASSERT_EQ(zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
            ASSERT_EQ(b.append_to(graph), 0);
            ASSERT_EQ(zubrant_wyx_nn_prepare(graph), 0);
            uint32_t layers = 0;
            EXPECT_EQ(zubrant_wyx_nn_get_num_nodes_in_graph(graph, &layers), 0);
            // All on the accelerator: the 1x1, the depthwise layer, the hard
            // swish's multiply, the pool, the squeeze's two 1x1 (the second
            // with the sigmoid folded in), the gate's broadcast (a 1x1 max
            // pool and a resize) and the excitation's multiply.
            EXPECT_EQ(layers, 9u);

            std::vector<uint8_t> image = bundled::pattern(size_t{block.x} * block.y * 16, 7);
            std::vector<uint8_t> result(size_t{block.x} * block.y * block.c);
            const uint32_t image_len = static_cast<uint32_t>(image.size());
            const uint32_t result_len = static_cast<uint32_t>(result.size());
            zubrant_wyx_nn_tensordef t_in = {1, block.y, block.x, 16, image.data(), image_len, image_len, 0};
            zubrant_wyx_nn_tensordef t_out = {1, block.y, block.x, block.c, result.data(), result_len, result_len, 0};
            EXPECT_EQ(zubrant_wyx_nn_execute_new(graph, &t_in, 1, &t_out, 1), 0);
            EXPECT_EQ((std::vector<uint32_t>{1, block.y, block.x, block.c}),
                      (std::vector<uint32_t>{t_out.batches, t_out.height, t_out.width, t_out.depth}));
            EXPECT_EQ(result_len, t_out.data_valid_len);
            EXPECT_EQ(zubrant_wyx_nn_teardown(graph), 0);
        }
    }
    sim_npu_device::instance().reset();
}

}  // namespace
