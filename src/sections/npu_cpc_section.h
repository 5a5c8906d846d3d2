#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <string>

#include "graph/ozm_nn_export.h"
#include "sections/npu_cpc_config_data.h"
#include "sections/npu_section.h"

class npu_cpc_command;

// One layer's command-processor program: it resets the units, points each
// DMA channel and the compute array at its configuration piece in the blob,
// starts them in a fixed order and waits until they are done. The section
// holds a record per unit and a fixed list of steps; every step writes its
// commands in one of three modes (size, listing, words), so the three forms
// of the program cannot disagree.
class OZM_NN_EXPORT npu_cpc_section : public npu_section {
 public:
  static constexpr int kSizeMode = 0;
  static constexpr int kTextMode = 1;
  static constexpr int kBinaryMode = 2;
  static constexpr uint32_t kUnitCount = 8;  // npu_cpc_configure_type 0 to 7

  using step = int (npu_cpc_section::*)(std::ostream& out, int mode);

  // The default program of ten steps, or the custom program whose one step
  // hands the custom-command block to the firmware.
  npu_cpc_section(std::string name, bool custom);
  ~npu_cpc_section() override;

  int generate(std::ostream& out) override;
  // The commands alone: the lead word in front is the assembler's.
  int generateAcoSection(std::ostream& out) override;
  // Bytes and commands of the program, the lead word counted. Every call
  // counts afresh, so asking twice gives the same answer.
  int get_size(int& size) override;

  // 0; -1 for a type above 7; -4 for a valid input channel above 4, which
  // has no done bit and no group-start bit. Nothing is stored on failure.
  int configure(npu_cpc_configure_type type, const npu_cpc_config_data& data);
  // The unit's configuration address: the offset of its piece in the blob
  // chunk. 0, or -1 for a type above 7.
  int setConfigCpcAddr(npu_cpc_configure_type type, uint32_t address);
  // Back to the state of construction, the program kept: no unit
  // configured, no address stored, nothing sized. A kernel that builds again
  // for new parameters configures the same object anew.
  void clear();
  // Non-zero: the ordinary DMA channels start with one group command.
  void setCpcOpt(int option);
  // The command count of the last sizing (0 before any), lead included.
  int get_entry_count(int& count) const;

  // Runs every step in the mode, stopping at the first that fails; the text
  // mode writes the section header first. Any mode but 0 to 2 does nothing.
  int do_process(std::ostream& out, int mode);

  // Program steps, in the default program's order.
  int do_reset_dma(std::ostream& out, int mode);
  int do_config_dma(std::ostream& out, int mode);
  int do_reset_tcm_cub_cal(std::ostream& out, int mode);
  int do_config_cal(std::ostream& out, int mode);
  int do_start_wait_sync_dma(std::ostream& out, int mode);
  int do_start_dma(std::ostream& out, int mode);
  int do_start_cal(std::ostream& out, int mode);
  int do_wait_dma(std::ostream& out, int mode);
  int do_wait_cal(std::ostream& out, int mode);
  int do_wait_dma_output(std::ostream& out, int mode);
  // The custom program's step.
  int do_custom(std::ostream& out, int mode);
  // Starts and waits for each synchronised channel in one command; no
  // program the library builds contains it.
  int do_start_wait_sync_dma_opt(std::ostream& out, int mode);

 private:
  // Counts, lists or encodes one command.
  int write(std::ostream& out, int mode, const npu_cpc_command& command);
  // The wait for a unit of type 0 to 6 being done (type 6: configured).
  npu_cpc_command wait_for(npu_cpc_configure_type type) const;
  // The group-start mask of the ordinary (not synchronised) channels.
  uint32_t start_dma_group_mask() const;

  npu_cpc_config_data config_[kUnitCount];
  uint32_t entry_count_ = 0;
  uint32_t config_addr_[kUnitCount] = {};
  uint32_t size_ = 4;
  const step* program_;
  size_t program_length_;
  bool cpc_opt_ = false;
};
