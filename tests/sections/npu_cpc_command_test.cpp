/*
 * Builds commands with the npu_cpc_command factories and checks two outputs of the same object:
 * the little-endian words from write_aco and the listing line from write_acs. The main test is a
 * table whose rows hold both forms, so a change in the encoding shows up beside the text that
 * belongs to it. The remaining tests cover a wait that cannot be encoded, a unit with a null name,
 * and the mask table behind group starts. Both writers return 0 on success and -4 for the refused
 * wait.
 */
#include "sections/npu_cpc_command.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sections/cpc_test_words.h"

namespace {

using cpc_test_words::LittleEndian;

npu_cpc_config_data Unit(uint32_t channel, const char* name) {
  npu_cpc_config_data unit;
  unit.valid = true;
  unit.channel = channel;
  unit.name = name;
  return unit;
}

// The channel sits from bit 16 up in the first word: weight on channel 2 gives 0x00020803. The
// output is encoded as channel 5 whatever its unit says, while the listing prints the unit's own
// 0. A group mask is cut in two, low half first: 0x1001000F puts 0x000F in the top of the first
// word and 0x1001 in the second.
TEST(NpuCpcCommandTest, WordsAndListingOfEveryCommand) {
  const npu_cpc_config_data weight = Unit(2, "L_weight_read_dma_cfg");
  const npu_cpc_config_data coeff = Unit(3, "L_coeff_read_dma_cfg");
  const npu_cpc_config_data output = Unit(0, "L_output_write_dma_cfg");
  const npu_cpc_config_data cal = Unit(0, "L_cal");
  const npu_cpc_config_data custom = Unit(0, "L_custom");
  struct Case {
    const char* name;
    npu_cpc_command command;
    std::vector<uint32_t> words;
    const char* text;
  } cases[] = {
      {"reset of the DMA alone", npu_cpc_command::reset(npu_cpc_command::kResetDma),
       {0x00080409}, "reset dma;\n"},
      {"reset of TCM, CUB and CAL",
       npu_cpc_command::reset(npu_cpc_command::kResetTcm | npu_cpc_command::kResetCub |
                              npu_cpc_command::kResetCal),
       {0x00070409}, "reset tcm|cub|cal;\n"},
      {"input channel configured", npu_cpc_command::config_dma(NPU_CPC_DMA_WEIGHT, weight, 0x1234),
       {0x00020803, 0x00001234}, "config_dma IN, 2, L_weight_read_dma_cfg;\n"},
      {"output configured on channel 5, listed with its own channel",
       npu_cpc_command::config_dma(NPU_CPC_DMA_OUTPUT, output, 0x40), {0x00050803, 0x00000040},
       "config_dma OUT, 0, L_output_write_dma_cfg;\n"},
      {"compute array configured", npu_cpc_command::config_cal(cal, 0x80),
       {0x00000801, 0x00000080}, "config_cal L_cal;\n"},
      {"input started", npu_cpc_command::start_dma(NPU_CPC_DMA_COEFF, coeff), {0x00030408},
       "start_dma IN, 3;\n"},
      {"output started on channel 5", npu_cpc_command::start_dma(NPU_CPC_DMA_OUTPUT, output),
       {0x00050408}, "start_dma OUT, 0;\n"},
      {"group start splits the mask over two words",
       npu_cpc_command::start_dma_group(0x1001000F), {0x000F0890, 0x00001001},
       "start_dma_group 0x1001000f;\n"},
      {"empty group start", npu_cpc_command::start_dma_group(0), {0x00000890, 0x00000000},
       "start_dma_group 0x0;\n"},
      {"start and wait in one command",
       npu_cpc_command::start_wait_sync_dma(NPU_CPC_DMA_WEIGHT, weight), {0x00020491},
       "start_wait_sync_dma IN, 2;\n"},
      {"start and wait of the output",
       npu_cpc_command::start_wait_sync_dma(NPU_CPC_DMA_OUTPUT, output), {0x00050491},
       "start_wait_sync_dma OUT, 0;\n"},
      {"compute array started", npu_cpc_command::start_cal(), {0x00000402}, "start_cal;\n"},
      {"wait for the configuration", npu_cpc_command::wait_cal_cfg_done(), {0x00010404},
       "wait cal_cfg_done;\n"},
      {"wait for the output", npu_cpc_command::wait_dma_out_done(), {0x00020404},
       "wait dma_out_done;\n"},
      {"wait for input channel 0", npu_cpc_command::wait_dma_in_done(0), {0x00040404},
       "wait dma_0_in_done;\n"},
      {"wait for input channel 4 lands on bit 22", npu_cpc_command::wait_dma_in_done(4),
       {0x00400404}, "wait dma_4_in_done;\n"},
      {"wait for the compute array", npu_cpc_command::wait_cal_done(), {0x00800404},
       "wait cal_done;\n"},
      {"custom command", npu_cpc_command::do_custom(custom, 0x10), {0x00000892, 0x00000010},
       "do_custom L_custom;\n"},
      {"program lead has no line", npu_cpc_command::lead(), {0x00000480}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::ostringstream words;
    EXPECT_EQ(c.command.write_aco(words), 0);
    EXPECT_EQ(words.str(), LittleEndian(c.words));
    // Four bytes to a word, so a config_dma with its address word reports 8. The lead reports 4
    // although it lists as empty text, which is why sizes cannot be derived from the listing.
    EXPECT_EQ(c.command.byte_size(), 4 * c.words.size());
    std::ostringstream text;
    EXPECT_EQ(c.command.write_acs(text), 0);
    EXPECT_EQ(text.str(), c.text);
  }
}

// Channel 0 waits on bit 18 and channel 4 on bit 22, so counting on would put channel 5 on bit 23,
// the bit that wait cal_done uses. Building the command raises no error; the refusal comes when it
// is written.
TEST(NpuCpcCommandTest, WaitForAChannelWithoutADoneBitIsRefused) {
  const npu_cpc_command wait = npu_cpc_command::wait_dma_in_done(5);
  std::ostringstream words;
  EXPECT_EQ(wait.write_aco(words), -4);
  EXPECT_EQ(words.str(), "");
  std::ostringstream text;
  EXPECT_EQ(wait.write_acs(text), -4);
  // The listing has already received its first word when the refusal comes, so a caller must go by
  // the status and not by an empty stream.
  EXPECT_EQ(text.str(), "wait ");
}

TEST(NpuCpcCommandTest, UnitWithoutANameListsAnEmptyName) {
  const npu_cpc_config_data unnamed = Unit(1, nullptr);
  std::ostringstream text;
  EXPECT_EQ(npu_cpc_command::config_dma(NPU_CPC_DMA_INPUT, unnamed, 0).write_acs(text), 0);
  EXPECT_EQ(npu_cpc_command::config_cal(unnamed, 0).write_acs(text), 0);
  EXPECT_EQ(text.str(), "config_dma IN, 1, ;\nconfig_cal ;\n");
}

// Entries 0 to 3 are bits 0 to 3, but entry 4 jumps to bit 28 and entry 5, the output's channel,
// to bit 16. A mask therefore cannot be made by shifting 1 by the channel number.
TEST(NpuCpcCommandTest, GroupStartMaskOfEachChannel) {
  const uint32_t expected[6] = {0x00000001, 0x00000002, 0x00000004,
                                0x00000008, 0x10000000, 0x00010000};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(npu_cpc_start_dma_group_channel_mask[i], expected[i]) << i;
}

}  // namespace
