/*
 * Drives the NN buffer allocator on the fixture's simulated device, mostly as the
 * ozm_nn_allocator_android class and in one test through allocator_init and its companion
 * functions. An allocator gets the network context before its first allocation. Results are judged
 * from sides that have to agree: the returned buffer or record, the allocator's list, and the
 * simulator's counts of dma-bufs, mappings and CPU syncs.
 */
#include "runtime/ozm_nn_allocator_android.h"

#include <gtest/gtest.h>

#include "platform/ykm_npu_uapi.h"
#include "runtime/allocator_api.h"
#include "runtime/ozm_nn_buffer_android.h"
#include "runtime/wyx_device_memory.h"
#include "runtime/runtime_fixture.h"

namespace {

using AllocatorTest = RuntimeFixture;

TEST_F(AllocatorTest, AllocRoundsToTheAlignmentAndKeepsTheDirection) {
  ozm_nn_allocator_android allocator;
  allocator.set_network_context(ctx_);
  // Sizes round up to a multiple of the alignment: 5000 at 4096 takes two units, 8192, while 7 at
  // alignment 1 stays 7.
  struct Case {
    uint32_t size, alignment, flags, record_size, direction;
  } cases[] = {{100, 4096, 2, 4096, 2}, {1000, 1024, 1, 1024, 1}, {5000, 4096, 3, 8192, 3}, {7, 1, 3, 7, 3}};
  for (const Case& k : cases) {
    auto* b = static_cast<ozm_nn_buffer_android*>(allocator.alloc(k.size, k.alignment, k.flags));
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->get_memory_object()->size, k.record_size) << k.size;
    EXPECT_EQ(b->direction(), k.direction) << k.size;
  }
  EXPECT_EQ(allocator.buffers().size(), 4u);
}

TEST_F(AllocatorTest, NativeAndCompleteBracketCpuWrites) {
  ozm_nn_allocator_android allocator;
  allocator.set_network_context(ctx_);
  ozm_nn_buffer* b = allocator.alloc(64, 4096, 2);
  ASSERT_NE(b, nullptr);
  auto* p = static_cast<uint8_t*>(b->native());
  ASSERT_NE(p, nullptr);
  p[0] = 1;
  EXPECT_EQ(b->complete(), 0);
  // native() opened CPU access and complete() closed it, so one of each is counted before the
  // buffer is freed.
  EXPECT_EQ(sim().sync_starts(), 1u);
  EXPECT_EQ(sim().sync_ends(), 1u);
  allocator.free(b);
  EXPECT_TRUE(allocator.buffers().empty());
  EXPECT_EQ(sim().sync_ends(), 2u);  // destruction ends CPU access once more
  allocator.free(nullptr);
}

TEST_F(AllocatorTest, UnknownFlagsSyncWithDirectionZero) {
  ozm_nn_allocator_android allocator;
  allocator.set_network_context(ctx_);
  auto* b = static_cast<ozm_nn_buffer_android*>(allocator.alloc(64, 4096, 4));
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(logged("Unknown flags specified"));
  EXPECT_EQ(b->direction(), 0u);
  // Direction 0 names neither read nor write, which the kernel refuses.
  EXPECT_NE(b->native(), nullptr);
  EXPECT_TRUE(logged("Failed DMA_BUF_IOCTL_SYNC"));
  EXPECT_EQ(b->complete(), -1);
  EXPECT_TRUE(logged("Failed DMA_BUF_IOCTL_SYNC end"));
  allocator.free(b);
  // The start refused in native(), the end refused in complete() and the end that destruction
  // issues make 3, the count TearDown compares with the device's.
  expected_rejections_ = 3;
}

TEST_F(AllocatorTest, DeletingTheAllocatorReleasesItsBuffers) {
  const size_t dmabufs = sim().live_dmabufs(), mappings = sim().live_mappings();
  ozm_nn_allocator* allocator = nullptr;
  ASSERT_EQ(allocator_init(&allocator, ctx_), 0u);
  wyx_memory_record* records[3];
  for (auto& r : records) {
    r = allocator_mem_alloc(allocator, 3000, 1024, 1);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->size, 3072u);
  }
  // A buffer the network mapped on the accelerator is unmapped too.
  ASSERT_EQ(wyx_controller_map_ion_buffer(ctx_, records[1]->fd, records[1]->size, &records[1]->npu_addr), 0u);
  EXPECT_EQ(allocator_mem_free(allocator, records[0]), 0u);
  // allocator_mem_free reports success but gives no memory back: all three dma-bufs, the freed
  // record's included, live until allocator_deinit.
  EXPECT_EQ(sim().live_dmabufs(), dmabufs + 3);
  EXPECT_EQ(allocator_deinit(allocator), 0u);
  EXPECT_EQ(sim().live_dmabufs(), dmabufs);
  EXPECT_EQ(sim().live_mappings(), mappings);
  EXPECT_EQ(allocator_deinit(nullptr), 0u);
  EXPECT_EQ(allocator_mem_alloc(nullptr, 1, 1, 1), nullptr);
}

TEST_F(AllocatorTest, FailedAllocationLeavesNothingListed) {
  ozm_nn_allocator_android allocator;
  allocator.set_network_context(ctx_);
  sim().fail_request(ION_IOC_ALLOC);
  EXPECT_EQ(allocator.alloc(64, 4096, 2), nullptr);
  EXPECT_TRUE(logged("Couldn't init NN buffer"));
  EXPECT_TRUE(allocator.buffers().empty());
  // A buffer that never got its memory must not be synced, not even by the end that destruction
  // otherwise adds.
  EXPECT_EQ(sim().sync_starts() + sim().sync_ends(), 0u);
}

TEST_F(AllocatorTest, BufferMissingFromItsListIsStillReleased) {
  const size_t dmabufs = sim().live_dmabufs();
  ozm_nn_allocator_android allocator;
  allocator.set_network_context(ctx_);
  auto* b = static_cast<ozm_nn_buffer_android*>(allocator.alloc(64, 4096, 2));
  // With the buffer already off the list, the delete below stands in for allocator.free, and the
  // dma-buf count must still return to its starting value.
  allocator.remove_from_list(b);
  delete b;
  EXPECT_TRUE(logged("Couldn't find buffer in list"));
  EXPECT_EQ(sim().live_dmabufs(), dmabufs);
}

}  // namespace
