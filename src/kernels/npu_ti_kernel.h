#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iosfwd>
#include <string>

#include "graph/ozm_nn_export.h"
#include "kernels/npu_kernel.h"
#include "kernels/npu_ti_kernel_params.h"
#include "sections/npu_cal_records.h"

// The per-channel ("ti") kernels: layers in which every output channel
// depends only on the same input channel (pooling, depthwise convolution,
// resizing). The base owns the family's whole tiling model: the layer
// geometry, the candidate tilings, the TCM buffer counts, the 16-bit
// multiply-accumulate (MAC16) mode, the score, the memory layouts, and the
// DMA sections and compute-array program built from per-item steps that
// the members fill in. Channels go in groups of 32; a tile is 32 channels
// by xout_slice output columns by a band of output rows.
//
// A member states its differences as small overrides: its weight tile, its
// weight and bias transfers and sources, its loader kinds and the two rows
// of its window operator (first tap, other taps).
class OZM_NN_EXPORT npu_ti_kernel : public npu_kernel {
 public:
  npu_ti_kernel(const std::string& name, npu_op_type op_type);
  ~npu_ti_kernel() override;

  int generate_acs_comment(std::ostream& os, int n) override;
  int initialize(bool final) override;
  npu_param_space& get_param_space() override;
  npu_perf_data& get_perf(npu_mem_model& mem_model) override;
  void dump(std::ostream& os) const override;
  int accumulator_info(int& bits, float& scale) const override;
  int init_dma() override;
  int init_cal() override;
  uint32_t get_overlap(npu_data_type type, bool is_x) const override;
  uint32_t get_pad_bottom(npu_data_type type, bool is_x) const override;

  void configure_padding(uint32_t x, uint32_t y, npu_padding_type type);
  void get_padding(uint32_t& x, uint32_t& y) const;
  void configure_stride(uint32_t x, uint32_t y) override;
  void get_stride(uint32_t& x, uint32_t& y) const;
  void configure_dilation(uint32_t x, uint32_t y);

  // Hardware 2.0, a depthwise layer, stride x 1.
  bool check_mac16_available() const;

  const ti_kernel_layer_param& layer_params() const { return layer_; }
  const ti_kernel_tiled_param& tiled_params() const { return tiled_; }
  bool tiled_ok() const { return tiled_ok_; }
  bool mac16() const { return mac16_; }
  bool output_rounds() const { return output_rounds_; }
  uint32_t k_buf() const { return k_buf_; }
  uint32_t k_tile_words() const { return k_tile_words_; }

 protected:
  // One row of the window operator.
  struct tap_operation {
    uint32_t kind;
    uint32_t op_b;
    uint32_t op_c;
    bool op_c_intlv;
  };

  // What the data-conversion thread may read while code generation
  // rebuilds the tiling: fixed by the last selection (initialize(false)),
  // never written by initialize(true).
  struct conversion_view {
    bool valid = false;
    bool mac16 = false;
    uint32_t num_macs = 0;
    uint32_t ni_lanes = 0;
    uint32_t ni_aligned = 0;
  };

  // The layer geometry, derived once; members add what they re-derive on
  // every call.
  virtual int initialize_layer_params(ti_kernel_layer_param& layer);
  // Bytes of one weight tile in TCM.
  virtual uint32_t get_kernel_tiling_size(int ni_slice) const = 0;
  virtual int setup_data_layout(npu_data_layout_descriptor* layouts);
  virtual int init_dma_input();
  virtual int init_dma_weight() = 0;
  virtual int init_dma_bias() = 0;
  virtual int init_dma_output();
  virtual int init_cal_data_source();
  virtual int init_cal_input_data_source();
  virtual int init_cal_weight_data_source() = 0;
  virtual int init_cal_bias_data_source() = 0;
  // The output in rows of tiles, or, with output rounds, in rounds of
  // whole output buffers.
  virtual int init_cal_output_data_source();
  virtual int init_cal_data_loader();
  virtual int init_cal_input_loader();
  virtual int init_cal_weight_loader() = 0;
  virtual int init_cal_bias_loader() = 0;
  virtual int init_cal_data_operator() = 0;
  // Added to the activation's first rounding value.
  virtual int activation_shift(int& shift) = 0;
  virtual int init_cal_activation();
  virtual int init_cal_data_store();
  virtual int check_constraint();
  // The output source produces a single row per tile.
  virtual bool single_output_row() const;

  bool set_ti_tcm_bpv(uint32_t mode);
  int enable_mac16();
  int populate_viable_tiling(npu_param_value_set& set, uint32_t ni, uint32_t yin, uint32_t ys,
                             uint32_t yc, uint32_t xout);
  bool populate_buf_info(npu_param_value_set& set, npu_ti_kernel_buf_info& info, uint32_t ni,
                         uint32_t xout, uint32_t xin, uint32_t yin, uint32_t yc);

  // Helpers the members build their records with.
  npu_cal_data_source ti_source(npu_cal_source_type type, npu_data_type item,
                                std::initializer_list<npu_cal_loop> loops) const;
  int configure_source(const npu_cal_data_source& source);
  int configure_loader(uint32_t source, uint32_t kind, int32_t tag = -1,
                       const npu_cal_ins_predicate& when = {});
  // The window operator: `first` at the first tap, `other` at the others.
  int configure_tap_operator(const tap_operation& first, const tap_operation& other);
  npu_cal_ins_predicate tap_predicate(bool neg, uint32_t condition) const;
  int output_dma(uint32_t yout_slice, uint32_t y_blocks);
  uint32_t wrap(uint64_t stride, npu_data_type item) const;
  // op info with the weight's channel counts exchanged (a per-channel
  // window's ni is the layer's channel count).
  int op_info_with_exchanged_weight_channels(npu_op_info& info) const;

  ti_kernel_layer_param layer_;
  ti_kernel_tiled_param tiled_;
  uint32_t k_buf_ = 0;
  uint32_t k_tile_words_ = 0;
  bool tiled_ok_ = false;
  bool mac16_ = false;
  bool data16_ = false;
  bool output_rounds_ = false;
  // The input source's window loops, which the operator and activation
  // predicates test.
  uint32_t tap_loop_y_ = 5;
  uint32_t tap_loop_x_ = 6;
  conversion_view conversion_;

 private:
  // The first failing step of a sequence is logged with its message and
  // returned.
  struct step {
    int (npu_ti_kernel::*run)();
    const char* message;
  };
  int run_steps(const step* steps, size_t count);
  // -4 when the target's output layout lacks room for what the tiles
  // write.
  int check_output_room() const;
  int derive_tiling(bool final);
  void enumerate();
  // The first band height the enumeration tries for an output tile of
  // `xout` columns read from `xin` input columns: the largest multiple of
  // the row rate up to out_y + `extra` whose band can fit the TCMs; 0 when
  // none can.
  uint64_t first_band(uint32_t xout, int64_t xin, uint32_t extra) const;
};
