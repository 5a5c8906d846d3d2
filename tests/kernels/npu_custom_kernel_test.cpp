#include "kernels/npu_custom_kernel.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "kernels/conv_layer_fixture.h"
#include "kernels/custom_layer_fixture.h"
#include "sections/npu_cpc_section.h"
#include "sections/npu_hw_scope.h"
#include "sections/section_assembler_fixture.h"

namespace {

npu_tensor_descriptor tensor(uint32_t x, uint32_t y, uint32_t ni) {
  return kernel_test::tensor(x, y, ni, 1, NPU_QUANT_TF8, 0, 1.0);
}

using kernel_test::custom_layer;

void place(npu_kernel& k, npu_data_type type, uint32_t addr, const char* symbol) {
  kernel_test::place_item(k, type, addr, symbol);
}

TEST(NpuCustomKernelTest, DefaultLayoutBlocksChannelsByThirtyTwoAndKeepsAProducerLayout) {
  npu_custom_kernel k("c", 1);
  k.config_data(NPU_DATA_INPUT, tensor(7, 5, 40));
  k.config_data(NPU_DATA_OUTPUT, tensor(3, 2, 32));
  npu_data_layout_descriptor producer;
  producer.dim_count = 1;
  producer.dims[0] = {NPU_DIM_X, 6, 0, 0};
  ASSERT_EQ(k.config_data_layout(NPU_DATA_OUTPUT, producer), 0);
  EXPECT_EQ(k.setup_data_layout(), 0);

  npu_data_layout_descriptor in;
  ASSERT_EQ(k.get_data_layout(NPU_DATA_INPUT, in), 0);
  ASSERT_EQ(in.dim_count, 4);
  const npu_layout_dim expected[] = {
      {NPU_DIM_NI, 32, 0, 0}, {NPU_DIM_X, 7, 0, 0}, {NPU_DIM_NI, 2, 0, 0}, {NPU_DIM_Y, 5, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(in.dims[i].dim, expected[i].dim);
    EXPECT_EQ(in.dims[i].size, expected[i].size);
    EXPECT_EQ(in.dims[i].pad_before, 0u);
    EXPECT_EQ(in.dims[i].pad_after, 0u);
  }
  EXPECT_EQ(in.header_size, 0u);
  EXPECT_EQ(in.meta_size, 0u);

  npu_data_layout_descriptor out;
  ASSERT_EQ(k.get_data_layout(NPU_DATA_OUTPUT, out), 0);
  ASSERT_EQ(out.dim_count, 1);
  EXPECT_EQ(out.dims[0].size, 6u);

  // Items nobody configured get no layout.
  npu_data_layout_descriptor none;
  EXPECT_EQ(k.get_data_layout(NPU_DATA_WEIGHT, none), -1);
}

TEST(NpuCustomKernelTest, OnlyAFinalInitializeBuildsAndThenOnlyOnce) {
  auto k = custom_layer();
  int bits = 7;
  float scale = 2.0f;
  EXPECT_EQ(k->accumulator_info(bits, scale), 0);
  EXPECT_EQ(bits, 7);
  EXPECT_EQ(scale, 2.0f);
  EXPECT_TRUE(k->get_param_space().empty());

  EXPECT_EQ(k->initialize(false), 0);
  EXPECT_FALSE(k->is_initialized());
  npu_bin_obj obj;
  ASSERT_EQ(k->get_npu_obj(obj), 0);
  EXPECT_EQ(obj.cpc, nullptr);

  ASSERT_EQ(k->initialize(true), 0);
  EXPECT_TRUE(k->is_initialized());
  ASSERT_EQ(k->get_npu_obj(obj), 0);
  npu_cpc_section* cpc = obj.cpc;
  ASSERT_NE(cpc, nullptr);
  // A second build changes nothing: no second set of patch records.
  ASSERT_EQ(k->initialize(true), 0);
  ASSERT_EQ(k->get_npu_obj(obj), 0);
  EXPECT_EQ(obj.cpc, cpc);
  EXPECT_EQ(obj.custom->get_patch_info().size(), 2u);
}

struct version_case {
  npu_version version;
  uint32_t alignment;
};

class NpuCustomKernelBlobTest : public testing::TestWithParam<version_case> {};

// The layer's blob entry is one CPC program of a single step and the
// custom block, whose two address words are patched with the items'
// buffers.
TEST_P(NpuCustomKernelBlobTest, LayerIsACpcStepAndACustomBlock) {
  npu_hw_scope hw(GetParam().version);
  auto k = custom_layer();
  ASSERT_EQ(k->initialize(true), 0);

  npu_bin_obj obj;
  ASSERT_EQ(k->get_npu_obj(obj), 0);
  EXPECT_EQ(obj.cal, nullptr);
  for (npu_dma_section* d : obj.dma) {
    EXPECT_EQ(d, nullptr);
  }
  ASSERT_NE(obj.cpc, nullptr);
  ASSERT_NE(obj.custom, nullptr);
  EXPECT_EQ(obj.cpc->getName(), "d2s_cpc");
  EXPECT_EQ(obj.custom->getName(), "d2s_custom");

  int entries = 0;
  int size = 0;
  ASSERT_EQ(obj.cpc->get_size(size), 0);
  ASSERT_EQ(obj.cpc->get_entry_count(entries), 0);
  EXPECT_EQ(size, 12) << "the lead word and one two-word do_custom";
  EXPECT_EQ(entries, 2);

  std::ostringstream acs;
  ASSERT_EQ(k->generate_acs(acs), 0);
  const std::string text = acs.str();
  EXPECT_EQ(text.rfind("//layer name: d2s\n//Unknown\n", 0), 0u) << text;
  const size_t step = text.find("do_custom d2s_custom;\n");
  const size_t block = text.find("d2s_custom:\n");
  ASSERT_NE(step, std::string::npos) << text;
  ASSERT_NE(block, std::string::npos) << text;
  EXPECT_LT(step, block);
  EXPECT_NE(text.find("\tCustom Opcode : 21;\n"), std::string::npos);
  EXPECT_NE(text.find("\tTensor layout mem_addr_name = $_5+64;\n"), std::string::npos);

  section_test::section_assembler_fixture assembler(GetParam().alignment);
  assembler.add(*obj.cpc);
  assembler.add(*obj.custom);
  const section_test::assembled_chunk chunk = assembler.assemble();
  for (const std::string& f : chunk.faults) {
    ADD_FAILURE() << f;
  }
  EXPECT_EQ(chunk.status, 0);
  const uint32_t custom_start = chunk.piece_offsets[1];
  EXPECT_EQ(custom_start % GetParam().alignment, 0u);
  EXPECT_EQ(chunk.word_at(custom_start), 0x15u);
  EXPECT_EQ(chunk.word_at(custom_start + 4), 2u) << "parameters";
  ASSERT_EQ(chunk.patches.size(), 2u);
  // Header 16, parameters 8, one 52-byte record each: the address words
  // end each record.
  EXPECT_EQ(chunk.patches[0].symbol, "$_5");
  EXPECT_EQ(chunk.patches[0].location, custom_start + 24 + 48);
  EXPECT_EQ(chunk.word_at(chunk.patches[0].location), 64u);
  EXPECT_EQ(chunk.patches[1].symbol, "$_6");
  EXPECT_EQ(chunk.patches[1].location, custom_start + 24 + 52 + 48);
}

INSTANTIATE_TEST_SUITE_P(Versions, NpuCustomKernelBlobTest,
                         testing::Values(version_case{NPU_VERSION_1_1, 16},
                                         version_case{NPU_VERSION_2_0, 32}));

TEST(NpuCustomKernelTest, AnItemWithoutATensorFailsTheBuildBeforeTheCpcProgram) {
  auto k = custom_layer();
  // The weight item has no tensor in the block.
  k->config_data(NPU_DATA_WEIGHT, tensor(1, 1, 8));
  place(*k, NPU_DATA_WEIGHT, 0x3000, "$_7");
  EXPECT_EQ(k->initialize(true), -4);
  EXPECT_FALSE(k->is_initialized());
  npu_bin_obj obj;
  ASSERT_EQ(k->get_npu_obj(obj), 0);
  EXPECT_EQ(obj.cpc, nullptr);
  // The other items were still written and their patch records made.
  EXPECT_EQ(obj.custom->get_patch_info().size(), 2u);

  std::ostringstream acs;
  EXPECT_EQ(k->generate_acs(acs), -4);
  EXPECT_TRUE(acs.str().empty());
}

}  // namespace
