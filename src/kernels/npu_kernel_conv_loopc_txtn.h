#pragma once

#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>

#include "kernels/npu_conv_txtn_tiling.h"
#include "kernels/npu_kernel_conv.h"

// The image-major convolution: a layer fed by a graph input with few
// channels, read row by row with every channel as a plane. One output band
// at a time: the whole output width (rounded up to 32) and every output
// channel, in groups of 16, for yout_slice rows. The input DMA brings
// yin_slice rows of every channel into TCM 1 and pads each row on both
// sides, the weights go to TCM 2 in one piece, bias and output share TCM 0.
// Only the input and output buffer counts are chosen; the rest follows
// from the layer.
class OZM_NN_EXPORT npu_kernel_conv_loopc_txtn : public npu_kernel_conv {
 public:
  static constexpr int32_t kImplementationId = 4;
  static constexpr uint32_t kAlgorithmId = 4;

  explicit npu_kernel_conv_loopc_txtn(const std::string& name);
  ~npu_kernel_conv_loopc_txtn() override;

  int initialize(bool final) override;
  npu_param_space& get_param_space() override;
  npu_perf_data& get_perf(npu_mem_model& mem_model) override;
  void dump(std::ostream& os) const override;
  uint32_t get_pad_bottom(npu_data_type type, bool is_x) const override;
  int init_dma() override;
  int init_cal() override;

  virtual int init_dma_input();
  virtual int init_cal_input_data_source();
  virtual int setup_dma_layout_requirement();

  // Input rows per buffer of the largest output band that fits, for an
  // input of in_y rows below pad_top padding rows; -1 when none.
  int calc_yin_slice(uint32_t in_y, uint32_t pad_top);
  // The right padding p as a count repeated: a elements, b + 1 times; -1
  // when the small primes do not bring it to at most 15 and 3.
  static int calc_x_padding(uint32_t p, uint32_t& a, uint32_t& b);
  // The right padding of p elements as the pad record takes it: `pad`
  // elements `pattern` + 1 times, with `left_extra` elements (a multiple of
  // the stride sx, or the 4 of the fixed 31) padded on the left instead.
  // A p of 0 leaves the record as it is. -1 when no encoding exists before
  // the left side passes 15 or the rest reaches the padding px.
  struct right_padding {
    uint32_t pad, pattern, left_extra;
  };
  static int encode_right_padding(uint32_t p, uint32_t sx, uint32_t px, right_padding& r);
  // Rows a slice of yin input rows reads below an input whose top padding
  // and rows make a + b; 0 when yin is below the kernel height.
  uint32_t calc_dim1_bottom(uint32_t yin, uint32_t a, uint32_t b) const;
  void config(uint32_t input_tcm, uint32_t weight_tcm, uint32_t output_tcm);

  int init_dma_bias();
  int init_dma_kernel();

  const npu_conv_txtn_tiling& get_tiling() const { return *tiling_; }

 protected:
  // Steps shared with the x-tiling form: the fixed TCM assignment with the
  // buffer counts of keys 6 and 8; -4 for a zero count.
  int assign_descriptors();
  // The same assignment with the given buffer counts, whatever the keys
  // hold: the search sizes its candidates from it.
  void assign_descriptors(uint32_t i_buf, uint32_t o_buf);
  // The output and bias layouts, and the weights', as both forms state them.
  void setup_weight_bias_layouts();
  // Tiled: the output padded to whole tiles along x and y; else whole
  // bands of rows, with room for one band in front.
  void setup_output_layout(bool tiled);
  // The input read section: stored rows of `row` bytes, x tiles of
  // `tile_bytes` every `tile_step` bytes, and the rows padded at both sides
  // in the DMA engine when `side_padding`.
  int build_input_dma(uint32_t row, uint32_t tile_bytes, uint32_t tile_step, bool side_padding);
  // Rows of one band the input DMA pads below the input; -1 past the limit.
  uint32_t bottom_padding() const;

  std::unique_ptr<npu_conv_txtn_tiling> tiling_;

 private:
  int derive_tiling();

  int init_cal_data_source();
  int init_cal_kernel_data_source();
  int init_cal_bias_data_source();
  int init_cal_output_data_source();
  int init_cal_data_loader();
  int init_cal_data_operator();
  int init_cal_activation();
  int init_cal_data_store();
};
