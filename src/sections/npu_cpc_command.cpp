#include "sections/npu_cpc_command.h"

#include <cstdio>
#include <ostream>

#include "isa/CodingBit.h"

const uint32_t npu_cpc_start_dma_group_channel_mask[6] = {
    0x00000001,  // channel 0
    0x00000002,  // channel 1
    0x00000004,  // channel 2
    0x00000008,  // channel 3
    0x10000000,  // channel 4
    0x00010000,  // output channel
};

namespace {

// What the listing shows after a command's mnemonic.
enum class Listing : uint8_t {
  none,            // nothing: the mnemonic and ";"
  reset_units,     // the reset units joined by '|'
  channel,         // "IN, " or "OUT, " and the unit's channel
  channel_name,    // as channel, then ", " and the unit's name
  name,            // the unit's name
  group_mask,      // "0x" and the mask in lower-case hexadecimal
  wait_condition,  // the condition that the operand's bit names
  unlisted,        // no line at all
};

struct CommandFormat {
  const char* mnemonic;
  uint16_t opcode;
  uint8_t operand_width;  // the operand field from bit 16; the rest is zero
  bool second_word;
  Listing listing;
};

enum FormatRow : uint32_t {
  kReset,
  kConfigDma,
  kConfigCal,
  kStartDma,
  kStartDmaGroup,
  kStartWaitSyncDma,
  kStartCal,
  kWait,
  kDoCustom,
  kLead,
};

constexpr CommandFormat kFormats[] = {
    {"reset", 0x0409, 4, false, Listing::reset_units},
    {"config_dma", 0x0803, 8, true, Listing::channel_name},
    {"config_cal", 0x0801, 0, true, Listing::name},
    {"start_dma", 0x0408, 16, false, Listing::channel},
    {"start_dma_group", 0x0890, 16, true, Listing::group_mask},
    {"start_wait_sync_dma", 0x0491, 16, false, Listing::channel},
    {"start_cal", 0x0402, 0, false, Listing::none},
    {"wait", 0x0404, 16, false, Listing::wait_condition},
    {"do_custom", 0x0892, 0, true, Listing::name},
    {"", 0x0480, 0, false, Listing::unlisted},
};
static_assert(sizeof kFormats / sizeof kFormats[0] == kLead + 1, "one row per command");

// The reset units in the listing's order; the word holds them in the reverse
// order (bit 16 the compute array, bit 19 the DMA).
struct ResetUnit {
  const char* name;
  uint32_t unit;  // npu_cpc_command::kReset*
  uint32_t word_bit;
};

constexpr ResetUnit kResetUnits[] = {
    {"dma", npu_cpc_command::kResetDma, 0x8},
    {"tcm", npu_cpc_command::kResetTcm, 0x4},
    {"cub", npu_cpc_command::kResetCub, 0x2},
    {"cal", npu_cpc_command::kResetCal, 0x1},
};

// A wait sets exactly one bit of its first word.
struct WaitCondition {
  uint32_t bit;
  const char* text;
};

constexpr WaitCondition kWaitConditions[] = {
    {16, "cal_cfg_done"},
    {17, "dma_out_done"},
    {18, "dma_0_in_done"},
    {19, "dma_1_in_done"},
    {20, "dma_2_in_done"},
    {21, "dma_3_in_done"},
    {22, "dma_4_in_done"},
    {23, "cal_done"},
};

constexpr uint32_t kCalCfgDoneCondition = 0;
constexpr uint32_t kDmaOutDoneCondition = 1;
constexpr uint32_t kDmaInDoneCondition = 2;  // + the channel
constexpr uint32_t kCalDoneCondition = 7;

constexpr uint32_t WaitOperand(uint32_t condition) {
  return 1u << (kWaitConditions[condition].bit - 16);
}

uint32_t WordChannel(npu_cpc_configure_type type, const npu_cpc_config_data& unit) {
  return type == NPU_CPC_DMA_OUTPUT ? npu_cpc_command::kOutputChannel : unit.channel;
}

}  // namespace

npu_cpc_command::npu_cpc_command(uint32_t format, uint32_t operand, uint32_t second)
    : format_(format), operand_(operand), second_(second) {}

npu_cpc_command npu_cpc_command::reset(uint32_t units) {
  uint32_t word = 0;
  for (const ResetUnit& r : kResetUnits) {
    if (units & r.unit) word |= r.word_bit;
  }
  return npu_cpc_command(kReset, word, 0);
}

npu_cpc_command npu_cpc_command::config_dma(npu_cpc_configure_type type,
                                            const npu_cpc_config_data& unit, uint32_t address) {
  npu_cpc_command c(kConfigDma, WordChannel(type, unit), address);
  c.output_ = type == NPU_CPC_DMA_OUTPUT;
  c.channel_ = unit.channel;
  c.name_ = unit.name;
  return c;
}

npu_cpc_command npu_cpc_command::config_cal(const npu_cpc_config_data& unit, uint32_t address) {
  npu_cpc_command c(kConfigCal, 0, address);
  c.name_ = unit.name;
  return c;
}

npu_cpc_command npu_cpc_command::start_dma(npu_cpc_configure_type type,
                                           const npu_cpc_config_data& unit) {
  npu_cpc_command c(kStartDma, WordChannel(type, unit), 0);
  c.output_ = type == NPU_CPC_DMA_OUTPUT;
  c.channel_ = unit.channel;
  return c;
}

npu_cpc_command npu_cpc_command::start_dma_group(uint32_t mask) {
  return npu_cpc_command(kStartDmaGroup, mask & 0xFFFF, mask >> 16);
}

npu_cpc_command npu_cpc_command::start_wait_sync_dma(npu_cpc_configure_type type,
                                                     const npu_cpc_config_data& unit) {
  npu_cpc_command c = start_dma(type, unit);
  c.format_ = kStartWaitSyncDma;
  return c;
}

npu_cpc_command npu_cpc_command::start_cal() { return npu_cpc_command(kStartCal, 0, 0); }

npu_cpc_command npu_cpc_command::wait_cal_cfg_done() {
  return npu_cpc_command(kWait, WaitOperand(kCalCfgDoneCondition), 0);
}

npu_cpc_command npu_cpc_command::wait_dma_out_done() {
  return npu_cpc_command(kWait, WaitOperand(kDmaOutDoneCondition), 0);
}

npu_cpc_command npu_cpc_command::wait_dma_in_done(uint32_t channel) {
  // A channel without a done bit gives a wait without a condition, which
  // both writers refuse.
  const uint32_t operand =
      channel <= kMaxInputChannel ? WaitOperand(kDmaInDoneCondition + channel) : 0;
  return npu_cpc_command(kWait, operand, 0);
}

npu_cpc_command npu_cpc_command::wait_cal_done() {
  return npu_cpc_command(kWait, WaitOperand(kCalDoneCondition), 0);
}

npu_cpc_command npu_cpc_command::do_custom(const npu_cpc_config_data& unit, uint32_t address) {
  npu_cpc_command c(kDoCustom, 0, address);
  c.name_ = unit.name;
  return c;
}

npu_cpc_command npu_cpc_command::lead() { return npu_cpc_command(kLead, 0, 0); }

uint32_t npu_cpc_command::byte_size() const { return kFormats[format_].second_word ? 8 : 4; }

int npu_cpc_command::write_aco(std::ostream& out) const {
  const CommandFormat& f = kFormats[format_];
  if (f.listing == Listing::wait_condition && operand_ == 0) return -4;
  CodingBit bits;
  int status = bits.PushBits(f.opcode, 16);
  uint32_t used = 16;
  if (f.operand_width != 0) {
    status |= bits.PushBits(operand_, f.operand_width);
    used += f.operand_width;
  }
  if (used < 32) status |= bits.PushBits(0, static_cast<int>(32 - used));
  if (f.second_word) status |= bits.PushBits(second_, 32);
  if (status != 0) return -6;
  bits.GetCodingBits(out);
  return 0;
}

int npu_cpc_command::write_acs(std::ostream& out) const {
  const CommandFormat& f = kFormats[format_];
  if (f.listing == Listing::unlisted) return 0;
  out << f.mnemonic;
  if (f.listing != Listing::none) out << ' ';
  switch (f.listing) {
    case Listing::reset_units: {
      const char* separator = "";
      for (const ResetUnit& r : kResetUnits) {
        if ((operand_ & r.word_bit) == 0) continue;
        out << separator << r.name;
        separator = "|";
      }
      break;
    }
    case Listing::channel:
    case Listing::channel_name:
      out << (output_ ? "OUT, " : "IN, ") << channel_;
      if (f.listing == Listing::channel_name) out << ", " << (name_ ? name_ : "");
      break;
    case Listing::name:
      out << (name_ ? name_ : "");
      break;
    case Listing::group_mask: {
      char hex[16];
      std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>((second_ << 16) | operand_));
      out << hex;
      break;
    }
    case Listing::wait_condition: {
      const WaitCondition* condition = nullptr;
      for (const WaitCondition& w : kWaitConditions) {
        if (operand_ == 1u << (w.bit - 16)) condition = &w;
      }
      if (condition == nullptr) return -4;
      out << condition->text;
      break;
    }
    case Listing::none:
    case Listing::unlisted:
      break;
  }
  out << ";\n";
  return 0;
}
