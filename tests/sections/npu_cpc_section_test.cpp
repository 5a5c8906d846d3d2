/*
 * Configures npu_cpc_section with a set of units and checks the program it derives from them in
 * several forms: listing, binary words, byte size and entry count. The program table feeds two
 * tests, one calling the section directly and one running it through the assembler fixture, which
 * puts the lead word in front. Units have to be configured before sizing, and sizing has to come
 * before the entry count is read. Further tests cover repeated sizing, refused channels and types,
 * the combined start-and-wait commands and an unknown output mode.
 */
#include "sections/npu_cpc_section.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sections/cpc_test_words.h"
#include "sections/section_assembler_fixture.h"

namespace {

// One unit as the tables write it: the record passed to configure together with the address that
// setConfigCpcAddr stores for the same type. The address becomes the second word of the unit's
// configuration command.
struct Unit {
  npu_cpc_configure_type type;
  uint32_t channel;
  bool sync;
  const char* name;
  uint32_t address;
};

// One set of units with the results expected from it. The words leave out the lead, but size and
// entries include it: the empty program has two words and two lines, yet a size of 12 and 3
// entries.
struct ProgramCase {
  const char* name;
  bool custom;
  bool cpc_opt;
  std::vector<Unit> units;
  std::string text;  // after the header line
  std::vector<uint32_t> words;
  int size;
  // Counts commands and not words. The five-unit program has 18 listed commands plus the lead,
  // hence 19, while its 23 words plus the lead make 96 bytes.
  int entries;
};

// Stores the record first and its address second, for each unit in turn. A failed ASSERT here
// returns from this helper alone; the calling test carries on and then fails on its own
// comparisons as well.
void Configure(npu_cpc_section& section, const std::vector<Unit>& units) {
  for (const Unit& u : units) {
    npu_cpc_config_data data;
    data.valid = true;
    data.channel = u.channel;
    data.sync = u.sync;
    data.name = u.name;
    ASSERT_EQ(section.configure(u.type, data), 0) << u.name;
    ASSERT_EQ(section.setConfigCpcAddr(u.type, u.address), 0);
  }
}

// Written by generate in front of normal and custom programs alike, so the table rows leave it out
// and the comparison adds it.
const std::string kHeader = "\n.tsect \".cpccmd\"\n";

// The order inside a program is what these rows pin down. Configurations come first, then
// synchronised channels are started and waited for one by one, and after that the others are
// started together and waited for at the end. In the group case channels 2 and 4 and the output
// give 0x4 + 0x10000000 + 0x00010000 = 0x10010004.
const ProgramCase kPrograms[] = {
    {"no unit at all: the two resets", false, false, {},
     "reset dma;\n"
     "reset tcm|cub|cal;\n",
     {0x00080409, 0x00070409}, 12, 3},
    {"inputs 0 to 2 with input 1 synchronised, output and compute array", false, false,
     {{NPU_CPC_DMA_INPUT, 0, false, "L_input_read_dma_cfg", 0x100},
      {NPU_CPC_DMA_WEIGHT, 1, true, "L_weight_read_dma_cfg", 0x200},
      {NPU_CPC_DMA_BIAS, 2, false, "L_bias_read_dma_cfg", 0x300},
      {NPU_CPC_DMA_OUTPUT, 0, false, "L_output_write_dma_cfg", 0x500},
      {NPU_CPC_CAL, 0, true, "L_cal", 0x600}},
     "reset dma;\n"
     "config_dma IN, 0, L_input_read_dma_cfg;\n"
     "config_dma IN, 1, L_weight_read_dma_cfg;\n"
     "config_dma IN, 2, L_bias_read_dma_cfg;\n"
     "config_dma OUT, 0, L_output_write_dma_cfg;\n"
     "reset tcm|cub|cal;\n"
     "config_cal L_cal;\n"
     "wait cal_cfg_done;\n"
     "start_dma IN, 1;\n"
     "wait dma_1_in_done;\n"
     "start_dma IN, 0;\n"
     "start_dma IN, 2;\n"
     "start_dma OUT, 0;\n"
     "start_cal;\n"
     "wait dma_0_in_done;\n"
     "wait dma_2_in_done;\n"
     "wait cal_done;\n"
     "wait dma_out_done;\n",
     {0x00080409,                                  // reset dma
      0x00000803, 0x100, 0x00010803, 0x200,        // config inputs 0, 1
      0x00020803, 0x300, 0x00050803, 0x500,        // config input 2, output on channel 5
      0x00070409,                                  // reset tcm|cub|cal
      0x00000801, 0x600, 0x00010404,               // config_cal, wait cal_cfg_done
      0x00010408, 0x00080404,                      // synchronised input 1: start, wait bit 19
      0x00000408, 0x00020408, 0x00050408,          // start inputs 0, 2 and the output
      0x00000402,                                  // start_cal
      0x00040404, 0x00100404,                      // wait inputs 0 (bit 18) and 2 (bit 20)
      0x00800404, 0x00020404},                     // wait cal_done, dma_out_done
     96, 19},
    {"group start of input channels 2 and 4 and the output", false, true,
     {{NPU_CPC_DMA_INPUT, 2, false, "A", 0x10},
      {NPU_CPC_DMA_INPUT2, 4, false, "B", 0x20},
      {NPU_CPC_DMA_OUTPUT, 0, false, "O", 0x30}},
     "reset dma;\n"
     "config_dma IN, 2, A;\n"
     "config_dma IN, 4, B;\n"
     "config_dma OUT, 0, O;\n"
     "reset tcm|cub|cal;\n"
     "start_dma_group 0x10010004;\n"
     "wait dma_2_in_done;\n"
     "wait dma_4_in_done;\n"
     "wait dma_out_done;\n",
     {0x00080409, 0x00020803, 0x10, 0x00040803, 0x20, 0x00050803, 0x30, 0x00070409,
      0x00040890, 0x00001001,  // mask 0x10010004 split over two words
      0x00100404, 0x00400404, 0x00020404},
     56, 10},
    {"every channel synchronised: the group start has mask 0, the output is waited for twice",
     false, true,
     {{NPU_CPC_DMA_INPUT, 0, true, "A", 0x10}, {NPU_CPC_DMA_OUTPUT, 0, true, "O", 0x30}},
     "reset dma;\n"
     "config_dma IN, 0, A;\n"
     "config_dma OUT, 0, O;\n"
     "reset tcm|cub|cal;\n"
     "start_dma IN, 0;\n"
     "wait dma_0_in_done;\n"
     "start_dma OUT, 0;\n"
     "wait dma_out_done;\n"
     "start_dma_group 0x0;\n"
     "wait dma_out_done;\n",
     {0x00080409, 0x00000803, 0x10, 0x00050803, 0x30, 0x00070409, 0x00000408, 0x00040404,
      0x00050408, 0x00020404, 0x00000890, 0x00000000, 0x00020404},
     56, 11},
    {"custom program: one do_custom", true, false,
     {{NPU_CPC_CUSTOM, 0, false, "L_custom", 0x40}},
     "do_custom L_custom;\n",
     {0x00000892, 0x40}, 12, 2},
};

// Each form is taken from the same section object, so the test also shows that sizing and writing
// the listing leave the later binary form intact.
TEST(NpuCpcSectionTest, ProgramsInAllThreeForms) {
  for (const ProgramCase& c : kPrograms) {
    SCOPED_TRACE(c.name);
    npu_cpc_section section("L_cpc", c.custom);
    Configure(section, c.units);
    section.setCpcOpt(c.cpc_opt ? 15 : 0);

    // Sizing goes first because it fills in the entry count. The -1 start values make a call that
    // returns 0 without storing anything visible.
    int size = -1;
    EXPECT_EQ(section.get_size(size), 0);
    EXPECT_EQ(size, c.size);
    int entries = -1;
    EXPECT_EQ(section.get_entry_count(entries), 0);
    EXPECT_EQ(entries, c.entries);

    std::ostringstream text;
    EXPECT_EQ(section.generate(text), 0);
    EXPECT_EQ(text.str(), kHeader + c.text);

    std::ostringstream words;
    EXPECT_EQ(section.generateAcoSection(words), 0);
    EXPECT_EQ(words.str(), cpc_test_words::LittleEndian(c.words));
    // The size counts the lead word that the assembler writes in front.
    EXPECT_EQ(words.str().size() + 4, static_cast<size_t>(c.size));
  }
}

// The section's own words begin at byte 4, behind the lead that the assembler supplies. A section
// that announced a size different from what it writes would be reported among the faults.
TEST(NpuCpcSectionTest, AssemblerWritesTheLeadAndFindsTheSizeItWasGiven) {
  for (const ProgramCase& c : kPrograms) {
    SCOPED_TRACE(c.name);
    npu_cpc_section section("L_cpc", c.custom);
    Configure(section, c.units);
    section.setCpcOpt(c.cpc_opt);
    section_test::section_assembler_fixture assembler;
    assembler.add(section);
    const section_test::assembled_chunk chunk = assembler.assemble();
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty list.
    EXPECT_TRUE(chunk.faults.empty()) << chunk.faults.front();
    EXPECT_EQ(chunk.status, 0);
    EXPECT_TRUE(chunk.patches.empty());
    EXPECT_EQ(chunk.word_at(0), 0x00000480u);
    EXPECT_EQ(chunk.word_at(4), c.words.front());
  }
}

// The count is a by-product of sizing, so it reads 0 beforehand. A second sizing must start over:
// adding to the earlier result would double both numbers.
TEST(NpuCpcSectionTest, SizingTwiceGivesTheSameSizeAndCount) {
  npu_cpc_section section("L_cpc", false);
  Configure(section, {{NPU_CPC_DMA_INPUT, 0, false, "A", 0x10}, {NPU_CPC_CAL, 0, true, "C", 0}});
  int entries = -1;
  EXPECT_EQ(section.get_entry_count(entries), 0);
  EXPECT_EQ(entries, 0) << "nothing is counted before sizing";
  int first = 0;
  int second = 0;
  ASSERT_EQ(section.get_size(first), 0);
  ASSERT_EQ(section.get_size(second), 0);
  // In program order: lead, reset dma, config_dma with its address, the second reset, config_cal
  // with its address plus wait cal_cfg_done (12), start_dma, start_cal, and the two final waits.
  // That makes 48 bytes.
  EXPECT_EQ(first, 4 + 4 + 8 + 4 + 12 + 4 + 4 + 4 + 4);
  EXPECT_EQ(second, first);
  EXPECT_EQ(section.get_entry_count(entries), 0);
  // The same terms counted as commands: the 12 bytes around config_cal are two of them, which
  // gives 10.
  EXPECT_EQ(entries, 1 + 1 + 1 + 1 + 2 + 1 + 1 + 1 + 1);
}

// Input channels end at 4, the last one with a done bit. The value 0xFFFFFFFF would read as -1 in
// a signed comparison and slip under an upper limit. An invalid record is accepted with status 0
// whatever its channel says, and it adds nothing to the program.
TEST(NpuCpcSectionTest, InputChannelWithoutADoneBitIsRefused) {
  struct Case {
    const char* name;
    npu_cpc_configure_type type;
    bool valid;
    uint32_t channel;
    int status;
  } cases[] = {
      {"highest input channel", NPU_CPC_DMA_INPUT2, true, 4, 0},
      {"one past the highest input channel", NPU_CPC_DMA_INPUT, true, 5, -4},
      {"far past it", NPU_CPC_DMA_COEFF, true, 0xFFFFFFFFu, -4},
      {"an invalid record is never read", NPU_CPC_DMA_BIAS, false, 9, 0},
      {"the output's channel selects nothing", NPU_CPC_DMA_OUTPUT, true, 9, 0},
      {"type outside the units", static_cast<npu_cpc_configure_type>(8), true, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    npu_cpc_section section("L_cpc", false);
    npu_cpc_config_data data;
    data.valid = c.valid;
    data.channel = c.channel;
    data.name = "X";
    EXPECT_EQ(section.configure(c.type, data), c.status);
    int size = 0;
    ASSERT_EQ(section.get_size(size), 0);
    // A stored channel is configured, started and waited for; a refused
    // record leaves the empty program of the two resets.
    EXPECT_EQ(size, c.status == 0 && c.valid ? 12 + 8 + 4 + 4 : 12);
  }
  // The address setter checks the type on its own and answers -1, just as configure does for a
  // type outside the units.
  npu_cpc_section section("L_cpc", false);
  EXPECT_EQ(section.setConfigCpcAddr(static_cast<npu_cpc_configure_type>(8), 1), -1);
}

// Input 0 is not synchronised and is passed over. The two others become one word each, with the
// input first and the output encoded as channel 5 but listed as 0.
TEST(NpuCpcSectionTest, StartAndWaitInOneCommandForEachSynchronisedChannel) {
  npu_cpc_section section("L_cpc", false);
  Configure(section, {{NPU_CPC_DMA_INPUT, 0, false, "A", 0},
                      {NPU_CPC_DMA_WEIGHT, 3, true, "W", 0},
                      {NPU_CPC_DMA_OUTPUT, 0, true, "O", 0}});
  std::ostringstream text;
  EXPECT_EQ(section.do_start_wait_sync_dma_opt(text, npu_cpc_section::kTextMode), 0);
  EXPECT_EQ(text.str(), "start_wait_sync_dma IN, 3;\nstart_wait_sync_dma OUT, 0;\n");
  std::ostringstream words;
  EXPECT_EQ(section.do_start_wait_sync_dma_opt(words, npu_cpc_section::kBinaryMode), 0);
  EXPECT_EQ(words.str(), cpc_test_words::LittleEndian({0x00030491, 0x00050491}));
}

// A mode that is neither text nor binary is not an error: the status stays 0, and both the stream
// and the entry count are left untouched.
TEST(NpuCpcSectionTest, UnknownModeWritesAndCountsNothing) {
  npu_cpc_section section("L_cpc", false);
  Configure(section, {{NPU_CPC_DMA_INPUT, 0, false, "A", 0}});
  std::ostringstream out;
  EXPECT_EQ(section.do_process(out, 3), 0);
  EXPECT_EQ(out.str(), "");
  int entries = -1;
  EXPECT_EQ(section.get_entry_count(entries), 0);
  EXPECT_EQ(entries, 0);
}

}  // namespace
