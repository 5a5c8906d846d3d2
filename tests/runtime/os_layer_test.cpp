#include "runtime/os_layer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "platform/sim_npu_device.h"
#include "platform/wyx_memory_record.h"
#include "platform/ykm_npu_uapi.h"
#include "support/thread_wait.h"

namespace {

TEST(OsLayerTest, TimestampDifferenceBorrowsFromSeconds) {
  struct Case {
    int64_t s0, n0, s1, n1, us;
  } cases[] = {
      {1, 999999000, 2, 0, 1},
      {0, 0, 3, 500000, 3000500},
      {5, 1999, 5, 1000, -0},  // truncates toward zero
      {10, 0, 9, 999999999, -1},
  };
  for (const Case& c : cases) EXPECT_EQ(os_get_timestamp_diff_us(c.s0, c.n0, c.s1, c.n1), c.us) << c.s0 << "." << c.n0;
  EXPECT_EQ(wyx_controller_get_timestamp_diff_us(1, 999999000, 2, 0), 1);
}

TEST(OsLayerTest, TimestampIsMonotonic) {
  const os_timestamp a = os_get_timestamp();
  const os_timestamp b = wyx_controller_get_timestamp();
  EXPECT_GE(os_get_timestamp_diff_us(a.sec, a.nsec, b.sec, b.nsec), 0);
}

TEST(OsLayerTest, SignalSetBeforeWaitReturnsAtOnce) {
  os_signal* s = nullptr;
  ASSERT_EQ(os_signal_create(&s), 0u);
  EXPECT_EQ(os_signal_set(s), 0u);
  EXPECT_EQ(os_signal_wait(s), 0u);
  EXPECT_EQ(os_signal_wait(s), 0u);  // waiting does not clear
  EXPECT_EQ(os_signal_destroy(s), 0u);
  EXPECT_EQ(os_signal_create(nullptr), 1u);
}

TEST(OsLayerTest, SetThenClearReleasesThreadsAlreadyWaiting) {
  os_signal* s = nullptr;
  ASSERT_EQ(os_signal_create(&s), 0u);
  std::atomic<int> released{0};
  std::atomic<pid_t> tids[4] = {};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) waiters.emplace_back([&, i] {
      tids[i] = wyx_test::current_tid();
      os_signal_wait(s);
      ++released;
    });
  // Every waiter parked; the generation releases them regardless of the
  // clear that follows the set at once.
  std::vector<pid_t> parked;
  for (auto& tid : tids) {
    ASSERT_TRUE(wyx_test::eventually([&] { return tid.load() != 0; }));
    parked.push_back(tid.load());
  }
  EXPECT_TRUE(wyx_test::eventually_all_blocked(parked)) << "a waiter never parked";
  EXPECT_EQ(released.load(), 0);
  os_signal_set(s);
  os_signal_clear(s);
  EXPECT_TRUE(wyx_test::eventually([&] { return released.load() == 4; })) << released.load() << " of 4 released";
  // Waiters a broken signal kept are let go, so the test ends either way.
  os_signal_set(s);
  for (auto& t : waiters) t.join();
  os_signal_destroy(s);
}

TEST(OsLayerTest, SemaphoreCountsAndMutexLocks) {
  void* sem = nullptr;
  ASSERT_EQ(os_sem_init(2, &sem), 0u);
  EXPECT_EQ(os_sem_down(sem), 0u);
  EXPECT_EQ(os_sem_down(sem), 0u);
  std::atomic<bool> passed{false};
  std::atomic<pid_t> tid{0};
  std::thread t([&] {
    tid = wyx_test::current_tid();
    os_sem_down(sem);
    passed = true;
  });
  // The third down blocks: the thread parks in it and does not pass.
  ASSERT_TRUE(wyx_test::eventually([&] { return tid.load() != 0; }));
  EXPECT_TRUE(wyx_test::eventually_blocked(tid.load()));
  EXPECT_FALSE(passed.load());
  EXPECT_EQ(os_sem_up(sem), 0u);
  t.join();
  EXPECT_TRUE(passed.load());
  EXPECT_EQ(os_sem_destroy(sem), 0u);

  void* m = nullptr;
  ASSERT_EQ(os_mutex_create(&m), 0u);
  EXPECT_EQ(os_mutex_lock(m), 0u);
  EXPECT_EQ(os_mutex_unlock(m), 0u);
  EXPECT_EQ(os_mutex_destroy(m), 0u);
  EXPECT_EQ(os_mutex_create(nullptr), 1u);
}

void* set_flag(void* arg) {
  *static_cast<int*>(arg) = 7;
  return nullptr;
}

TEST(OsLayerTest, ThreadRunsAndJoins) {
  int value = 0;
  void* handle = nullptr;
  uint32_t word = 99;
  ASSERT_EQ(os_thread_create(set_flag, &value, &handle, &word), 0u);
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(os_thread_destroy(handle), 0u);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(os_thread_create(set_flag, &value, &handle, nullptr), 1u);
  EXPECT_EQ(os_thread_destroy(nullptr), 0u);
  EXPECT_EQ(os_get_num_optimal_threads(), 4u);
}

TEST(OsLayerTest, MemoryFunctionsRefuseNullPointers) {
  EXPECT_EQ(os_mem_alloc(16, nullptr), 1u);
  void* p = nullptr;
  ASSERT_EQ(os_mem_alloc(16, &p), 0u);
  EXPECT_EQ(os_mem_set(p, 0xAB, 16), 0u);
  EXPECT_EQ(static_cast<uint8_t*>(p)[15], 0xAB);
  uint8_t copy[16] = {};
  EXPECT_EQ(os_mem_copy(copy, p, 16), 0u);
  EXPECT_EQ(copy[3], 0xAB);
  EXPECT_EQ(os_mem_copy(nullptr, p, 16), 1u);
  EXPECT_EQ(os_mem_copy(copy, nullptr, 16), 1u);
  EXPECT_EQ(os_mem_set(nullptr, 0, 1), 1u);
  EXPECT_EQ(os_mem_free(p), 0u);
  EXPECT_EQ(os_mem_free(nullptr), 1u);
  char dst[4];
  EXPECT_EQ(os_memscpy(dst, sizeof(dst), "abcdef", 6), 4u);
  EXPECT_EQ(wyx_controller_memscpy(dst, sizeof(dst), "xy", 2), 2u);
  EXPECT_EQ(std::memcmp(dst, "xycd", 4), 0);
}

TEST(OsLayerTest, StringHelpers) {
  char buf[8];
  EXPECT_STREQ(os_str_utoa(0, buf, sizeof(buf)), "0");
  EXPECT_STREQ(os_str_utoa(4294967295u, buf, sizeof(buf)), "4294967");  // bounded
  EXPECT_EQ(os_str_utoa(5, buf, 0), nullptr);
  EXPECT_EQ(os_str_lcpy(buf, "abcdefghij", sizeof(buf)), 10u);
  EXPECT_STREQ(buf, "abcdefg");
  std::strcpy(buf, "ab");
  EXPECT_EQ(os_str_lcat(buf, "cdefghij", sizeof(buf)), 10u);
  EXPECT_STREQ(buf, "abcdefg");
  EXPECT_EQ(os_str_len("abc"), 3u);
  EXPECT_EQ(os_str_snprintf(buf, sizeof(buf), "%d-%s", 12, "xyz"), 6);
  EXPECT_EQ(os_platform_convert_buffers_fastpath(), 8u);
}

TEST(OsLayerTest, SyncIssuesNoRequestForAClosedRecord) {
  sim_npu_device::instance().reset();
  wyx_memory_record record{};
  os_platform_sync_start(&record);
  os_platform_sync_end(&record);
  EXPECT_EQ(sim_npu_device::instance().request_count(DMA_BUF_IOCTL_SYNC), 0u);
  record.cpu_addr = &record;
  EXPECT_EQ(os_platform_get_buffer_va(&record), &record);
}

}  // namespace
