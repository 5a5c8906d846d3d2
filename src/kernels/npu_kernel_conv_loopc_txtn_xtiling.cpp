#include "kernels/npu_kernel_conv_loopc_txtn_xtiling.h"

#include <algorithm>

#include "graph/npu_log.h"
#include "kernels/npu_helper.h"
#include "sections/npu_hw.h"

namespace {

constexpr uint32_t kMaxStrideX = 3;
constexpr uint32_t kNoSlice = 16;
constexpr uint32_t kXGroup = 32;
// A tile row of the input is a whole number of 32-byte units.
constexpr uint64_t kRowUnit = 32;

uint64_t round_up(uint64_t v, uint64_t m) { return m == 0 ? v : (v + m - 1) / m * m; }

uint64_t tcm_capacity(int32_t tcm) { return npu_hw::tcm_size(static_cast<npu_tcm_id>(tcm)); }

uint32_t or_default(uint32_t value, uint32_t fallback) {
  return value == npu_param_unset ? fallback : value;
}

// Input columns of an output tile of xs columns, rounded to whole 32-byte
// units of the stored row.
uint64_t tile_columns(uint32_t kx, uint32_t sx, uint64_t xs, uint32_t bpv) {
  return round_up((kx + sx * (xs - 1)) * uint64_t{bpv}, kRowUnit) / bpv;
}

}  // namespace

npu_kernel_conv_loopc_txtn_xtiling::npu_kernel_conv_loopc_txtn_xtiling(const std::string& name)
    : npu_kernel_conv_loopc_txtn(name) {
  implementation_id_ = kImplementationId;
}

int npu_kernel_conv_loopc_txtn_xtiling::initialize(bool final) {
  follow_new_parameters();
  if (const int status = derive_tiling()) {
    return status;
  }
  if (const int status = verify_param()) {
    return status;
  }
  int s = 0;
  if (!final) {
    s = setup_dma_layout_requirement();
  } else {
    const npu_conv_txtn_tiling& t = *tiling_;
    const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
    const uint32_t values[] = {t.xout_slice,           t.yout_slice,
                               t.no_slice,             t.ni_slice,
                               w.x,                    w.y,
                               t.input.sync_buf_count, t.weight.sync_buf_count,
                               t.output.sync_buf_count};
    for (uint32_t key = 0; key < sizeof(values) / sizeof(values[0]); ++key) {
      set_param(key, values[key]);
    }
  }
  return npu_kernel::initialize(final) | s;
}

int npu_kernel_conv_loopc_txtn_xtiling::derive_tiling() {
  npu_conv_txtn_tiling& t = *tiling_;
  t.wide_mode = true;
  // The row padding is the producer's: nothing moves between the sides.
  t.runtime_pad = false;
  t.x_pad_extra = 0;
  t.left_extra = 0;
  if (stride_x_ > kMaxStrideX) {
    npu_log::get_singleton()->print(2, "x stride is over the limit %d", stride_x_);
    return -1;
  }
  if (const int status = assign_descriptors()) {
    return status;
  }
  const uint32_t xout = get_param(NPU_PARAM_XOUT_SLICE);
  const uint32_t yout = get_param(NPU_PARAM_YOUT_SLICE);
  // A tuning row's zero slice would divide by zero.
  if (xout == 0 || yout == 0) {
    return -4;
  }
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const uint32_t b = t.input.ddr_bpv;

  t.xout_slice = or_default(xout, out.x);
  t.x_blocks = npu_helper::ceil_div(out.x, t.xout_slice);
  t.yout_slice = or_default(yout, out.y);
  const uint64_t xin = tile_columns(w.x, stride_x_, t.xout_slice, b);
  if (xin > 0xFFFFFFFFull) {
    return -4;
  }
  t.xin_slice = static_cast<uint32_t>(xin);
  // The right padding that makes the last tile's input lie inside the
  // stored row; in 64 bits, none when the tiles stop short of the edge.
  const int64_t right = int64_t{t.xin_slice} - in.x +
                        (int64_t{t.x_blocks} - 1) * t.xout_slice * stride_x_ - padding_x_;
  t.x_pad_ddr = static_cast<uint32_t>(std::clamp<int64_t>(right, 0, 0xFFFFFFFF));
  t.yin_slice = w.y + (t.yout_slice - 1) * stride_y_;
  t.ni_slice = t.in_channels;
  t.no_slice = kNoSlice;
  t.ni_blocks = npu_helper::ceil_div(in.ni, t.ni_slice);
  t.no_aligned = static_cast<uint32_t>(round_up(w.no, 32));
  t.no_blocks = npu_helper::ceil_div(t.no_aligned, t.no_slice);
  t.row_bytes = 2 * t.xin_slice;
  t.bias.tcm_addr = t.output.tcm_addr + t.yout_slice * t.xout_slice * t.no_slice *
                                            t.output.tcm_bpv * t.output.sync_buf_count;
  t.y_blocks = npu_helper::ceil_div(out.y, t.yout_slice);
  t.in_buf_size = static_cast<uint32_t>(
      round_up(uint64_t{t.ni_slice} * t.yin_slice * t.row_bytes, npu_hw::DMA_WORD_SIZE));
  return 0;
}

int npu_kernel_conv_loopc_txtn_xtiling::verify_param() const {
  const npu_conv_txtn_tiling& t = *tiling_;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  // Buffers in 64 bits: slices from a tuning row must not wrap into a fit.
  if (uint64_t{t.input.tcm_bpv} * t.input.sync_buf_count * t.xin_slice * t.yin_slice *
          t.ni_slice >
      tcm_capacity(t.input.tcm)) {
    return -8;
  }
  const uint64_t reserved = npu_hw::VERSION == NPU_VERSION_1_1
                                ? uint64_t{t.no_blocks} * round_up(2ull * t.no_slice, 128) * 2
                                : uint64_t{t.bias.tcm_bpv} * w.no;
  const uint64_t out_cap = tcm_capacity(t.output.tcm);
  if (reserved > out_cap ||
      uint64_t{t.output.tcm_bpv} * t.output.sync_buf_count * t.xout_slice * t.yout_slice *
              t.no_slice >
          out_cap - reserved) {
    return -8;
  }
  if (uint64_t{t.weight.tcm_bpv} * t.weight.sync_buf_count * w.x * w.y * t.ni_slice *
          t.no_slice >
      tcm_capacity(t.weight.tcm)) {
    return -8;
  }
  // Every band but the last must end inside the top-padded input.
  if (t.y_blocks >= 2 && padding_y_ != 0) {
    const int64_t sy = stride_y_;
    if (sy * t.yout_slice < padding_y_ ||
        w.y + sy * ((int64_t{t.y_blocks} - 1) * t.yout_slice - 1) >
            int64_t{padding_y_} + in.y) {
      return -4;
    }
  }
  return 0;
}

npu_param_space& npu_kernel_conv_loopc_txtn_xtiling::get_param_space() {
  param_space_.clear();
  // The keys may still hold a tuning row the kernel refused; the search
  // reads none of them.
  assign_descriptors(1, 1);
  const npu_conv_txtn_tiling& t = *tiling_;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const uint32_t bi = t.input.ddr_bpv;
  const uint32_t bo = t.output.ddr_bpv;
  const int32_t ti = t.input.tcm;
  const int32_t tw = t.weight.tcm;
  const int32_t to = t.output.tcm;
  const uint64_t in_cap = tcm_capacity(ti);
  const uint64_t out_cap = tcm_capacity(to);
  if (tw <= 2 && uint64_t{in.ni} * w.y * w.x * round_up(w.no, 32) * t.weight.tcm_bpv >
                     tcm_capacity(tw)) {
    return param_space_;
  }
  const uint64_t reserved = 32ull * t.bias.tcm_bpv;
  const uint64_t free = out_cap > reserved ? out_cap - reserved : 0;
  const uint64_t xmax = round_up(out.x, kXGroup);
  search_steps_ = 0;
  // Wider tiles and taller bands only need more TCM: the first that does
  // not fit ends its walk, before any tile is skipped for its shape.
  for (uint64_t xs = kXGroup; xs <= xmax; xs += kXGroup) {
    ++search_steps_;
    const uint64_t xin = tile_columns(w.x, stride_x_, xs, bi);
    if (ti <= 2 && uint64_t{in.ni} * w.y * 2 * xin > in_cap) {
      break;
    }
    if (!xtiling_enabled() && out.x % xs != 0) {
      continue;
    }
    for (uint32_t ys = 1; ys <= out.y; ++ys) {
      ++search_steps_;
      const uint64_t bytes = 2ull * in.ni * xin * (w.y + uint64_t{stride_y_} * (ys - 1));
      const uint64_t tile = 16ull * bo * xs * ys;
      if (bytes > in_cap || free == 0 || tile > free) {
        break;
      }
      if (padding_y_ != 0 && uint64_t{stride_y_} * ys < padding_y_) {
        continue;
      }
      // The last band may be at most one row short.
      if (uint64_t{npu_helper::ceil_div(out.y, ys)} * ys - out.y > 1) {
        continue;
      }
      const uint32_t i_buf = cal_buf_count(8, static_cast<uint32_t>(bytes),
                                           static_cast<uint32_t>(in_cap));
      const uint32_t o_buf = cal_buf_count(4, static_cast<uint32_t>(tile),
                                           static_cast<uint32_t>(free));
      if (i_buf == 0 || o_buf == 0) {
        break;
      }
      npu_param_value_set& set = param_space_.emplace_back();
      set.add_value(NPU_PARAM_XOUT_SLICE, static_cast<uint32_t>(xs));
      set.add_value(NPU_PARAM_YOUT_SLICE, ys);
      set.add_value(NPU_PARAM_I_BUF, i_buf);
      set.add_value(NPU_PARAM_O_BUF, o_buf);
    }
  }
  return param_space_;
}

int npu_kernel_conv_loopc_txtn_xtiling::setup_dma_layout_requirement() {
  const npu_conv_txtn_tiling& t = *tiling_;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  // A layout the target took from the producer stays.
  if (!layout_configured(NPU_DATA_INPUT)) {
    npu_data_layout_descriptor& il = mutable_layout(NPU_DATA_INPUT);
    il.dim_count = 3;
    il.dims[0] = {NPU_DIM_X, in.x, padding_x_, t.x_pad_ddr};
    il.dims[1] = {NPU_DIM_Y, in.y, 0, 0};
    il.dims[2] = {NPU_DIM_NI, t.ni_slice * t.ni_blocks, 0, 0};
  }
  setup_weight_bias_layouts();
  setup_output_layout(true);
  return 0;
}

int npu_kernel_conv_loopc_txtn_xtiling::init_dma_input() {
  const npu_conv_txtn_tiling& t = *tiling_;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const uint32_t b = t.input.ddr_bpv;
  // The stored row: the configured layout's first dimension with its
  // padding, or the row this kernel asked for.
  const npu_data_layout_descriptor& l = layout(NPU_DATA_INPUT);
  const uint32_t x = layout_configured(NPU_DATA_INPUT) && l.dim_count > 0
                         ? l.dims[0].extent()
                         : in.x + padding_x_ + t.x_pad_ddr;
  return build_input_dma(x * b, b * t.xin_slice, t.xout_slice * stride_x_ * b, false);
}
