/*
 * Exercises the buffer group list, which hands out sets of input and output buffers either from a
 * preallocated pool or, with a count of 0, by allocating on each acquire. The fixture describes
 * two inputs and one output, so a group costs three dma-bufs, and leaks show as a difference from
 * the count taken in SetUp. Acquire and destroy can block until a group is released, so those
 * tests run them on a second thread.
 */
#include "runtime/wyx_buffer_group.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/ykm_npu_uapi.h"
#include "runtime/runtime_fixture.h"
#include "support/thread_wait.h"

namespace {

class BufferGroupTest : public RuntimeFixture {
 protected:
  _wyx_buffer_v2_t in_[2] = {};
  _wyx_buffer_v2_t out_[1] = {};

  void SetUp() override {
    RuntimeFixture::SetUp();
    in_[0].mem.size = 100;
    in_[0].desc.buffer_id = 1;
    in_[1].mem.size = 5000;
    in_[1].desc.buffer_id = 2;
    out_[0].mem.size = 64;
    out_[0].desc.buffer_id = 3;
    ctx_->num_inputs = 2;
    ctx_->inputs = in_;
    ctx_->num_outputs = 1;
    ctx_->outputs = out_;
    dmabufs_ = sim().live_dmabufs();
  }

  void TearDown() override {
    // The buffer arrays belong to this fixture, so the context stops naming them before the base
    // class deinitialises it. The leak check also comes first, because its baseline was taken with
    // the context open.
    ctx_->num_inputs = ctx_->num_outputs = 0;
    EXPECT_EQ(sim().live_dmabufs(), dmabufs_);
    RuntimeFixture::TearDown();
  }

  uint32_t create(uint32_t count, wyx_buffer_group_list** list) {
    return wyx_create_buffer_group_list(ctx_, count, 2, in_, 1, out_, list);
  }

  size_t dmabufs_ = 0;
};

TEST_F(BufferGroupTest, PoolHandsOutEveryGroupThenBlocks) {
  wyx_buffer_group_list* list = nullptr;
  ASSERT_EQ(create(2, &list), 0u);
  // Two groups of three buffers are allocated up front.
  EXPECT_EQ(sim().live_dmabufs(), dmabufs_ + 6);
  wyx_buffer_group *a = nullptr, *b = nullptr;
  ASSERT_EQ(wyx_buffer_group_acquire(list, &a), 0u);
  ASSERT_EQ(wyx_buffer_group_acquire(list, &b), 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(a->inputs[1].mem.size, 5000u);
  EXPECT_NE(a->inputs[1].mem.npu_addr, 0u);
  EXPECT_EQ(a->inputs[0].mem.flags, WYX_ION_FLAG_CACHED);
  EXPECT_NE(a->inputs[0].mem.fd, b->inputs[0].mem.fd);

  std::atomic<bool> got{false};
  std::atomic<pid_t> tid{0};
  wyx_buffer_group* c = nullptr;
  std::thread waiter([&] {
    tid = wyx_test::current_tid();
    wyx_buffer_group_acquire(list, &c);
    got = true;
  });
  // The waiter has to publish its thread id first, since the blocked check below needs a real one.
  ASSERT_TRUE(wyx_test::eventually([&] { return tid.load() != 0; }));
  EXPECT_TRUE(wyx_test::eventually_blocked(tid.load()));
  EXPECT_FALSE(got.load());
  EXPECT_EQ(wyx_buffer_group_release(list, a), 0u);
  waiter.join();
  // The join makes the plain pointer c readable here; a was the only group free to satisfy the
  // waiter.
  EXPECT_EQ(c, a);
  EXPECT_EQ(wyx_buffer_group_release(list, b), 0u);
  EXPECT_EQ(wyx_buffer_group_release(list, c), 0u);
  // No allocation happened while handing groups out.
  EXPECT_EQ(sim().live_dmabufs(), dmabufs_ + 6);

  wyx_buffer_group stranger{};
  EXPECT_EQ(wyx_buffer_group_release(list, &stranger), 1u);
  EXPECT_TRUE(logged("Invalid group for release"));
  EXPECT_EQ(wyx_destroy_buffer_group_list(list), 0u);
  // Destroying the list leaves its own storage to the caller, who frees it afterwards.
  std::free(list);
}

TEST_F(BufferGroupTest, WithoutAPoolEveryAcquireAllocates) {
  wyx_buffer_group_list* list = nullptr;
  ASSERT_EQ(create(0, &list), 0u);
  EXPECT_EQ(sim().live_dmabufs(), dmabufs_);
  wyx_buffer_group* g = nullptr;
  ASSERT_EQ(wyx_buffer_group_acquire(list, &g), 0u);
  EXPECT_EQ(sim().live_dmabufs(), dmabufs_ + 3);
  EXPECT_EQ(wyx_buffer_group_release(list, g), 0u);
  EXPECT_EQ(sim().live_dmabufs(), dmabufs_);
  EXPECT_EQ(wyx_destroy_buffer_group_list(list), 0u);
  std::free(list);
}

TEST_F(BufferGroupTest, CountsAboveTheBoundAreRefusedBeforeAnyAllocation) {
  for (const uint32_t count : {WYX_MAX_BUFFER_GROUPS + 1, 0x6e6f692fu, 0xFFFFFFFFu}) {
    // Starting from a non-null value proves that a refused create writes null to the list pointer.
    wyx_buffer_group_list* list = reinterpret_cast<wyx_buffer_group_list*>(1);
    EXPECT_EQ(create(count, &list), 4u) << count;
    EXPECT_EQ(list, nullptr) << count;
    EXPECT_EQ(sim().live_dmabufs(), dmabufs_) << count;
    EXPECT_TRUE(logged("Too many preallocated buffer groups")) << count;
  }
}

TEST_F(BufferGroupTest, FailedCreationTakesEverythingApart) {
  struct Case {
    const char* name;
    uint32_t maps_before_failure;
  } cases[] = {{"first input", 0}, {"second input", 1}, {"output", 2}, {"second group", 4}};
  for (const Case& k : cases) {
    // Lets the given number of maps succeed before one fails. At three maps per group, 4 completes
    // the first group and the second group's first input, so a finished group and a partial one
    // must both be undone.
    sim().fail_request(YKM_NPU_MAP_BUF, k.maps_before_failure);
    wyx_buffer_group_list* list = reinterpret_cast<wyx_buffer_group_list*>(1);
    EXPECT_EQ(create(2, &list), 2u) << k.name;
    EXPECT_EQ(list, nullptr) << k.name;
    EXPECT_EQ(sim().live_dmabufs(), dmabufs_) << k.name;
    EXPECT_TRUE(logged("Couldn't allocate WYX buffer")) << k.name;
    sim().reset();
  }
}

TEST_F(BufferGroupTest, DestroyWaitsForOutstandingGroups) {
  wyx_buffer_group_list* list = nullptr;
  ASSERT_EQ(create(1, &list), 0u);
  wyx_buffer_group* g = nullptr;
  ASSERT_EQ(wyx_buffer_group_acquire(list, &g), 0u);
  std::atomic<bool> destroyed{false};
  std::atomic<pid_t> tid{0};
  std::thread destroyer([&] {
    tid = wyx_test::current_tid();
    wyx_destroy_buffer_group_list(list);
    destroyed = true;
  });
  ASSERT_TRUE(wyx_test::eventually([&] { return tid.load() != 0; }));
  EXPECT_TRUE(wyx_test::eventually_blocked(tid.load()));
  EXPECT_FALSE(destroyed.load());
  wyx_buffer_group_release(list, g);
  destroyer.join();
  EXPECT_TRUE(destroyed.load());
  // The list may be freed only after the join, as the destroyer thread uses it until then.
  std::free(list);
}

}  // namespace
