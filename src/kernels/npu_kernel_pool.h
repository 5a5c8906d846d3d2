#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>

#include "kernels/npu_kernel.h"

// One tiling engine for four per-channel layers: MAX_POOL (with a coeff
// item of per-channel slopes it runs a PReLU), AVERAGE_POOL (a window times
// a 32-byte coefficient vector), DEPTHWISE (a window of weights per channel
// and an optional bias) and SCALING (integer-rate upsampling through a
// small weight window per output phase; in the average mode it carries an
// average pool with padding, with a weight block generated per output
// tile).
//
// A tile is 32 channels by xout_slice output columns by a band of output
// rows; channels go through the compute array in steps of ni_sub. Every
// candidate's input buffers cycle in one TCM, its output buffers in TCM 2
// behind the biases.
class OZM_NN_EXPORT npu_kernel_pool : public npu_kernel {
 public:
  npu_kernel_pool(const std::string& name, npu_op_type op_type);
  ~npu_kernel_pool() override;

  int generate_acs_comment(std::ostream& os, int n) override;
  // Derives the current candidate's tiling again; a final one rebuilds
  // every section. -4 for a tile that starts inside the left padding or a
  // key a candidate never leaves 0 or unset; -5 or -4 for a layer the
  // kernel cannot run (see get_param_space).
  int initialize(bool final) override;
  // Every tile that fits, widest column slice first. Empty for a layer the
  // kernel cannot run: an input layout holding fewer channels than the
  // tiles read, an activation the program cannot apply (the cubic
  // approximation), a zero stride or an empty output.
  npu_param_space& get_param_space() override;
  npu_perf_data& get_perf(npu_mem_model& mem_model) override;
  // As the base, but SCALING and DEPTHWISE describe their window by output
  // and input channels the other way round.
  int get_op_info(npu_op_info& info) const override;
  void dump(std::ostream& os) const override;
  int accumulator_info(int& bits, float& scale) const override;
  int init_dma() override;
  int init_cal() override;
  uint32_t get_pad_bottom(npu_data_type type, bool is_x) const override;

  // How the weights of a SCALING layer are walked, for the target that
  // generates them: 5 in the average mode, -1 with weights per tile (found
  // only in the second search pass), else 6; -1 for every other op.
  virtual int get_loop_order() const;

  // SCALING computes an average pool with per-tile generated weights.
  void set_avg_mode(bool on) { avg_mode_ = on; }
  bool get_avg_mode() const { return avg_mode_; }

  // Output extent of a window walk: 1 for s = 0, b - a + 1 for s = -1,
  // else (a - b) / s + 1.
  static int32_t calcOutputSize(int32_t a, int32_t b, int32_t s);

 private:
  // The tile one candidate describes; what the search stores and what
  // initialize reads back from the keys.
  struct tile {
    uint32_t xin = 0, yin = 0, ni_slice = 0;
    uint32_t xout_slice = 0, yout_slice = 0;
    uint32_t ycheck = 0, yout = 0, yout_ddr = 0, yin_block = 0;
    uint32_t pad_top = 0, pad_bottom = 0;
    uint32_t i_buf = 0, o_buf = 0, k_buf = 0;
  };

  // Rates, window, totals and the five on-chip views of the layer; 0, -5
  // for an input layout with too few channels, -4 for what the kernel
  // cannot program.
  int config_params();
  bool calculateTile(bool strict, uint32_t& x, uint32_t& y, uint32_t pass);
  bool checkInputOutputConstraints(uint32_t xs, uint32_t ys, uint32_t ni, uint32_t pass,
                                   bool strict);
  // The widest tile whose output buffer can fit, and for tiles of `xs`
  // columns the first band height from `y` down whose buffers can fit; 0
  // when none can.
  uint32_t widest_tile() const;
  uint32_t first_band(uint32_t xs, uint32_t y) const;
  void setup_dma_layout_requirement();
  int init_dma_scaling_weight();
  bool bias() const { return configured(NPU_DATA_BIAS); }
  bool coeff() const { return configured(NPU_DATA_COEFF); }
  bool input_1x1() const;
  bool per_tile_weight_layout() const { return avg_mode_ || per_tile_weights_; }

  // The compute-array program.
  int init_cal_data_source();
  int init_cal_input_data_source();
  int init_cal_weight_data_source();
  int init_cal_depthwise_weight_data_source();
  int init_cal_scaling_weight_data_source();
  int init_cal_bias_data_source();
  int init_cal_coeff_data_source();
  int init_cal_output_data_source();
  int init_cal_data_loader();
  int init_cal_data_operator();
  int init_cal_activation();
  int init_cal_data_store();

  bool input_16bit_ = false;
  npu_data_descriptor_i input_desc_{};
  npu_data_descriptor_i weight_desc_{};
  npu_data_descriptor_i bias_desc_{};
  npu_data_descriptor_i coeff_desc_{};
  npu_data_descriptor_i output_desc_{};

  tile tile_{};
  uint32_t ni_blocks_ = 0;
  uint32_t x_blocks_ = 0;
  uint32_t y_blocks_ = 0;
  uint32_t ni_group_ = 32;
  uint32_t tcm_lanes_ = 32;
  uint32_t ni_sub_ = 32;
  uint32_t yout_ = 0;  // output rows the program walks
  uint32_t ni_sub_total_ = 0;
  uint32_t ni_groups_ = 0;
  uint32_t input_width_ = 0;
  uint32_t out_loops_ = 0;
  uint32_t bias_bytes_ = 0;
  uint32_t upsample_x_ = 1;
  uint32_t upsample_y_ = 1;
  uint32_t xq_ = 0;
  uint32_t yq_ = 0;
  uint32_t yo_ = 0;  // output rows per tile
  uint32_t iter_reset_loop_ = 0;
  uint32_t kx_loop_ = 0;
  uint32_t ky_loop_ = 0;
  uint32_t input_loop_count_ = 0;
  uint32_t scaling_weight_bytes_ = 0;
  npu_quantization_type input_quant_ = NPU_QUANT_FLOAT;
  bool input_signed_ = false;
  uint32_t ni_total_ = 0;
  uint32_t x_total_ = 0;
  uint32_t y_total_ = 0;
  uint32_t candidate_count_ = 0;
  bool avg_mode_ = false;
  bool per_tile_weights_ = false;
  uint32_t dilation_x_ = 1;
  uint32_t dilation_y_ = 1;
  uint32_t window_x_ = 0;
  uint32_t window_y_ = 0;
};
