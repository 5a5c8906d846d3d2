#include "kernels/npu_custom_kernel.h"

#include "sections/npu_cpc_section.h"

namespace {

constexpr uint32_t kChannelBlock = 32;

}  // namespace

npu_custom_kernel::npu_custom_kernel(const std::string& name, uint32_t opcode)
    : npu_kernel(name, NPU_OP_UNKNOWN), custom_(name + "_custom", opcode) {}

// The CPC program, released by the base, only borrows the block's name; it
// never reads it while being destroyed.
npu_custom_kernel::~npu_custom_kernel() = default;

int npu_custom_kernel::setup_data_layout() {
  for (uint32_t i = 0; i < npu_data_type_count; ++i) {
    const npu_data_type type = static_cast<npu_data_type>(i);
    if (!configured(type) || layout_configured(type)) {
      continue;
    }
    const npu_tensor_descriptor& d = desc(type);
    npu_data_layout_descriptor l;
    l.dim_count = 4;
    l.dims[0] = {NPU_DIM_NI, kChannelBlock, 0, 0};
    l.dims[1] = {NPU_DIM_X, d.x, 0, 0};
    l.dims[2] = {NPU_DIM_NI, static_cast<uint32_t>((uint64_t{d.ni} + kChannelBlock - 1) / kChannelBlock), 0, 0};
    l.dims[3] = {NPU_DIM_Y, d.y, 0, 0};
    set_layout(type, l);
  }
  return 0;
}

int npu_custom_kernel::configure_op_params(const std::vector<uint32_t>& params) {
  return custom_.configure_op_params(params);
}

int npu_custom_kernel::configure_tensor(npu_data_type type, const npu_custom_tensor& tensor) {
  return custom_.configure_tensor(type, tensor);
}

int npu_custom_kernel::accumulator_info(int&, float&) const { return 0; }

int npu_custom_kernel::init_dma() { return 0; }

int npu_custom_kernel::init_cal() { return 0; }

int npu_custom_kernel::initialize(bool final) {
  if (!final || is_initialized()) {
    return 0;
  }
  int status = init_kwyf_addr();
  if (status == 0) {
    status = init_custom();
  }
  if (status == 0) {
    status = init_cpc();
  }
  set_initialized(status == 0);
  return status;
}

int npu_custom_kernel::init_custom() {
  int status = 0;
  for (uint32_t i = 0; i < npu_data_type_count; ++i) {
    const npu_data_type type = static_cast<npu_data_type>(i);
    if (!configured(type)) {
      continue;
    }
    // The block refuses an input slot that holds no tensor with -4.
    const npu_mem_info& m = mem(type);
    status |= custom_.configure_mem_info(type, m.addr, m.addr_symbol);
  }
  return status | custom_.configure_patch_info();
}

int npu_custom_kernel::init_cpc() {
  if (!cpc_) {
    cpc_ = std::make_unique<npu_cpc_section>(get_name() + "_cpc", true);
  }
  npu_cpc_config_data data{};
  data.valid = true;
  data.channel = 0;
  data.name = custom_.getName().c_str();
  data.sync = false;
  return cpc_section()->configure(NPU_CPC_CUSTOM, data);
}

int npu_custom_kernel::generate_acs(std::ostream& os) {
  if (!cpc_) {
    return -4;
  }
  generate_acs_comment(os, 0);
  const int status = cpc_->generate(os);
  if (status != 0) {
    return status;
  }
  custom_.generate(os);
  return 0;
}

int npu_custom_kernel::get_npu_obj(npu_bin_obj& obj) {
  obj = npu_bin_obj{};
  obj.cpc = cpc_section();
  obj.custom = &custom_;
  return 0;
}
