#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "graph/ozm_nn_export.h"
#include "kernels/npu_activation_descriptor.h"
#include "kernels/npu_bin_obj.h"
#include "kernels/npu_data_descriptor_i.h"
#include "kernels/npu_data_layout_descriptor.h"
#include "kernels/npu_kernel_enums.h"
#include "kernels/npu_mem_info.h"
#include "kernels/npu_op_info.h"
#include "kernels/npu_param_value_set.h"
#include "kernels/npu_perf_data.h"
#include "kernels/npu_tensor_descriptor.h"
#include "kernels/npu_tiling_descriptor_i.h"

class npu_cal_section;
class npu_cpc_section;
class npu_dma_section;
class npu_mem_model;
class npu_section;
struct npu_dma_ddr_info;
struct npu_dma_kwyf;

// One implementation of one layer on the accelerator. A target describes
// the layer (data items, activation, padding, stride); the performance model
// sets tiling candidates and asks for their scores; the chosen candidate
// then builds its command sections, which the kernel owns.
//
// Calling order: configure; for each candidate set_param..., initialize(false)
// and, when it returns 0, get_perf; for the winner set_param...,
// initialize(false); get_data_layout; config_data_mem_info; initialize(true);
// get_npu_obj / generate_acs / dump_op_info.
class OZM_NN_EXPORT npu_kernel {
 public:
  npu_kernel(const std::string& name, npu_op_type op_type);
  virtual ~npu_kernel();
  npu_kernel(const npu_kernel&) = delete;
  npu_kernel& operator=(const npu_kernel&) = delete;

  // The layer's ".acs" listing: the comment block, then the CAL, DMA and
  // CPC sections' text. Stops at the first section that fails.
  virtual int generate_acs(std::ostream& os);
  virtual int generate_acs_comment(std::ostream& os, int n);
  virtual int get_npu_obj(npu_bin_obj& obj);
  // false: derive and check the tiling of the current parameters (0 when
  // viable). true: derive it again and build the sections, unless they are
  // built already. A kernel whose sections follow the last parameters set
  // starts every initialize with follow_new_parameters(), so its next
  // initialize(true) builds again. A build writes into the sections an
  // earlier build made (the assembler may hold them) from cleared words:
  // the same parameters give the same words, new ones new words.
  virtual int initialize(bool final);
  virtual int config_data_mem_info(npu_data_type type, const npu_mem_info& info);
  virtual int get_data_mem_info(npu_data_type type, npu_mem_info& info) const;
  virtual int config_data(npu_data_type type, const npu_tensor_descriptor& desc);
  virtual int set_algo_config(npu_algo_config_type word, uint32_t value);
  // Deletes the sections; descriptors, layouts and parameters stay.
  virtual void reset();
  virtual const char* get_op_name() const;
  virtual int get_data_layout(npu_data_type type, npu_data_layout_descriptor& layout);
  virtual int config_data_layout(npu_data_type type, const npu_data_layout_descriptor& layout);
  virtual int get_data_tensor_info(npu_data_type type, npu_tensor_descriptor& desc) const;
  virtual int set_param(uint32_t key, uint32_t value);
  virtual npu_param_space& get_param_space();
  virtual npu_perf_data& get_perf(npu_mem_model& mem_model);
  virtual int get_op_info(npu_op_info& info) const;
  virtual void dump(std::ostream& os) const;
  virtual int accumulator_info(int& bits, float& scale) const = 0;
  virtual int get_implementation_id() const;
  virtual int enable_xtiling(bool flag);
  virtual bool xtiling_enabled() const;
  virtual int init_cpc();
  virtual int init_dma() = 0;
  virtual int init_cal() = 0;
  // Input rows or columns that consecutive tiles share: window minus stride.
  virtual uint32_t get_overlap(npu_data_type type, bool is_x) const;
  virtual uint32_t get_pad_bottom(npu_data_type type, bool is_x) const;

  // The performance-table row of the layer (one commented line).
  void dump_op_info(std::ostream& os) const;

  // Builds the sections of the current tiling, as initialize(true) will
  // once memory planning has placed the items, and drops them again: 0 when
  // that build succeeds. Items not placed yet stand in a placeholder
  // buffer, given through config_data_mem_info as memory planning gives
  // places; the places, the parameters, the parameter space and the
  // sections of an earlier build are left as they were, and the kernel is
  // unbuilt afterwards. For tilings from
  // outside (a caller's tuning row), which initialize(false) alone does
  // not check against every limit of the sections.
  int try_build();

  void configure_activation_data(const npu_activation_descriptor& activation);
  void configure_padding(uint32_t x, uint32_t y, npu_padding_type type);
  // Virtual: a deconvolution keeps its stride apart and convolves at 1, 1.
  virtual void configure_stride(uint32_t x, uint32_t y);
  void get_stride(uint32_t& x, uint32_t& y) const;
  void get_padding(uint32_t& x, uint32_t& y) const;
  const std::string& get_name() const { return name_; }
  void set_name(const std::string& name) { name_ = name; }
  npu_op_type get_op_type() const { return op_type_; }
  uint32_t get_param(uint32_t key) const {
    return key < npu_param_key_count ? params_[key] : npu_param_unset;
  }
  bool is_initialized() const { return initialized_; }
  // Storage for the candidates, passed from one kernel's search to the
  // next so that no search grows its list from nothing. A kernel that holds
  // no candidates takes `storage`, emptied, for the ones get_param_space()
  // will make (false, and both left as they are, for one that holds some);
  // give_back_param_storage() returns it with them and leaves the kernel
  // holding none again.
  bool borrow_param_storage(npu_param_space& storage) {
    if (!param_space_.empty()) {
      return false;
    }
    storage.clear();
    param_space_.swap(storage);
    return true;
  }
  void give_back_param_storage(npu_param_space& storage) {
    param_space_.swap(storage);
    param_space_.clear();
  }
  // Tilings the last parameter-space search looked at, those it skipped at
  // once included. Every search starts from the largest tile its TCMs can
  // hold, so the count is bounded by the TCMs, not by the layer's sizes.
  uint64_t search_steps() const { return search_steps_; }

  // CAL activation code of an activation type: 4, 2, 3, 6 for 0 to 3, else
  // -1.
  static int get_cal_activation_type(uint32_t activation_type);

 protected:
  bool configured(npu_data_type type) const { return data_configured_[type]; }
  const npu_tensor_descriptor& desc(npu_data_type type) const { return data_desc_[type]; }
  const npu_data_layout_descriptor& layout(npu_data_type type) const {
    return data_layout_[type];
  }
  bool layout_configured(npu_data_type type) const { return layout_configured_[type]; }
  // Kernels whose initialize does not run the base steps record the
  // outcome of their own build here.
  void set_initialized(bool value) { initialized_ = value; }
  // The first step of the initialize of every kernel whose sections follow
  // the last parameters set: the sections built so far no longer describe
  // them, so the next initialize(true) builds them again, in place.
  void follow_new_parameters() { initialized_ = false; }
  void set_layout(npu_data_type type, const npu_data_layout_descriptor& l) {
    data_layout_[type] = l;
  }
  npu_data_layout_descriptor& mutable_layout(npu_data_type type) { return data_layout_[type]; }
  // The item's layout cleared, for writing in place: what set_layout of a
  // value-initialised descriptor gives, without building one aside.
  npu_data_layout_descriptor& fresh_layout(npu_data_type type) {
    data_layout_[type] = npu_data_layout_descriptor{};
    return data_layout_[type];
  }
  const npu_mem_info& mem(npu_data_type type) const { return mem_info_[type]; }

  // Buffers of `unit` bytes that fit `capacity`, from `count` down: halving
  // on hardware 1.1, one by one on 2.0; 0 when none fits.
  static uint32_t cal_buf_count(uint32_t count, uint32_t unit, uint32_t capacity);
  // x * y * ni of the item, or with a layout the x and ni extents times y.
  uint32_t calculate_data_elements(npu_data_type type) const;
  // Inline: every tiling candidate of the convolution kernels asks it.
  bool is_16bit_mode() const {
    return (data_configured_[NPU_DATA_INPUT] && npu_is_16bit_quant(data_desc_[NPU_DATA_INPUT].quant)) ||
           (data_configured_[NPU_DATA_WEIGHT] && npu_is_16bit_quant(data_desc_[NPU_DATA_WEIGHT].quant));
  }

  // Moves every compressed item's data behind its metadata; -1 when a
  // compressed item has no metadata size.
  int init_kwyf_addr();

  // Shared DMA builders; each creates the item's section on first use and
  // returns the OR of the configuration statuses, or -4 for a tiling the
  // DMA cannot express (the section is then not attached).
  int init_dma_input_cfg(npu_data_type type, const npu_data_descriptor_i& dd, uint32_t slide_dir_0,
                         uint32_t slide_dir_1, const npu_tiling_descriptor_i& td,
                         bool no_y_overlap, uint32_t mode, bool re_concat);
  int init_1d_dma(npu_data_type type, uint32_t size, const npu_data_descriptor_i& dd,
                  uint32_t count);
  int init_dma_output_cfg(const npu_data_descriptor_i& dd, uint32_t slide_dir_0,
                          uint32_t slide_dir_1, const npu_tiling_descriptor_i& td,
                          bool clip_last_rows, uint32_t mode);
  uint32_t calc_input_offset_stride(uint32_t a, uint32_t bpv, uint32_t& row) const;
  // The DDR record of an item's transfer that starts `offset` bytes into
  // its buffer; the symbol text it points at lives in the kernel.
  npu_dma_ddr_info dma_ddr_record(npu_data_type type, uint32_t offset);
  // The compression record of a compressed item's transfer, addressed at
  // its metadata; the symbol text it points at lives in the kernel.
  npu_dma_kwyf dma_kwyf_record(npu_data_type type);

  // Sections, null until built; the typed views live with the builders.
  // A builder creates its section on first use and writes into it after.
  npu_dma_section* dma_section(npu_data_type type) const;
  npu_cal_section* cal_section() const;
  npu_cpc_section* cpc_section() const;
  // Every section built so far back to its state of construction, the
  // objects kept, before a build writes them again.
  void clear_sections();

  std::unique_ptr<npu_section> dma_[npu_data_type_count];
  std::unique_ptr<npu_section> cal_;
  std::unique_ptr<npu_section> cpc_;

  uint32_t algo_config_[npu_algo_config_count] = {1, 0};
  npu_activation_descriptor activation_{};
  uint32_t padding_x_ = 0;
  uint32_t padding_y_ = 0;
  uint32_t stride_x_ = 1;
  uint32_t stride_y_ = 1;
  npu_padding_type padding_type_ = NPU_PADDING_ZERO;
  npu_param_space param_space_;
  npu_perf_data perf_{};
  int32_t implementation_id_ = -1;
  uint64_t search_steps_ = 0;

 private:
  npu_op_type op_type_;
  std::string name_;
  npu_tensor_descriptor data_desc_[npu_data_type_count] = {};
  bool data_configured_[npu_data_type_count] = {};
  npu_mem_info mem_info_[npu_data_type_count];
  bool initialized_ = false;
  npu_data_layout_descriptor data_layout_[npu_data_type_count] = {};
  bool layout_configured_[npu_data_type_count] = {};
  // The item's data has been moved behind its metadata for the current
  // memory placement.
  bool kwyf_moved_[npu_data_type_count] = {};
  // The address texts the DMA sections point at: an item's symbol plus the
  // offset of its first valid element, and its metadata symbol. Only the
  // builders write them, so a later memory record cannot move the text
  // from under a section.
  std::string dma_symbol_[npu_data_type_count];
  std::string dma_meta_symbol_[npu_data_type_count];
  // Every tiling key exists from construction, unset until a candidate or
  // a tuning row sets it.
  std::array<uint32_t, npu_param_key_count> params_;
  bool xtiling_ = false;
};
