#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "sections/npu_cal_hw_block.h"
#include "graph/ozm_nn_export.h"

class CUInstruction;
class DMIBInstruction;
class Instruction;
class LoadInstruction;
class NLInstruction;
class SIGInstruction;
class StoreInstruction;

// The instructions (at most four) that one hardware block runs for one
// configuration record, in the order they were added. Owns them.
class OZM_NN_EXPORT npu_cal_node {
 public:
  static constexpr int kCapacity = 4;

  explicit npu_cal_node(CAL_HW_BLOCK block);
  // A list of the instruction's block holding that one instruction.
  explicit npu_cal_node(std::unique_ptr<SIGInstruction> instruction);
  explicit npu_cal_node(std::unique_ptr<LoadInstruction> instruction);
  explicit npu_cal_node(std::unique_ptr<CUInstruction> instruction);
  explicit npu_cal_node(std::unique_ptr<NLInstruction> instruction);
  explicit npu_cal_node(std::unique_ptr<StoreInstruction> instruction);
  explicit npu_cal_node(std::unique_ptr<DMIBInstruction> instruction);
  virtual ~npu_cal_node();

  npu_cal_node(const npu_cal_node&) = delete;
  npu_cal_node& operator=(const npu_cal_node&) = delete;

  // Takes the instruction and returns 0; -1 when the list is full or the
  // instruction is null, and then the caller keeps it.
  int addInstruction(std::unique_ptr<Instruction>&& instruction);
  Instruction* getInstruction(int i) const;
  Instruction* getInstructionByTag(uint32_t tag) const;
  int instructionCount() const { return count_; }
  // Sets Ns on every instruction of the list.
  int setNs(int ns);
  CAL_HW_BLOCK get_type() const { return type_; }

 private:
  npu_cal_node(CAL_HW_BLOCK block, std::unique_ptr<Instruction> instruction);

  CAL_HW_BLOCK type_;
  int count_;
  std::array<std::unique_ptr<Instruction>, kCapacity> instruction_;
};
