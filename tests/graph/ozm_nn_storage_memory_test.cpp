/*
 * Checks the allocator for tensor storage, which maps blocks from a size threshold on and leaves
 * smaller ones unmapped. An observer adds up the bytes reported as mapped and given back, and the
 * cases expect that sum to be zero once all blocks are released. Blocks up to half a region are
 * cut from a shared region, while larger ones get a mapping of their own. The cases cover sizes,
 * overlap, ownership by a tensor and use from several threads.
 */
#include "graph/ozm_nn_storage_memory.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "graph/ozm_nn_tensor_base.h"

namespace {

using M = ozm_nn_storage_memory;

// Atomic because the observer also runs on the threads of the last case.
std::atomic<int64_t> g_held{0};
void count_held(int64_t bytes) { g_held += bytes; }

// Counts what is mapped while a case runs.
class storage_memory_test : public ::testing::Test {
protected:
    void SetUp() override {
        // The sum is cleared before the observer is installed, so each case starts from zero.
        g_held = 0;
        M::set_observer(count_held);
    }
    // Without this, later tests in the same program would go on changing the sum.
    void TearDown() override { M::set_observer(nullptr); }

    static uint64_t page() { return static_cast<uint64_t>(::sysconf(_SC_PAGESIZE)); }
};

TEST_F(storage_memory_test, StorageFromSixtyFourKibOnIsMappedInWholePagesAndReadsZero) {
    struct size_case {
        const char* what;
        uint64_t bytes;
        bool mapped;
    };
    const size_case cases[] = {
        {"one byte", 1, false},
        {"nothing still gives a byte", 0, false},
        {"one byte short", M::kMappedFrom - 1, false},
        {"exactly the size", M::kMappedFrom, true},
        {"a page more and one byte", M::kMappedFrom + 4097, true},
        {"half a region, taken from it", M::kRegionBytes / 2, true},
        {"past half a region, a mapping of its own", M::kRegionBytes / 2 + 1, true},
    };
    for (const size_case& c : cases) {
        SCOPED_TRACE(c.what);
        for (bool zeroed : {true, false}) {
            uint8_t* data = M::allocate(c.bytes, zeroed);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(M::mapped(data), c.mapped);
            // A request for nothing is treated as one byte, which must be writable.
            const uint64_t size = c.bytes == 0 ? 1 : c.bytes;
            if (c.mapped) {
                // Rounds up to whole pages: with pages of 4096, 4097 bytes become (4097 + 4095) /
                // 4096 = 2 pages, or 8192 bytes.
                const uint64_t whole = (size + page() - 1) / page() * page();
                EXPECT_EQ(reinterpret_cast<uintptr_t>(data) % page(), 0u);
                // For a block cut from a region, the sum counts the block's own pages, not the
                // whole region.
                EXPECT_EQ(g_held.load(), static_cast<int64_t>(whole));
            } else {
                EXPECT_EQ(g_held.load(), 0);
            }
            // Small storage taken without zeroing may hold anything, so it is not compared. Mapped
            // storage must read zero even when zeroing was not asked for, including on the second
            // pass, after the first filled its block with 0xA5.
            if (zeroed || c.mapped) {
                const std::vector<uint8_t> zeros(size, 0);
                EXPECT_EQ(std::memcmp(data, zeros.data(), size), 0);
            }
            std::memset(data, 0xA5, size);  // every byte is there to write
            M::release(data);
            EXPECT_FALSE(M::mapped(data));
            EXPECT_EQ(g_held.load(), 0);
        }
    }
}

TEST_F(storage_memory_test, BlocksOfARegionAreHeldApartAndGivenBackInAnyOrder) {
    // Blocks taken one after another do not overlap; giving back the first
    // leaves the others' bytes alone, and a block past half a region starts
    // on a 2 MiB boundary.
    std::vector<uint8_t*> blocks;
    const uint64_t sizes[] = {M::kMappedFrom, 3 * M::kMappedFrom + 17, M::kMappedFrom + 1,
                              M::kRegionBytes / 2 + 1};
    for (size_t i = 0; i < 4; ++i) {
        blocks.push_back(M::allocate(sizes[i], false));
        ASSERT_NE(blocks.back(), nullptr);
        // Each block is filled with its own number, 1 to 4, so an overlap would show up as foreign
        // bytes in a neighbour.
        std::memset(blocks.back(), static_cast<int>(i + 1), sizes[i]);
    }
    EXPECT_EQ(reinterpret_cast<uintptr_t>(blocks[3]) % (uintptr_t{2} << 20), 0u);
    M::release(blocks[0]);
    for (size_t i = 1; i < 4; ++i) {
        const std::vector<uint8_t> want(sizes[i], static_cast<uint8_t>(i + 1));
        EXPECT_EQ(std::memcmp(blocks[i], want.data(), sizes[i]), 0) << i;
    }
    M::release(blocks[2]);
    M::release(blocks[3]);
    M::release(blocks[1]);
    EXPECT_EQ(g_held.load(), 0);
    // Releasing null is allowed.
    M::release(nullptr);
}

TEST_F(storage_memory_test, ATensorGivesBackMappedAndArrayNewStorageAlike) {
    const uint32_t wide_bytes = static_cast<uint32_t>(M::kMappedFrom);
    {
        ozm_nn_tensor_base wide("w", OZM_NN_DATA_UINT8, {1, 1, 1, wide_bytes}, ozm_nn_quant());
        ozm_nn_tensor_base small("s", OZM_NN_DATA_UINT8, {1, 1, 1, 4}, ozm_nn_quant());
        wide.storage().data = M::allocate(wide_bytes, true);
        wide.storage().size = wide_bytes;
        // Ownership makes the tensor release the storage, so the test does not free either buffer
        // itself.
        wide.set_data_ownership(true);
        small.storage().data = new uint8_t[4]{1, 2, 3, 4};
        small.storage().size = 4;
        small.set_data_ownership(true);
        EXPECT_EQ(g_held.load(), static_cast<int64_t>(wide_bytes));
        // Widening replaces the owned storage and gives the old back: the
        // mapped block for a mapping of twice its size, array-new storage
        // for more of the same.
        ASSERT_EQ(wide.convert_to_16(), 0u);
        // Exactly twice the size shows that the old block was returned; had it been kept, the sum
        // would be three times the size.
        EXPECT_EQ(g_held.load(), static_cast<int64_t>(2 * wide_bytes));
        ASSERT_EQ(small.convert_to_16(), 0u);
        EXPECT_FALSE(M::mapped(small.storage().data));
    }
    // Both tensors are gone at the end of the scope, and the mapped block with them.
    EXPECT_EQ(g_held.load(), 0);
}

TEST_F(storage_memory_test, ThreadsTakeAndGiveBackBlocksAtOnce) {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 50; ++i) {
                // Sizes run from one to five times the threshold and are shifted by the thread
                // number, so at the same step the threads ask for different sizes.
                const uint64_t bytes = M::kMappedFrom * static_cast<uint64_t>(1 + (i + t) % 5);
                uint8_t* data = M::allocate(bytes, false);
                ASSERT_NE(data, nullptr);
                std::memset(data, t, bytes);
                // A different value in the last byte would mean that another thread was given
                // overlapping memory.
                EXPECT_EQ(data[bytes - 1], static_cast<uint8_t>(t));
                M::release(data);
            }
        });
    }
    for (std::thread& t : threads) {
        t.join();
    }
    // Read after the joins, when no thread can change the sum any more.
    EXPECT_EQ(g_held.load(), 0);
}

}  // namespace
