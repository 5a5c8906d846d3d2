/*
 * Builds the data block of a custom operation and checks its bytes, its listing and the patches
 * for its tensor addresses. The block is a 16-byte header (opcode, parameter count, input count,
 * output count), then the parameters, the input records and the output record. A tensor has to be
 * configured before its address is set, and the addresses of valid tensors have to be set before
 * configure_patch_info, which resolves them and records the patches. One test runs the section
 * behind a program section through the assembler, where the patch locations move with the block.
 */
#include "sections/npu_custom_cmd_section.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sections/cpc_test_words.h"
#include "sections/npu_cpc_section.h"
#include "sections/section_assembler_fixture.h"

namespace {

using cpc_test_words::LittleEndian;

// A 1x8x8x32 tensor stored with one layout entry per dimension: a record of
// 40 + 4 * 4 + 16 * 4 = 120 bytes.
npu_custom_tensor Tensor(uint32_t id, int32_t offset, float scale) {
  npu_custom_tensor t;
  t.id = id;
  t.valid = true;
  t.type = 1;
  t.shape = {1, 8, 8, 32};
  t.quant_type = 3;
  t.quant_offset = offset;
  t.quant_scale = scale;
  // The values in an entry are dim_index, left_pad, valid_size and stride, in the order the
  // listing prints them. Each entry takes four words, so this layout makes up 64 of the record's
  // 120 bytes.
  t.layout = {{4, 0, 1, 8192}, {2, 0, 8, 1024}, {1, 0, 8, 128}, {3, 0, 32, 1}};
  t.mem_size = 2048;
  return t;
}

// The 30 words expected for Tensor(). The fourth word is the record's own size in bytes, and the
// last is the address, which is the word a patch refers to. Offset and scale arrive as raw bit
// patterns, so that -5 is passed as 0xFFFFFFFB and 0.5f as 0x3F000000.
std::vector<uint32_t> Record(uint32_t id, uint32_t offset, uint32_t scale_bits, uint32_t buffer,
                             uint32_t addr) {
  return {id, 1, 4, 120, 1, 8, 8, 32, 3, offset, scale_bits,
          4, 0, 1, 8192, 2, 0, 8, 1024, 1, 0, 8, 128, 3, 0, 32, 1,
          2048, buffer, addr};
}

// Glues the header and the records into one run of words, in the order given, since the block has
// no padding between its parts.
std::vector<uint32_t> Join(std::vector<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// Returns the bytes even when the status check fails, because EXPECT does not leave the function.
// The comparison in the test then shows what was written.
std::string Block(npu_custom_cmd_section& section) {
  std::ostringstream out;
  EXPECT_EQ(section.generateAcoSection(out), 0);
  return out.str();
}

// Follows the whole sequence of calls. The address word closes a record, so the first patch lies
// at 16 + 120 - 4 = 132 and the second at 16 + 240 - 4 = 252.
TEST(NpuCustomCmdSectionTest, OneInputAndOneOutputMakeA256ByteBlockWithTwoPatches) {
  npu_custom_cmd_section section("L_custom", 0x2A);
  ASSERT_EQ(section.configure_tensor(NPU_DATA_INPUT, Tensor(3, -5, 0.5f)), 0);
  npu_custom_tensor output = Tensor(4, 2, 0.25f);
  // Preset because "$_9" carries no offset, and without one the buffer number is not taken from
  // the symbol. The input needs no preset: "$_7+128" sets its buffer to 7.
  output.mem_buffer_id = 9;
  ASSERT_EQ(section.configure_tensor(NPU_DATA_OUTPUT, output), 0);
  // The numeric address 0x1000 does not survive: resolving the symbol replaces it with the offset
  // 128. The output's 0x2000 becomes 0 in the same way.
  ASSERT_EQ(section.configure_mem_info(NPU_DATA_INPUT, 0x1000, "$_7+128"), 0);
  ASSERT_EQ(section.configure_mem_info(NPU_DATA_OUTPUT, 0x2000, "$_9"), 0);
  ASSERT_EQ(section.configure_patch_info(), 0);

  int size = 0;
  EXPECT_EQ(section.get_size(size), 0);
  EXPECT_EQ(size, 256);
  EXPECT_EQ(Block(section),
            LittleEndian(Join({{0x2A, 0, 1, 1},
                               Record(3, 0xFFFFFFFB, 0x3F000000, 7, 128),
                               Record(4, 2, 0x3E800000, 9, 0)})));

  const std::vector<npu_patch_info>& patches = section.get_patch_info();
  // Stops the test here when the count is wrong, since the loop below indexes both entries.
  ASSERT_EQ(patches.size(), 2u);
  const struct {
    const char* symbol;
    uint32_t location;
    int32_t addend;
  } expected[] = {{"$_7", 132, 128}, {"$_9", 252, 0}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(patches[i].symbol, expected[i].symbol);
    EXPECT_EQ(patches[i].location, expected[i].location);
    EXPECT_EQ(patches[i].addend, expected[i].addend);
    EXPECT_EQ(patches[i].field_width, 4);
    EXPECT_EQ(patches[i].bit_count, 32);
    EXPECT_EQ(patches[i].bit_offset, 0);
    EXPECT_EQ(patches[i].chunk_id, 0u);
    EXPECT_EQ(patches[i].section_type, 6u);
  }
}

// Pairs a custom program, whose do_custom command names the block, with the block itself. The
// program is added first, so the block starts behind it and the patch locations have to be shifted
// by its padded size.
TEST(NpuCustomCmdSectionTest, CustomLayerThroughTheAssembler) {
  npu_custom_cmd_section custom("L_custom", 0x2A);
  ASSERT_EQ(custom.configure_tensor(NPU_DATA_INPUT, Tensor(3, -5, 0.5f)), 0);
  ASSERT_EQ(custom.configure_tensor(NPU_DATA_OUTPUT, Tensor(4, 2, 0.25f)), 0);
  ASSERT_EQ(custom.configure_mem_info(NPU_DATA_INPUT, 0, "$_7+128"), 0);
  ASSERT_EQ(custom.configure_mem_info(NPU_DATA_OUTPUT, 0, "$_9"), 0);
  ASSERT_EQ(custom.configure_patch_info(), 0);
  npu_cpc_section cpc("L_cpc", true);
  npu_cpc_config_data unit;
  unit.valid = true;
  // The unit takes its name from the other section, which lives until the end of the test and so
  // outlasts the use of this pointer.
  unit.name = custom.getName().c_str();
  ASSERT_EQ(cpc.configure(NPU_CPC_CUSTOM, unit), 0);
  ASSERT_EQ(cpc.setConfigCpcAddr(NPU_CPC_CUSTOM, 0), 0);  // the first piece of its block

  section_test::section_assembler_fixture assembler(16);
  assembler.add(cpc);
  assembler.add(custom);
  const section_test::assembled_chunk chunk = assembler.assemble();
  EXPECT_TRUE(chunk.faults.empty()) << chunk.faults.front();
  ASSERT_EQ(chunk.status, 0);
  // The 12-byte program padded to 16, then the custom block.
  ASSERT_EQ(chunk.bytes.size(), 16u + 256);
  EXPECT_EQ(chunk.word_at(0), 0x00000480u);
  EXPECT_EQ(chunk.word_at(4), 0x00000892u);
  EXPECT_EQ(chunk.word_at(16), 0x2Au);
  ASSERT_EQ(chunk.patches.size(), 2u);
  // Locations inside the section become locations inside the chunk: 132 turns into 148 and 252
  // into 268.
  EXPECT_EQ(chunk.patches[0].location, 16u + 132);
  EXPECT_EQ(chunk.word_at(chunk.patches[0].location), 128u) << "the word holds the addend";
  EXPECT_EQ(chunk.patches[1].location, 16u + 252);
  EXPECT_EQ(chunk.word_at(chunk.patches[1].location), 0u);
}

TEST(NpuCustomCmdSectionTest, SizingTwiceStoresTheSameSize) {
  npu_custom_cmd_section section("L_custom", 1);
  ASSERT_EQ(section.configure_tensor(NPU_DATA_INPUT, Tensor(3, 0, 1.0f)), 0);
  ASSERT_EQ(section.configure_op_params({5, 6}), 0);
  // Starts at a value other than 0 to show that get_size overwrites its argument. If it added, the
  // result would be 244 instead of 144.
  int size = 100;
  ASSERT_EQ(section.get_size(size), 0);
  EXPECT_EQ(size, 16 + 8 + 120);
  ASSERT_EQ(section.get_size(size), 0);
  EXPECT_EQ(size, 16 + 8 + 120);
  EXPECT_EQ(Block(section).size(), 16u + 8 + 120);
}

// An invalid tensor is accepted with status 0 and then treated as absent. It has no address here,
// yet configure_patch_info succeeds, because it asks for addresses of valid tensors only.
TEST(NpuCustomCmdSectionTest, InvalidOutputHasNoRecordAndIsNotCounted) {
  npu_custom_cmd_section section("L_custom", 1);
  ASSERT_EQ(section.configure_tensor(NPU_DATA_INPUT, Tensor(3, 0, 1.0f)), 0);
  npu_custom_tensor output = Tensor(4, 0, 1.0f);
  output.valid = false;
  ASSERT_EQ(section.configure_tensor(NPU_DATA_OUTPUT, output), 0);
  ASSERT_EQ(section.configure_mem_info(NPU_DATA_INPUT, 0, "$_1"), 0);
  ASSERT_EQ(section.configure_patch_info(), 0);
  EXPECT_EQ(section.get_patch_info().size(), 1u);
  const std::string block = Block(section);
  ASSERT_EQ(block.size(), 16u + 120);
  // The output-count word says how many output records follow.
  EXPECT_EQ(block.substr(0, 16), LittleEndian({1, 0, 1, 0}));
  std::ostringstream text;
  ASSERT_EQ(section.generate(text), 0);
  EXPECT_NE(text.str().find("\tNum of output tensors : 0;\n"), std::string::npos);
  // The listing drops the whole output part and keeps nothing but the zero count.
  EXPECT_EQ(text.str().find("Output Tensor"), std::string::npos);
}

// The tensors are configured out of order on purpose. The block sorts the inputs by their slot and
// puts the output last, so the identifiers come out as 0, 10, 50, 40 and not in the order of the
// calls.
TEST(NpuCustomCmdSectionTest, RecordsFollowSlotOrderThenTheOutput) {
  npu_custom_cmd_section section("L_custom", 1);
  ASSERT_EQ(section.configure_tensor(NPU_DATA_INPUT2, Tensor(50, 0, 1.0f)), 0);
  ASSERT_EQ(section.configure_tensor(NPU_DATA_OUTPUT, Tensor(40, 0, 1.0f)), 0);
  ASSERT_EQ(section.configure_tensor(NPU_DATA_WEIGHT, Tensor(10, 0, 1.0f)), 0);
  ASSERT_EQ(section.configure_tensor(NPU_DATA_INPUT, Tensor(0, 0, 1.0f)), 0);
  const std::string block = Block(section);
  ASSERT_EQ(block.size(), 16u + 4 * 120);
  // Bytes 8 to 15 are the third and fourth header words: three inputs and one output.
  EXPECT_EQ(block.substr(8, 8), LittleEndian({3, 1}));
  const uint32_t ids[] = {0, 10, 50, 40};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(block.substr(16 + 120 * i, 4), LittleEndian({ids[i]})) << i;
  }
}

// The buffer number is read from the symbol only when an offset follows: "$_7+128" sets buffer 7,
// while "$_7" and "$_7+" keep the preset 42 and set the address to 0. A negative offset wraps in
// the unsigned address, so -16 becomes 0xFFFFFFF0, but stays signed in the addend. Trailing
// characters after the offset, a symbol without a number before an offset, and a null address give
// -4 and leave the tensor as it was.
TEST(NpuCustomCmdSectionTest, SymbolicAddressGivesSymbolAddendBufferAndOffset) {
  struct Case {
    const char* address;
    int status;
    const char* symbol;
    int32_t addend;
    uint32_t buffer_id;  // preset to 42
    uint32_t mem_addr;   // preset to 0x1000
  } cases[] = {
      {"$_7+128", 0, "$_7", 128, 7, 128},
      {"$_7", 0, "$_7", 0, 42, 0},
      {"$_7+", 0, "$_7", 0, 42, 0},
      {"$_12-16", 0, "$_12", -16, 12, 0xFFFFFFF0u},
      {"$_7+12x", -4, nullptr, 0, 42, 0x1000},
      {"$_x+4", -4, nullptr, 0, 42, 0x1000},
      {nullptr, -4, nullptr, 0, 42, 0x1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address ? c.address : "no address");
    npu_custom_cmd_section section("L_custom", 1);
    npu_custom_tensor t = Tensor(1, 0, 1.0f);
    t.mem_addr_name = c.address;
    t.mem_buffer_id = 42;
    t.mem_addr = 0x1000;
    // The tensor is changed in place. The location 36 is handed through to the patch and is not
    // computed from the tensor.
    EXPECT_EQ(section.configure_tensor_patch_info(t, 36), c.status);
    EXPECT_EQ(t.mem_buffer_id, c.buffer_id);
    EXPECT_EQ(t.mem_addr, c.mem_addr);
    const std::vector<npu_patch_info>& patches = section.get_patch_info();
    if (c.status != 0) {
      EXPECT_TRUE(patches.empty());
      // A refused address leaves no patch behind, so the element checks below would have nothing
      // to index.
      continue;
    }
    ASSERT_EQ(patches.size(), 1u);
    EXPECT_EQ(patches[0].symbol, c.symbol);
    EXPECT_EQ(patches[0].addend, c.addend);
    EXPECT_EQ(patches[0].location, 36u);
  }
}

// The refusal covers the section as a whole. The input could be resolved, but the weight has no
// address, so neither the input's offset 8 nor its patch may be left behind.
TEST(NpuCustomCmdSectionTest, TensorWithoutAnAddressIsRefusedAndNothingChanges) {
  npu_custom_cmd_section section("L_custom", 1);
  ASSERT_EQ(section.configure_tensor(NPU_DATA_INPUT, Tensor(1, 0, 1.0f)), 0);
  ASSERT_EQ(section.configure_tensor(NPU_DATA_WEIGHT, Tensor(2, 0, 1.0f)), 0);
  ASSERT_EQ(section.configure_mem_info(NPU_DATA_INPUT, 0, "$_3+8"), 0);
  // Taken after the address was set and before the failing call, so a difference can come only
  // from configure_patch_info.
  const std::string before = Block(section);
  EXPECT_EQ(section.configure_patch_info(), -4);
  EXPECT_TRUE(section.get_patch_info().empty());
  EXPECT_EQ(Block(section), before) << "the first tensor's offset is not applied either";
}

// Setting an address needs a tensor already in place. A second output is refused and not swapped
// in: the header still counts one output, and the record that follows has identifier 4, not 5.
TEST(NpuCustomCmdSectionTest, ConfigurationRefusals) {
  npu_custom_cmd_section section("L_custom", 1);
  const npu_custom_tensor t = Tensor(1, 0, 1.0f);
  EXPECT_EQ(section.configure_tensor(static_cast<npu_data_type>(6), t), -4);
  EXPECT_EQ(section.configure_mem_info(NPU_DATA_OUTPUT, 0, "$_1"), -4) << "no output yet";
  EXPECT_EQ(section.configure_mem_info(NPU_DATA_BIAS, 0, "$_1"), -4) << "empty slot";
  EXPECT_EQ(section.configure_mem_info(static_cast<npu_data_type>(6), 0, "$_1"), -4);
  ASSERT_EQ(section.configure_tensor(NPU_DATA_OUTPUT, Tensor(4, 0, 1.0f)), 0);
  EXPECT_EQ(section.configure_tensor(NPU_DATA_OUTPUT, Tensor(5, 0, 1.0f)), -4) << "second output";
  const std::string block = Block(section);
  ASSERT_EQ(block.size(), 16u + 120);
  EXPECT_EQ(block.substr(0, 16), LittleEndian({1, 0, 0, 1}));
  EXPECT_EQ(block.substr(16, 4), LittleEndian({4}));
}

TEST(NpuCustomCmdSectionTest, SectionKeepsItsOwnCopyOfTheAddressText) {
  npu_custom_cmd_section section("L_custom", 1);
  ASSERT_EQ(section.configure_tensor(NPU_DATA_INPUT, Tensor(1, 0, 1.0f)), 0);
  {
    std::string symbol = "$_3+64";
    ASSERT_EQ(section.configure_mem_info(NPU_DATA_INPUT, 0, symbol), 0);
    // Overwrites the caller's string with a longer text before it goes out of scope. A section
    // that had kept a pointer into it could no longer print or resolve "$_3+64".
    symbol.assign(40, 'x');
  }
  ASSERT_EQ(section.configure_patch_info(), 0);
  ASSERT_EQ(section.get_patch_info().size(), 1u);
  EXPECT_EQ(section.get_patch_info()[0].symbol, "$_3");
  std::ostringstream text;
  ASSERT_EQ(section.generate(text), 0);
  EXPECT_NE(text.str().find("\tTensor layout mem_addr_name = $_3+64;\n"), std::string::npos);
}

// Pins the listing character for character, including the tab after the last dimension. The second
// tensor has no layout entries, so its layout lines are missing while the memory lines stay.
TEST(NpuCustomCmdSectionTest, TextForm) {
  npu_custom_cmd_section section("L_custom", 7);
  ASSERT_EQ(section.configure_op_params({3}), 0);
  // A further call appends its parameters, which is why the listing shows two of them: 3 and then
  // 9.
  ASSERT_EQ(section.configure_op_params({9}), 0);
  npu_custom_tensor in;
  in.id = 11;
  in.valid = true;
  in.type = 2;
  in.shape = {2, 3};
  in.quant_type = 4;
  in.quant_scale = 1.5f;
  in.layout = {{1, 0, 3, 6}};
  in.mem_size = 12;
  npu_custom_tensor out;
  out.id = 12;
  out.valid = true;
  out.type = 2;
  out.shape = {6};
  out.quant_type = 4;
  out.quant_offset = 1;
  out.quant_scale = 0.125f;
  out.mem_size = 12;
  ASSERT_EQ(section.configure_tensor(NPU_DATA_INPUT2, in), 0);
  ASSERT_EQ(section.configure_tensor(NPU_DATA_OUTPUT, out), 0);
  ASSERT_EQ(section.configure_mem_info(NPU_DATA_INPUT2, 0, "$_5+64"), 0);
  ASSERT_EQ(section.configure_mem_info(NPU_DATA_OUTPUT, 0, "$_6"), 0);
  // Must run before the listing is made for the address line to show the resolved offset: "$_5+64"
  // gives 64.
  ASSERT_EQ(section.configure_patch_info(), 0);
  std::ostringstream text;
  ASSERT_EQ(section.generate(text), 0);
  EXPECT_EQ(text.str(),
            "\n.section \".customdata\"\n"
            "L_custom:\n"
            "\tCustom Opcode : 7;\n"
            "\tNum params : 2;\n"
            "\tParam[0] = 3;\n"
            "\tParam[1] = 9;\n"
            "\tNum of Input tensors : 1;\n"
            "\tInput Tensor : 5;\n"
            "\tTensor ID = 11;\n"
            "\tTensor Type = 2;\n"
            "\tTensor Num of dims = 2;\n"
            "\tTensor shape = \t2, \t3, \t\n"
            "\tTensor quantization type = 4;\n"
            "\tTensor quantization offset = 0;\n"
            "\tTensor quantization scale = 1.5;\n"
            "\tTensor layout : dim_index = 1\t left_pad = 0\t valid_size = 3\t stride = 6;\n"
            "\tTensor layout mem_size = 12;\n"
            "\tTensor layout mem_addr = 64;\n"
            "\tTensor layout mem_addr_name = $_5+64;\n"
            "\tNum of output tensors : 1;\n"
            "\tOutput Tensor : 0;\n"
            "\tTensor ID = 12;\n"
            "\tTensor Type = 2;\n"
            "\tTensor Num of dims = 1;\n"
            "\tTensor shape = \t6, \t\n"
            "\tTensor quantization type = 4;\n"
            "\tTensor quantization offset = 1;\n"
            "\tTensor quantization scale = 0.125;\n"
            "\tTensor layout mem_size = 12;\n"
            "\tTensor layout mem_addr = 0;\n"
            "\tTensor layout mem_addr_name = $_6;\n"
            ".custom_end_of_label L_custom\n");
}

// Unlike get_size, get_tensor_size adds to its argument, which lets a caller sum up records: 10 +
// 120 = 130. A float is written as its IEEE 754 bit pattern and not converted to an integer, so
// 1.0f gives 0x3F800000.
TEST(NpuCustomCmdSectionTest, SizesOfOneRecordAndOfAFloat) {
  int size = 10;
  EXPECT_EQ(npu_custom_cmd_section::get_tensor_size(size, Tensor(1, 0, 1.0f)), 0);
  EXPECT_EQ(size, 130) << "adds the record's size";
  std::ostringstream out;
  npu_custom_cmd_section::write_custom_aco(out, 1.0f);
  EXPECT_EQ(out.str(), LittleEndian({0x3F800000}));
}

}  // namespace
