// Networks of random layers over random shapes, appended through the graph
// API as a framework lowers them, compiled for both accelerator versions:
// every network that compiles passes the transfer checks, whatever kernels
// its layers choose.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "platform/sim_npu_device.h"
#include "support/dma_appended_check.h"
#include "support/network_builder.h"
#include "zubrant_wyx_nn.h"

namespace {

using map = network_builder::map;
using act = network_builder::act;
using pad_rule = network_builder::pad_rule;

// Layers drawn one by one onto the latest map, some of them joining it
// with an earlier map of its shape or a branch of its own.
class random_network {
public:
    random_network(network_builder& b, uint32_t seed) : b_(b), random_(seed) {}

    void build() {
        const uint32_t sizes[] = {4, 7, 8, 13, 16, 24, 31, 40, 56};
        const uint32_t depths[] = {1, 3, 8, 16, 24, 32, 48, 64};
        map m = b_.input(pick(sizes), pick(sizes), pick(depths));
        seen_.push_back(m);
        const uint32_t layers = 3 + below(8);
        for (uint32_t i = 0; i < layers; ++i) {
            m = layer(m);
            seen_.push_back(m);
        }
        b_.output({m});
    }

private:
    map layer(const map& m) {
        const uint32_t channels[] = {8, 16, 24, 32, 40, 64, 96};
        const bool room = m.x >= 4 && m.y >= 4;
        switch (below(12)) {
        case 0: {
            const uint32_t k = 1 + 2 * below(3);
            return b_.conv(m, k, k, pick(channels), room ? 1 + below(2) : 1);
        }
        case 1:
            return b_.conv1x1(m, pick(channels), room ? 1 + below(2) : 1, below(2) ? act::relu6 : act::linear);
        case 2:
            return b_.depthwise(m, room ? 1 + below(2) : 1, 1, act::relu6, below(3) ? 3 : 5);
        case 3:
            return b_.add(m, same_shape(m));
        case 4:
            return b_.mul(m, same_shape(m));
        case 5:
            return b_.concat({m, b_.conv1x1(m, pick(channels))});
        case 6:
            return room ? b_.max_pool(m, 2 + below(2), 2, below(2) ? pad_rule::same : pad_rule::valid) : m;
        case 7:
            return m.x <= 16 ? b_.up_conv(m, pick(channels)) : b_.global_avg_pool(m);
        case 8:
            return m.x <= 24 ? b_.resize(m, m.x * 2, m.y * 2, below(2) != 0) : m;
        case 9:
            return b_.prelu(m);
        case 10:
            return b_.hard_swish(m);
        default:
            return b_.sigmoid(m);
        }
    }

    // An earlier map of the same shape, or a convolution that makes one.
    map same_shape(const map& m) {
        for (size_t i = seen_.size(); i-- > 0;) {
            const map& s = seen_[i];
            if (s.node != m.node && s.x == m.x && s.y == m.y && s.c == m.c && below(2)) return s;
        }
        return b_.conv(m, 3, 3, m.c, 1, pad_rule::same, 0, act::linear);
    }

    uint32_t below(uint32_t n) { return static_cast<uint32_t>(random_() % n); }
    template <size_t N>
    uint32_t pick(const uint32_t (&values)[N]) {
        return values[below(N)];
    }

    network_builder& b_;
    std::mt19937 random_;
    std::vector<map> seen_;
};

struct hardware {
    const char* name;
    uint32_t version;  // as the device reports it
};

TEST(RandomNetworksDma, EveryNetworkThatCompilesPassesTheTransferChecks) {
    const hardware versions[] = {{"1.1", 0x10010000u}, {"2.0", 0x20010000u}};
    // 40 networks per version keep the suite short; WYX_RANDOM_NETWORKS
    // asks for more (seeds 1 to N) when the generator is run by hand.
    const char* asked = std::getenv("WYX_RANDOM_NETWORKS");
    const uint32_t kNetworks = asked != nullptr && std::atoi(asked) > 0 ? static_cast<uint32_t>(std::atoi(asked)) : 40;
    for (const hardware& hw : versions) {
        sim_npu_config config;
        config.hw_version = hw.version;
        sim_npu_device::instance().reset(config);
        uint32_t compiled = 0;
        for (uint32_t seed = 1; seed <= kNetworks; ++seed) {
            SCOPED_TRACE("network " + std::to_string(seed) + " on " + hw.name);
            network_builder b(seed, seed % 5 == 0 ? 2 : 1);
            random_network(b, seed).build();
            uint32_t graph = 0;
            ASSERT_EQ(zubrant_wyx_nn_init(&graph), 0);
            ASSERT_EQ(zubrant_wyx_nn_set_config_params(graph, ZUBRANT_WYX_NN_CONFIG_STATIC_NODES, nullptr, 0), 0);
            ASSERT_EQ(b.append_to(graph), 0);
            const wyx_test::dma_check_report report = wyx_test::dma_check_appended(graph);
            if (report.compiled) {
                ++compiled;
                EXPECT_TRUE(report.clean()) << report.text();
            }
            EXPECT_EQ(zubrant_wyx_nn_teardown(graph), 0);
        }
        // Most of them compile: the checks saw what the kernels make.
        EXPECT_GE(compiled, kNetworks * 3 / 4) << hw.name;
    }
    sim_npu_device::instance().reset();
}

}  // namespace
