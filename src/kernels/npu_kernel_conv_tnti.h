#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <string>
#include <utility>

#include "kernels/npu_conv_tiling_rules.h"
#include "kernels/npu_conv_tnti_tiling.h"
#include "kernels/npu_data_layout_descriptor.h"
#include "kernels/npu_helper.h"
#include "kernels/npu_kernel_conv.h"
#include "kernels/npu_tiling_descriptor_i.h"

// Common part of the channel-major convolution kernels: places the items in
// the three TCMs, builds the input, output, weight and bias DMA sections,
// checks a tiling against the TCM capacities and the DMA padding limit, and
// states the hardware layouts it needs of its tensors. The concrete kernels
// derive the tiling, enumerate candidates, score them and build the CAL
// program.
class OZM_NN_EXPORT npu_kernel_conv_tnti : public npu_kernel_conv {
 public:
  explicit npu_kernel_conv_tnti(const std::string& name,
                                npu_op_type op_type = NPU_OP_CONVOLUTION);
  ~npu_kernel_conv_tnti() override;

  npu_perf_data& get_perf(npu_mem_model& mem_model) override;
  void dump(std::ostream& os) const override;
  int init_dma() override;
  // The padding the input DMA adds at the far (right or bottom) edge, or
  // 0xFFFFFFFF when it would reach 16.
  uint32_t get_pad_bottom(npu_data_type type, bool x_direction) const override;

  // Creates the CAL section named after the layer unless one exists, then
  // configures the sources, loaders, operator and activations, and the
  // stores only when the activations were accepted; the OR of the steps.
  int init_cal() override;

  virtual int init_dma_input();
  virtual int init_dma_output();
  virtual int init_dma_kernel();
  virtual int init_dma_bias();
  // 0 when the current tiling fits; -4 for a tiling the DMA or the block
  // counters cannot express, -8 for a TCM overflow.
  virtual int verify_param();

  // Fills the six TCM descriptors; the tiling derivation sets the rest.
  void config(uint32_t in_tcm, uint32_t weight_tcm, uint32_t out_tcm);
  int setup_dma_layout_requirement();
  // Bytes of the output TCM left for output buffers by a candidate tile.
  uint32_t cal_output_tcm_size(uint32_t xout, uint32_t yout, uint32_t a, uint32_t no_slice,
                               uint32_t b, uint32_t c, uint32_t macs) const;
  bool re_concate_enable() const;

  const npu_conv_tnti_tiling& get_tiling() const { return *tiling_; }

 protected:
  // The window and output slices the edge checks (far-edge padding, near-
  // edge cover) and the output-buffer check use. A convolution uses the
  // kernel and its tiles; a deconvolution its sub-kernel and the sub-tiles
  // of one output phase.
  struct edge_geometry {
    uint32_t kx, ky;            // window
    uint32_t slice_x, slice_y;  // output slice stepped by the tiles
    uint32_t output_rows;       // rows of one output buffer
    bool limit_tile_count;      // refuse 65536 or more tiles up front
  };
  virtual edge_geometry get_edge_geometry() const;
  // Adds what a kernel family carries beyond the named words to the input
  // DMA's tiling.
  virtual void extend_input_tiling(npu_tiling_descriptor_i&) const {}

  // MAC candidates of the search, in order: 16 in 16-bit mode; 64 then 32
  // on hardware 2.0 with more than 32 input channels; else 32.
  uint32_t mac_candidates(uint32_t (&macs)[2]) const;
  // Places a tile's partial sums of `tile` 32-bit values at `end` and
  // moves `end` past them; synchronised through the internal flags when
  // the tile has fewer channel groups than flags. -1 on hardware 1.1 when
  // key 8 then asks for more than 4 output buffers. Inline: every
  // candidate that leaves partial sums places them.
  int place_partial_sums(uint64_t& end, uint64_t tile) {
    npu_conv_tnti_tiling& t = *tiling_;
    t.psum.tcm_addr = static_cast<uint32_t>(end);
    const uint64_t groups = npu_conv_tiling::per_channel_group(tile, t.channel_group);
    if (groups < npu_hw::NUM_INTERNAL_SYNC_FLAGS) {
      t.psum.enable_sync = true;
      if (npu_hw::VERSION == NPU_VERSION_1_1) {
        if (get_param(NPU_PARAM_O_BUF) > 4) {
          return -1;
        }
        t.psum.sync_buf_count = 4;
      } else {
        t.psum.sync_buf_count = static_cast<uint32_t>(groups);
      }
    } else {
      t.psum.sync_buf_count = 1;
    }
    end += tile * t.psum.tcm_bpv;
    return 0;
  }
  // Buffers of `unit` bytes that fit `capacity`, from `count` down by the
  // version's rule; 0 when none fits or the unit exceeds the capacity.
  static uint32_t fitting_buffers(uint32_t count, uint64_t unit, uint64_t capacity);
  // The rank of the current tiling before any kernel's offset: 100,
  // doubled for single-buffered weights (when they move per tile), for a
  // single-buffered input and for synchronised partial sums; halved with
  // 64 MACs.
  uint32_t buffer_rank(bool weights_per_tile) const;
  // Block counts and channel pads from the slices: blocks along every
  // axis, the kernel window included. Inline, as the next one: every
  // candidate derives them.
  void derive_block_counts() {
    npu_conv_tnti_tiling& t = *tiling_;
    const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
    const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
    const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
    t.ni_blocks = npu_helper::ceil_div(in.ni, t.ni_slice);
    t.x_blocks = npu_helper::ceil_div(out.x, t.xout_slice);
    t.y_blocks = npu_helper::ceil_div(out.y, t.yout_slice);
    t.no_blocks = npu_helper::ceil_div(w.no, t.no_slice);
    t.kx_blocks = npu_helper::ceil_div(w.x, t.kx_slice);
    t.ky_blocks = npu_helper::ceil_div(w.y, t.ky_slice);
    t.ni_pad = t.ni_blocks * t.ni_slice - in.ni;
    t.no_pad = t.no_blocks * t.no_slice - w.no;
  }
  // Counts the tile passes that leave partial sums, tiles x (passes - 1),
  // and splits the count into two loop counters of at most 65535. -4 for
  // no pass at all (fewer window elements than MACs); -1 when the count
  // exceeds 32 bits or cannot be split.
  int count_partial_sums(uint64_t tiles, uint64_t passes) {
    constexpr uint32_t kLoopLimit = 65535;
    npu_conv_tnti_tiling& t = *tiling_;
    if (passes == 0) {
      return -4;
    }
    const uint64_t count = tiles * (passes - 1);
    if (count > 0xFFFFFFFFull) {
      return -1;
    }
    t.psum_count = static_cast<uint32_t>(count);
    t.psum_loop_inner = t.psum_count;
    t.psum_loop_outer = 1;
    if (t.psum_count > kLoopLimit &&
        npu_helper::factorize(t.psum_count, kLoopLimit, t.psum_loop_inner, t.psum_loop_outer) != 0) {
      return -1;
    }
    return 0;
  }
  // Whether a tuning row set any of the keys to 0, which would divide by
  // zero or program empty buffers. Inline and one test a key, the keys
  // being constants: every candidate asks it of its keys.
  template <size_t N>
  bool any_key_zero(const std::array<uint32_t, N>& keys) const {
    return any_key_zero(keys, std::make_index_sequence<N>{});
  }
  template <size_t N, size_t... I>
  bool any_key_zero(const std::array<uint32_t, N>& keys, std::index_sequence<I...>) const {
    return ((get_param(keys[I]) == 0) | ...);
  }

  // The steps of the CAL program, in the order init_cal takes them.
  virtual int init_cal_data_source() = 0;
  virtual int init_cal_data_loader() = 0;
  virtual int init_cal_data_operator() = 0;
  virtual int init_cal_activation() = 0;
  virtual int init_cal_data_store() = 0;

  // Writes the kind and size of a layout's dimensions, innermost first,
  // one call a dimension, and leaves pads, header and metadata sizes as
  // they are: layout_dims(l).dim(NPU_DIM_NI, 32).dim(NPU_DIM_X, x)...
  // Every tiling candidate writes its layouts, so each size goes straight
  // into its dimension: a list built in memory first would be written a
  // field at a time and read back whole, which stalls the read.
  class layout_dims {
   public:
    explicit layout_dims(npu_data_layout_descriptor& l) : l_(l) {}
    layout_dims& dim(npu_layout_dim_kind kind, uint32_t size) {
      l_.dims[count_].dim = kind;
      l_.dims[count_].size = size;
      l_.dim_count = ++count_;
      return *this;
    }

   private:
    npu_data_layout_descriptor& l_;
    int32_t count_ = 0;
  };

  std::unique_ptr<npu_conv_tnti_tiling> tiling_;
};
