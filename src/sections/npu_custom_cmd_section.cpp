#include "sections/npu_custom_cmd_section.h"

#include <cstring>
#include <limits>
#include <ostream>
#include <utility>

#include "graph/ozm_nn_checked_size.h"
#include "sections/npu_symbolic_address.h"

namespace {

constexpr uint64_t kHeaderBytes = 16;
constexpr uint64_t kRecordFixedBytes = 40;
constexpr uint64_t kDimBytes = 4;
constexpr uint64_t kLayoutEntryBytes = 16;
// Sizes are reported as an int.
constexpr uint64_t kSizeLimit = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());

// 40 + 4n + 16m, or false when it would pass the size limit.
bool RecordSize(const npu_custom_tensor& tensor, uint64_t& size) {
  uint64_t shape = 0;
  uint64_t layout = 0;
  return ozm_nn_checked_size::mul(tensor.shape.size(), kDimBytes, kSizeLimit, shape) &&
         ozm_nn_checked_size::mul(tensor.layout.size(), kLayoutEntryBytes, kSizeLimit, layout) &&
         ozm_nn_checked_size::add(kRecordFixedBytes, shape, kSizeLimit, size) &&
         ozm_nn_checked_size::add(size, layout, kSizeLimit, size);
}

void PutWord(std::ostream& out, uint32_t word) {
  const char bytes[4] = {static_cast<char>(word & 0xFF), static_cast<char>((word >> 8) & 0xFF),
                         static_cast<char>((word >> 16) & 0xFF),
                         static_cast<char>((word >> 24) & 0xFF)};
  out.write(bytes, sizeof bytes);
}

// The tensors that have records, in block order: the valid input slots in
// slot order, then the valid output.
template <typename Tensors, typename Visit>
int ForEachRecord(Tensors& inputs, Tensors& outputs, Visit visit) {
  for (auto& t : inputs) {
    if (!t.valid) continue;
    const int status = visit(t);
    if (status != 0) return status;
  }
  for (auto& t : outputs) {
    if (!t.valid) continue;
    const int status = visit(t);
    if (status != 0) return status;
  }
  return 0;
}

uint32_t ValidCount(const std::vector<npu_custom_tensor>& tensors) {
  uint32_t count = 0;
  for (const npu_custom_tensor& t : tensors) count += t.valid ? 1 : 0;
  return count;
}

// What a tensor's symbolic address gives its record and its patch record.
struct ParsedAddress {
  npu_symbolic_address address;
  uint32_t buffer_id = 0;
};

// -4 for a missing address, or a signed one that is not "$_" with a decimal
// buffer id followed by a decimal count.
int ParseAddress(const npu_custom_tensor& tensor, ParsedAddress& parsed) {
  if (tensor.mem_addr_name == nullptr) return -4;
  if (!npu_symbolic_address::parse(tensor.mem_addr_name, parsed.address)) return -4;
  if (parsed.address.has_offset && !parsed.address.buffer_id(parsed.buffer_id)) return -4;
  return 0;
}

// An address without an offset leaves the buffer id as it was and points at
// the buffer's start.
void ApplyAddress(npu_custom_tensor& tensor, const ParsedAddress& parsed) {
  if (parsed.address.has_offset) {
    tensor.mem_buffer_id = parsed.buffer_id;
    tensor.mem_addr = static_cast<uint32_t>(parsed.address.addend);
  } else {
    tensor.mem_addr = 0;
  }
}

}  // namespace

npu_custom_cmd_section::npu_custom_cmd_section(std::string name, uint32_t opcode)
    : npu_section(NPU_SECTION_CUSTOMDATA, std::move(name)), opcode_(opcode), inputs_(kInputSlots) {}

npu_custom_cmd_section::~npu_custom_cmd_section() = default;

void npu_custom_cmd_section::adopt_name(npu_custom_tensor& tensor, std::string& storage,
                                        const char* text) {
  if (text == nullptr) {
    tensor.mem_addr_name = nullptr;
    return;
  }
  std::string copy(text);  // text may point into storage itself
  storage.swap(copy);
  tensor.mem_addr_name = storage.c_str();
}

int npu_custom_cmd_section::configure_op_params(const std::vector<uint32_t>& params) {
  params_.insert(params_.end(), params.begin(), params.end());
  return 0;
}

int npu_custom_cmd_section::configure_tensor(npu_data_type role, const npu_custom_tensor& tensor) {
  if (role > NPU_DATA_INPUT2) return -4;
  uint64_t record = 0;
  if (!RecordSize(tensor, record)) return -4;
  if (role == NPU_DATA_OUTPUT) {
    if (!outputs_.empty()) return -4;
    outputs_.push_back(tensor);
    adopt_name(outputs_.back(), output_name_, tensor.mem_addr_name);
    return 0;
  }
  inputs_[role] = tensor;
  adopt_name(inputs_[role], input_names_[role], tensor.mem_addr_name);
  return 0;
}

int npu_custom_cmd_section::configure_mem_info(npu_data_type role, uint32_t address,
                                               const std::string& symbol) {
  if (role > NPU_DATA_INPUT2) return -4;
  npu_custom_tensor* target = nullptr;
  std::string* storage = nullptr;
  if (role == NPU_DATA_OUTPUT) {
    if (outputs_.empty()) return -4;
    target = &outputs_.front();
    storage = &output_name_;
  } else {
    if (!inputs_[role].valid) return -4;
    target = &inputs_[role];
    storage = &input_names_[role];
  }
  target->mem_addr = address;
  adopt_name(*target, *storage, symbol.c_str());
  return 0;
}

bool npu_custom_cmd_section::block_size(uint64_t& size) const {
  uint64_t params = 0;
  if (!ozm_nn_checked_size::mul(params_.size(), 4, kSizeLimit, params) ||
      !ozm_nn_checked_size::add(kHeaderBytes, params, kSizeLimit, size)) {
    return false;
  }
  return ForEachRecord(inputs_, outputs_, [&size](const npu_custom_tensor& t) {
           uint64_t record = 0;
           return RecordSize(t, record) && ozm_nn_checked_size::add(size, record, kSizeLimit, size)
                      ? 0
                      : -4;
         }) == 0;
}

int npu_custom_cmd_section::get_size(int& size) {
  uint64_t bytes = 0;
  if (!block_size(bytes)) return -4;
  size = static_cast<int>(bytes);
  return 0;
}

int npu_custom_cmd_section::get_tensor_size(int& size, const npu_custom_tensor& tensor) {
  uint64_t record = 0;
  uint64_t sum = 0;
  if (size < 0 || !RecordSize(tensor, record) ||
      !ozm_nn_checked_size::add(static_cast<uint64_t>(size), record, kSizeLimit, sum)) {
    return -4;
  }
  size = static_cast<int>(sum);
  return 0;
}

int npu_custom_cmd_section::configure_patch_info() {
  uint64_t block = 0;
  if (!block_size(block)) return -4;
  // Every address is read before any record is made, so a refusal leaves
  // the section as it was.
  ParsedAddress parsed[kInputSlots + 1];
  size_t count = 0;
  int status = ForEachRecord(inputs_, outputs_, [&](const npu_custom_tensor& t) {
    return ParseAddress(t, parsed[count++]);
  });
  if (status != 0) return status;
  // Each tensor's address is the last word of its record; block_size has
  // bounded every record and offset below.
  uint64_t offset = kHeaderBytes + 4 * params_.size();
  size_t index = 0;
  return ForEachRecord(inputs_, outputs_, [&](npu_custom_tensor& t) {
    uint64_t record = 0;
    if (!RecordSize(t, record)) return -4;
    offset += record;
    ApplyAddress(t, parsed[index]);
    patches().push_back(
        parsed[index].address.patch_at(static_cast<uint32_t>(offset - 4), NPU_SECTION_CUSTOMDATA));
    ++index;
    return 0;
  });
}

int npu_custom_cmd_section::configure_tensor_patch_info(npu_custom_tensor& tensor,
                                                        uint32_t location) {
  ParsedAddress parsed;
  const int status = ParseAddress(tensor, parsed);
  if (status != 0) return status;
  ApplyAddress(tensor, parsed);
  patches().push_back(parsed.address.patch_at(location, NPU_SECTION_CUSTOMDATA));
  return 0;
}

void npu_custom_cmd_section::write_custom_aco(std::ostream& out, float value) {
  uint32_t bits = 0;
  static_assert(sizeof bits == sizeof value, "a float is one word");
  std::memcpy(&bits, &value, sizeof bits);
  PutWord(out, bits);
}

int npu_custom_cmd_section::generate_tensor_aco(std::ostream& out, const npu_custom_tensor& tensor) {
  uint64_t record = 0;
  if (!RecordSize(tensor, record)) return -4;
  PutWord(out, tensor.id);
  PutWord(out, tensor.type);
  PutWord(out, static_cast<uint32_t>(tensor.shape.size()));
  PutWord(out, static_cast<uint32_t>(record));
  for (uint32_t d : tensor.shape) PutWord(out, d);
  PutWord(out, tensor.quant_type);
  PutWord(out, static_cast<uint32_t>(tensor.quant_offset));
  write_custom_aco(out, tensor.quant_scale);
  for (const npu_custom_layout_per_dim& l : tensor.layout) {
    PutWord(out, static_cast<uint32_t>(l.dim_index));
    PutWord(out, static_cast<uint32_t>(l.left_pad));
    PutWord(out, static_cast<uint32_t>(l.valid_size));
    PutWord(out, static_cast<uint32_t>(l.stride));
  }
  PutWord(out, tensor.mem_size);
  PutWord(out, tensor.mem_buffer_id);
  PutWord(out, tensor.mem_addr);
  return 0;
}

int npu_custom_cmd_section::generateAcoSection(std::ostream& out) {
  uint64_t block = 0;
  if (!block_size(block)) return -4;
  PutWord(out, opcode_);
  PutWord(out, static_cast<uint32_t>(params_.size()));
  PutWord(out, ValidCount(inputs_));
  // Only the outputs that have records: the firmware reads that many.
  PutWord(out, ValidCount(outputs_));
  for (uint32_t p : params_) PutWord(out, p);
  return ForEachRecord(inputs_, outputs_, [&](const npu_custom_tensor& t) {
    return generate_tensor_aco(out, t);
  });
}

int npu_custom_cmd_section::generate_tensor_acs(std::ostream& out, const npu_custom_tensor& tensor) {
  out << "\tTensor ID = " << tensor.id << ";\n";
  out << "\tTensor Type = " << tensor.type << ";\n";
  out << "\tTensor Num of dims = " << tensor.shape.size() << ";\n";
  out << "\tTensor shape = \t";
  for (uint32_t d : tensor.shape) out << d << ", \t";
  out << "\n";
  out << "\tTensor quantization type = " << tensor.quant_type << ";\n";
  out << "\tTensor quantization offset = " << tensor.quant_offset << ";\n";
  out << "\tTensor quantization scale = " << tensor.quant_scale << ";\n";
  for (const npu_custom_layout_per_dim& l : tensor.layout) {
    out << "\tTensor layout : dim_index = " << l.dim_index << "\t left_pad = " << l.left_pad
        << "\t valid_size = " << l.valid_size << "\t stride = " << l.stride << ";\n";
  }
  out << "\tTensor layout mem_size = " << tensor.mem_size << ";\n";
  out << "\tTensor layout mem_addr = " << tensor.mem_addr << ";\n";
  out << "\tTensor layout mem_addr_name = "
      << (tensor.mem_addr_name != nullptr ? tensor.mem_addr_name : "") << ";\n";
  return 0;
}

int npu_custom_cmd_section::generate(std::ostream& out) {
  const int status = npu_section::generate(out);
  if (status != 0) return status;
  out << getName() << ":\n";
  out << "\tCustom Opcode : " << opcode_ << ";\n";
  out << "\tNum params : " << params_.size() << ";\n";
  for (size_t i = 0; i < params_.size(); ++i) out << "\tParam[" << i << "] = " << params_[i] << ";\n";
  out << "\tNum of Input tensors : " << ValidCount(inputs_) << ";\n";
  for (size_t k = 0; k < inputs_.size(); ++k) {
    if (!inputs_[k].valid) continue;
    out << "\tInput Tensor : " << k << ";\n";
    generate_tensor_acs(out, inputs_[k]);
  }
  out << "\tNum of output tensors : " << ValidCount(outputs_) << ";\n";
  for (size_t i = 0; i < outputs_.size(); ++i) {
    if (!outputs_[i].valid) continue;
    out << "\tOutput Tensor : " << i << ";\n";
    generate_tensor_acs(out, outputs_[i]);
  }
  out << ".custom_end_of_label " << getName() << "\n";
  return 0;
}
