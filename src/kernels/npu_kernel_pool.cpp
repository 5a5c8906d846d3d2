/*
 * Splits a per-channel layer into tiles that fit the on-chip memories and turns the chosen tile
 * into buffer counts, layouts and a cost. The search first derives rates, window, totals and
 * memory descriptors, then walks column widths and band heights downwards and stores each accepted
 * tile as a set of parameter values. Initialization repeats the same derivation and reads one set
 * back, so formulas that occur in both the search and the read-back must be changed together. Both
 * halves share the tile and block-count members, which hold whatever the last accepted or
 * initialized candidate left there. The cost estimate reads those members too, so it describes a
 * candidate only after that candidate has been initialized.
 */
#include "kernels/npu_kernel_pool.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "graph/npu_log.h"
#include "kernels/npu_helper.h"
#include "sections/npu_hw.h"

namespace {

constexpr uint32_t kChannelGroup = 32;
// Blocks of per-tile weights one DMA transfer can walk.
constexpr int64_t kWeightBlockLimit = 16384;
// The largest bottom or right padding accepted; the tile check rejects more, and get_pad_bottom
// reports more as 0xFFFFFFFF.
constexpr uint32_t kMaxPadding = 15;

// Keys every candidate sets and initialize reads back; none may be 0 or
// unset.
constexpr uint32_t kReadKeys[] = {
    NPU_PARAM_XOUT_SLICE, NPU_PARAM_YOUT_SLICE, NPU_PARAM_NI_SLICE, NPU_PARAM_I_BUF,
    NPU_PARAM_K_BUF,      NPU_PARAM_O_BUF,      NPU_PARAM_YIN_BLOCK, NPU_PARAM_YCHECK,
    NPU_PARAM_YOUT,       NPU_PARAM_YOUT_DDR,
};

// Ceiling of a quotient of non-negative values; 0 for a zero divisor.
int64_t ceil_div64(int64_t a, int64_t b) { return b <= 0 ? 0 : (a + b - 1) / b; }

// The dilated extent of a window of k taps.
uint32_t window_extent(uint32_t k, uint32_t d) { return k == 0 ? 0 : k + (d - 1) * (k - 1); }

uint32_t tcm_capacity(int32_t tcm) { return npu_hw::tcm_size(static_cast<npu_tcm_id>(tcm)); }

bool tf_quant(npu_quantization_type q) {
  return q == NPU_QUANT_TF8 || q == NPU_QUANT_TF16 || q == NPU_QUANT_TF32;
}

// Clamps instead of wrapping, so a huge cost cannot turn into a small one when narrowed.
uint32_t saturate(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

// The third field stays 0; only padding after the data is ever requested here.
npu_layout_dim dim(npu_layout_dim_kind kind, uint32_t size, uint32_t pad_after = 0) {
  return {kind, size, 0, pad_after};
}

}  // namespace

npu_kernel_pool::npu_kernel_pool(const std::string& name, npu_op_type op_type)
    : npu_kernel(name, op_type) {}

npu_kernel_pool::~npu_kernel_pool() = default;

// The subtraction is done in 64 bits so that extreme operands cannot overflow before the
// narrowing. The division truncates: a = 10, b = 3, s = 2 gives 7 / 2 + 1 = 4.
int32_t npu_kernel_pool::calcOutputSize(int32_t a, int32_t b, int32_t s) {
  if (s == 0) {
    return 1;
  }
  if (s == -1) {
    return static_cast<int32_t>(int64_t{b} - a + 1);
  }
  return static_cast<int32_t>((int64_t{a} - b) / s + 1);
}

// Yields the accumulator width and the real value of one accumulator step. Where weights take part
// the step is the product of both deltas: 0.5 for the input and 0.25 for the weights give 0.125.
// On -1 neither output has been written.
int npu_kernel_pool::accumulator_info(int& bits, float& scale) const {
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  if (!configured(NPU_DATA_INPUT) || !tf_quant(in.quant)) {
    return -1;
  }
  const bool in16 = npu_is_16bit_quant(in.quant);
  switch (get_op_type()) {
    case NPU_OP_MAX_POOL:
      scale = static_cast<float>(in.delta);
      bits = coeff() || in16 ? 32 : 16;
      return 0;
    case NPU_OP_AVERAGE_POOL:
    case NPU_OP_DEPTHWISE:
    case NPU_OP_SCALING:
      if (!configured(NPU_DATA_WEIGHT) || !tf_quant(w.quant)) {
        return -1;
      }
      scale = static_cast<float>(w.delta * in.delta);
      bits = get_op_type() == NPU_OP_SCALING && !in16 ? 16 : 32;
      return 0;
    default:
      return -1;
  }
}

// Swaps the two entries after the base has filled them in; the base's status is passed through
// unchanged.
int npu_kernel_pool::get_op_info(npu_op_info& info) const {
  const int status = npu_kernel::get_op_info(info);
  if (get_op_type() == NPU_OP_SCALING || get_op_type() == NPU_OP_DEPTHWISE) {
    std::swap(info.kernel[2], info.kernel[3]);
  }
  return status;
}

void npu_kernel_pool::dump(std::ostream&) const {}

int npu_kernel_pool::generate_acs_comment(std::ostream& os, int n) {
  npu_kernel::generate_acs_comment(os, n);
  dump_op_info(os);
  return 0;
}

int npu_kernel_pool::get_loop_order() const {
  if (get_op_type() != NPU_OP_SCALING) {
    return -1;
  }
  if (avg_mode_) {
    return 5;
  }
  return per_tile_weights_ ? -1 : 6;
}

bool npu_kernel_pool::input_1x1() const {
  return desc(NPU_DATA_INPUT).x == 1 && desc(NPU_DATA_INPUT).y == 1;
}

// Computes how far the tiles reach past the stored input once the leading padding is taken off.
// Three bands of 8 rows over 20 input rows with a top padding of 1 give 24 - 20 - 1 = 3. It uses
// the tile and block counts currently held, so they must belong to the candidate being asked
// about. A reach below 0 becomes 0.
uint32_t npu_kernel_pool::get_pad_bottom(npu_data_type type, bool is_x) const {
  if (type != NPU_DATA_INPUT || !configured(NPU_DATA_WEIGHT) || !configured(NPU_DATA_INPUT)) {
    return 0;
  }
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  int64_t reach;
  if (is_x) {
    const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
    reach = int64_t{w.x} - stride_x_ +
            int64_t{x_blocks_} * (tile_.xout_slice / upsample_x_) * stride_x_;
    reach -= int64_t{in.x} + padding_x_;
  } else {
    reach = int64_t{tile_.yin_block} * tile_.yin - in.y - padding_y_;
  }
  const int64_t pad = std::max<int64_t>(reach, 0);
  return pad <= kMaxPadding ? static_cast<uint32_t>(pad) : 0xFFFFFFFFu;
}

// Derives everything that depends on the layer but not on the tile. It resets the five memory
// descriptors, so addresses and buffer counts written into them earlier are lost and must be set
// again after each call.
int npu_kernel_pool::config_params() {
  npu_log* log = npu_log::get_singleton();
  const npu_op_type op = get_op_type();
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);

  // The program's non-linear unit only requantises (with a clamp, ReLU or
  // the slopes); it has no entry for the cubic approximation's tables.
  if (get_cal_activation_type(activation_.type) < 0 || activation_.type == NPU_ACTIVATION_CUBIC) {
    log->print(1, "Error: %s cannot apply activation type %u\n", get_name().c_str(),
               activation_.type);
    return -4;
  }
  // Strides are divisors in the band and tile calculations, so zero has to be stopped here.
  if (stride_x_ == 0 || stride_y_ == 0) {
    log->print(1, "Error: %s has a zero stride\n", get_name().c_str());
    return -4;
  }

  upsample_x_ = 1;
  upsample_y_ = 1;
  window_x_ = window_extent(w.x, dilation_x_);
  window_y_ = window_extent(w.y, dilation_y_);
  input_16bit_ = npu_is_16bit_quant(in.quant);
  if (op == NPU_OP_SCALING) {
    const uint32_t rx = npu_helper::ceil_div(out.x, in.x);
    const uint32_t ry = npu_helper::ceil_div(out.y, in.y);
    // A zero rate is logged but not fatal: both rates stay 1, which keeps the later divisions by
    // them defined.
    if (rx == 0 || ry == 0) {
      log->print(1, "Error! upsample rate is 0 %d %d", rx, ry);
    } else {
      upsample_x_ = rx;
      upsample_y_ = ry;
    }
  }

  ni_total_ = npu_helper::round_up(in.ni, kChannelGroup);
  // Every tile reads whole 32-channel groups: the stored layout must hold
  // them all, or the last group would be read from the next pixel's data.
  const npu_data_layout_descriptor& l = layout(NPU_DATA_INPUT);
  // The channel dimension may be split over several layout entries, for example 32 and 2 for 40
  // channels, so their extents are multiplied. Capping after each factor keeps the running product
  // from growing without bound. A layout that is absent or has no valid count is not checked.
  if (l.dim_count > 0 && l.dim_count_valid()) {
    uint64_t stored = 1;
    for (int32_t i = 0; i < l.dim_count; ++i) {
      if (l.dims[i].dim == NPU_DIM_NI) {
        stored = std::min<uint64_t>(stored * l.dims[i].extent(), 0xFFFFFFFFu);
      }
    }
    if (stored < ni_total_) {
      log->print(1, "Error: ni exceeds the range, ni = %d, ni_from_layout = %d\n", ni_total_,
                 static_cast<uint32_t>(stored));
      return -5;
    }
  }

  input_signed_ = in.is_signed;
  x_total_ = out.x;
  y_total_ = out.y;
  // Upsampling yields whole multiples of the rate, which can exceed the requested output: 5 input
  // columns and 9 output columns give rate 2 and a total of 10. The extra column is dealt with in
  // the output layout.
  if (op == NPU_OP_SCALING) {
    if (upsample_x_ >= 2) x_total_ = in.x * upsample_x_;
    if (upsample_y_ >= 2) y_total_ = in.y * upsample_y_;
  }
  input_quant_ = in.quant;
  if (op == NPU_OP_MAX_POOL) {
    padding_type_ = NPU_PADDING_CUSTOM;
  }
  // Four bytes per padded channel, rounded up to a multiple of 32. The output buffers start at
  // this offset, so the same amount is taken off the output memory's capacity throughout the
  // search.
  bias_bytes_ = bias() ? npu_helper::round_up(uint64_t{4} * ni_total_, kChannelGroup) : 0;

  const uint32_t in_bpv = input_16bit_ ? 2 : 1;
  input_desc_ = {};
  // SCALING swaps the memories of input and weights compared with the other operations, so the two
  // never share one.
  input_desc_.tcm = op == NPU_OP_SCALING ? 0 : 1;
  // Slopes or 16-bit input make each value take two bytes on chip, even when it takes one byte in
  // external memory. This doubles the input buffer size in the search.
  input_desc_.tcm_bpv = coeff() || input_16bit_ ? 2 : 1;
  input_desc_.ddr_bpv = in_bpv;
  input_desc_.enable_sync = true;

  weight_desc_ = {};
  if (op != NPU_OP_MAX_POOL) {
    weight_desc_.tcm = op == NPU_OP_SCALING ? 1 : 0;
    weight_desc_.ddr_bpv = npu_is_16bit_quant(w.quant) ? 2 : 1;
    // With 16-bit input, 8-bit weights are widened on chip as well, so buffer sizes must use this
    // width and external sizes the other one.
    weight_desc_.tcm_bpv = input_16bit_ ? 2 : weight_desc_.ddr_bpv;
    weight_desc_.enable_sync = true;
  }
  bias_desc_ = {};
  if (bias()) {
    bias_desc_ = {2, 4, 0, 4, false, 1};
  }
  coeff_desc_ = {};
  if (coeff()) {
    coeff_desc_ = {0, 2, 0, 2, false, 1};
  }
  output_desc_ = {};
  output_desc_.tcm = 2;
  output_desc_.tcm_bpv = output_desc_.ddr_bpv = npu_is_16bit_quant(out.quant) ? 2 : 1;
  output_desc_.enable_sync = true;

  ni_group_ = kChannelGroup;
  tcm_lanes_ = input_desc_.tcm_bpv == 2 ? 16 : 32;
  // Max pool and scaling step through the channels by lane count, so two-byte data takes two steps
  // of 16 per 32-channel tile; the others keep steps of 32.
  ni_sub_ = op == NPU_OP_MAX_POOL || op == NPU_OP_SCALING ? tcm_lanes_ : kChannelGroup;
  return 0;
}

// Each successful calculateTile call moves x and y to the next position to try, so the loop lists
// candidates without repeating a position within a pass. The state of an earlier search is cleared
// first, because the per-tile weight flag changes the buffer counts and limits that the tile check
// applies. If the layer is refused, the returned space is empty.
npu_param_space& npu_kernel_pool::get_param_space() {
  param_space_.clear();
  candidate_count_ = 0;
  per_tile_weights_ = false;
  search_steps_ = 0;
  if (config_params() != 0) {
    return param_space_;
  }
  const bool scaling = get_op_type() == NPU_OP_SCALING;
  const uint32_t num_macs = input_16bit_ ? 16 : 32;
  uint32_t x = x_total_;
  uint32_t y = y_total_;
  bool strict = scaling;
  uint32_t pass = 0;
  while (x != 0 && y != 0 && ni_total_ != 0) {
    if (calculateTile(strict, x, y, pass)) {
      const tile& t = tile_;
      npu_param_value_set set;
      set.add_value(NPU_PARAM_XOUT_SLICE, t.xout_slice);
      set.add_value(NPU_PARAM_YOUT_SLICE, t.yout_slice);
      set.add_value(NPU_PARAM_NI_SLICE, t.ni_slice);
      set.add_value(NPU_PARAM_I_BUF, t.i_buf);
      set.add_value(NPU_PARAM_K_BUF, t.k_buf);
      set.add_value(NPU_PARAM_O_BUF, t.o_buf);
      set.add_value(NPU_PARAM_NUM_MACS, num_macs);
      set.add_value(NPU_PARAM_YIN_BLOCK, t.yin_block);
      set.add_value(NPU_PARAM_YCHECK, t.ycheck);
      set.add_value(NPU_PARAM_YOUT, t.yout);
      set.add_value(NPU_PARAM_YOUT_DDR, t.yout_ddr);
      set.add_value(NPU_PARAM_KERNEL_0, t.pad_top);
      set.add_value(NPU_PARAM_KERNEL_1, t.pad_bottom);
      param_space_.push_back(set);
      if (scaling && pass == 1) {
        // Set only after a tile was accepted in the second pass, so the first such tile is checked
        // with the flag still clear.
        per_tile_weights_ = true;
      }
      ++candidate_count_;
      continue;
    }
    // With biases, once the relaxed search is exhausted the strict one starts again from the full
    // size and appends to the candidates already found.
    if (!strict && bias()) {
      strict = true;
    } else if (candidate_count_ == 0 && scaling && avg_mode_ && pass == 0) {
      // Only once: a second pass that finds nothing ends the search.
      pass = 1;
    } else {
      break;
    }
    x = x_total_;
    y = y_total_;
  }
  if (candidate_count_ == 0) {
    const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
    const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
    npu_log::get_singleton()->print(
        1, "%s cannot find tiling, input: %d x %d x %d, padding: %d, %d, stride: %d, %d, output: %d x %d",
        get_name().c_str(), in.x, in.y, in.ni, padding_x_, padding_y_, stride_x_, stride_y_, out.x,
        out.y);
  }
  return param_space_;
}

// Finds the next tile that fits, starting at the position in x and y, and leaves there the
// position to resume from. On failure x is 0, which the caller must reset before another pass.
bool npu_kernel_pool::calculateTile(bool strict, uint32_t& x, uint32_t& y, uint32_t pass) {
  // An output narrower than the upsampled input is produced in one column
  // slice.
  const uint32_t lowest =
      get_op_type() == NPU_OP_SCALING && desc(NPU_DATA_OUTPUT).x < x_total_ ? std::max(x, 1u) : 1;
  // Band heights are multiples of the row rate, the tallest first.
  const uint32_t rate = std::max(upsample_y_, 1u);
  for (uint32_t xs = std::min(x, widest_tile()); xs >= lowest; --xs) {
    ++search_steps_;
    // Column slices must divide the total width evenly and hold whole upsampling steps: with a
    // total of 12 and rate 2, widths 12, 6, 4 and 2 qualify, while 3 and 1 do not.
    if (x_total_ % xs == 0 && xs % upsample_x_ == 0) {
      // first_band returns a multiple of the rate or 0, so the unsigned countdown reaches exactly
      // 0 and stops without wrapping.
      for (uint32_t ys = first_band(xs, y); ys >= rate; ys -= rate) {
        ++search_steps_;
        if (!checkInputOutputConstraints(xs, ys, kChannelGroup, pass, strict)) {
          continue;
        }
        // After a one-row band this width is used up, so the search resumes one column narrower at
        // full height. Otherwise it stays at this width, and first_band rounds ys - 1 down to the
        // next multiple of the rate.
        if (ys == 1) {
          x = xs - 1;
          y = y_total_;
        } else {
          x = xs;
          y = ys - 1;
        }
        return true;
      }
    }
    // A narrower slice needs smaller buffers, so taller bands may fit again and the height
    // restarts at the top.
    y = y_total_;
  }
  x = 0;
  if (candidate_count_ == 0) {
    npu_log::get_singleton()->print(2, "cannot detect working slice\n");
  }
  return false;
}

// Only an upper bound that shortens the search. With two-byte output a column of one row takes 64
// bytes, so 6400 bytes of room allow 100 columns.
uint32_t npu_kernel_pool::widest_tile() const {
  // Every output buffer holds at least one row of the tile's columns.
  const int64_t room = int64_t{tcm_capacity(output_desc_.tcm)} - bias_bytes_;
  const int64_t row = int64_t{kChannelGroup} * std::max(output_desc_.tcm_bpv, 1u);
  return room <= 0 ? 0 : static_cast<uint32_t>(std::min<int64_t>(room / row, 0xFFFFFFFF));
}

// Skips heights that cannot pass, without accepting any itself: the tile check still decides. Its
// estimates of input width, rows and output size must stay in step with that check, or usable
// tiles would be skipped.
uint32_t npu_kernel_pool::first_band(uint32_t xs, uint32_t y) const {
  // The bands checkInputOutputConstraints takes: yin = max(ky, sy * (ys /
  // ry)) input rows yielding (yin - ky) / sy + 1 checks of ry output rows,
  // or, for a band reaching the last input row, all of the rows at once.
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const uint64_t ry = upsample_y_;
  const uint64_t sy = stride_y_;
  const int64_t ky = window_y_;
  const int64_t xin = int64_t{window_x_} - stride_x_ + int64_t{stride_x_} * (xs / upsample_x_);
  const int64_t out_room = int64_t{tcm_capacity(output_desc_.tcm)} - bias_bytes_;
  const int64_t in_room = tcm_capacity(input_desc_.tcm);
  if (ry == 0 || sy == 0 || ky <= 0 || xin <= 0 || out_room <= 0) {
    return 0;
  }
  const uint64_t first = uint64_t{y} - y % ry;
  // The number of input rows one buffer can hold if it fills the whole input memory. A window
  // taller than that can never be loaded, whatever the band height.
  const int64_t most_rows = in_room / (xin * kChannelGroup * std::max(input_desc_.tcm_bpv, 1u));
  if (ky > most_rows) {
    return 0;
  }
  const bool one_row = input_1x1();
  const int64_t out_row = int64_t{output_desc_.tcm_bpv} * kChannelGroup * xs * int64_t(ry);
  const int64_t all = y_total_ / ry;
  const int64_t rows = ky - int64_t(sy) + all * int64_t(sy);
  // If a tile with all rows fits in both memories, no height may be skipped, so the search starts
  // at the rounded y.
  if (all >= 1 && rows >= 1 && rows <= most_rows && (one_row || all * out_row <= out_room)) {
    return static_cast<uint32_t>(first);
  }
  // Such a window makes every band reach the last input row, so the all-rows tile is the only
  // choice, and it has just been ruled out.
  if (ky >= int64_t{in.y}) {
    return 0;
  }
  int64_t band_rows = most_rows;
  if (!one_row) {
    const int64_t checks = out_row == 0 ? 0 : out_room / out_row;
    if (checks == 0) {
      return 0;
    }
    // The most input rows whose checks still fit in the output room. With room for 4 checks,
    // stride 2 and window 3 this is 4 * 2 + 3 - 1 = 10: (10 - 3) / 2 + 1 is 4, while 11 rows would
    // give 5.
    band_rows = std::min<int64_t>(band_rows, checks * int64_t(sy) + ky - 1);
  }
  // The largest quotient that keeps stride * quotient below the input height. For 10 rows and
  // stride 2 it is 4; if the buffers hold only 7 rows, the next line lowers it to 3, so at rate 1
  // the search starts at 3 rows.
  const uint64_t inside = (uint64_t{in.y} - 1) / sy;
  const uint64_t quotient = std::min<uint64_t>(inside, uint64_t(band_rows) / sy);
  const uint64_t limit = (quotient + 1) * ry - 1;
  return static_cast<uint32_t>(std::min(first, limit - limit % ry));
}

// Tests one tile size and writes the tile and block counts only at the very end, so a rejected
// size leaves the last accepted one in place. The quantities are computed in 64 bits to keep large
// layers from wrapping.
bool npu_kernel_pool::checkInputOutputConstraints(uint32_t xs, uint32_t ys, uint32_t ni,
                                                  uint32_t pass, bool strict) {
  const npu_op_type op = get_op_type();
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const int64_t ry = upsample_y_;
  const int64_t rx = upsample_x_;
  const int64_t sy = stride_y_;
  const int64_t sx = stride_x_;
  const int64_t ky = window_y_;
  const int64_t kx = window_x_;
  const int64_t rows_per_rate = y_total_ / ry;

  // Rows: a band of input rows and the output rows it yields.
  const int64_t yq = ys / ry;
  // For window 3, stride 1, rate 1, 20 input rows, 20 output rows and ys = 8, a band reads 8 rows
  // and completes (8 - 3) / 1 + 1 = 6 checks. A band that reaches the last input row instead takes
  // all checks at once, and yin is recomputed to cover them, padding included.
  int64_t yin = std::max(ky, sy * yq);
  int64_t ycheck;
  if (yin < in.y) {
    ycheck = (yin - ky) / sy + 1;
  } else {
    ycheck = rows_per_rate;
    yin = ky - sy + ycheck * sy;
  }
  const int64_t yo = ry * ycheck;
  if (yin <= 0 || yo <= 0 || ys < yo) {
    return false;
  }
  // The number of bands needed for the padded input span; in the example, ceil(22 / 8) = 3.
  const int64_t yin_block = ceil_div64(ky - sy + sy * rows_per_rate, yin);

  // Weight bytes per buffer and the most weight buffers worth cycling.
  int64_t wb = 32;
  uint32_t kmax = 1;
  if (op == NPU_OP_DEPTHWISE) {
    wb = int64_t{w.x} * ni * w.y * weight_desc_.tcm_bpv;
    kmax = 8;
  } else if (op == NPU_OP_SCALING) {
    kmax = per_tile_weight_layout() ? 2 : 1;
    // In the average mode every output pixel of the tile has its own window of weights, so the
    // block grows with the tile; otherwise there is one window per output phase.
    wb = avg_mode_ ? npu_helper::round_up(uint64_t(yo) * xs * w.y * w.x * weight_desc_.tcm_bpv,
                              npu_hw::DMA_WORD_SIZE)
                   : int64_t{w.y} * w.x * ry * rx * weight_desc_.tcm_bpv;
  }

  const int64_t xin = kx - sx + sx * (xs / rx);
  if (xin <= 0) {
    return false;
  }
  // For a 1 x 1 input only one output row is buffered; first_band makes the same exception.
  const int64_t ob = int64_t{output_desc_.tcm_bpv} * ni * xs * (input_1x1() ? 1 : yo);
  const int64_t out_capacity = int64_t{tcm_capacity(output_desc_.tcm)} - bias_bytes_;
  const int64_t ib = xin * ni * yin * input_desc_.tcm_bpv;
  if (out_capacity <= 0) {
    return false;
  }

  // Buffer counts: on hardware 1.1 powers of two from 8, on 2.0 any count
  // up to 16. A single input buffer stalls the next tile's fetch, so it is
  // taken only when one tile holds the whole input.
  const uint32_t most = npu_hw::VERSION == NPU_VERSION_1_1 ? 8 : 16;
  // Clamping keeps an oversized buffer oversized; plain narrowing could wrap it into a size that
  // seems to fit.
  auto unit = [](int64_t bytes) { return static_cast<uint32_t>(std::min<int64_t>(bytes, 0xFFFFFFFF)); };
  const uint32_t i_buf = cal_buf_count(most, unit(ib), tcm_capacity(input_desc_.tcm));
  if (i_buf == 0 || (i_buf == 1 && !(xin >= in.x && yin_block <= 1))) {
    return false;
  }
  uint32_t o_buf = cal_buf_count(most, unit(ob), static_cast<uint32_t>(out_capacity));
  const uint32_t k_buf = cal_buf_count(kmax, unit(wb), tcm_capacity(weight_desc_.tcm));
  if (o_buf == 0 || k_buf == 0) {
    return false;
  }

  if (ni == 0 || ni_total_ % ni != 0) {
    return false;
  }

  const int64_t pb = std::max<int64_t>(yin_block * yin - in.y - padding_y_, 0);
  // Padding as tall as a whole band would leave a band with no stored rows. The first pass refuses
  // that, and only the second one lets it through.
  if (pb > kMaxPadding || pb > yin || (pb == yin && pass == 0)) {
    return false;
  }

  int64_t yout = y_total_;
  // Without biases, later bands also complete the windows that straddle the band edge. In the
  // example the first band gives 6 rows and each later one 14 - 6 = 8, so 6 + 8 * 2 = 22 rows are
  // walked.
  if (yin_block > 1 && !bias()) {
    yout = std::max<int64_t>(y_total_,
                             yo + (ry * ((2 * yin - ky) / sy + 1) - yo) * (yin_block - 1));
  }
  // Rounded up to whole output tiles: 22 rows in tiles of 6 become 24. The test below then
  // compares ceil(24 / 8) = 3 with the 3 input bands and accepts.
  const int64_t yout_ddr = ceil_div64(yout, yo) * yo;
  // The search has always compared this quotient in single precision.
  const float bands = std::ceil(static_cast<float>(yout_ddr) / static_cast<float>(ys));
  if (static_cast<float>(yin_block) != bands) {
    return false;
  }

  // Relaxed mode with biases needs an output height that is already a whole number of tiles.
  // Strict mode accepts a rounded-up height, provided the input bands cover the windows of the
  // extra rows, and then walks all of them.
  if (!strict) {
    if (bias() && yout != yout_ddr) {
      return false;
    }
  } else {
    if (yin_block * yin < ky - sy + sy * (yout_ddr / ry)) {
      npu_log::get_singleton()->print(2, "Failed yin_slice x yin_block %d x %d %d %d",
                                      static_cast<int32_t>(yin), static_cast<int32_t>(yin_block),
                                      xs, ys);
      return false;
    }
    yout = yout_ddr;
  }

  const uint32_t x_blocks = npu_helper::ceil_div(x_total_, xs);
  const uint32_t ni_blocks = npu_helper::ceil_div(ni_total_, ni);
  if (bias()) {
    // Output rounds of o_buf tiles must cover the tiles exactly.
    const int64_t tiles = int64_t{ni_blocks} * x_blocks * (yout_ddr / yo);
    // Halving ends at 1, which divides everything: 12 tiles with 8 buffers drop to 4, giving 3
    // full rounds.
    while (o_buf > 1 && tiles % o_buf != 0) {
      o_buf >>= 1;
    }
  }
  // With several bands, the input advance must match the output advance exactly, or the bands
  // would drift apart. This also rejects bands whose height was forced up by a tall window.
  if (yin_block != 1 && ry * yin != sy * ys) {
    return false;
  }
  if (op == NPU_OP_SCALING && !(w.x == 1 && w.y == 1) && per_tile_weight_layout() &&
      ceil_div64(yout_ddr, yo) * x_blocks > kWeightBlockLimit) {
    return false;
  }

  x_blocks_ = x_blocks;
  ni_blocks_ = ni_blocks;
  tile& t = tile_;
  t.pad_top = padding_y_;
  t.pad_bottom = static_cast<uint32_t>(pb);
  t.ni_slice = ni;
  t.yout_slice = ys;
  t.yin = static_cast<uint32_t>(yin);
  t.xin = static_cast<uint32_t>(xin);
  t.ycheck = static_cast<uint32_t>(ycheck);
  t.yout_ddr = static_cast<uint32_t>(yout_ddr);
  t.xout_slice = xs;
  t.yin_block = static_cast<uint32_t>(yin_block);
  t.yout = static_cast<uint32_t>(yout);
  t.i_buf = i_buf;
  t.o_buf = o_buf;
  t.k_buf = k_buf;
  return true;
}

// Follows a fixed order: read the new parameters, rebuild the descriptors, then restore the tile
// from its keys and set addresses and buffer counts. An early error return leaves the members only
// partly updated.
int npu_kernel_pool::initialize(bool final) {
  follow_new_parameters();
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  if (final) {
    set_param(NPU_PARAM_NO_SLICE, get_param(NPU_PARAM_NI_SLICE));
    set_param(NPU_PARAM_KX_SLICE, w.x);
    set_param(NPU_PARAM_KY_SLICE, w.y);
  }
  const int status = config_params();
  if (status != 0) {
    return status;
  }
  // Has to come after config_params, which clears the descriptor.
  output_desc_.tcm_addr = bias_bytes_;
  for (uint32_t key : kReadKeys) {
    if (get_param(key) == 0 || get_param(key) == npu_param_unset) {
      return -4;
    }
  }

  tile& t = tile_;
  // These two keys carry the top and bottom padding. Zero is normal for them, which is why they
  // are not among the keys checked above.
  t.pad_top = get_param(NPU_PARAM_KERNEL_0);
  t.pad_bottom = get_param(NPU_PARAM_KERNEL_1);
  t.ni_slice = get_param(NPU_PARAM_NI_SLICE);
  t.yout_slice = get_param(NPU_PARAM_YOUT_SLICE);
  t.ycheck = get_param(NPU_PARAM_YCHECK);
  t.yout_ddr = get_param(NPU_PARAM_YOUT_DDR);
  t.xout_slice = get_param(NPU_PARAM_XOUT_SLICE);
  t.yin_block = get_param(NPU_PARAM_YIN_BLOCK);
  t.yout = get_param(NPU_PARAM_YOUT);
  t.i_buf = get_param(NPU_PARAM_I_BUF);
  t.o_buf = get_param(NPU_PARAM_O_BUF);
  t.k_buf = get_param(NPU_PARAM_K_BUF);
  input_desc_.sync_buf_count = t.i_buf;
  output_desc_.sync_buf_count = t.o_buf;
  weight_desc_.sync_buf_count = t.k_buf;

  const int64_t sy = stride_y_;
  const int64_t ky = window_y_;
  yq_ = t.yout_slice / upsample_y_;
  int64_t yin = std::max(ky, sy * yq_);
  // yin has no key of its own, so it is derived here by the same rule as in the tile check,
  // including the case of a band that reaches the last input row.
  if (yin >= in.y) {
    yin = ky - sy + (y_total_ / upsample_y_) * sy;
  }
  t.yin = static_cast<uint32_t>(std::max<int64_t>(yin, 0));
  yo_ = upsample_y_ * t.ycheck;
  xq_ = t.xout_slice / upsample_x_;
  input_width_ = in.x;
  ni_groups_ = t.ni_slice / ni_sub_;
  ni_sub_total_ = ni_groups_ * ni_sub_;
  t.xin = static_cast<uint32_t>(
      std::max<int64_t>(int64_t{window_x_} - stride_x_ + int64_t{stride_x_} * xq_, 0));
  y_blocks_ = npu_helper::ceil_div(t.yout_ddr, yo_);
  ni_blocks_ = npu_helper::ceil_div(ni_total_, t.ni_slice);
  x_blocks_ = npu_helper::ceil_div(x_total_, t.xout_slice);
  scaling_weight_bytes_ =
      npu_helper::round_up(uint64_t{t.xout_slice} * yo_ * w.y * w.x, npu_hw::DMA_WORD_SIZE);
  yout_ = t.yout;

  if (uint64_t{stride_x_} * t.xout_slice < padding_x_) {
    return -4;
  }
  if (bias()) {
    const uint32_t loops = x_blocks_ * ni_blocks_ * (yo_ == 0 ? 0 : t.yout_ddr / yo_);
    // The output buffers are reduced by the same halving as in the search, and the result is
    // written back so that parameter, tile and descriptor agree.
    while (t.o_buf > 1 && loops % t.o_buf != 0) {
      npu_log::get_singleton()->print(1, "loops not dividable, loops = %d, output buf cnt = %d",
                                      loops, t.o_buf);
      t.o_buf >>= 1;
    }
    out_loops_ = loops / t.o_buf;
    set_param(NPU_PARAM_O_BUF, t.o_buf);
    // The output channel cycles as many buffers as the program does.
    output_desc_.sync_buf_count = t.o_buf;
  }
  // Layouts are requested only while candidates are being tried; a final call works with those
  // already set.
  if (!final) {
    setup_dma_layout_requirement();
  }
  if (get_op_type() == NPU_OP_SCALING) {
    padding_type_ = avg_mode_ ? NPU_PADDING_ZERO : NPU_PADDING_CUSTOM;
  }
  return npu_kernel::initialize(final);
}

// Proposes external memory layouts that suit the current tile. Block counts and the padded weight
// size must already be computed, so it runs late in initialize.
void npu_kernel_pool::setup_dma_layout_requirement() {
  const npu_op_type op = get_op_type();
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  const tile& t = tile_;
  const uint32_t channel_blocks = ni_blocks_ * t.ni_slice / kChannelGroup;
  auto give = [this](npu_data_type type, std::initializer_list<npu_layout_dim> dims,
                     uint32_t header) {
    // A layout that is already configured is kept, so a proposal never overrides it.
    if (layout_configured(type)) {
      return;
    }
    npu_data_layout_descriptor l;
    for (const npu_layout_dim& d : dims) {
      l.dims[l.dim_count++] = d;
    }
    l.header_size = header;
    set_layout(type, l);
  };

  give(NPU_DATA_INPUT,
       {dim(NPU_DIM_NI, kChannelGroup), dim(NPU_DIM_X, in.x), dim(NPU_DIM_NI, channel_blocks),
        dim(NPU_DIM_Y, in.y)},
       0);

  const uint64_t columns = uint64_t{x_blocks_} * t.xout_slice;
  const uint32_t out_x = op == NPU_OP_SCALING ? out.x : static_cast<uint32_t>(columns);
  // Rows written beyond the real output need space after it: 4 tiles of 6 rows for 20 output rows
  // ask for 4 extra rows.
  const int64_t rows_after = int64_t{y_blocks_} * yo_ - out.y;
  // Columns beyond the output width are made room for in the header. One extra column of 32
  // one-byte channels needs 32 bytes.
  const uint32_t out_header =
      columns > out.x ? static_cast<uint32_t>(uint64_t{ni_blocks_} * t.ni_slice *
                                              (columns - out.x) * output_desc_.ddr_bpv)
                      : 0;
  give(NPU_DATA_OUTPUT,
       {dim(NPU_DIM_NI, kChannelGroup), dim(NPU_DIM_X, out_x), dim(NPU_DIM_NI, channel_blocks),
        dim(NPU_DIM_Y, out.y, static_cast<uint32_t>(std::max<int64_t>(rows_after, 0)))},
       out_header);

  const uint32_t bpv = weight_desc_.ddr_bpv;
  if (op == NPU_OP_SCALING) {
    if (w.x == 1 && w.y == 1) {
      // The header plus the single weight span one element per channel of the tile: 31 + 1 = 32.
      give(NPU_DATA_WEIGHT, {dim(NPU_DIM_X, w.x), dim(NPU_DIM_Y, w.y)},
           (t.ni_slice - 1) * bpv);
    } else if (per_tile_weight_layout()) {
      // Each tile's weights are padded to a whole DMA word; the padding of all tiles together is
      // put into the header size.
      const uint32_t used = w.y * w.x * t.xout_slice * yo_;
      give(NPU_DATA_WEIGHT,
           {dim(NPU_DIM_X, w.x), dim(NPU_DIM_Y, w.y), dim(NPU_DIM_X, t.xout_slice),
            dim(NPU_DIM_Y, yo_), dim(NPU_DIM_Y, y_blocks_), dim(NPU_DIM_X, x_blocks_)},
           (scaling_weight_bytes_ - used) * y_blocks_ * x_blocks_ * bpv);
    } else {
      give(NPU_DATA_WEIGHT,
           {dim(NPU_DIM_X, w.x), dim(NPU_DIM_Y, w.y), dim(NPU_DIM_X, upsample_x_),
            dim(NPU_DIM_Y, upsample_y_)},
           0);
    }
  } else if (op == NPU_OP_DEPTHWISE) {
    give(NPU_DATA_WEIGHT,
         {dim(NPU_DIM_NO, t.ni_slice), dim(NPU_DIM_X, w.x), dim(NPU_DIM_Y, w.y),
          dim(NPU_DIM_NO, ni_blocks_)},
         0);
    give(NPU_DATA_BIAS, {dim(NPU_DIM_NO, ni_total_)}, 0);
  } else if (op == NPU_OP_AVERAGE_POOL) {
    give(NPU_DATA_WEIGHT, {dim(NPU_DIM_X, kChannelGroup)}, 0);
  }
  if (activation_.type == NPU_ACTIVATION_PRELU) {
    give(NPU_DATA_COEFF, {dim(NPU_DIM_NO, ni_total_)}, 0);
  }
}

// Uses the total bytes moved as the cycle estimate and the size of one output tile as the
// preference. Input columns and rows shared by neighbouring tiles are counted once per tile that
// loads them, so small tiles with large windows cost more.
npu_perf_data& npu_kernel_pool::get_perf(npu_mem_model&) {
  const tile& t = tile_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  y_blocks_ = npu_helper::ceil_div(t.yout_ddr, yo_);
  perf_.preference = saturate(uint64_t{t.xout_slice} * t.ni_slice * yo_);
  const uint64_t tiles = uint64_t{x_blocks_} * ni_blocks_ * t.ni_slice;
  uint64_t bytes = tiles * t.xin * t.yin * t.yin_block * input_desc_.ddr_bpv;
  if ((get_op_type() == NPU_OP_SCALING || get_op_type() == NPU_OP_DEPTHWISE) &&
      configured(NPU_DATA_WEIGHT)) {
    bytes += uint64_t{w.y} * w.x * ni_total_ * weight_desc_.ddr_bpv;
  }
  bytes += tiles * t.yout_ddr * t.xout_slice * output_desc_.ddr_bpv;
  perf_.cycles = saturate(bytes);
  // The rank depends on whether both input and output have at least two buffers to alternate
  // between.
  perf_.rank = input_desc_.sync_buf_count >= 2 && output_desc_.sync_buf_count >= 2 ? 100 : 400;
  return perf_;
}
