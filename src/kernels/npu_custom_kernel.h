#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "kernels/npu_kernel.h"
#include "sections/npu_custom_cmd_section.h"

// A layer that the accelerator's firmware carries out itself. The kernel
// builds no DMA or compute-array program: it owns the custom-command block
// that describes the operation and a one-step CPC program that hands the
// block to the firmware. The custom target fills the block's tensors and
// parameters; memory planning gives the kernel its items' addresses, which
// it writes into the block when it is built.
class OZM_NN_EXPORT npu_custom_kernel : public npu_kernel {
 public:
  npu_custom_kernel(const std::string& name, uint32_t opcode);
  ~npu_custom_kernel() override;

  // -4 before the sections are built. The comment block, the CPC program
  // and the custom block; only the CPC program's status counts.
  int generate_acs(std::ostream& os) override;
  int get_npu_obj(npu_bin_obj& obj) override;
  // Only initialize(true) does anything, and only once it has succeeded:
  // the compression addresses, the block's addresses and patch records, the
  // CPC program, stopping at the first failure.
  int initialize(bool final) override;
  // The firmware accumulates on its own; the outputs are left alone.
  int accumulator_info(int& bits, float& scale) const override;
  int init_cpc() override;
  int init_dma() override;
  int init_cal() override;

  // Gives every configured item without a layout of its producer the
  // firmware's default layout: 32-channel blocks innermost, then x, the
  // channel blocks and y. The item still counts as laid out by nobody.
  virtual int setup_data_layout();
  // Appends the values to the block's parameters; 0.
  virtual int configure_op_params(const std::vector<uint32_t>& params);
  // Writes each configured item's address into its tensor of the block and
  // computes the block's patch records. -4 when an item other than the
  // output has no tensor in the block (the other items are still written).
  virtual int init_custom();

  // The status of the block's configure_tensor.
  int configure_tensor(npu_data_type type, const npu_custom_tensor& tensor);

 private:
  npu_custom_cmd_section custom_;
};
