#include "runtime/wyx_io_buffer.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/ykm_npu_uapi.h"
#include "runtime/runtime_fixture.h"
#include "runtime/wyx_device_memory.h"

namespace {

using DeviceMemoryTest = RuntimeFixture;
using IoBufferTest = RuntimeFixture;

TEST_F(DeviceMemoryTest, OneByteRecordMapsAWholePage) {
  const size_t mappings = sim().live_mappings();
  wyx_memory_record r{};
  r.size = 1;
  ASSERT_EQ(wyx_controller_memory_alloc(ctx_, &r), 0u);
  ASSERT_NE(r.cpu_addr, nullptr);
  EXPECT_GT(r.fd, 0);
  static_cast<uint8_t*>(r.cpu_addr)[4095] = 0x5A;  // the whole page is there
  uint32_t addr = 0;
  ASSERT_EQ(wyx_controller_map_ion_buffer(ctx_, r.fd, r.size, &addr), 0u);
  r.npu_addr = addr;
  EXPECT_NE(sim().memory_at(addr, 4096), nullptr);
  EXPECT_EQ(sim().memory_at(addr, 4096)[4095], 0x5A);
  EXPECT_EQ(r.size, 1u);
  EXPECT_EQ(wyx_controller_memory_free(ctx_, &r), 0u);
  EXPECT_EQ(r.cpu_addr, nullptr);
  EXPECT_EQ(r.fd, 0);
  EXPECT_EQ(r.npu_addr, 0u);
  EXPECT_EQ(r.size, 1u);
  EXPECT_EQ(sim().live_dmabufs(), 0u);
  EXPECT_EQ(sim().live_mappings(), mappings);
}

TEST_F(DeviceMemoryTest, FreeOfARecordNeverMappedOnTheNpuStillReleases) {
  wyx_memory_record r{};
  r.size = 10000;
  ASSERT_EQ(wyx_controller_memory_alloc(ctx_, &r), 0u);
  EXPECT_EQ(wyx_controller_memory_free(ctx_, &r), 4u);
  EXPECT_EQ(r.cpu_addr, nullptr);
  EXPECT_EQ(r.fd, 0);
  EXPECT_EQ(sim().live_dmabufs(), 0u);
  EXPECT_EQ(wyx_controller_memory_free(ctx_, nullptr), 4u);
}

TEST_F(DeviceMemoryTest, AllocationFailures) {
  wyx_memory_record r{};
  r.size = 100;
  sim().fail_request(ION_IOC_ALLOC);
  EXPECT_EQ(wyx_controller_memory_alloc(ctx_, &r), 2u);
  EXPECT_TRUE(logged("Couldn't perform ION alloc"));

  sim_npu_config c;
  c.fail_mmap = true;
  sim().reset(c);
  EXPECT_EQ(wyx_controller_memory_alloc(ctx_, &r), 2u);
  EXPECT_TRUE(logged("Couldn't perform ION map"));
  // The allocation behind the failed mapping is closed, not leaked.
  EXPECT_EQ(sim().live_dmabufs(), 0u);
  EXPECT_EQ(r.fd, 0);
}

TEST_F(DeviceMemoryTest, UnmapFailureIsReported) {
  wyx_memory_record r{};
  r.size = 4096;
  ASSERT_EQ(wyx_controller_memory_alloc(ctx_, &r), 0u);
  ASSERT_EQ(ioctl_map_wyx_buf(ctx_->npu_fd, r.fd, r.size, &r.npu_addr), 0u);
  sim().fail_request(YKM_NPU_UNMAP_BUF);
  EXPECT_EQ(wyx_controller_memory_free(ctx_, &r), 1u);
  EXPECT_TRUE(logged("Problem in unmapping buffer from NPU"));
  EXPECT_EQ(sim().live_dmabufs(), 0u);
  EXPECT_EQ(wyx_controller_map_ion_buffer(nullptr, 3, 1, nullptr), 4u);
  EXPECT_EQ(wyx_controller_unmap_ion_buffer(nullptr, 3, 1), 4u);
}

TEST_F(DeviceMemoryTest, IonReadAndWriteBracketTheCopy) {
  wyx_memory_record r{};
  r.size = 64;
  ASSERT_EQ(wyx_controller_memory_alloc(ctx_, &r), 0u);
  const char text[] = "device bytes";
  EXPECT_EQ(wyx_controller_ion_write(r.cpu_addr, r.fd, text, sizeof(text), 1), 0u);
  char back[sizeof(text)] = {};
  EXPECT_EQ(wyx_controller_ion_read(r.cpu_addr, r.fd, back, sizeof(back), 1), 0u);
  EXPECT_STREQ(back, text);
  EXPECT_EQ(sim().sync_starts(), 2u);
  EXPECT_EQ(sim().sync_ends(), 2u);
  EXPECT_EQ(wyx_controller_ion_read(r.cpu_addr, r.fd, back, sizeof(back), 0), 0u);
  EXPECT_EQ(sim().sync_starts(), 2u);
  wyx_ion_write(r.cpu_addr, r.fd, "x", 1);
  wyx_ion_read(r.cpu_addr, r.fd, back, 1);
  EXPECT_EQ(back[0], 'x');
  EXPECT_EQ(sim().sync_starts(), 4u);
  EXPECT_EQ(sim().unbalanced_sync_ends(), 0u);
  sim().fail_request(DMA_BUF_IOCTL_SYNC);
  EXPECT_EQ(wyx_controller_ion_read(r.cpu_addr, r.fd, back, 1, 1), 1u);
  EXPECT_TRUE(logged("Failed first DMA_BUF_IOCTL_SYNC start"));
  EXPECT_EQ(wyx_controller_ion_write(r.cpu_addr, r.fd, back, 1, 1), 1u);
  EXPECT_TRUE(logged("Failed DMA_BUF_IOCTL_SYNC start"));
  EXPECT_EQ(wyx_controller_sync_end(r.fd, DMA_BUF_SYNC_READ), 1u);
  EXPECT_TRUE(logged("Failed DMA_BUF_IOCTL_SYNC end"));
  wyx_controller_memory_free(ctx_, &r);
}

_wyx_buffer_v2_t make_record(uint32_t id, uint32_t size, uint32_t quant) {
  _wyx_buffer_v2_t b{};
  b.mem.size = size;
  b.desc.buffer_id = id;
  b.desc.num_dims = 3;
  b.desc.quant_kind = quant;
  b.desc.dims[0] = {WYX_DIM_I, 8, 0, 1, 8, 1, 1, 0, 8, 0};
  b.desc.dims[1] = {WYX_DIM_X, 4, 0, 1, 4, 1, 1, 0, 4, 0};
  b.desc.dims[2] = {WYX_DIM_Y, 2, 0, 1, 2, 1, 1, 0, 2, 0};
  return b;
}

struct NetworkRecords {
  _wyx_buffer_v2_t in[2] = {make_record(3, 64, WYX_QUANT_TF8), make_record(4, 100, WYX_QUANT_TF8)};
  _wyx_buffer_v2_t out[1] = {make_record(9, 5000, WYX_QUANT_TF16)};
  void attach(wyx_network_context* ctx) {
    ctx->num_inputs = 2;
    ctx->inputs = in;
    ctx->num_outputs = 1;
    ctx->outputs = out;
  }
};

TEST_F(IoBufferTest, AllocTakesTheNetworksDescriptorUnlessTold) {
  NetworkRecords net;
  net.attach(ctx_);
  const size_t mappings = sim().live_mappings();
  _wyx_buffer_v2_t b{};
  ASSERT_EQ(wyx_controller_alloc_buffer(ctx_, &b, 9, WYX_ALLOC_CACHED), 0u);
  EXPECT_EQ(b.desc.quant_kind, static_cast<uint32_t>(WYX_QUANT_TF16));
  EXPECT_EQ(b.mem.size, 5000u);
  EXPECT_EQ(b.mem.flags, WYX_ION_FLAG_CACHED);
  EXPECT_NE(b.mem.npu_addr, 0u);
  EXPECT_NE(sim().memory_at(b.mem.npu_addr, 8192), nullptr);
  EXPECT_EQ(wyx_controller_free_buffer(ctx_, &b), 0u);
  EXPECT_EQ(wyx_controller_free_buffer(ctx_, &b), 1u);  // no CPU address any more

  _wyx_buffer_v2_t own = make_record(9, 300, WYX_QUANT_FLOAT);
  ASSERT_EQ(wyx_controller_alloc_buffer(ctx_, &own, 9, WYX_ALLOC_KEEP_DESC), 0u);
  EXPECT_EQ(own.desc.quant_kind, static_cast<uint32_t>(WYX_QUANT_FLOAT));
  EXPECT_EQ(own.mem.size, 300u);
  EXPECT_EQ(own.mem.flags, 0u);
  EXPECT_EQ(wyx_controller_free_buffer(ctx_, &own), 0u);
  EXPECT_EQ(wyx_controller_alloc_buffer(ctx_, nullptr, 9, 0), 0u);
  EXPECT_EQ(sim().live_mappings(), mappings);
  ctx_->num_inputs = ctx_->num_outputs = 0;
}

TEST_F(IoBufferTest, MappingFailureFreesTheBuffer) {
  _wyx_buffer_v2_t b = make_record(1, 4096, WYX_QUANT_TF8);
  sim().fail_request(YKM_NPU_MAP_BUF);
  EXPECT_EQ(wyx_controller_alloc_buffer(ctx_, &b, 1, WYX_ALLOC_KEEP_DESC), 2u);
  EXPECT_TRUE(logged("Problem in mapping buffer to NPU, size: 4096"));
  EXPECT_TRUE(logged("Problem in alloc for id 1 status 0x2"));
  EXPECT_EQ(b.mem.cpu_addr, nullptr);
  EXPECT_EQ(sim().live_dmabufs(), 0u);
}

TEST_F(IoBufferTest, DescriptorLookups) {
  NetworkRecords net;
  net.attach(ctx_);
  wyx_buffer_desc d{};
  uint32_t size = 0;
  EXPECT_EQ(wyx_controller_get_buffer_desc(ctx_, 4, &d, &size), 0u);
  EXPECT_EQ(size, 100u);
  EXPECT_EQ(d.buffer_id, 4u);
  EXPECT_EQ(wyx_controller_get_buffer_desc(ctx_, 5, &d, &size), 1u);
  EXPECT_EQ(wyx_controller_get_buffer_desc(nullptr, 4, &d, &size), 4u);
  uint32_t ni = 0, no = 0;
  EXPECT_EQ(wyx_controller_get_num_buffers(ctx_, &ni, &no), 0u);
  EXPECT_EQ(ni, 2u);
  EXPECT_EQ(no, 1u);
  EXPECT_EQ(wyx_controller_get_num_buffers(ctx_, nullptr, &no), 4u);
  uint32_t in_ids[2], out_ids[1];
  EXPECT_EQ(wyx_controller_get_buffer_ids(ctx_, in_ids, 2, out_ids, 1), 0u);
  EXPECT_EQ(in_ids[1], 4u);
  EXPECT_EQ(out_ids[0], 9u);
  EXPECT_EQ(wyx_controller_get_buffer_ids(ctx_, in_ids, 1, out_ids, 1), 1u);
  EXPECT_TRUE(logged("Invalid number of buffer IDs"));
  ctx_->num_inputs = ctx_->num_outputs = 0;
}

TEST(BufferDescTest, CompareCoversTheQuantBlockAndTheFirstDimBytes) {
  const _wyx_buffer_v2_t a = make_record(3, 64, WYX_QUANT_TF8);
  struct Case {
    const char* name;
    void (*change)(wyx_buffer_desc&);
    uint32_t match;
  } cases[] = {
      {"identical", [](wyx_buffer_desc&) {}, 1},
      {"buffer id is not compared", [](wyx_buffer_desc& d) { d.buffer_id = 77; }, 1},
      {"word 644", [](wyx_buffer_desc& d) { d.word_644 = 1; }, 0},
      {"quant kind", [](wyx_buffer_desc& d) { d.quant_kind = WYX_QUANT_TF16; }, 0},
      {"softmax beta", [](wyx_buffer_desc& d) { d.softmax_beta = 2.0f; }, 0},
      {"word 676", [](wyx_buffer_desc& d) { d.words_672[1] = 5; }, 0},
      {"dim count", [](wyx_buffer_desc& d) { d.num_dims = 2; }, 0},
      {"first dim bytes", [](wyx_buffer_desc& d) { d.dims[0].length = 9; }, 0},
      // Only dim count x 4 bytes of the records are compared.
      {"beyond the compared bytes", [](wyx_buffer_desc& d) { d.dims[1].stride = 99; }, 1},
  };
  for (const Case& k : cases) {
    _wyx_buffer_v2_t b = a;
    k.change(b.desc);
    EXPECT_EQ(wyx_controller_buffer_desc_compare_match(&a.desc, &b.desc), k.match) << k.name;
  }
}

TEST(BufferDescTest, SizeAndDimensionLookup) {
  _wyx_buffer_v2_t plain = make_record(1, 0, WYX_QUANT_TF8);
  EXPECT_EQ(wyx_controller_calculate_buffer_size(&plain.desc), 64u);
  _wyx_buffer_v2_t batched = plain;
  batched.desc.num_dims = 4;
  batched.desc.dims[3] = {WYX_DIM_BATCH, 2, 0, 1, 2, 1, 1, 0, 128, 0};
  EXPECT_EQ(wyx_controller_calculate_buffer_size(&batched.desc), 128u);
  _wyx_buffer_v2_t d32{};
  d32.desc.num_dims = 3;
  d32.desc.dims[0] = {WYX_DIM_X, 5, 0, 1, 5, 1, 32, 0, 5, 0};
  d32.desc.dims[1] = {WYX_DIM_I, 40, 0, 2, 40, 1, 1, 0, 40, 0};
  d32.desc.dims[2] = {WYX_DIM_Y, 3, 0, 1, 3, 1, 1, 0, 3, 0};
  EXPECT_EQ(wyx_controller_calculate_buffer_size(&d32.desc), 3u * 5u * (64u * 2u));
  _wyx_buffer_v2_t empty{};
  EXPECT_EQ(wyx_controller_calculate_buffer_size(&empty.desc), 0u);

  EXPECT_EQ(wyx_controller_get_buffer_dim(&plain.desc, WYX_DIM_X), &plain.desc.dims[1]);
  EXPECT_EQ(wyx_controller_get_buffer_dim(&plain.desc, WYX_DIM_BATCH), nullptr);
  EXPECT_EQ(wyx_controller_get_buffer_dim(&empty.desc, WYX_DIM_X), nullptr);
  EXPECT_EQ(wyx_controller_get_buffer_dim(nullptr, WYX_DIM_X), nullptr);
  EXPECT_EQ(convert_sts(5), 1u);
  EXPECT_EQ(convert_sts(0), 0u);
}

TEST(BufferDescTest, PrintWritesOnlyAtVerboseLevel) {
  android_log_capture::instance().clear();
  _wyx_buffer_v2_t b = make_record(0x12, 0, 2);
  wyx_controller_print_buffer_info(nullptr, &b.desc);
  EXPECT_TRUE(android_log_capture::instance().lines().empty());
  wyx_set_log_level(5);
  wyx_controller_print_buffer_info(nullptr, &b.desc);
  b.desc.quant_kind = WYX_QUANT_SIGNED_TF8;
  b.desc.dims[2].dim_type = 7;
  wyx_controller_print_buffer_info(nullptr, &b.desc);
  wyx_set_log_level(0);
  std::vector<std::string> text;
  for (const auto& l : android_log_capture::instance().lines()) text.push_back(l.text);
  const std::vector<std::string> first(text.begin(), text.begin() + 4);
  EXPECT_EQ(first, (std::vector<std::string>{"BufferID: 0x      12", "OTHER: 2", "Dim Traversal Order[0]", "dimtype: I"}));
  const auto has = [&](const std::string& s) { return std::find(text.begin(), text.end(), s) != text.end(); };
  EXPECT_TRUE(has("Quantization Type:  SIGNED TF8"));
  EXPECT_TRUE(has("Quantization delta:  0.000000\n"));
  EXPECT_TRUE(has("dimtype: OTHER: 7"));
  EXPECT_TRUE(has("flags: 0\n"));
  // Quant kind 2 printed no min/max lines: they come only with the second print.
  EXPECT_EQ(std::count(text.begin(), text.end(), std::string("Quantization min:    0.000000")), 1);
}

}  // namespace
