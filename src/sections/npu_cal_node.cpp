#include "sections/npu_cal_node.h"

#include <utility>

#include "isa/CUInstruction.h"
#include "isa/DMIBInstruction.h"
#include "isa/LoadInstruction.h"
#include "isa/NLInstruction.h"
#include "isa/SIGInstruction.h"
#include "isa/StoreInstruction.h"

npu_cal_node::npu_cal_node(CAL_HW_BLOCK block) : type_(block), count_(0) {}

npu_cal_node::npu_cal_node(CAL_HW_BLOCK block, std::unique_ptr<Instruction> instruction)
    : npu_cal_node(block) {
  addInstruction(std::move(instruction));
}

npu_cal_node::npu_cal_node(std::unique_ptr<SIGInstruction> instruction)
    : npu_cal_node(CAL_HW_SIGB, std::move(instruction)) {}

npu_cal_node::npu_cal_node(std::unique_ptr<LoadInstruction> instruction)
    : npu_cal_node(CAL_HW_LOAD, std::move(instruction)) {}

npu_cal_node::npu_cal_node(std::unique_ptr<CUInstruction> instruction)
    : npu_cal_node(CAL_HW_CUB, std::move(instruction)) {}

npu_cal_node::npu_cal_node(std::unique_ptr<NLInstruction> instruction)
    : npu_cal_node(CAL_HW_NONLB, std::move(instruction)) {}

npu_cal_node::npu_cal_node(std::unique_ptr<StoreInstruction> instruction)
    : npu_cal_node(CAL_HW_STORE, std::move(instruction)) {}

npu_cal_node::npu_cal_node(std::unique_ptr<DMIBInstruction> instruction)
    : npu_cal_node(CAL_HW_DMIB, std::move(instruction)) {}

npu_cal_node::~npu_cal_node() = default;

int npu_cal_node::addInstruction(std::unique_ptr<Instruction>&& instruction) {
  if (!instruction || count_ >= kCapacity) return -1;
  instruction_[count_++] = std::move(instruction);
  return 0;
}

Instruction* npu_cal_node::getInstruction(int i) const {
  if (i < 0 || i >= count_) return nullptr;
  return instruction_[i].get();
}

Instruction* npu_cal_node::getInstructionByTag(uint32_t tag) const {
  for (int i = 0; i < count_; ++i) {
    if (instruction_[i]->tag == tag) return instruction_[i].get();
  }
  return nullptr;
}

int npu_cal_node::setNs(int ns) {
  for (int i = 0; i < count_; ++i) instruction_[i]->SetNs(ns);
  return 0;
}
