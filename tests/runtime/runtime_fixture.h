/*
 * Gives each runtime test a simulated NPU in a known state with a network context opened on it.
 * SetUp goes through start, which a test may call again with another configuration. TearDown
 * closes the context before it reads the rejection count, so records refused during deinit count
 * too.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/android_log.h"
#include "platform/android_log_capture.h"
#include "platform/sim_npu_device.h"
#include "runtime/wyx_log.h"
#include "runtime/wyx_network_context.h"

// A network context on a freshly configured simulated device. Every test
// ends by checking that the device refused no record as malformed.
class RuntimeFixture : public ::testing::Test {
 protected:
  void SetUp() override { start(sim_npu_config()); }

  void TearDown() override {
    stop();
    EXPECT_EQ(sim().rejections(), expected_rejections_) << sim().last_rejection();
    wyx_set_log_level(0);
  }

  void start(const sim_npu_config& config) {
    stop();
    sim().reset(config);
    android_log_capture::instance().clear();
    // The status is kept, not asserted, so a test can start a configuration whose init fails and
    // examine the result.
    init_status_ = wyx_controller_network_init(&ctx_);
  }

  void stop() {
    if (ctx_ != nullptr) wyx_controller_network_deinit(ctx_);
    ctx_ = nullptr;
  }

  static sim_npu_device& sim() { return sim_npu_device::instance(); }
  static bool logged(const std::string& text) { return android_log_capture::instance().contains(text); }
  static bool logged_error(const std::string& text) {
    for (const android_log_capture::line& l : android_log_capture::instance().lines())
      if (l.prio == ANDROID_LOG_ERROR && l.text.find(text) != std::string::npos) return true;
    return false;
  }

  wyx_network_context* ctx_ = nullptr;
  uint32_t init_status_ = 0;
  uint32_t expected_rejections_ = 0;
};
