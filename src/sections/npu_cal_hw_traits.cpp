#include "sections/npu_cal_hw_traits.h"

#include "isa/CUInstruction_20.h"
#include "isa/DMIBInstruction_20.h"
#include "isa/LoadInstruction_20.h"
#include "isa/NLInstruction_20.h"
#include "isa/OpcodeDefines.h"
#include "isa/SIGInstruction_20.h"
#include "isa/StoreInstruction_20.h"

namespace {

using Operand = Instruction::Operand;

// The fixed registers of the blocks whose RSB does not depend on a role.
constexpr uint32_t kCubRsb = 7;
constexpr uint32_t kNonlbRsb = 8;
constexpr uint32_t kStoreRsb = 9;
constexpr uint32_t kDmibRsb = 10;

template <class Sig>
std::unique_ptr<SIGInstruction> MakeSig(uint32_t rsb, uint32_t rss) {
  return std::make_unique<Sig>(rsb, rss, 0);
}

template <class Load>
std::unique_ptr<LoadInstruction> MakeLoad(uint32_t rsb, uint32_t rss, uint32_t tag,
                                          uint32_t kind, const Operand& a) {
  return std::make_unique<Load>(rsb, rss, tag, kind, a.RSB, a.RSS, a.tag);
}

template <class Cu>
std::unique_ptr<CUInstruction> MakeCu(uint32_t rss, uint32_t tag, uint32_t kind,
                                      const Operand& a, const Operand& b, const Operand& cl,
                                      const Operand& ch) {
  return std::make_unique<Cu>(kCubRsb, rss, tag, kind, a.RSB, a.RSS, a.tag, b.RSB, b.RSS, b.tag,
                              cl.RSB, cl.RSS, cl.tag, ch.RSB, ch.RSS, ch.tag);
}

template <class Nl>
std::unique_ptr<NLInstruction> MakeNl(uint32_t rss, uint32_t tag, uint32_t kind,
                                      const Operand& a, const Operand& b) {
  return std::make_unique<Nl>(kNonlbRsb, rss, tag, kind, a.RSB, a.RSS, a.tag, b.RSB, b.RSS,
                              b.tag);
}

template <class Store>
std::unique_ptr<StoreInstruction> MakeStore(uint32_t rss, uint32_t tag, uint32_t kind,
                                            const Operand& a, const Operand& b) {
  return std::make_unique<Store>(kStoreRsb, rss, tag, kind, a.RSB, a.RSS, a.tag, b.RSB, b.RSS,
                                 b.tag);
}

template <class Dmib>
std::unique_ptr<DMIBInstruction> MakeDmib(uint32_t rss, uint32_t tag, const Operand& a) {
  return std::make_unique<Dmib>(kDmibRsb, rss, tag, 0, a.RSB, a.RSS, a.tag);
}

}  // namespace

const npu_cal_hw_traits kNpuCalHw11 = {
    8, 10, true, false, 4, 8, 8, true, true, true,
    5, 9, 1, 16, cu_opcode_bits, 54,
    MakeSig<SIGInstruction>, MakeLoad<LoadInstruction>, MakeCu<CUInstruction>,
    MakeNl<NLInstruction>, MakeStore<StoreInstruction>, MakeDmib<DMIBInstruction>,
};

const npu_cal_hw_traits kNpuCalHw20 = {
    12, 11, false, true, 0, 1, 1, false, false, false,
    6, 8, 2, 18, cu_opcode_bits_20, 60,
    MakeSig<SIGInstruction_20>, MakeLoad<LoadInstruction_20>, MakeCu<CUInstruction_20>,
    MakeNl<NLInstruction_20>, MakeStore<StoreInstruction_20>, MakeDmib<DMIBInstruction_20>,
};
