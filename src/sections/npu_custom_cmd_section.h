#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "graph/ozm_nn_export.h"
#include "sections/npu_custom_tensor.h"
#include "sections/npu_data_type.h"
#include "sections/npu_section.h"

// The description of an operation that the accelerator's firmware carries
// out itself: its opcode, its 32-bit parameters and a record per input and
// output tensor. The block holds one patch record per tensor, for the word
// that receives the tensor's buffer address when the network is loaded.
//
// Block, little-endian u32 words: opcode, parameter count, input count,
// output count, the parameters, then the record of each valid input in slot
// order and of each valid output. A tensor record is id, type, dimension
// count n, record size (40 + 4n + 16m for m layout entries), the shape,
// quantisation type, offset and scale, the layout entries, memory size,
// buffer id and the address word.
class OZM_NN_EXPORT npu_custom_cmd_section : public npu_section {
 public:
  // Each data item but the output has an input slot of its own, indexed by
  // npu_data_type; slot 4 stays unused.
  static constexpr uint32_t kInputSlots = npu_data_type_count;

  npu_custom_cmd_section(std::string name, uint32_t opcode);
  ~npu_custom_cmd_section() override;

  int generate(std::ostream& out) override;
  // 0, or -4 when the block would not fit in 2^31 - 1 bytes.
  int generateAcoSection(std::ostream& out) override;
  // Stores the block's size; 0, or -4 when it would not fit in an int.
  int get_size(int& size) override;
  // Appends the values to the parameters; 0.
  virtual int configure_op_params(const std::vector<uint32_t>& params);

  // Copies the tensor into the input slot of the role, or appends it as the
  // output (role 4). 0; -4 for a role above 5, a second output or a record
  // that would not fit.
  int configure_tensor(npu_data_type role, const npu_custom_tensor& tensor);
  // Sets the byte address and the symbolic address of the role's tensor. 0;
  // -4 for an input slot that holds no tensor, an output not configured yet
  // or a role above 5.
  int configure_mem_info(npu_data_type role, uint32_t address, const std::string& symbol);
  // Creates the patch record of every valid tensor; call once, after every
  // tensor, parameter and address is set. 0; -4, with nothing changed, when
  // a valid tensor has no symbolic address or one of another form, or when
  // the block would not fit.
  int configure_patch_info();
  // Reads the tensor's symbolic address into its buffer id and offset and
  // adds its patch record at location. 0, or -4 (nothing changed) for a
  // missing address or one of another form.
  int configure_tensor_patch_info(npu_custom_tensor& tensor, uint32_t location);
  // Adds the tensor's record size to size; 0, or -4 when the sum would not
  // fit in an int (size unchanged).
  static int get_tensor_size(int& size, const npu_custom_tensor& tensor);
  int generate_tensor_aco(std::ostream& out, const npu_custom_tensor& tensor);
  // The value's four bytes, as the block holds a float.
  static void write_custom_aco(std::ostream& out, float value);
  int generate_tensor_acs(std::ostream& out, const npu_custom_tensor& tensor);

 private:
  bool block_size(uint64_t& size) const;
  // Keeps a copy of text in storage and points the tensor at it.
  static void adopt_name(npu_custom_tensor& tensor, std::string& storage, const char* text);

  uint32_t opcode_;
  std::vector<uint32_t> params_;
  std::vector<npu_custom_tensor> inputs_;
  std::vector<npu_custom_tensor> outputs_;  // at most one
  // The texts the tensors' mem_addr_name point at; the section does not
  // move (it cannot be copied), so the pointers stay valid.
  std::string input_names_[kInputSlots];
  std::string output_name_;
};
