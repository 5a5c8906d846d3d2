#include "runtime/wyx_network_context.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "platform/gwobrpc_api.h"
#include "platform/libgwobrpc/gwobrpc_sim.h"
#include "platform/wyx_platform.h"
#include "platform/ykm_npu_uapi.h"
#include "runtime/runtime_fixture.h"
#include "runtime/wyx_dsp.h"
#include "runtime/wyx_execute_pool.h"
#include "runtime/wyx_hw_query.h"

namespace {

using NetworkContextTest = RuntimeFixture;

sim_npu_config with_version(uint32_t v) {
  sim_npu_config c;
  c.hw_version = v;
  return c;
}

sim_npu_config refused_with_chip(const char* primary, const char* fallback) {
  sim_npu_config c;
  c.hw_version_refused = true;
  c.soc_id_present = primary != nullptr;
  c.soc_id = primary == nullptr ? "" : primary;
  c.soc_id_fallback_present = fallback != nullptr;
  c.soc_id_fallback = fallback == nullptr ? "" : fallback;
  return c;
}

TEST_F(NetworkContextTest, HardwareQueryFollowsTheDevice) {
  struct Case {
    const char* name;
    sim_npu_config config;
    uint32_t status, version, dual;
    const char* message;
  } cases[] = {
      {"1.1", with_version(0x10010000), 0, WYX_HW_VERSION_1_1, 0, nullptr},
      {"1.1 second revision", with_version(0x10020000), 0, WYX_HW_VERSION_1_1, 0, nullptr},
      {"2.0 dual", with_version(0x20000000), 0, WYX_HW_VERSION_2_0, 1, nullptr},
      {"2.0 single", with_version(0x20010000), 0, WYX_HW_VERSION_2_0, 0, nullptr},
      {"2.0 single rev 3", with_version(0x20030000), 0, WYX_HW_VERSION_2_0, 0, nullptr},
      {"unsupported", with_version(0x30000000), 1, 0, 0, "Unsupported ASIC"},
      {"chip id 2.0", refused_with_chip("356\n", nullptr), 0, WYX_HW_VERSION_2_0, 0, nullptr},
      {"chip id before fallback", refused_with_chip("415\n", "321"), 0, WYX_HW_VERSION_2_0, 1, nullptr},
      {"fallback file 1.1", refused_with_chip(nullptr, "321"), 0, WYX_HW_VERSION_1_1, 0, nullptr},
      {"unknown chip", refused_with_chip("999", nullptr), 1, 0, 0, "Undetected HW platform type: 999"},
      {"no chip file", refused_with_chip(nullptr, nullptr), 1, 0, 0, "Couldn't query SOC"},
  };
  for (const Case& k : cases) {
    sim().reset(k.config);
    android_log_capture::instance().clear();
    EXPECT_EQ(wyx_controller_init_hw_query(), k.status) << k.name;
    EXPECT_EQ(wyx_controller_get_hw_version(), k.version) << k.name;
    EXPECT_EQ(wyx_controller_dual_cal_supported(), k.dual) << k.name;
    if (k.message != nullptr) {
      EXPECT_TRUE(logged(k.message)) << k.name;
    }
    // Falling back to the chip identifier is said, as an error.
    EXPECT_EQ(logged_error("Get HW version not supported"), k.config.hw_version_refused) << k.name;
  }
  sim_npu_config unreadable = refused_with_chip("356", nullptr);
  unreadable.soc_id_read_fails = true;
  sim().reset(unreadable);
  EXPECT_EQ(wyx_controller_init_hw_query(), 1u);
  EXPECT_TRUE(logged("Couldn't query SOC"));
}

TEST_F(NetworkContextTest, CapabilitiesAndFirmwareCaps) {
  struct Case {
    const char* name;
    uint32_t features;
    bool features_refused;
    uint32_t caps_params, caps0, caps1;
    uint32_t in_flight, coherent, bypass, batches, custom;
  } cases[] = {
      {"all", 5, false, 8, (1u << 1) | (6u << 8), 0x39D, 1, 1, 1, 6, 0x39D},
      {"features refused", 5, true, 8, 0, 0x1, 0, 0, 0, 1, 0x1},
      {"one-parameter caps keep no mask", 1, false, 1, 3u << 8, 0x39D, 1, 0, 0, 3, 0},
      {"no caps", 4, false, 0, 0xFFFF, 0x39D, 0, 1, 0, 1, 0},
  };
  for (const Case& k : cases) {
    sim_npu_config c;
    c.features = k.features;
    c.features_refused = k.features_refused;
    c.fw_caps_params = k.caps_params;
    c.fw_caps[0] = k.caps0;
    c.fw_caps[1] = k.caps1;
    sim().reset(c);
    android_log_capture::instance().clear();
    EXPECT_EQ(wyx_controller_init_hw_query(), 0u) << k.name;
    EXPECT_EQ(wyx_controller_multiple_in_flight_supported(), k.in_flight) << k.name;
    EXPECT_EQ(wyx_controller_is_dma_coherent(), k.coherent) << k.name;
    EXPECT_EQ(wyx_controller_buffer_id_bypass_supported(), k.bypass) << k.name;
    EXPECT_EQ(wyx_controller_get_max_num_batches(), k.batches) << k.name;
    EXPECT_EQ(wyx_controller_get_fw_enabled_custom_ops(), k.custom) << k.name;
    // Every refused query is an error line; the firmware capabilities
    // fall back to their one-parameter form, then to none.
    EXPECT_EQ(logged_error("Get HW features not supported"), k.features_refused) << k.name;
    EXPECT_EQ(logged_error("Get FW caps with 8 params not supported"), k.caps_params < 8) << k.name;
    EXPECT_EQ(logged_error("Get FW caps not supported"), k.caps_params == 0) << k.name;
  }
}

TEST_F(NetworkContextTest, FirstInitStartsTheRuntimeAndLastDeinitStopsIt) {
  ASSERT_EQ(init_status_, 0u);
  EXPECT_GE(ctx_->npu_fd, 0);
  EXPECT_GE(ctx_->ion_fd, 0);
  EXPECT_EQ(wyx_controller_get_hw_version(), WYX_HW_VERSION_2_0);
  EXPECT_EQ(g_wyx_exec.num_threads, 4u);
  wyx_network_context* second = nullptr;
  ASSERT_EQ(wyx_controller_network_init(&second), 0u);
  // The second context queries nothing again.
  EXPECT_EQ(sim().request_count(YKM_NPU_GET_PROP), 3u);
  wyx_controller_network_deinit(ctx_);
  ctx_ = nullptr;
  EXPECT_EQ(g_wyx_exec.num_threads, 4u);
  wyx_controller_network_deinit(second);
  EXPECT_EQ(g_wyx_exec.num_threads, 0u);
}

TEST_F(NetworkContextTest, LastDeinitClosesTheDspHandleBeforeTheLibrary) {
  ASSERT_EQ(init_status_, 0u);
  // The test holds the library so that its count of open handles outlives
  // the runtime's own reference.
  void* lib = wyx_platform::dlopen(GWOBRPC_LIBRARY, RTLD_NOW);
  ASSERT_NE(lib, nullptr);
  auto open_handles =
      reinterpret_cast<gwobrpc_sim_skel_open_handles_t>(wyx_platform::dlsym(lib, "gwobrpc_sim_skel_open_handles"));
  ASSERT_NE(open_handles, nullptr);
  ctx_->host_mode = 0;
  ASSERT_EQ(wyx_dsp_open(WYX_DSP_SKEL_URI, &ctx_->dsp_handle), 0);
  EXPECT_EQ(open_handles(), 1u);
  stop();
  EXPECT_EQ(open_handles(), 0u);
  wyx_platform::dlclose(lib);
}

TEST_F(NetworkContextTest, DualFlagIsCopiedIntoTheContext) {
  start(with_version(0x20000000));
  ASSERT_EQ(init_status_, 0u);
  EXPECT_EQ(ctx_->dual, 1);
}

TEST_F(NetworkContextTest, MissingRemoteLibraryFailsAndIsNotCountedAsStarted) {
  sim_npu_config c;
  c.remote_library_missing = true;
  start(c);
  EXPECT_EQ(init_status_, 1u);
  EXPECT_TRUE(logged("Failed to open libgwobrpc.so"));
  EXPECT_NE(ctx_, nullptr);
  EXPECT_EQ(g_wyx_exec.num_threads, 0u);

  // A later graph, once the library can be found, gets a running runtime
  // even though the failed context still holds its reference.
  sim().configure(sim_npu_config());
  wyx_network_context* later = nullptr;
  EXPECT_EQ(wyx_controller_network_init(&later), 0u);
  EXPECT_EQ(g_wyx_exec.num_threads, 4u);
  wyx_controller_network_deinit(later);
  EXPECT_EQ(g_wyx_exec.num_threads, 4u);
  stop();
  EXPECT_EQ(g_wyx_exec.num_threads, 0u);
}

TEST_F(NetworkContextTest, DeviceOpenFailuresReturnTheContextWithAFailure) {
  sim_npu_config c;
  c.failing_opens = {"/dev/ion"};
  start(c);
  EXPECT_EQ(init_status_, 1u);
  ASSERT_NE(ctx_, nullptr);
  EXPECT_LT(ctx_->ion_fd, 0);
  EXPECT_TRUE(logged("open /dev/ion failed"));
}

TEST_F(NetworkContextTest, PowerAndDcvsSendTheirProperties) {
  ctx_->network_handle = 0;
  EXPECT_EQ(wyx_controller_set_power_param(ctx_, 9), 0u);
  EXPECT_EQ(wyx_controller_set_dcvs_param(ctx_, 2), 0u);
  const std::vector<wyx_npu_property> props = sim().set_properties();
  ASSERT_EQ(props.size(), 2u);
  EXPECT_EQ(props[0].prop_id, 0x101u);
  EXPECT_EQ(props[0].params[0], 9u);
  EXPECT_EQ(props[1].prop_id, 0x1000u);
  EXPECT_EQ(props[1].params[0], 2u);
  sim().fail_request(YKM_NPU_SET_PROP);
  EXPECT_EQ(wyx_controller_set_power_param(ctx_, 1), 1u);
  EXPECT_EQ(wyx_controller_set_dcvs_param(ctx_, 1), 1u);
  EXPECT_EQ(wyx_controller_set_power_param(nullptr, 1), 4u);
  EXPECT_TRUE(logged("wyx_controller_set_power_param: Invalid network context"));
  EXPECT_EQ(wyx_controller_set_dcvs_param(nullptr, 1), 4u);
}

struct CallbackLog {
  static std::vector<std::pair<uint32_t, std::string>>& entries() {
    static std::vector<std::pair<uint32_t, std::string>> e;
    return e;
  }
  static void record(uint32_t level, uint32_t user, uint32_t, const char* format, ...) {
    entries().emplace_back(level + 100 * user, format);
  }
};

TEST_F(NetworkContextTest, LogCallbackGetsTheFormatWithANewline) {
  CallbackLog::entries().clear();
  EXPECT_EQ(wyx_controller_set_log_callback_fn_ptr(ctx_, CallbackLog::record, 7), 0u);
  WYX_LOGE(ctx_, "Problem in free: %d", 3);
  WYX_LOG(ctx_, WYX_LOG_INFO, "quiet");  // level 0 drops it
  EXPECT_EQ(wyx_controller_set_log_level(ctx_, 4), 0u);
  WYX_LOG(ctx_, WYX_LOG_INFO, "ends\n");
  ASSERT_EQ(CallbackLog::entries().size(), 2u);
  EXPECT_EQ(CallbackLog::entries()[0], std::make_pair(700u, std::string("Problem in free: %d\n")));
  EXPECT_EQ(CallbackLog::entries()[1], std::make_pair(704u, std::string("ends\n\n")));
  EXPECT_TRUE(logged("Problem in free: 3"));
  EXPECT_EQ(wyx_controller_set_log_level(ctx_, -1), 4u);
  EXPECT_TRUE(logged("Invalid log level specified"));
  EXPECT_EQ(wyx_log_level(), 4u);
  EXPECT_EQ(wyx_controller_set_log_callback_fn_ptr(nullptr, CallbackLog::record, 1), 4u);
}

TEST_F(NetworkContextTest, ThreadListWrapsAtSixtyFour) {
  ctx_->host_mode = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 64; ++i) {
    threads.emplace_back([this] { wyx_controller_ensure_thread_init(ctx_); });
    threads.back().join();
  }
  EXPECT_EQ(ctx_->thread_id_count, 64u);
  EXPECT_FALSE(logged("Reached maximum number of TIDS"));
  std::thread([this] { wyx_controller_ensure_thread_init(ctx_); }).join();
  EXPECT_EQ(ctx_->thread_id_count, 64u);
  EXPECT_TRUE(logged("Reached maximum number of TIDS for this network, wrapping around"));
  // A known thread is not added twice.
  wyx_controller_ensure_thread_init(ctx_);
  const uint32_t count = ctx_->thread_id_count;
  wyx_controller_ensure_thread_init(ctx_);
  EXPECT_EQ(ctx_->thread_id_count, count);
  ctx_->host_mode = 1;
  wyx_controller_ensure_thread_init(nullptr);
  EXPECT_TRUE(logged("Network CTX is NULL"));
}

}  // namespace
