#include "kernels/npu_kernel.h"

#include <utility>

#include "kernels/npu_helper.h"
#include "sections/npu_hw.h"
#include "sections/npu_section.h"

namespace {

constexpr const char* kOpNames[npu_op_type_count] = {
    "CONVOLUTION",
    "MAX_POOL",
    "AVERAGE_POOL",
    "CMRN",
    "DEPTHWISE",
    "ELEMENTWISE_ADD",
    "ELEMENTWISE_SUB",
    "CONCAT",
    "RESHAPE",
    "SCALING",
    "DECONV",
    "ELEMENTWISE_MUL",
    "Unknown",
};

// CAL activation codes of activation types 0 to 3.
constexpr int kCalActivation[] = {4, 2, 3, 6};

bool valid_item(npu_data_type type) { return type < npu_data_type_count; }

}  // namespace

npu_kernel::npu_kernel(const std::string& name, npu_op_type op_type)
    : op_type_(op_type), name_(name) {
  params_.fill(npu_param_unset);
}

npu_kernel::~npu_kernel() { reset(); }

int npu_kernel::config_data(npu_data_type type, const npu_tensor_descriptor& d) {
  if (!valid_item(type)) {
    return -1;
  }
  data_desc_[type] = d;
  data_configured_[type] = true;
  return 0;
}

int npu_kernel::get_data_tensor_info(npu_data_type type, npu_tensor_descriptor& d) const {
  if (!valid_item(type) || !data_configured_[type]) {
    return -1;
  }
  d = data_desc_[type];
  return 0;
}

int npu_kernel::config_data_layout(npu_data_type type, const npu_data_layout_descriptor& l) {
  if (!valid_item(type) || !l.dim_count_valid()) {
    return -1;
  }
  data_layout_[type] = l;
  if (data_layout_[type].meta_size == 0 && data_desc_[type].compressed) {
    data_layout_[type].update_meta_size(npu_helper::get_bpv(data_desc_[type].quant));
  }
  layout_configured_[type] = true;
  return 0;
}

int npu_kernel::get_data_layout(npu_data_type type, npu_data_layout_descriptor& l) {
  if (!valid_item(type) || data_layout_[type].dim_count == 0 || !data_configured_[type]) {
    return -1;
  }
  if (data_desc_[type].compressed) {
    data_layout_[type].update_meta_size(npu_helper::get_bpv(data_desc_[type].quant));
  }
  l = data_layout_[type];
  return 0;
}

int npu_kernel::config_data_mem_info(npu_data_type type, const npu_mem_info& info) {
  if (!valid_item(type)) {
    return -1;
  }
  mem_info_[type] = info;
  kwyf_moved_[type] = false;
  return 0;
}

int npu_kernel::get_data_mem_info(npu_data_type type, npu_mem_info& info) const {
  if (!valid_item(type)) {
    return -1;
  }
  info = mem_info_[type];
  return 0;
}

void npu_kernel::configure_activation_data(const npu_activation_descriptor& activation) {
  activation_ = activation;
}

void npu_kernel::configure_padding(uint32_t x, uint32_t y, npu_padding_type type) {
  padding_x_ = x;
  padding_y_ = y;
  padding_type_ = type;
}

void npu_kernel::configure_stride(uint32_t x, uint32_t y) {
  stride_x_ = x;
  stride_y_ = y;
}

void npu_kernel::get_stride(uint32_t& x, uint32_t& y) const {
  x = stride_x_;
  y = stride_y_;
}

void npu_kernel::get_padding(uint32_t& x, uint32_t& y) const {
  x = padding_x_;
  y = padding_y_;
}

int npu_kernel::set_algo_config(npu_algo_config_type word, uint32_t value) {
  if (word >= npu_algo_config_count) {
    return -1;
  }
  algo_config_[word] = value;
  return 0;
}

uint32_t npu_kernel::get_overlap(npu_data_type type, bool is_x) const {
  if (type != NPU_DATA_INPUT || !data_configured_[NPU_DATA_WEIGHT]) {
    return 0;
  }
  const npu_tensor_descriptor& w = data_desc_[NPU_DATA_WEIGHT];
  const uint32_t window = is_x ? w.x : w.y;
  const uint32_t stride = is_x ? stride_x_ : stride_y_;
  // In u32: a stride past the window wraps to minus the rows or columns
  // that consecutive tiles skip, so that a tile's step, its size minus the
  // overlap, is still the output tile times the stride.
  return window - stride;
}

uint32_t npu_kernel::get_pad_bottom(npu_data_type, bool) const { return 0; }

int npu_kernel::set_param(uint32_t key, uint32_t value) {
  if (key >= npu_param_key_count) {
    return -1;
  }
  params_[key] = value;
  return 0;
}

npu_param_space& npu_kernel::get_param_space() { return param_space_; }

npu_perf_data& npu_kernel::get_perf(npu_mem_model&) { return perf_; }

int npu_kernel::get_op_info(npu_op_info& info) const {
  const npu_tensor_descriptor& in = data_desc_[NPU_DATA_INPUT];
  const npu_tensor_descriptor& out = data_desc_[NPU_DATA_OUTPUT];
  const npu_tensor_descriptor& w = data_desc_[NPU_DATA_WEIGHT];
  info = npu_op_info{};
  info.op = op_type_;
  info.input[0] = in.x;
  info.input[1] = in.y;
  info.input[2] = in.ni;
  info.output[0] = out.x;
  info.output[1] = out.y;
  info.output[2] = out.ni;
  info.kernel[0] = w.x;
  info.kernel[1] = w.y;
  info.kernel[2] = w.ni;
  info.kernel[3] = w.no;
  info.stride[0] = stride_x_;
  info.stride[1] = stride_y_;
  info.padding[0] = padding_x_;
  info.padding[1] = padding_y_;
  info.quant = (uint64_t{in.quant} << 6 & 0x1C0) | (uint64_t{w.quant} << 3 & 0x38) |
               (uint64_t{out.quant} & 7);
  return 0;
}

int npu_kernel::get_implementation_id() const { return implementation_id_; }

int npu_kernel::enable_xtiling(bool flag) {
  xtiling_ = flag;
  return 0;
}

bool npu_kernel::xtiling_enabled() const { return xtiling_; }

const char* npu_kernel::get_op_name() const {
  return op_type_ < npu_op_type_count ? kOpNames[op_type_] : kOpNames[NPU_OP_UNKNOWN];
}

int npu_kernel::get_cal_activation_type(uint32_t activation_type) {
  return activation_type < 4 ? kCalActivation[activation_type] : -1;
}

int npu_kernel::initialize(bool final) {
  if (!final || initialized_) {
    return 0;
  }
  // The sections of an earlier build (complete, for other parameters, or
  // failed part way) are the objects the assembler may already hold: they
  // are kept and cleared, so that the builders write fresh words into them
  // and never OR new fields into old ones. Which items a kernel moves
  // follows from its configuration, not from its tiling, so every section
  // kept is written again.
  clear_sections();
  int status = init_kwyf_addr();
  if (status == 0) {
    status = init_dma();
  }
  if (status == 0) {
    status = init_cal();
  }
  if (status == 0) {
    status = init_cpc();
  }
  initialized_ = status == 0;
  // The candidates are of no further use once the sections exist.
  param_space_.clear();
  param_space_.shrink_to_fit();
  return status;
}

int npu_kernel::try_build() {
  if (initialized_) {
    return 0;
  }
  const std::array<uint32_t, npu_param_key_count> params = params_;
  npu_param_space space = std::move(param_space_);
  // Sections of an earlier build, which the assembler may hold, stand
  // aside: the trial builds into sections of its own.
  std::unique_ptr<npu_section> kept_dma[npu_data_type_count];
  for (uint32_t i = 0; i < npu_data_type_count; ++i) {
    kept_dma[i] = std::move(dma_[i]);
  }
  std::unique_ptr<npu_section> kept_cal = std::move(cal_);
  std::unique_ptr<npu_section> kept_cpc = std::move(cpc_);
  npu_mem_info places[npu_data_type_count];
  bool moved[npu_data_type_count];
  npu_data_layout_descriptor layouts[npu_data_type_count];
  for (uint32_t i = 0; i < npu_data_type_count; ++i) {
    const npu_data_type item = static_cast<npu_data_type>(i);
    places[i] = mem_info_[i];
    moved[i] = kwyf_moved_[i];
    layouts[i] = data_layout_[i];
    // Through the kernel's own configuration, as memory planning places
    // items, so that what a kernel derives from its places (the order in
    // which the element-wise kernel reads its two inputs) is there too.
    if (mem_info_[i].addr_symbol.empty()) {
      npu_mem_info placeholder = mem_info_[i];
      placeholder.addr_symbol = "$_0+0";
      config_data_mem_info(item, placeholder);
    }
    kwyf_moved_[i] = false;
    // The metadata sizes the places will carry; computed on the build's
    // own copy, since a later tiling rewrites these layouts.
    if (data_desc_[i].compressed && data_layout_[i].dim_count != 0) {
      data_layout_[i].update_meta_size(npu_helper::get_bpv(data_desc_[i].quant));
    }
  }
  const int status = initialize(true);
  reset();
  for (uint32_t i = 0; i < npu_data_type_count; ++i) {
    if (mem_info_[i].addr_symbol != places[i].addr_symbol) {
      config_data_mem_info(static_cast<npu_data_type>(i), places[i]);
    }
    mem_info_[i] = places[i];
    kwyf_moved_[i] = moved[i];
    data_layout_[i] = layouts[i];
    dma_[i] = std::move(kept_dma[i]);
  }
  cal_ = std::move(kept_cal);
  cpc_ = std::move(kept_cpc);
  params_ = params;
  param_space_ = std::move(space);
  return status;
}

void npu_kernel::reset() {
  for (auto& section : dma_) {
    section.reset();
  }
  cal_.reset();
  cpc_.reset();
  initialized_ = false;
}

int npu_kernel::init_kwyf_addr() {
  int status = 0;
  for (uint32_t i = 0; i < npu_data_type_count; ++i) {
    if (!data_desc_[i].compressed || kwyf_moved_[i]) {
      continue;
    }
    const uint32_t meta = data_layout_[i].meta_size;
    if (static_cast<int32_t>(meta) <= 0) {
      status = -1;
      continue;
    }
    npu_mem_info& m = mem_info_[i];
    m.meta_addr = m.addr;
    m.meta_addr_symbol = m.addr_symbol;
    npu_helper::add_offset_to_addr_symbol(m.addr_symbol, meta);
    m.addr += meta;
    // Once per memory placement: a second build must not move the data
    // again.
    kwyf_moved_[i] = true;
  }
  return status;
}

uint32_t npu_kernel::cal_buf_count(uint32_t count, uint32_t unit, uint32_t capacity) {
  if (capacity == 0) {
    return 0;
  }
  const bool halve = npu_hw::VERSION == NPU_VERSION_1_1;
  while (count != 0 && uint64_t{count} * unit > capacity) {
    count = halve ? count >> 1 : count - 1;
  }
  return count;
}

uint32_t npu_kernel::calculate_data_elements(npu_data_type type) const {
  const npu_tensor_descriptor& d = data_desc_[type];
  const npu_data_layout_descriptor& l = data_layout_[type];
  if (l.dim_count == 0 || !l.dim_count_valid()) {
    return d.x * d.y * d.ni;
  }
  uint32_t x = 1;
  uint32_t ni = 1;
  for (int32_t i = 0; i < l.dim_count; ++i) {
    if (l.dims[i].dim == NPU_DIM_X) {
      x *= l.dims[i].extent();
    } else if (l.dims[i].dim == NPU_DIM_NI) {
      ni *= l.dims[i].extent();
    }
  }
  return x * ni * d.y;
}

