// The image-major convolution pads only its last row band below, so with a
// window four rows tall the band before it could read rows past the input:
// a 100x15 8-bit image on hardware 1.1 (one 112-byte row past its 1680
// bytes) and a 33x8 16-bit image on hardware 2.0 (one 96-byte row past
// 768), each under a 4x4 SAME convolution to 32 channels. Both prepare, and
// every read stays inside the input.
#include <gtest/gtest.h>

#include <string>

#include "platform/sim_npu_device.h"
#include "support/dma_appended_check.h"
#include "support/network_builder.h"
#include "zubrant_wyx_nn.h"

namespace {

struct image_case {
    const char* name;
    uint32_t hw_version;  // as the device reports it
    uint32_t element_size;
    uint32_t width, height;
};

TEST(ImageMajorBands, AFourRowWindowReadsInsideTheImageOnBothVersions) {
    const image_case cases[] = {
        {"100x15 8-bit on 1.1", 0x10010000u, 1, 100, 15},
        {"33x8 16-bit on 2.0", 0x20010000u, 2, 33, 8},
    };
    for (const image_case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_npu_config config;
        config.hw_version = c.hw_version;
        sim_npu_device::instance().reset(config);
        network_builder b(1, c.element_size);
        const network_builder::map image = b.input(c.width, c.height, 1);
        b.output({b.conv(image, 4, 4, 32, 1, network_builder::pad_rule::same)});
        uint32_t graph = 0;
        ASSERT_EQ(zubrant_wyx_nn_init(&graph), 0);
        ASSERT_EQ(zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
        ASSERT_EQ(b.append_to(graph), 0);
        const wyx_test::dma_check_report report = wyx_test::dma_check_appended(graph);
        EXPECT_TRUE(report.clean()) << report.text();
        EXPECT_EQ(report.layers, 1u);
        EXPECT_EQ(zubrant_wyx_nn_prepare(graph), 0);
        EXPECT_EQ(zubrant_wyx_nn_teardown(graph), 0);
    }
    sim_npu_device::instance().reset();
}

}  // namespace
