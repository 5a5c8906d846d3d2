#include "sections/npu_cpc_section.h"

#include <ostream>
#include <utility>

#include "sections/npu_cpc_command.h"

namespace {

constexpr npu_cpc_section::step kDefaultProgram[] = {
    &npu_cpc_section::do_reset_dma,
    &npu_cpc_section::do_config_dma,
    &npu_cpc_section::do_reset_tcm_cub_cal,
    &npu_cpc_section::do_config_cal,
    &npu_cpc_section::do_start_wait_sync_dma,
    &npu_cpc_section::do_start_dma,
    &npu_cpc_section::do_start_cal,
    &npu_cpc_section::do_wait_dma,
    &npu_cpc_section::do_wait_cal,
    &npu_cpc_section::do_wait_dma_output,
};

constexpr npu_cpc_section::step kCustomProgram[] = {
    &npu_cpc_section::do_custom,
};

// The DMA units in program order: the input channels, then the output.
constexpr npu_cpc_configure_type kDmaUnits[] = {
    NPU_CPC_DMA_INPUT, NPU_CPC_DMA_WEIGHT, NPU_CPC_DMA_BIAS,
    NPU_CPC_DMA_COEFF, NPU_CPC_DMA_INPUT2, NPU_CPC_DMA_OUTPUT,
};

bool IsInputChannel(npu_cpc_configure_type type) { return type < NPU_CPC_DMA_OUTPUT; }

}  // namespace

npu_cpc_section::npu_cpc_section(std::string name, bool custom)
    : npu_section(NPU_SECTION_CPCCMD, std::move(name)),
      program_(custom ? kCustomProgram : kDefaultProgram),
      program_length_(custom ? sizeof kCustomProgram / sizeof kCustomProgram[0]
                             : sizeof kDefaultProgram / sizeof kDefaultProgram[0]) {}

npu_cpc_section::~npu_cpc_section() = default;

void npu_cpc_section::clear() {
  for (npu_cpc_config_data& unit : config_) unit = npu_cpc_config_data{};
  entry_count_ = 0;
  for (uint32_t& address : config_addr_) address = 0;
  size_ = 4;
  cpc_opt_ = false;
  patches().clear();
}

int npu_cpc_section::generate(std::ostream& out) { return do_process(out, kTextMode); }

int npu_cpc_section::generateAcoSection(std::ostream& out) { return do_process(out, kBinaryMode); }

int npu_cpc_section::get_size(int& size) {
  // Size mode writes nothing; the stream only completes the step signature.
  std::ostream discard(nullptr);
  const int status = do_process(discard, kSizeMode);
  size = static_cast<int>(size_);
  return status;
}

int npu_cpc_section::configure(npu_cpc_configure_type type, const npu_cpc_config_data& data) {
  if (type >= kUnitCount) return -1;
  // Every valid input channel is waited for through its done bit and may be
  // started through its group-start bit; both exist for channels 0 to 4 only.
  if (data.valid && IsInputChannel(type) && data.channel > npu_cpc_command::kMaxInputChannel) {
    return -4;
  }
  config_[type] = data;
  return 0;
}

int npu_cpc_section::setConfigCpcAddr(npu_cpc_configure_type type, uint32_t address) {
  if (type >= kUnitCount) return -1;
  config_addr_[type] = address;
  return 0;
}

void npu_cpc_section::setCpcOpt(int option) { cpc_opt_ = option != 0; }

int npu_cpc_section::get_entry_count(int& count) const {
  count = static_cast<int>(entry_count_);
  return 0;
}

int npu_cpc_section::do_process(std::ostream& out, int mode) {
  if (mode == kSizeMode) {
    // Counting starts from the lead word every time, so sizing is repeatable.
    const npu_cpc_command lead = npu_cpc_command::lead();
    size_ = lead.byte_size();
    entry_count_ = 1;
  } else if (mode == kTextMode) {
    const int status = npu_section::generate(out);
    if (status != 0) return status;
  }
  int status = 0;
  for (size_t i = 0; i < program_length_ && status == 0; ++i) {
    status = (this->*program_[i])(out, mode);
  }
  return status;
}

int npu_cpc_section::write(std::ostream& out, int mode, const npu_cpc_command& command) {
  switch (mode) {
    case kSizeMode:
      size_ += command.byte_size();
      ++entry_count_;
      return 0;
    case kTextMode:
      return command.write_acs(out);
    case kBinaryMode:
      return command.write_aco(out);
    default:
      return 0;
  }
}

npu_cpc_command npu_cpc_section::wait_for(npu_cpc_configure_type type) const {
  if (type == NPU_CPC_CAL) return npu_cpc_command::wait_cal_cfg_done();
  if (type == NPU_CPC_DMA_OUTPUT) return npu_cpc_command::wait_dma_out_done();
  return npu_cpc_command::wait_dma_in_done(config_[type].channel);
}

uint32_t npu_cpc_section::start_dma_group_mask() const {
  uint32_t mask = 0;
  for (npu_cpc_configure_type type : kDmaUnits) {
    const npu_cpc_config_data& unit = config_[type];
    if (!unit.valid || unit.sync) continue;
    // configure keeps an input channel within the mask table.
    const uint32_t bit = IsInputChannel(type) ? unit.channel : npu_cpc_command::kOutputChannel;
    mask |= npu_cpc_start_dma_group_channel_mask[bit];
  }
  return mask;
}

int npu_cpc_section::do_reset_dma(std::ostream& out, int mode) {
  return write(out, mode, npu_cpc_command::reset(npu_cpc_command::kResetDma));
}

int npu_cpc_section::do_config_dma(std::ostream& out, int mode) {
  int status = 0;
  for (npu_cpc_configure_type type : kDmaUnits) {
    if (!config_[type].valid) continue;
    status |= write(out, mode, npu_cpc_command::config_dma(type, config_[type], config_addr_[type]));
  }
  return status;
}

int npu_cpc_section::do_reset_tcm_cub_cal(std::ostream& out, int mode) {
  return write(out, mode,
               npu_cpc_command::reset(npu_cpc_command::kResetTcm | npu_cpc_command::kResetCub |
                                      npu_cpc_command::kResetCal));
}

int npu_cpc_section::do_config_cal(std::ostream& out, int mode) {
  if (!config_[NPU_CPC_CAL].valid) return 0;
  int status = write(out, mode,
                     npu_cpc_command::config_cal(config_[NPU_CPC_CAL], config_addr_[NPU_CPC_CAL]));
  status |= write(out, mode, wait_for(NPU_CPC_CAL));
  return status;
}

int npu_cpc_section::do_start_wait_sync_dma(std::ostream& out, int mode) {
  int status = 0;
  for (npu_cpc_configure_type type : kDmaUnits) {
    if (!config_[type].valid || !config_[type].sync) continue;
    status |= write(out, mode, npu_cpc_command::start_dma(type, config_[type]));
    status |= write(out, mode, wait_for(type));
  }
  return status;
}

int npu_cpc_section::do_start_dma(std::ostream& out, int mode) {
  if (cpc_opt_) {
    // One group command even when no channel is left to start.
    return write(out, mode, npu_cpc_command::start_dma_group(start_dma_group_mask()));
  }
  int status = 0;
  for (npu_cpc_configure_type type : kDmaUnits) {
    if (!config_[type].valid || config_[type].sync) continue;
    status |= write(out, mode, npu_cpc_command::start_dma(type, config_[type]));
  }
  return status;
}

int npu_cpc_section::do_start_cal(std::ostream& out, int mode) {
  if (!config_[NPU_CPC_CAL].valid) return 0;
  return write(out, mode, npu_cpc_command::start_cal());
}

int npu_cpc_section::do_wait_dma(std::ostream& out, int mode) {
  int status = 0;
  for (npu_cpc_configure_type type : kDmaUnits) {
    // The output is waited for last, after the compute array.
    if (!IsInputChannel(type) || !config_[type].valid || config_[type].sync) continue;
    status |= write(out, mode, wait_for(type));
  }
  return status;
}

int npu_cpc_section::do_wait_cal(std::ostream& out, int mode) {
  if (!config_[NPU_CPC_CAL].valid) return 0;
  return write(out, mode, npu_cpc_command::wait_cal_done());
}

int npu_cpc_section::do_wait_dma_output(std::ostream& out, int mode) {
  // Also when the output was started and waited for on its own before.
  if (!config_[NPU_CPC_DMA_OUTPUT].valid) return 0;
  return write(out, mode, wait_for(NPU_CPC_DMA_OUTPUT));
}

int npu_cpc_section::do_custom(std::ostream& out, int mode) {
  return write(out, mode,
               npu_cpc_command::do_custom(config_[NPU_CPC_CUSTOM], config_addr_[NPU_CPC_CUSTOM]));
}

int npu_cpc_section::do_start_wait_sync_dma_opt(std::ostream& out, int mode) {
  int status = 0;
  for (npu_cpc_configure_type type : kDmaUnits) {
    if (!config_[type].valid || !config_[type].sync) continue;
    status |= write(out, mode, npu_cpc_command::start_wait_sync_dma(type, config_[type]));
  }
  return status;
}
