#pragma once

#include <cstdint>
#include <iosfwd>

#include "graph/ozm_nn_export.h"
#include "sections/npu_cpc_config_data.h"

// The bit that starts each channel in a group start; index 5 stands for the
// output channel.
extern OZM_NN_EXPORT const uint32_t npu_cpc_start_dma_group_channel_mask[6];

// One command of a command-processor program, in the form both writers read:
// the listing line and the one or two little-endian words of the blob. A
// command word holds the opcode in bits 0 to 15 and one operand field from
// bit 16; a second word, where the command has one, carries a 32-bit
// operand. Each command's opcode, operand width, second word and listing form
// are one row of a table, which the encoder and the printer both walk.
class OZM_NN_EXPORT npu_cpc_command {
 public:
  // Reset units, in the listing's order; a reset takes any combination.
  static constexpr uint32_t kResetDma = 0x1;
  static constexpr uint32_t kResetTcm = 0x2;
  static constexpr uint32_t kResetCub = 0x4;
  static constexpr uint32_t kResetCal = 0x8;

  // The highest input channel: the input channels' done bits and group-start
  // bits exist for channels 0 to 4 only.
  static constexpr uint32_t kMaxInputChannel = 4;
  // The channel number that the output channel's commands carry.
  static constexpr uint32_t kOutputChannel = 5;

  static npu_cpc_command reset(uint32_t units);
  // The DMA commands take the unit of one of the types 0 to 5: type 5 is the
  // output channel, the others are input channels.
  static npu_cpc_command config_dma(npu_cpc_configure_type type, const npu_cpc_config_data& unit,
                                    uint32_t address);
  static npu_cpc_command config_cal(const npu_cpc_config_data& unit, uint32_t address);
  static npu_cpc_command start_dma(npu_cpc_configure_type type, const npu_cpc_config_data& unit);
  static npu_cpc_command start_dma_group(uint32_t mask);
  static npu_cpc_command start_wait_sync_dma(npu_cpc_configure_type type,
                                             const npu_cpc_config_data& unit);
  static npu_cpc_command start_cal();
  static npu_cpc_command wait_cal_cfg_done();
  static npu_cpc_command wait_dma_out_done();
  // For a channel above kMaxInputChannel both writers refuse the wait with
  // -4; the program refuses such a unit before it writes any command.
  static npu_cpc_command wait_dma_in_done(uint32_t channel);
  static npu_cpc_command wait_cal_done();
  static npu_cpc_command do_custom(const npu_cpc_config_data& unit, uint32_t address);
  // The word in front of every program in the blob.
  static npu_cpc_command lead();

  // 4 or 8.
  uint32_t byte_size() const;
  // 0; -6 when the bit packer overflows, -4 for a wait without a condition
  // (nothing written then).
  int write_aco(std::ostream& out) const;
  // One line, ended by a newline; the lead has none. 0, or -4 for a wait
  // without a condition, after "wait ".
  int write_acs(std::ostream& out) const;

 private:
  npu_cpc_command(uint32_t format, uint32_t operand, uint32_t second);

  uint32_t format_;         // row of the command table
  uint32_t operand_;        // the first word's operand field
  uint32_t second_;         // the second word, when the command has one
  bool output_ = false;     // listed as "OUT, " rather than "IN, "
  uint32_t channel_ = 0;    // the unit's own channel, which the listing shows
  const char* name_ = nullptr;
};
