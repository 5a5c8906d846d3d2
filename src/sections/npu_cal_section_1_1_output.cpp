// Output of the compute-array program: the listing, the binary program and
// its size in the blob.
#include <cstdio>
#include <ostream>

#include "isa/Instruction.h"
#include "isa/NLInstruction.h"
#include "isa/SIGInstruction.h"
#include "sections/npu_cal_hw_traits.h"
#include "sections/npu_cal_node.h"
#include "sections/npu_cal_section_1_1.h"
#include "sections/npu_ccmb_section.h"

namespace {

constexpr int kHeaderBytes = 16;  // the assembler's size word and zeros
constexpr int kFixedWords = 4;    // start word, two descriptors, end word
constexpr int kWordBytes = 16;
constexpr int kSigBytes = 48;
constexpr int kNlBytes = 32;
constexpr uint32_t kLut0EntryBytes = 2;
constexpr uint32_t kLut1EntryBytes = 8;

// Kinds of the words that are not instructions.
constexpr uint32_t kStartKind = 0x00;
constexpr uint32_t kLut0Kind = 0x2D;
constexpr uint32_t kLut1Kind = 0x2C;
constexpr uint32_t kDescriptorKind = 0x2B;
constexpr uint32_t kEndKind = 0x40;
constexpr uint32_t kStartCode = 0x01;
constexpr uint32_t kEndCode = 0x0D;
constexpr uint32_t kTailBit = 114;

// One 128-bit word of the program, written as 16 bytes, bit 0 first.
class Word128 {
 public:
  void set(uint32_t bit, uint32_t width, uint64_t value) {
    for (uint32_t i = 0; i < width; ++i) {
      if ((value >> i) & 1u) byte_[(bit + i) / 8] |= static_cast<uint8_t>(1u << ((bit + i) % 8));
    }
  }
  void tail(const npu_cal_hw_traits& hw, uint32_t index, uint32_t kind) {
    set(kTailBit, hw.word_index_bits, index);
    set(kTailBit + hw.word_index_bits, hw.word_kind_bits, kind);
  }
  void write(std::ostream& out) const {
    out.write(reinterpret_cast<const char*>(byte_), sizeof byte_);
  }

 private:
  uint8_t byte_[16] = {};
};

void WriteCodeWord(const npu_cal_hw_traits& hw, std::ostream& out, uint32_t code, uint32_t kind) {
  Word128 w;
  w.set(0, 8, code);
  w.tail(hw, 0, kind);
  w.write(out);
}

bool HasImage(const std::vector<uint8_t>* lut) { return lut != nullptr && !lut->empty(); }

uint32_t LaneMask(bool full, uint32_t valid) {
  if (full) return valid == 0 ? 0x0000FFFFu : 0xFFFFFFFFu;
  return valid >= 31 ? 0xFFFFFFFFu : (1u << (valid + 1)) - 1u;
}

void WriteHexBytesDescending(std::ostream& out, const std::vector<uint8_t>& bytes, size_t first,
                             size_t count) {
  char digits[3];
  for (size_t i = count; i-- > 0;) {
    std::snprintf(digits, sizeof digits, "%02x", bytes[first + i]);
    out << digits;
  }
}

}  // namespace

int npu_cal_section_1_1::write_block(CAL_HW_BLOCK block, std::ostream& out, bool binary,
                                     bool last_to_first) {
  const int columns = block == CAL_HW_CUB || block == CAL_HW_DMIB ? 1 : kColumns;
  int status = 0;
  for (int column = 0; column < columns; ++column) {
    const npu_cal_node* n = node_[block][column].get();
    if (n == nullptr) continue;
    const int count = n->instructionCount();
    for (int k = 0; k < count; ++k) {
      Instruction* ins = n->getInstruction(last_to_first ? count - 1 - k : k);
      if (ins == nullptr) return -5;
      if (!binary) {
        out << ins->PrintACS();
        continue;
      }
      // Every instruction's status counts: one that is refused writes
      // nothing and would move every later word.
      const int r = ins->GenerateACO(out);
      if (status == 0) status = r;
      if (block == CAL_HW_SIGB) {
        const uint32_t bit = ins->RSS + 4 * ins->RSB;
        if (bit < 16) {
          const uint16_t flag = static_cast<uint16_t>(1u << bit);
          const bool rollover = static_cast<SIGInstruction*>(ins)->GetRollOver() != 0;
          sigb_mask_ = rollover ? static_cast<uint16_t>(sigb_mask_ & ~flag)
                                : static_cast<uint16_t>(sigb_mask_ | flag);
        }
      } else if (block == CAL_HW_NONLB) {
        nonlb_valid_val_ = static_cast<NLInstruction*>(ins)->GetValidVal();
      }
    }
  }
  return status;
}

int npu_cal_section_1_1::generate_sigb_acs(std::ostream& out) {
  return write_block(CAL_HW_SIGB, out, false, true);
}
int npu_cal_section_1_1::generate_load_acs(std::ostream& out) {
  return write_block(CAL_HW_LOAD, out, false, false);
}
int npu_cal_section_1_1::generate_cub_acs(std::ostream& out) {
  return write_block(CAL_HW_CUB, out, false, false);
}
int npu_cal_section_1_1::generate_store_acs(std::ostream& out) {
  return write_block(CAL_HW_STORE, out, false, false);
}
int npu_cal_section_1_1::generate_dmib_acs(std::ostream& out) {
  return write_block(CAL_HW_DMIB, out, false, false);
}
int npu_cal_section_1_1::generate_nonlb_acs(std::ostream& out) {
  return write_block(CAL_HW_NONLB, out, false, false);
}

int npu_cal_section_1_1::sigb_aco_body(std::ostream& out) {
  return write_block(CAL_HW_SIGB, out, true, true);
}
int npu_cal_section_1_1::nonlb_aco_body(std::ostream& out) {
  return write_block(CAL_HW_NONLB, out, true, false);
}

int npu_cal_section_1_1::cub_aco_body(const npu_cal_hw_traits& hw, std::ostream& out) {
  const int status = write_block(CAL_HW_CUB, out, true, false);
  const npu_cal_node* n = node_[CAL_HW_CUB][0].get();
  for (int i = 0; n != nullptr && i < n->instructionCount(); ++i) {
    const uint32_t kind = n->getInstruction(i)->kind;
    if (kind >= 23) continue;
    // Accumulating kinds produce every lane.
    const uint32_t opcode = hw.cu_opcodes[kind];
    if ((opcode >= 16 && opcode <= 26) || (opcode >= 49 && opcode <= hw.full_mask_opcode_top)) {
      full_valid_mask_ = true;
    }
  }
  return status;
}

int npu_cal_section_1_1::generate_sigb_aco(std::ostream& out) { return sigb_aco_body(out); }
int npu_cal_section_1_1::generate_load_aco(std::ostream& out) {
  return write_block(CAL_HW_LOAD, out, true, false);
}
int npu_cal_section_1_1::generate_cub_aco(std::ostream& out) {
  return cub_aco_body(kNpuCalHw11, out);
}
int npu_cal_section_1_1::generate_store_aco(std::ostream& out) {
  return write_block(CAL_HW_STORE, out, true, false);
}
int npu_cal_section_1_1::generate_dmib_aco(std::ostream& out) {
  return write_block(CAL_HW_DMIB, out, true, false);
}
int npu_cal_section_1_1::generate_nonlb_aco(std::ostream& out) { return nonlb_aco_body(out); }

int npu_cal_section_1_1::generate_ccmb_ref_acs(std::ostream& out) {
  if (ccmb_) out << ".ccmb " << ccmb_->getName() << '\n';
  return 0;
}

int npu_cal_section_1_1::generate_lut_acs(std::ostream& out) {
  const bool has0 = HasImage(lut0_);
  const bool has1 = HasImage(lut1_);
  if (!has0 && !has1) return 0;
  out << "\n.section \".caldata\"\n";
  if (has0) {
    out << getName() << "_lut0_info_sec:\n";
    for (size_t i = 0; i + kLut0EntryBytes <= lut0_->size(); i += kLut0EntryBytes) {
      out << ".half 0x";
      WriteHexBytesDescending(out, *lut0_, i, kLut0EntryBytes);
      out << '\n';
    }
  }
  if (has1) {
    out << getName() << "_lut1_info_sec:\n";
    for (size_t i = 0; i + kLut1EntryBytes <= lut1_->size(); i += kLut1EntryBytes) {
      out << ".quad 0x";
      WriteHexBytesDescending(out, *lut1_, i, kLut1EntryBytes);
      out << '\n';
    }
  }
  return 0;
}

int npu_cal_section_1_1::generate_lut_ref_acs(std::ostream& out) {
  if (HasImage(lut0_)) out << ".lut0 " << getName() << "_lut0_info_sec\n";
  if (HasImage(lut1_)) out << ".lut1 " << getName() << "_lut1_info_sec\n";
  return 0;
}

int npu_cal_section_1_1::generate(std::ostream& out) {
  const int status = generate_inst_obj();
  if (status != 0) return status;
  generate_lut_acs(out);
  if (ccmb_) ccmb_->generate(out);
  npu_section::generate(out);
  out << getName() << ":\n";
  generate_sigb_acs(out);
  generate_load_acs(out);
  generate_cub_acs(out);
  generate_nonlb_acs(out);
  generate_store_acs(out);
  generate_dmib_acs(out);
  generate_ccmb_ref_acs(out);
  generate_lut_ref_acs(out);
  out << ".calcfg_end_of_label " << getName() << '\n';
  return 0;
}

int npu_cal_section_1_1::generateAcoSection(std::ostream& out) {
  return aco_program(kNpuCalHw11, out, 0);
}

int npu_cal_section_1_1::aco_program(const npu_cal_hw_traits& hw, std::ostream& out,
                                     uint32_t pad_bytes) {
  const int generated = generate_inst_obj();
  if (generated != 0) return generated;
  WriteCodeWord(hw, out, kStartCode, kStartKind);
  int status = generate_sigb_aco(out);
  status |= generate_load_aco(out);
  status |= generate_cub_aco(out);
  status |= generate_nonlb_aco(out);
  status |= generate_store_aco(out);
  status |= generate_dmib_aco(out);
  if (!ccmb_) return -4;

  std::vector<int8_t>& block = ccmb_->GetCcmbvector();
  block.clear();  // one block per program, however often it is written
  status |= ccmb_->generate_ccmb_aco(out);
  const auto lut_words = [&](const std::vector<uint8_t>* lut, uint32_t entry_bytes,
                             uint32_t kind) {
    if (!HasImage(lut)) return;
    for (uint32_t i = 0; (i + 1) * entry_bytes <= lut->size(); ++i) {
      uint64_t entry = 0;
      for (uint32_t b = 0; b < entry_bytes; ++b) {
        entry |= static_cast<uint64_t>((*lut)[i * entry_bytes + b]) << (8 * b);
      }
      Word128 w;
      w.set(0, 8 * entry_bytes, entry);
      w.tail(hw, i, kind);
      w.write(out);
    }
  };
  lut_words(lut0_, kLut0EntryBytes, kLut0Kind);
  lut_words(lut1_, kLut1EntryBytes, kLut1Kind);

  const auto byte_at = [&](size_t i) { return static_cast<uint8_t>(block[i]); };
  uint64_t ccmb = 0;
  for (size_t i = 0; i < 6; ++i) ccmb |= static_cast<uint64_t>(byte_at(i)) << (8 * i);
  ccmb |= static_cast<uint64_t>(byte_at(6) & 0x7u) << 48;
  const uint32_t scale = static_cast<uint32_t>(byte_at(8)) |
                         static_cast<uint32_t>(byte_at(9)) << 8 |
                         static_cast<uint32_t>(byte_at(10)) << 16;
  Word128 d0;
  d0.set(0, 16, sigb_mask_);
  d0.set(16, 51, ccmb);
  d0.set(67, hw.descriptor0_scale_bits, scale);
  d0.tail(hw, 0, kDescriptorKind);
  d0.write(out);
  Word128 d1;
  d1.set(0, 32, LaneMask(full_valid_mask_, nonlb_valid_val_));
  d1.tail(hw, hw.descriptor1_index, kDescriptorKind);
  d1.write(out);
  WriteCodeWord(hw, out, kEndCode, kEndKind);
  for (uint32_t i = 0; i < pad_bytes; ++i) out.put(static_cast<char>(0xFF));
  return status;
}

int npu_cal_section_1_1::record_size() const {
  int size = kHeaderBytes + kFixedWords * kWordBytes;
  for (uint32_t type = 0; type < kNpuCalSourceSlots; ++type) {
    const npu_cal_data_source* s = data_source(static_cast<int>(type));
    if (s != nullptr && s->loop_count > 0) size += kSigBytes * ((s->loop_count + 3) / 4);
  }
  for (const auto& loader : loader_) {
    if (loader) size += kWordBytes * loader->entry_count;
  }
  if (op_) {
    for (int32_t i = 0; i < op_->entry_count; ++i) {
      if (op_->entry[i].op_a != static_cast<uint32_t>(kNoSource)) size += kWordBytes;
    }
  }
  for (const auto& activation : activation_) {
    if (activation) size += kNlBytes * activation->entry_count;
  }
  for (uint32_t dest = 0; dest < kNpuCalSourceSlots; ++dest) {
    if (!store_[dest]) continue;
    // One store per non-linear instruction of the destination.
    const npu_cal_activation* a = activation(static_cast<int>(dest));
    size += kWordBytes * (a != nullptr ? a->entry_count : 1);
  }
  npu_cal_ins_predicate dmib{};
  if (derive_dmib_predicate(dmib) > 0) size += kWordBytes;
  return size;
}

int npu_cal_section_1_1::lut_size() const {
  int size = 0;
  if (HasImage(lut0_)) size += kWordBytes * static_cast<int>(lut0_->size() / kLut0EntryBytes);
  if (HasImage(lut1_)) size += kWordBytes * static_cast<int>(lut1_->size() / kLut1EntryBytes);
  return size;
}

int npu_cal_section_1_1::get_size(int& size) {
  size = record_size() + lut_size();
  return 0;
}
