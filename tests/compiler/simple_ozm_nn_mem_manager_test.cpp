#include <gtest/gtest.h>

#include <vector>

#include "compiler/simple_ozm_nn_mem_manager.h"

namespace {

using mem_node = simple_ozm_nn_mem_manager::mem_node;

std::vector<std::pair<uint32_t, uint32_t>> ranges(const simple_ozm_nn_mem_manager::mem_list& list) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const mem_node& n : list) {
        out.emplace_back(n.offset, n.size);
    }
    return out;
}

class planner : public testing::Test {
protected:
    planner() { mem_.initialize(); }

    uint32_t take(uint32_t size) {
        uint32_t offset = 0xDEADu;
        EXPECT_EQ(mem_.alloc(size, offset), 0u) << size;
        return offset;
    }

    simple_ozm_nn_mem_manager mem_{0xFFFFFFFFu, 0};
};

TEST_F(planner, RequestsRoundUpToWholeKilobytes) {
    struct round_case {
        uint32_t size;
        uint32_t reserved;
    };
    const round_case cases[] = {{1000, 1024}, {1024, 1024}, {1025, 2048}};
    for (const round_case& c : cases) {
        simple_ozm_nn_mem_manager mem(0xFFFFFFFFu, 0);
        mem.initialize();
        uint32_t offset = 1;
        ASSERT_EQ(mem.alloc(c.size, offset), 0u);
        EXPECT_EQ(offset, 0u);
        EXPECT_EQ(ranges(mem.used_list()), (std::vector<std::pair<uint32_t, uint32_t>>{{0, c.reserved}})) << c.size;
        EXPECT_EQ(mem.get_peak_size(), c.reserved);
    }
}

TEST_F(planner, FirstFitReusesFreedRangesAndJoinsNeighbours) {
    EXPECT_EQ(take(2048), 0u);
    EXPECT_EQ(take(1024), 2048u);
    EXPECT_EQ(take(4096), 3072u);
    EXPECT_EQ(mem_.get_peak_size(), 7168u);

    EXPECT_EQ(mem_.free(2048), 0u);
    EXPECT_EQ(mem_.free(0), 0u);
    EXPECT_EQ(ranges(mem_.free_list()),
              (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3072}, {7168, 0xFFFFFFFFu - 7168}}));
    // 3000 rounds to 3072, the whole of the first range.
    EXPECT_EQ(take(3000), 0u);
    EXPECT_EQ(ranges(mem_.used_list()), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 3072}, {3072, 4096}}));
    EXPECT_EQ(mem_.get_peak_size(), 7168u);

    // Freeing the last used range joins it with the free space on both sides.
    EXPECT_EQ(mem_.free(0), 0u);
    EXPECT_EQ(mem_.free(3072), 0u);
    EXPECT_EQ(ranges(mem_.free_list()), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0xFFFFFFFFu}}));
    EXPECT_TRUE(mem_.used_list().empty());
}

TEST_F(planner, ARemainderBelowOneKilobyteGoesWithTheRange) {
    simple_ozm_nn_mem_manager mem(4000, 0);
    mem.initialize();
    uint32_t offset = 1;
    ASSERT_EQ(mem.alloc(3072, offset), 0u);
    EXPECT_EQ(ranges(mem.used_list()), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 4000}}));
    EXPECT_TRUE(mem.free_list().empty());
    EXPECT_NE(mem.alloc(1, offset), 0u);
    EXPECT_NE(mem.alloc(0, offset), 0u);

    // Exactly one granule left over stays free.
    simple_ozm_nn_mem_manager fits(4096, 0);
    fits.initialize();
    ASSERT_EQ(fits.alloc(3072, offset), 0u);
    EXPECT_EQ(ranges(fits.free_list()), (std::vector<std::pair<uint32_t, uint32_t>>{{3072, 1024}}));
}

TEST_F(planner, RefusesWhatDoesNotFit) {
    simple_ozm_nn_mem_manager mem(8192, 0);
    uint32_t offset = 7;
    EXPECT_EQ(mem.alloc(1, offset), 1u);  // before initialize: no free range
    mem.initialize();
    EXPECT_EQ(mem.alloc(8193, offset), 1u);
    EXPECT_EQ(mem.alloc(0xFFFFFFFFu, offset), 1u);  // must not round to 0
    EXPECT_EQ(offset, 7u);
    ASSERT_EQ(mem.alloc(8192, offset), 0u);
    EXPECT_EQ(mem.get_peak_size(), 8192u);
}

TEST_F(planner, FreesOnlyTheRangeAtExactlyThatOffset) {
    EXPECT_EQ(take(1024), 0u);
    EXPECT_EQ(take(1024), 1024u);
    EXPECT_NE(mem_.free(512), 0u);  // inside a range, not its start
    EXPECT_NE(mem_.free(4096), 0u);
    EXPECT_EQ(mem_.used_list().size(), 2u);
    EXPECT_EQ(mem_.free(1024), 0u);
    EXPECT_NE(mem_.free(1024), 0u);  // twice
    EXPECT_EQ(ranges(mem_.used_list()), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 1024}}));
}

TEST_F(planner, ZeroLengthRangesTakeNothingAndReleaseOnlyThemselves) {
    EXPECT_EQ(take(0), 0u);  // a graph input in its own buffer
    EXPECT_EQ(take(2048), 0u);  // the next activation starts at the same offset
    EXPECT_EQ(mem_.get_peak_size(), 2048u);
    // The input's free gives back its own empty range; the activation stays.
    EXPECT_EQ(mem_.free(0), 0u);
    EXPECT_EQ(ranges(mem_.used_list()), (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2048}}));
    EXPECT_EQ(take(1024), 2048u);
    EXPECT_EQ(mem_.free(0), 0u);
    EXPECT_EQ(ranges(mem_.free_list()),
              (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2048}, {3072, 0xFFFFFFFFu - 3072}}));

    // Two frees of a shared offset give back both ranges, the empty one
    // first, and leave no empty range in either list.
    EXPECT_EQ(take(0), 0u);
    EXPECT_EQ(take(1024), 0u);
    EXPECT_EQ(mem_.free(0), 0u);
    EXPECT_EQ(mem_.free(0), 0u);
    EXPECT_EQ(ranges(mem_.used_list()), (std::vector<std::pair<uint32_t, uint32_t>>{{2048, 1024}}));
    EXPECT_EQ(ranges(mem_.free_list()),
              (std::vector<std::pair<uint32_t, uint32_t>>{{0, 2048}, {3072, 0xFFFFFFFFu - 3072}}));
}

TEST_F(planner, PeakCountsFromTheBase) {
    simple_ozm_nn_mem_manager mem(1 << 20, 4096);
    mem.initialize();
    EXPECT_EQ(mem.get_peak_size(), 0u);
    uint32_t offset = 0;
    ASSERT_EQ(mem.alloc(100, offset), 0u);
    EXPECT_EQ(offset, 4096u);
    EXPECT_EQ(mem.get_peak_size(), 1024u);
}

}  // namespace
