// Element-wise layers whose inputs come from kernels that store their
// outputs in different element orders: the image-major convolution of a
// shallow graph input writes more than 32 channels pixel by pixel, where
// the other kernels write 32-channel blocks. An addition or multiplication
// pairs its inputs element by element, so both must reach it in one order;
// the transfer checks compare the coordinates its streams pair.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/sim_npu_device.h"
#include "support/dma_appended_check.h"
#include "support/network_builder.h"
#include "zubrant_wyx_nn.h"

namespace {

using map = network_builder::map;

struct order_case {
    const char* name;
    uint32_t hw_version;  // as the device reports it
    uint32_t element_size;
    std::function<void(network_builder&)> build;
};

// The image-major stem: a 56x56x3 image through a 1x1 convolution to 64
// channels.
map stem(network_builder& b) { return b.conv1x1(b.input(56, 56, 3), 64); }

// The stem plus a 3x3 convolution over it, which runs on a channel-major
// kernel and writes 32-channel blocks.
void stem_plus_a_convolution_over_it(network_builder& b) {
    const map s = stem(b);
    b.output({b.add(s, b.conv(s, 3, 3, 64))});
}

// The same image through the stem and through a 3x3 convolution to 64,
// added: both run on the image-major kernel.
void two_image_convolutions_added(network_builder& b) {
    const map in = b.input(56, 56, 3);
    const map one = b.conv1x1(in, 64);
    b.output({b.add(one, b.conv(in, 3, 3, 64))});
}

// The stem times a depthwise layer over it: on hardware 2.0 both consumers
// of the stem read 16 bits.
void stem_times_its_depthwise(network_builder& b) {
    const map s = stem(b);
    b.output({b.mul(b.depthwise(s), s)});
}

// Each prepares, and its element-wise layer pairs the elements of its
// inputs and output by coordinate (what the transfer checks compare).
TEST(ElementwiseElementOrder, InputsOfImageMajorConvolutionsArePairedByCoordinate) {
    const order_case cases[] = {
        {"stem plus a convolution over it, 8 bits, 1.1", 0x10010000u, 1, stem_plus_a_convolution_over_it},
        {"stem plus a convolution over it, 16 bits, 2.0", 0x20010000u, 2, stem_plus_a_convolution_over_it},
        {"stem plus a convolution over it, 8 bits, 2.0", 0x20010000u, 1, stem_plus_a_convolution_over_it},
        {"two image convolutions added, 8 bits, 1.1", 0x10010000u, 1, two_image_convolutions_added},
        {"two image convolutions added, 16 bits, 2.0", 0x20010000u, 2, two_image_convolutions_added},
        {"stem times its depthwise, 8 bits, 2.0", 0x20010000u, 1, stem_times_its_depthwise},
        {"stem times its depthwise, 8 bits, 1.1", 0x10010000u, 1, stem_times_its_depthwise},
        {"stem times its depthwise, 16 bits, 2.0", 0x20010000u, 2, stem_times_its_depthwise},
    };
    for (const order_case& c : cases) {
        SCOPED_TRACE(c.name);
        sim_npu_config config;
        config.hw_version = c.hw_version;
        sim_npu_device::instance().reset(config);
        network_builder b(11, c.element_size);
        c.build(b);
        uint32_t graph = 0;
        ASSERT_EQ(zubrant_wyx_nn_init(&graph), 0);
        ASSERT_EQ(zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
        ASSERT_EQ(b.append_to(graph), 0);
        const wyx_test::dma_check_report report = wyx_test::dma_check_appended(graph);
        EXPECT_TRUE(report.clean()) << report.text();
        EXPECT_EQ(zubrant_wyx_nn_prepare(graph), 0);
        EXPECT_EQ(zubrant_wyx_nn_teardown(graph), 0);
    }
    sim_npu_device::instance().reset();
}

}  // namespace
