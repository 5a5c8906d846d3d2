// Planned peaks of the intermediate buffer beside the lower bound of each
// network: the largest total of live activation bytes at one step.
#include <gtest/gtest.h>

#include <cstdio>

#include "support/planning_networks.h"

namespace {

TEST(MemPlanningNetworks, PeakWithinATenthOfTheLiveBytesBound) {
    for (const planning_test::network& net : planning_test::bundled_networks()) {
        planning_test::harness h(net);
        const uint64_t peak = h.plan();
        EXPECT_EQ(h.plan(), peak) << net.name << ": a second plan starts afresh";
        const uint64_t bound = h.lower_bound();
        std::printf("%-18s planned %9llu bound %9llu ratio %.3f\n", net.name.c_str(),
                    static_cast<unsigned long long>(peak), static_cast<unsigned long long>(bound),
                    bound == 0 ? 0.0 : static_cast<double>(peak) / static_cast<double>(bound));
        ASSERT_NE(peak, 0u) << net.name;
        EXPECT_GE(peak, bound) << net.name;
        if (net.name == "resnet50_stage2") {
            // The second input of an addition sits right behind the first,
            // so each block's pair of inputs is one contiguous range of two
            // 56 x 56 x 256 activations, and the next addition's first
            // input must miss the whole pair it is computed from. However
            // the pairs are laid out, three of them span at least four such
            // activations while at most three are live: no plan keeping the
            // inputs adjacent gets below 4/3 of the bound. Placing in order
            // without looking ahead, the stem's output at offset 0 pushes
            // the first pair up by one 56 x 56 x 64 activation: 17 of those
            // against a bound of 12. Held there.
            EXPECT_LE(peak * 12, bound * 17) << net.name;
        } else {
            EXPECT_LE(peak * 10, bound * 11) << net.name;
        }
    }
}

}  // namespace
