#include "runtime/wyx_network_load.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/ykm_npu_uapi.h"
#include "runtime/network_fixture.h"
#include "runtime/runtime_fixture.h"
#include "runtime/wyx_buffer_group.h"
#include "runtime/wyx_hw_query.h"

namespace {

class NetworkLoadTest : public RuntimeFixture {
 protected:
  void SetUp() override {
    RuntimeFixture::SetUp();
    mappings_ = sim().live_mappings();
  }
  void TearDown() override {
    EXPECT_TRUE(sim().loaded_networks().empty());
    RuntimeFixture::TearDown();
  }

  uint32_t rd32(const void* base, size_t at) {
    uint32_t v;
    std::memcpy(&v, static_cast<const uint8_t*>(base) + at, 4);
    return v;
  }

  size_t mappings_ = 0;
};

TEST_F(NetworkLoadTest, LoadPatchesTheBlobAndSendsThePatchEntries) {
  test_network net(ctx_);
  net.info.flags = WYX_NET_POWER_SET | WYX_NET_DCVS_SET;
  net.info.power_level = 6;
  net.info.dcvs_value = 2;
  ASSERT_EQ(wyx_controller_load_network(ctx_, &net.info, 2, 1, 0), 0u);
  EXPECT_NE(ctx_->network_handle, 0u);
  EXPECT_EQ(ctx_->num_prealloc_groups, 2u);
  ASSERT_NE(ctx_->groups, nullptr);
  const sim_loaded_network loaded = sim().last_load();
  EXPECT_EQ(loaded.record.blob_npu_addr, ctx_->blob.npu_addr);
  EXPECT_EQ(loaded.record.blob_fd, static_cast<uint32_t>(ctx_->blob.fd));
  EXPECT_EQ(loaded.record.blob_size, net.info.blob.size);
  EXPECT_EQ(loaded.record.header_size, 64u + 256u);
  EXPECT_EQ(loaded.record.flags, YKM_NPU_LOAD_BUFFER_ID_BYPASS);
  EXPECT_EQ(loaded.record.power_level, 6u);
  EXPECT_EQ(loaded.record.layer_count, 3u);
  // Input 3 has three locations, output 5 one; the addend is the driver's
  // business no more.
  ASSERT_EQ(loaded.entries.size(), 4u);
  EXPECT_EQ(loaded.entries[0].buffer_id, 3u);
  EXPECT_EQ(loaded.entries[0].chunk_id, 7u);
  EXPECT_EQ(loaded.entries[0].location, 140u);
  EXPECT_EQ(loaded.entries[2].location, 64u);
  EXPECT_EQ(loaded.entries[3].buffer_id, 5u);
  EXPECT_EQ(loaded.entries[3].width, 4u);
  EXPECT_EQ(loaded.entries[3].bit_count, 32u);
  // The data and intermediate addresses are in the blob, with their addends.
  const uint8_t* blob = sim().memory_at(ctx_->blob.npu_addr, net.info.blob.size);
  EXPECT_EQ(rd32(blob, net.builder.chunk_offset(0) + 100), ctx_->network_data.npu_addr + 0x10);
  EXPECT_EQ(rd32(blob, net.builder.chunk_offset(1) + 40), ctx_->network_data.npu_addr + 0x20);
  EXPECT_EQ(rd32(blob, net.builder.chunk_offset(0) + 120), ctx_->intermediates.npu_addr);
  const auto props = sim().set_properties();
  ASSERT_EQ(props.size(), 1u);
  EXPECT_EQ(props[0].prop_id, WYX_NPU_PROP_DCVS);
  EXPECT_EQ(props[0].network_handle, ctx_->network_handle);
  EXPECT_EQ(props[0].params[0], 2u);

  EXPECT_EQ(wyx_controller_unload_network(ctx_), 0u);
  EXPECT_EQ(ctx_->network_handle, 0u);
  EXPECT_EQ(ctx_->groups, nullptr);
  EXPECT_EQ(sim().live_mappings(), mappings_);
}

TEST_F(NetworkLoadTest, VersionOneBlobsListEighteenByteLocations) {
  test_network net(ctx_, 64, 0x00010000);
  ASSERT_EQ(wyx_controller_load_network(ctx_, &net.info, 0, 1, 0), 0u);
  const sim_loaded_network loaded = sim().last_load();
  ASSERT_EQ(loaded.entries.size(), 4u);
  EXPECT_EQ(loaded.entries[1].chunk_id, 9u);
  EXPECT_EQ(loaded.entries[1].location, 60u);
  EXPECT_EQ(loaded.entries[3].location, 80u);
  EXPECT_EQ(wyx_controller_unload_network(ctx_), 0u);
}

TEST_F(NetworkLoadTest, PatchEntriesStopAtABufferWithoutLocations) {
  test_network net(ctx_);
  _wyx_buffer_v2_t ios[3] = {net.io[0], test_network::record(77, 64), net.io[1]};
  net.info.num_inputs = 2;
  net.info.inputs = ios;
  net.info.num_outputs = 1;
  net.info.outputs = &ios[2];
  ASSERT_EQ(wyx_controller_load_network(ctx_, &net.info, 0, 1, 0), 0u);
  // Input 3's three locations; nothing from id 77 on, and the count agrees.
  const sim_loaded_network loaded = sim().last_load();
  EXPECT_EQ(loaded.record.num_patch_entries, 3u);
  ASSERT_EQ(loaded.entries.size(), 3u);
  for (const wyx_patch_entry& e : loaded.entries) EXPECT_EQ(e.buffer_id, 3u);
  EXPECT_EQ(wyx_controller_unload_network(ctx_), 0u);
}

TEST_F(NetworkLoadTest, DualArraysLoadTwoPatchedCopies) {
  sim_npu_config c;
  c.hw_version = 0x20000000;
  start(c);
  ASSERT_EQ(ctx_->dual, 1);
  mappings_ = sim().live_mappings();
  test_network net(ctx_);
  ASSERT_EQ(wyx_controller_load_network(ctx_, &net.info, 0, 1, 0), 0u);
  const sim_loaded_network loaded = sim().last_load();
  const uint32_t size = net.info.blob.size;
  EXPECT_EQ(loaded.record.blob_npu_addr, ctx_->second_blob.npu_addr);
  EXPECT_EQ(loaded.record.blob_size, size);
  EXPECT_EQ(ctx_->second_blob.size, 2 * size);
  EXPECT_EQ(loaded.record.flags & YKM_NPU_LOAD_DUAL_BLOB, YKM_NPU_LOAD_DUAL_BLOB);
  ASSERT_EQ(loaded.entries.size(), 5u);
  EXPECT_EQ(loaded.entries[4].buffer_id, ctx_->second_blob.npu_addr + size);
  const uint8_t* copies = sim().memory_at(ctx_->second_blob.npu_addr, 2 * size);
  const uint32_t inter_at = net.builder.chunk_offset(0) + 120;
  EXPECT_EQ(rd32(copies, inter_at), ctx_->intermediates.npu_addr);
  EXPECT_EQ(rd32(copies, size + inter_at), ctx_->second_intermediates.npu_addr);
  EXPECT_NE(ctx_->intermediates.npu_addr, ctx_->second_intermediates.npu_addr);
  EXPECT_EQ(rd32(copies, size + net.builder.chunk_offset(0) + 100), ctx_->network_data.npu_addr + 0x10);
  EXPECT_EQ(wyx_controller_unload_network(ctx_), 0u);
  EXPECT_EQ(ctx_->second_blob.fd, 0);
  EXPECT_EQ(sim().live_mappings(), mappings_);
}

TEST_F(NetworkLoadTest, DualCopiesOfABlobTooLargeForTheirSizeAreRefused) {
  sim_npu_config c;
  c.hw_version = 0x20000000;
  start(c);
  ASSERT_EQ(ctx_->dual, 1);
  mappings_ = sim().live_mappings();
  test_network net(ctx_);
  // Two copies of this blob do not fit the 32-bit size of one record; the
  // memory behind it is sparse, so nothing of it is touched.
  ozm_nn_buffer_android* huge = net.alloc_copy(0x80001000u);
  ASSERT_NE(huge, nullptr);
  std::memcpy(huge->native(), net.blob_bytes.data(), net.blob_bytes.size());
  huge->complete();
  net.info.blob = *huge->get_memory_object();
  EXPECT_EQ(wyx_controller_load_network(ctx_, &net.info, 0, 1, 0), 2u);
  EXPECT_TRUE(logged("Couldn't allocate dual ACO"));
  EXPECT_EQ(ctx_->second_blob.fd, 0);
  EXPECT_EQ(sim().live_mappings(), mappings_);
}

TEST_F(NetworkLoadTest, EveryFailingStepUnloadsAgain) {
  struct Case {
    const char* name;
    unsigned long request;
    uint32_t after;
    uint32_t status;
    const char* message;
  } cases[] = {
      {"blob map", YKM_NPU_MAP_BUF, 0, 2, "ACO buffer mapping failure"},
      {"data map", YKM_NPU_MAP_BUF, 1, 2, "Network buffer mapping failure"},
      {"intermediate map", YKM_NPU_MAP_BUF, 2, 2, "Intermediate buffer mapping failure"},
      {"load request", YKM_NPU_LOAD_NETWORK_V2, 0, 1, "Could not load network, IOCTL failure"},
      {"group buffers", YKM_NPU_MAP_BUF, 3, 2, "Could not create buffer groups"},
  };
  for (const Case& k : cases) {
    test_network net(ctx_);
    sim().reset();
    android_log_capture::instance().clear();
    sim().fail_request(k.request, k.after);
    EXPECT_EQ(wyx_controller_load_network(ctx_, &net.info, 1, 1, 0), k.status) << k.name;
    EXPECT_TRUE(logged(k.message)) << k.name;
    EXPECT_EQ(ctx_->network_handle, 0u) << k.name;
    EXPECT_EQ(sim().live_mappings(), mappings_) << k.name;
    EXPECT_TRUE(sim().loaded_networks().empty()) << k.name;
  }
  sim().reset();
}

TEST_F(NetworkLoadTest, BadBlobFailsThePatching) {
  test_network net(ctx_);
  static_cast<uint8_t*>(net.blob->native())[1] = 'X';
  net.blob->complete();
  EXPECT_EQ(wyx_controller_load_network(ctx_, &net.info, 0, 1, 0), 1u);
  EXPECT_TRUE(logged("wyx_load_network_v2: aco init failure"));
  EXPECT_EQ(sim().live_mappings(), mappings_);
  EXPECT_EQ(wyx_controller_load_network(nullptr, &net.info, 0, 1, 0), 4u);
  wyx_network_info empty{};
  EXPECT_EQ(wyx_controller_load_network(ctx_, &empty, 0, 1, 0), 2u);
  EXPECT_TRUE(logged("ACO buffer mapping failure"));
}

TEST_F(NetworkLoadTest, UnloadBeforeTheAllocatorFreesTheMemory) {
  auto* net = new test_network(ctx_);
  ASSERT_EQ(wyx_controller_load_network(ctx_, &net->info, 1, 1, 0), 0u);
  // The driver's mappings go with the descriptors still open; then the
  // allocator closes them.
  EXPECT_EQ(wyx_controller_unload_network(ctx_), 0u);
  delete net;
  EXPECT_EQ(sim().live_mappings(), mappings_);
  EXPECT_EQ(sim().rejections(), 0u);
}

TEST_F(NetworkLoadTest, UnloadAfterTheAllocatorReportsTheStaleDescriptors) {
  auto* net = new test_network(ctx_);
  ASSERT_EQ(wyx_controller_load_network(ctx_, &net->info, 0, 1, 0), 0u);
  delete net;
  // The failure is reported, not hidden behind the unload request's success.
  EXPECT_EQ(wyx_controller_unload_network(ctx_), 2u);
  EXPECT_TRUE(logged("ACO buffer unmapping failure"));
  expected_rejections_ = 3;
}

TEST_F(NetworkLoadTest, PrintNetworkInformationAtVerboseLevel) {
  test_network net(ctx_);
  ASSERT_EQ(wyx_controller_load_network(ctx_, &net.info, 0, 1, 0), 0u);
  wyx_set_log_level(5);
  wyx_controller_print_network_information(ctx_);
  wyx_set_log_level(0);
  EXPECT_TRUE(logged("WYX Compiled Network Information"));
  EXPECT_TRUE(logged("Num Input Buffers: 1"));
  EXPECT_TRUE(logged("Input Buffer: 3\nCalculated Buffer Size: 64 bytes"));
  EXPECT_TRUE(logged("Output Buffer: 5"));
  EXPECT_EQ(wyx_controller_unload_network(ctx_), 0u);
}

}  // namespace
