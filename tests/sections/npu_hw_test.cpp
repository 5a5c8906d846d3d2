#include "sections/npu_hw.h"

#include <gtest/gtest.h>

namespace {

TEST(NpuHwTest, VersionIsHardwareOneOneAtLoad) {
  EXPECT_EQ(npu_hw::VERSION, 1u);
  EXPECT_EQ(npu_hw::VERSION, static_cast<uint32_t>(NPU_VERSION_1_1));
  EXPECT_EQ(static_cast<uint32_t>(NPU_VERSION_2_0), 2u);
}

}  // namespace
