/*
 * Finds and applies tilings for layers computed in blocks of 32 channels. get_param_space fills
 * layer_ once, then enumerate walks MAC modes, tile widths and band heights and keeps the
 * candidates that pass populate_viable_tiling and populate_buf_info. initialize later reads one
 * candidate back from the tiling keys, and derive_tiling rebuilds from it the tile geometry,
 * layouts and buffer counts that get_perf, get_pad_bottom and check_output_room use. Both phases
 * share layer_, tiled_ and output_rounds_, so descriptors and dilation must be set before
 * whichever phase runs first.
 */
#include "kernels/npu_ti_kernel.h"

#include <algorithm>
#include <cmath>
#include <ostream>

#include "graph/npu_log.h"
#include "kernels/npu_helper.h"
#include "kernels/npu_kernel_printers.h"
#include "sections/npu_hw.h"

namespace {

constexpr uint32_t kNiUnit = 32;
// This limit and the two below are exclusive: 15 rows of padding, an input tile of 65535 bytes and
// 65535 rounds still pass.
constexpr uint32_t kMaxPad = 16;
constexpr uint64_t kMaxInputTile = 65536;
constexpr uint32_t kMaxRounds = 65536;

// Bytes per value of the kinds the family computes on; 0 for any other.
uint32_t ti_bpv(npu_quantization_type q) {
  switch (q) {
    case NPU_QUANT_QMN8:
    case NPU_QUANT_TF8:
      return 1;
    case NPU_QUANT_QMN16:
    case NPU_QUANT_TF16:
      return 2;
    default:
      return 0;
  }
}

// Gives 0 for a zero divisor, so sizes derived from an empty tiling do not trap.
uint32_t div0(uint32_t a, uint32_t b) { return b == 0 ? 0 : a / b; }

// A TCM's capacity, -1 for one that does not exist.
int64_t capacity(int32_t tcm) {
  return tcm < 0 || tcm > 2 ? -1 : int64_t{npu_hw::tcm_size(static_cast<npu_tcm_id>(tcm))};
}

}  // namespace

npu_ti_kernel::npu_ti_kernel(const std::string& name, npu_op_type op_type)
    : npu_kernel(name, op_type) {}

npu_ti_kernel::~npu_ti_kernel() = default;

void npu_ti_kernel::configure_padding(uint32_t x, uint32_t y, npu_padding_type type) {
  padding_x_ = x;
  padding_y_ = y;
  padding_type_ = type;
}

void npu_ti_kernel::get_padding(uint32_t& x, uint32_t& y) const {
  x = padding_x_;
  y = padding_y_;
}

void npu_ti_kernel::configure_stride(uint32_t x, uint32_t y) {
  stride_x_ = x;
  stride_y_ = y;
}

void npu_ti_kernel::get_stride(uint32_t& x, uint32_t& y) const {
  x = stride_x_;
  y = stride_y_;
}

// Must run before initialize_layer_params first succeeds: the dilated window is computed there
// once and then kept.
void npu_ti_kernel::configure_dilation(uint32_t x, uint32_t y) {
  layer_.dilation_x = x;
  layer_.dilation_y = y;
}

// Returns -5 and leaves both outputs untouched unless weight and input are configured and the
// weight is of a TF kind. The scale is the product of the two scales, and 16 bits are reported
// only for a scaling op with 8-bit weight and input.
int npu_ti_kernel::accumulator_info(int& bits, float& scale) const {
  const npu_quantization_type wq = desc(NPU_DATA_WEIGHT).quant;
  if (!configured(NPU_DATA_WEIGHT) || !configured(NPU_DATA_INPUT) ||
      (wq != NPU_QUANT_TF8 && wq != NPU_QUANT_TF16 && wq != NPU_QUANT_TF32)) {
    return -5;
  }
  const npu_quantization_type iq = desc(NPU_DATA_INPUT).quant;
  auto narrow = [](npu_quantization_type q) { return q == NPU_QUANT_QMN8 || q == NPU_QUANT_TF8; };
  scale = static_cast<float>(desc(NPU_DATA_WEIGHT).delta * desc(NPU_DATA_INPUT).delta);
  bits = get_op_type() == NPU_OP_SCALING && narrow(wq) && narrow(iq) ? 16 : 32;
  return 0;
}

bool npu_ti_kernel::check_mac16_available() const {
  return npu_hw::VERSION == NPU_VERSION_2_0 && get_op_type() == NPU_OP_DEPTHWISE &&
         stride_x_ == 1;
}

// Mode 2 holds input and weight at 2 bytes per value with 16 MACs even for 8-bit data, which
// doubles their tiles in TCM. Mode 1 goes back to the width chosen by data16_. Any other mode
// returns false and changes nothing.
bool npu_ti_kernel::set_ti_tcm_bpv(uint32_t mode) {
  uint32_t bpv;
  if (mode == 1) {
    layer_.num_macs = data16_ ? 16 : 32;
    bpv = data16_ ? 2 : 1;
  } else if (mode == 2) {
    layer_.num_macs = 16;
    bpv = 2;
  } else {
    return false;
  }
  layer_.data[NPU_DATA_INPUT].tcm_bpv = bpv;
  layer_.data[NPU_DATA_WEIGHT].tcm_bpv = bpv;
  return true;
}

// Runs once per layer. A failure leaves initialized at 0, so the next call starts over, while
// after a success later descriptor changes are not picked up.
int npu_ti_kernel::initialize_layer_params(ti_kernel_layer_param& l) {
  if (l.initialized) {
    return 0;
  }
  if (!configured(NPU_DATA_WEIGHT)) {
    return -5;
  }
  const bool has_bias = configured(NPU_DATA_BIAS);
  // Set only on this one-time path, so the switch to rounds that get_param_space may make later is
  // not undone by another call.
  output_rounds_ = has_bias;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  // Channels are padded to whole blocks: 40 channels give 2 blocks, so 64.
  l.ni_aligned = npu_helper::ceil_div(in.ni, kNiUnit) * kNiUnit;
  const npu_data_layout_descriptor& il = layout(NPU_DATA_INPUT);
  if (il.dim_count > 0 && il.dim_count_valid()) {
    // A layout may split the channels over several dimensions, so their extents are multiplied: 32
    // and 2 hold 64. Fewer than the padded count is refused because tiles cover whole blocks.
    uint64_t channels = 1;
    for (int32_t i = 0; i < il.dim_count; ++i) {
      if (il.dims[i].dim == NPU_DIM_NI) channels *= il.dims[i].extent();
    }
    if (channels < l.ni_aligned) {
      npu_log::get_singleton()->print(
          1, "Error: ni exceeds the range, ni = %d, ni_from_layout = %d\n",
          static_cast<int>(l.ni_aligned), static_cast<int>(channels));
      return -5;
    }
  }
  l.input_signed = in.is_signed ? 1 : 0;
  l.in_x = in.x;
  l.in_y = in.y;
  l.out_x = out.x;
  l.out_y = out.y;
  l.k_x = w.x;
  l.k_y = w.y;
  // The span of the dilated window: 3 taps at dilation 2 cover 1 + 2 * 2 = 5 columns.
  l.k_ext_x = 1 + l.dilation_x * (l.k_x - 1);
  l.k_ext_y = 1 + l.dilation_y * (l.k_y - 1);
  l.ni_unit = kNiUnit;
  l.ni_lanes = kNiUnit;
  const uint32_t bi = ti_bpv(in.quant);
  const uint32_t bw = ti_bpv(w.quant);
  const uint32_t bo = ti_bpv(out.quant);
  if (bi == 0 || bw == 0 || bo == 0) {
    return -1;
  }
  // One 16-bit item is enough to hold input and weight at 2 bytes in TCM and halve the MAC count;
  // the output keeps its own width.
  data16_ = bi == 2 || bw == 2 || bo == 2;
  l.num_macs = data16_ ? 16 : 32;
  const uint32_t tb = data16_ ? 2 : 1;
  // Four bytes per padded channel, so 64 channels take 256 bytes. The room is subtracted from the
  // output TCM wherever output buffers are counted.
  l.bias_bytes = has_bias ? npu_helper::ceil_div(l.ni_aligned * 4, 32) * 32 : 0;
  l.data[NPU_DATA_INPUT] = {1, tb, 0, bi, true, 0};
  l.data[NPU_DATA_WEIGHT] = {0, tb, 0, bw, true, 0};
  l.data[NPU_DATA_BIAS] = has_bias ? npu_data_descriptor_i{2, 4, 0, 4, false, 1}
                                   : npu_data_descriptor_i{};
  l.data[NPU_DATA_OUTPUT] = {2, bo, l.bias_bytes, bo, true, 0};
  l.initialized = 1;
  return 0;
}

// Input and output layouts are written only when none was configured, while weight and bias
// layouts are rewritten on each call. The tiling must already be in tiled_; the argument is not
// used.
int npu_ti_kernel::setup_data_layout(npu_data_layout_descriptor*) {
  const ti_kernel_layer_param& l = layer_;
  const ti_kernel_tiled_param& t = tiled_;
  const uint32_t blocks = div0(t.ni_blocks * t.ni_slice, l.ni_unit);
  // Every candidate writes its layouts: each is cleared and written where
  // it stays, never built aside and copied, which would read back whole
  // what was just written a field at a time.
  if (!layout_configured(NPU_DATA_INPUT)) {
    npu_data_layout_descriptor& in = fresh_layout(NPU_DATA_INPUT);
    // Channels take two dimensions, the 32 of a block and the number of blocks, with the columns
    // between them.
    in.dim_count = 4;
    in.dims[0] = {NPU_DIM_NI, l.ni_unit, 0, 0};
    in.dims[1] = {NPU_DIM_X, l.in_x, 0, 0};
    in.dims[2] = {NPU_DIM_NI, blocks, 0, 0};
    in.dims[3] = {NPU_DIM_Y, l.in_y, 0, 0};
  }
  if (!layout_configured(NPU_DATA_OUTPUT)) {
    // The tiles may compute more than the output tensor holds (a resize
    // whose ratio is not whole, an overhanging column tile): the layout's
    // sizes are the tensor's, and every computed row and column lies in
    // its padding, so no write leaves the tensor's storage.
    const uint32_t valid_x = std::min(l.out_x, desc(NPU_DATA_OUTPUT).x);
    const uint32_t valid_y = std::min(l.out_y, desc(NPU_DATA_OUTPUT).y);
    // Rows come in whole tiles of u rows. With u = 6 and ddr_yout = 16 three tiles compute 18
    // rows, so a 16-row tensor gets 2 rows of padding.
    const uint32_t u = l.rate_y * t.y_check;
    const uint32_t rows = npu_helper::ceil_div(t.ddr_yout, u) * u;
    const uint32_t columns = t.xout_blocks * t.xout_slice;
    npu_data_layout_descriptor& out = fresh_layout(NPU_DATA_OUTPUT);
    out.dim_count = 4;
    out.dims[0] = {NPU_DIM_NI, l.ni_unit, 0, 0};
    out.dims[1] = {NPU_DIM_X, valid_x, 0, columns > valid_x ? columns - valid_x : 0};
    out.dims[2] = {NPU_DIM_NI, blocks, 0, 0};
    out.dims[3] = {NPU_DIM_Y, valid_y, 0, rows > valid_y ? rows - valid_y : 0};
  }
  npu_data_layout_descriptor& w = fresh_layout(NPU_DATA_WEIGHT);
  w.dim_count = 4;
  w.dims[0] = {NPU_DIM_NO, t.ni_slice, 0, 0};
  w.dims[1] = {NPU_DIM_X, l.k_x, 0, 0};
  w.dims[2] = {NPU_DIM_Y, l.k_y, 0, 0};
  w.dims[3] = {NPU_DIM_NO, t.ni_blocks, 0, 0};
  npu_data_layout_descriptor& b = fresh_layout(NPU_DATA_BIAS);
  b.dim_count = 1;
  b.dims[0] = {NPU_DIM_NO, l.ni_aligned, 0, 0};
  return 0;
}

// Returns the member list, which the next call clears, so a caller must not keep references into
// it. The list is empty on a zero stride or when the layer parameters cannot be set up.
npu_param_space& npu_ti_kernel::get_param_space() {
  param_space_.clear();
  if (stride_x_ == 0 || stride_y_ == 0 || initialize_layer_params(layer_) != 0) {
    return param_space_;
  }
  enumerate();
  // In rounds mode populate_viable_tiling takes the rounded-up row count as it is, which lifts the
  // divisibility check that rejects many multi-band tilings.
  if (get_op_type() == NPU_OP_SCALING && !configured(NPU_DATA_BIAS) && !output_rounds_ &&
      param_space_.empty()) {
    // Tiles written in rounds of whole output buffers fit where rows of
    // tiles do not; the flag stays, so this runs once.
    output_rounds_ = true;
    return get_param_space();
  }
  return param_space_;
}

// Appends candidates with MAC mode 2 before mode 1, and within a mode from wide to narrow and from
// tall to short. layer_ is left set for mode 1, because that pass comes last.
void npu_ti_kernel::enumerate() {
  const ti_kernel_layer_param& l = layer_;
  npu_log* log = npu_log::get_singleton();
  const uint32_t ni = l.ni_unit;
  const int64_t sx = stride_x_;
  const int64_t sy = stride_y_;
  const int64_t px = padding_x_;
  // When the output is no taller than the window, the search also tries bands up to one window
  // taller than the output.
  const uint32_t ey = l.out_y <= l.k_ext_y ? l.k_ext_y : 0;
  const bool mac16 = check_mac16_available();
  search_steps_ = 0;
  // A zero rate would divide by zero below, and the band loop would never step down.
  if (l.rate_x == 0 || l.rate_y == 0) return;
  for (uint32_t mode : {2u, 1u}) {
    if (mode == 2 && !mac16) continue;
    // Has to come before the room computations, since first_band and populate_buf_info size their
    // tiles from the widths set here.
    set_ti_tcm_bpv(mode);
    // Every output tile holds at least one row of xout columns of ni
    // channels: a wider one has no output buffer.
    const npu_data_descriptor_i& dout = l.data[NPU_DATA_OUTPUT];
    const int64_t out_room = std::max<int64_t>(capacity(dout.tcm) - l.bias_bytes, 0);
    const uint64_t widest = uint64_t(out_room) / (uint64_t{ni} * std::max(dout.tcm_bpv, 1u));
    // Starting one column above out_x admits a single tile that overhangs by one. With no output
    // room widest is 0 and the loop does not run.
    for (uint64_t x = std::min<uint64_t>(uint64_t{l.out_x} + 1, widest); x >= 1; --x) {
      ++search_steps_;
      const uint32_t xout = static_cast<uint32_t>(x);
      if (xout % l.rate_x != 0) continue;
      const uint32_t xs = xout / l.rate_x;
      const uint32_t bx = npu_helper::ceil_div(l.out_x, xout);
      // Columns computed beyond the output: out_x = 15 with xout = 8 needs 2 tiles and overhangs
      // by 1. That passes only with x tiling enabled; otherwise the tiles must cover the width
      // exactly.
      const int64_t overhang = int64_t{bx} * xout - l.out_x;
      if (xtiling_enabled() ? overhang >= 2 : overhang != 0) continue;
      // MAC mode 2 takes only even tile widths.
      if (xout % mode != 0) continue;
      // Input columns one tile reads: a window of 3 at stride 1 for 8 output columns needs 2 + 8 =
      // 10.
      const int64_t xin = (int64_t{l.k_ext_x} - sx) + sx * xs;
      if (xin < 1) continue;
      if (!npu_helper::verify_dma_padding(bx, xout, padding_x_, stride_x_, l.in_x * l.rate_x,
                                          l.k_ext_x)) {
        continue;
      }
      // The right padding is what all tiles read beyond the left padding and the input. Two such
      // tiles read 18 columns, so an input of 16 with a left pad of 1 leaves 1.
      if ((int64_t{l.k_ext_x} - sx) + sx * xs * bx - px - l.in_x >= kMaxPad) continue;
      // Band heights are multiples of the row rate, the tallest first.
      for (uint64_t y = first_band(xout, xin, ey); y >= l.rate_y; y -= l.rate_y) {
        ++search_steps_;
        const uint32_t yout = static_cast<uint32_t>(y);
        uint32_t yin = static_cast<uint32_t>(sy * yout / l.rate_y);
        uint32_t ys = yout;
        if (yin < l.k_ext_y) {
          // The number of bands if each read just one window, rounded up: window 3, stride 1 and
          // 10 output rows need 12 input rows, so 4 bands. Above two bands, the stride must divide
          // the window so that each band advances by whole output rows.
          const int64_t n = (2 * int64_t{l.k_ext_y} - sy - 1 + l.out_y * sy / l.rate_y) / l.k_ext_y;
          if (n > 2) {
            ys = static_cast<uint32_t>(l.k_ext_y / sy);
            if (l.k_ext_y % sy != 0) continue;
          }
          yin = l.k_ext_y;
        }
        uint32_t yc;
        // A band inside the input yields only the rows whose window fits: 8 input rows under a
        // window of 3 give 6. A band that reaches the end yields the full height, and yin becomes
        // all rows read, padding included: 16 output rows need 18.
        if (yin < l.in_y) {
          yc = static_cast<uint32_t>((yin - l.k_ext_y) / sy + 1);
        } else {
          yc = l.out_y / l.rate_y;
          yin = static_cast<uint32_t>((int64_t{l.k_ext_y} - sy) + yc * sy);
        }
        npu_param_value_set set;
        const int c = populate_viable_tiling(set, ni, yin, ys, yc, xout);
        if (c != 0) {
          log->print(3, "For xout_slice==%d yout_slice==%d, the %dth tiling constrain filed",
                     static_cast<int>(xout), static_cast<int>(ys), c);
          continue;
        }
        if (get_op_type() == NPU_OP_SCALING) {
          // The resize weight tile is sized from these.
          tiled_.xout_slice = xout;
          tiled_.y_check = yc;
        }
        npu_ti_kernel_buf_info info;
        if (!populate_buf_info(set, info, ni, xout, static_cast<uint32_t>(xin), yin, yc)) {
          log->print(3, "For xout_slice==%d yout_slice==%d, no viable buffer config was found",
                     static_cast<int>(xout), static_cast<int>(ys));
          continue;
        }
        // Stored with the candidate so that enable_mac16 restores the same mode when it is
        // applied.
        set.add_value(NPU_PARAM_KERNEL_2, mode);
        log->print(3, "Found viable tiling xout_slice==%d yout_slice==%d", static_cast<int>(xout),
                   static_cast<int>(ys));
        param_space_.push_back(set);
      }
    }
  }
}

// Returns the tallest band worth trying, a multiple of rate_y, or 0 when none can fit, which ends
// the caller's loop at once. It is only an upper bound from the room for a single input and output
// tile; buffer counts are still checked for each candidate.
uint64_t npu_ti_kernel::first_band(uint32_t xout, int64_t xin, uint32_t extra) const {
  const ti_kernel_layer_param& l = layer_;
  const npu_data_descriptor_i& din = l.data[NPU_DATA_INPUT];
  const npu_data_descriptor_i& dout = l.data[NPU_DATA_OUTPUT];
  const uint64_t ni = l.ni_unit;
  const uint64_t sy = stride_y_;
  const uint64_t rate = l.rate_y;
  const uint64_t ky = l.k_ext_y;
  const uint64_t top = uint64_t{l.out_y} + extra;
  const uint64_t first = top - top % rate;
  // Bytes of one input row of the tile and of one output row; a single
  // pixel resized holds one output row whatever the band.
  const int64_t in_room = capacity(din.tcm);
  const int64_t out_room = std::max<int64_t>(capacity(dout.tcm) - l.bias_bytes, 0);
  const uint64_t in_row = uint64_t(std::max<int64_t>(xin, 1)) * ni * std::max(din.tcm_bpv, 1u);
  const bool single = get_op_type() == NPU_OP_SCALING && l.k_x == 1 && l.k_y == 1 &&
                      l.in_x == 1 && l.in_y == 1;
  const uint64_t out_row = single ? 0 : uint64_t{xout} * ni * dout.tcm_bpv * rate;
  if (in_room < 0) return 0;
  // Every band reads at least the window's rows.
  const uint64_t most_rows = uint64_t(in_room) / in_row;
  if (ky > most_rows) return 0;
  // Bands that reach the last input row all read the same rows and yield
  // the same output rows; they are tried when one of them fits.
  const uint64_t all_rows = l.out_y / rate;
  const uint64_t rows = ky - sy + all_rows * sy;
  if (all_rows >= 1 && rows <= most_rows && (single || all_rows * out_row <= uint64_t(out_room))) {
    return first;
  }
  // Otherwise only bands inside the input, of yin = sy * yout / rate rows
  // (at least the window) and (yin - ky) / sy + 1 output rows each.
  if (ky >= l.in_y) return 0;
  // The tallest band whose yin stays below in_y. The -1 undoes the rounding of sy * yout / rate:
  // 16 input rows at stride and rate 1 give 15.
  uint64_t limit = (uint64_t{l.in_y} * rate - 1) / sy;
  uint64_t band_rows = most_rows;
  if (!single) {
    const uint64_t checks = out_row == 0 ? 0 : uint64_t(out_room) / out_row;
    if (checks == 0) return 0;
    // Turns the output rows that fit into input rows: room for 4 at stride 2 and window 3 allows 4
    // * 2 + 3 - 1 = 10 rows, as an 11th would yield a fifth output row.
    band_rows = std::min(band_rows, checks * sy + ky - 1);
  }
  limit = std::min(limit, ((band_rows + 1) * rate - 1) / sy);
  // Rounded down to the rate because the caller steps by it.
  return std::min(first, limit - limit % rate);
}

// Returns 0 with the geometry keys added, or the number of the rule that failed with the set
// untouched. The caller logs that number.
int npu_ti_kernel::populate_viable_tiling(npu_param_value_set& set, uint32_t ni, uint32_t yin,
                                          uint32_t ys, uint32_t yc, uint32_t xout) {
  const ti_kernel_layer_param& l = layer_;
  const int64_t sy = stride_y_;
  const int64_t ky = l.k_ext_y;
  const int64_t out_rows = l.out_y / l.rate_y;
  // Bands needed to read all input rows, rounded up: window 3, stride 1 and 16 output rows need
  // 18, so bands of 8 rows make 3.
  const int64_t nb = yin == 0 ? 0 : (ky - sy - 1 + yin + sy * out_rows) / yin;
  // Rows read past the input and its top padding: 3 * 8 - 16 - 1 = 7. They must stay below both
  // the padding limit and one band, or the last band would read nothing but padding.
  const int64_t bottom = std::max<int64_t>(nb * yin - l.in_y - padding_y_, 0);
  if (bottom >= kMaxPad || bottom >= yin) return 1;
  const int64_t u = int64_t{l.rate_y} * yc;
  if (u == 0) return 2;
  // Output height in whole tiles of u rows: 16 rows with u = 6 become 18.
  int64_t dd = (l.out_y + u - 1) / u * u;
  int64_t yo;
  if (output_rounds_) {
    yo = dd;
  } else if (nb >= 2) {
    // t + 1 is the row count two bands complete together, so each band after the first adds t + 1
    // - yc. With bands of 8 at stride 1 and 16 output rows, a window of 1 gives 8 + 8 = 16, a
    // multiple of u = 8. A window of 3 gives 6 + 2 * 8 = 22, which is not a multiple of 6 and is
    // rejected.
    const int64_t t = static_cast<int64_t>(std::trunc((2.0 * yin - ky) / static_cast<double>(sy)));
    yo = std::max<int64_t>(l.out_y, u + ((t + 1) - yc) * l.rate_y * (nb - 1));
    if (yo % u != 0) return 2;
    dd = yo;
  } else {
    yo = l.out_y;
  }
  // The bands together must supply the input for the rounded-up height too, not just for out_y.
  if (nb * yin < (ky - sy) + sy * (dd / l.rate_y)) return 3;
  // Input bands and output slices must pair up one to one: 18 rows in slices of 8 are 3, matching
  // nb.
  if (ys == 0 || nb != (dd + ys - 1) / ys) return 4;
  if (int64_t{stride_x_} * xout < padding_x_) return 5;
  if (ni == 0 || l.ni_aligned % ni != 0) return 6;
  // derive_tiling recovers the band height from the output slice by this same relation, so with
  // several bands a mismatch would change the tiling when it is read back.
  if (nb != 1 && int64_t{l.rate_y} * yin != sy * ys) return 7;
  set.add_value(NPU_PARAM_XOUT_SLICE, xout);
  set.add_value(NPU_PARAM_YOUT_SLICE, ys);
  set.add_value(NPU_PARAM_NI_SLICE, ni);
  set.add_value(NPU_PARAM_YCHECK, yc);
  set.add_value(NPU_PARAM_YOUT_DDR, static_cast<uint32_t>(dd));
  set.add_value(NPU_PARAM_YOUT, static_cast<uint32_t>(yo));
  set.add_value(NPU_PARAM_YIN_BLOCK, static_cast<uint32_t>(nb));
  set.add_value(NPU_PARAM_NO_SLICE, ni);
  set.add_value(NPU_PARAM_KX_SLICE, l.k_x);
  set.add_value(NPU_PARAM_KY_SLICE, l.k_y);
  set.add_value(NPU_PARAM_NUM_MACS, l.num_macs);
  return 0;
}

// Picks as many input, output and weight buffers as fit their TCMs. If one of them gets none, it
// returns false without adding a key.
bool npu_ti_kernel::populate_buf_info(npu_param_value_set& set, npu_ti_kernel_buf_info& info,
                                      uint32_t ni, uint32_t xout, uint32_t xin, uint32_t yin,
                                      uint32_t yc) {
  const ti_kernel_layer_param& l = layer_;
  const npu_data_descriptor_i& di = l.data[NPU_DATA_INPUT];
  const npu_data_descriptor_i& dw = l.data[NPU_DATA_WEIGHT];
  const npu_data_descriptor_i& dout = l.data[NPU_DATA_OUTPUT];
  const int64_t in_tile = int64_t{xin} * ni * yin * di.tcm_bpv;
  const bool single = get_op_type() == NPU_OP_SCALING && l.k_x == 1 && l.k_y == 1 &&
                      l.in_x == 1 && l.in_y == 1;
  const int64_t out_tile = single ? int64_t{dout.tcm_bpv} * xout * ni
                                  : int64_t{xout} * ni * yc * l.rate_y * dout.tcm_bpv;
  const int64_t w_tile = get_kernel_tiling_size(static_cast<int>(ni));
  const int64_t ti = capacity(di.tcm);
  const int64_t tw = capacity(dw.tcm);
  // The output buffers share their TCM with the bias; none fit when the
  // bias fills it.
  const int64_t to = std::max<int64_t>(capacity(dout.tcm) - l.bias_bytes, 0);
  const int64_t sy = stride_y_;
  const int64_t nb2 =
      yin == 0 ? 0 : (int64_t{l.k_ext_y} - sy - 1 + yin + sy * l.out_y) / yin;
  // A lone input buffer is accepted only when one tile covers the whole input, since there is then
  // no next tile to load during the computation.
  const bool single_buffer_ok = nb2 <= 1 && l.in_x <= xin;
  uint32_t i_buf = 0;
  uint32_t o_buf = 0;
  uint32_t k_buf = 0;
  if (npu_hw::VERSION == NPU_VERSION_1_1) {
    // Tries fixed counts from the largest down: a tile of 20000 bytes in 65536 fails at 8 and 4
    // and gets 2 buffers.
    auto first = [](std::initializer_list<uint32_t> counts, int64_t size, int64_t cap) {
      for (uint32_t c : counts) {
        if (c * size <= cap) return c;
      }
      return 0u;
    };
    i_buf = first({8, 4, 2}, in_tile, ti);
    if (i_buf == 0 && single_buffer_ok && in_tile <= ti) i_buf = 1;
    o_buf = first({8, 4, 2, 1}, out_tile, to);
    k_buf = first({8, 4, 2, 1}, w_tile, tw);
  } else {
    auto largest = [](uint32_t limit, int64_t size, int64_t cap, bool one_ok) {
      // Starts from the rounded-up quotient and steps down until the buffers fit: 20000 bytes in
      // 65536 start at 4 and end at 3. An empty tile skips the division, and a negative capacity
      // gives 0.
      int64_t c = size == 0 ? limit : std::min<int64_t>((cap + size - 1) / size, limit);
      if (size != 0 && cap < 0) c = 0;
      while (c > 0 && c * size > cap) --c;
      if (c == 1 && !one_ok) c = 0;
      return static_cast<uint32_t>(std::max<int64_t>(c, 0));
    };
    i_buf = largest(16, in_tile, ti, single_buffer_ok);
    o_buf = largest(16, out_tile, to, true);
    k_buf = largest(8, w_tile, tw, true);
  }
  if (i_buf == 0 || o_buf == 0 || k_buf == 0) {
    return false;
  }
  info = {i_buf, o_buf, 0, k_buf};
  set.add_value(NPU_PARAM_I_BUF, i_buf);
  set.add_value(NPU_PARAM_K_BUF, k_buf);
  set.add_value(NPU_PARAM_O_BUF, o_buf);
  return true;
}

// Settles the MAC mode and the TCM widths that go with it. A stored mode 2 that is not available
// fails with -1 rather than falling back to mode 1, and so does an unknown mode.
int npu_ti_kernel::enable_mac16() {
  uint32_t mode = get_param(NPU_PARAM_KERNEL_2);
  if (mode == npu_param_unset) {
    // A tuning row without a mode: MAC16 where it is available and both
    // doubled tiles still fit their buffers.
    const ti_kernel_tiled_param& t = tiled_;
    auto fits = [](uint64_t bytes, int32_t tcm) {
      return tcm > 2 || bytes <= npu_hw::tcm_size(static_cast<npu_tcm_id>(tcm));
    };
    const bool doubled_fit =
        fits(uint64_t{2} * t.ni_slice * t.yin_slice * t.xin_slice * get_param(NPU_PARAM_I_BUF),
             layer_.data[NPU_DATA_INPUT].tcm) &&
        fits(uint64_t{2} * t.ni_slice * layer_.k_x * layer_.k_y * get_param(NPU_PARAM_K_BUF),
             layer_.data[NPU_DATA_WEIGHT].tcm);
    mode = check_mac16_available() && t.xout_slice % 2 == 0 && doubled_fit ? 2 : 1;
    // Written back so that later readers of the keys see the mode in use.
    set_param(NPU_PARAM_KERNEL_2, mode);
  }
  if (mode == 2) {
    if (!check_mac16_available()) return -1;
    mac16_ = true;
  } else if (mode == 1) {
    mac16_ = false;
  } else {
    return -1;
  }
  layer_.mac_mode = mode;
  set_ti_tcm_bpv(mode);
  return 0;
}

// Applies the tiling held in the keys. The conversion record is filled only by a successful
// non-final pass, so the final pass leaves the earlier one in place.
int npu_ti_kernel::initialize(bool final) {
  if (stride_x_ == 0 || stride_y_ == 0) {
    return -4;
  }
  int status = initialize_layer_params(layer_);
  if (status != 0) {
    return status;
  }
  status = derive_tiling(final);
  if (status == 0) {
    tiled_ok_ = true;
    if (!final) {
      conversion_ = {true, mac16_, layer_.num_macs, layer_.ni_lanes, layer_.ni_aligned};
    }
  } else {
    npu_log::get_singleton()->print(1, "Error: initializing layer %s failed with return code %d",
                                    get_name().c_str(), status);
  }
  return status;
}

// Rebuilds tiled_ from the keys. Missing keys and a bad MAC mode return at once; the later checks
// all run and collect their codes.
int npu_ti_kernel::derive_tiling(bool final) {
  ti_kernel_layer_param& l = layer_;
  ti_kernel_tiled_param& t = tiled_;
  // Every key the tiling reads must hold a value: a tuning row may carry
  // an unset or zero one.
  for (uint32_t key : {NPU_PARAM_XOUT_SLICE, NPU_PARAM_YOUT_SLICE, NPU_PARAM_NI_SLICE,
                       NPU_PARAM_I_BUF, NPU_PARAM_K_BUF, NPU_PARAM_O_BUF, NPU_PARAM_YCHECK,
                       NPU_PARAM_YOUT, NPU_PARAM_YOUT_DDR}) {
    const uint32_t v = get_param(key);
    if (v == 0 || v == npu_param_unset) return -4;
  }
  const uint32_t sx = stride_x_;
  const uint32_t sy = stride_y_;
  t.ni_slice = get_param(NPU_PARAM_NI_SLICE);
  t.xout_slice = get_param(NPU_PARAM_XOUT_SLICE);
  t.yout_slice = get_param(NPU_PARAM_YOUT_SLICE);
  t.xin_slice = (l.k_ext_x - sx) + sx * (t.xout_slice / l.rate_x);
  t.yin_slice = sy * (t.yout_slice / l.rate_y);
  // Reads the slices set just above and sets the TCM widths that the weight tile size and the
  // input tile check below depend on.
  int status = enable_mac16();
  if (status != 0) {
    return status;
  }
  t.yin_slice = std::max(t.yin_slice, l.k_ext_y);
  const uint32_t rows = (l.k_ext_y - sy) + sy * (l.out_y / l.rate_y);
  // A band that reaches the end of the input covers all rows read, padding included, which matches
  // the yin enumerate computed.
  if (t.yin_slice >= l.in_y) t.yin_slice = rows;
  t.y_check = get_param(NPU_PARAM_YCHECK);
  t.ni_blocks = npu_helper::ceil_div(l.ni_aligned, t.ni_slice);
  t.xout_blocks = npu_helper::ceil_div(l.out_x, t.xout_slice);
  t.ddr_yout = get_param(NPU_PARAM_YOUT_DDR);
  t.yout = get_param(NPU_PARAM_YOUT);
  t.yin_blocks = npu_helper::ceil_div(rows, t.yin_slice);
  t.yout_blocks = npu_helper::ceil_div(t.ddr_yout, l.rate_y * t.y_check);
  // From here codes are combined with OR, so a failure stays non-zero but two can merge into
  // another value: -4 and -5 give -1.
  if (l.ni_aligned % t.ni_slice != 0) status |= -5;
  t.ni_in_slice = div0(t.ni_slice, l.ni_lanes);
  const uint32_t w_bpv = l.data[NPU_DATA_WEIGHT].tcm_bpv;
  // Tile size in values rather than bytes, rounded up to whole DMA words.
  k_tile_words_ = npu_helper::ceil_div(
                      div0(get_kernel_tiling_size(static_cast<int>(t.ni_slice)), w_bpv),
                      npu_hw::DMA_WORD_SIZE) *
                  npu_hw::DMA_WORD_SIZE;
  t.i_buf = get_param(NPU_PARAM_I_BUF);
  k_buf_ = get_param(NPU_PARAM_K_BUF);
  t.o_buf = get_param(NPU_PARAM_O_BUF);
  if (output_rounds_) {
    // The tiles must fill whole rounds of output buffers, so the count is halved until it divides
    // them: 12 tiles with 8 buffers fall to 4 and take 3 rounds. The key is updated to match.
    const uint32_t tiles = t.xout_blocks * div0(t.ddr_yout, l.rate_y * t.y_check) * t.ni_blocks;
    while (t.o_buf > 1 && tiles % t.o_buf != 0) t.o_buf >>= 1;
    t.o_rounds = tiles / t.o_buf;
    set_param(NPU_PARAM_O_BUF, t.o_buf);
    if (t.o_rounds >= kMaxRounds) status |= -4;
  }
  if (!final) {
    status |= setup_data_layout(nullptr);
  }
  status |= check_output_room();
  l.data[NPU_DATA_INPUT].sync_buf_count = t.i_buf;
  l.data[NPU_DATA_WEIGHT].sync_buf_count = k_buf_;
  l.data[NPU_DATA_OUTPUT].sync_buf_count = t.o_buf;
  // The product is formed in 64 bits so that a large tile cannot wrap around and slip under the
  // limit.
  if (uint64_t{t.xin_slice} * t.yin_slice * t.ni_slice * l.data[NPU_DATA_INPUT].tcm_bpv >=
      kMaxInputTile) {
    status |= -8;
  }
  status |= check_constraint();
  status |= npu_kernel::initialize(final);
  return status;
}

// Returns -4 when the configured layout is smaller than what the tiles write. Three tiles of 6
// rows write 18, so a layout with 16 rows is refused even if the tensor has only 16.
int npu_ti_kernel::check_output_room() const {
  // The kernel's own output layout pads for every row and column the tiles
  // write; a layout given by the target must hold them too.
  if (!layout_configured(NPU_DATA_OUTPUT)) {
    return 0;
  }
  const ti_kernel_tiled_param& t = tiled_;
  const uint32_t u = layer_.rate_y * t.y_check;
  const uint64_t columns = uint64_t{t.xout_blocks} * t.xout_slice;
  const uint64_t rows = uint64_t{npu_helper::ceil_div(t.ddr_yout, u)} * u;
  uint32_t x = 1, y = 1, ni = 1, no = 1;
  layout(NPU_DATA_OUTPUT).get_dim_info(x, y, ni, no);
  if (x < columns || y < rows) {
    npu_log::get_singleton()->print(
        1, "Error: output layout of layer %s holds %u x %u, the tiles write %u x %u",
        get_name().c_str(), static_cast<unsigned>(x), static_cast<unsigned>(y),
        static_cast<unsigned>(columns), static_cast<unsigned>(rows));
    return -4;
  }
  return 0;
}

int npu_ti_kernel::check_constraint() { return 0; }

bool npu_ti_kernel::single_output_row() const { return layer_.in_x == 1 && layer_.in_y == 1; }

npu_perf_data& npu_ti_kernel::get_perf(npu_mem_model&) {
  const ti_kernel_layer_param& l = layer_;
  const ti_kernel_tiled_param& t = tiled_;
  const uint32_t ib = l.data[NPU_DATA_INPUT].ddr_bpv;
  const uint32_t ob = l.data[NPU_DATA_OUTPUT].ddr_bpv;
  // Output bytes in one row of a tile, doubled for widths divisible by 4: 8 columns of 32 one-byte
  // channels score 512, 6 columns only 192.
  perf_.preference = t.xout_slice * t.ni_slice * ob * (t.xout_slice % 4 == 0 ? 2 : 1);
  // Bytes moved in and out over all tiles; input columns and rows shared by neighbouring tiles
  // count once per tile.
  perf_.cycles = t.ni_blocks * t.ni_slice * t.xout_blocks *
                 (t.xin_slice * ib * t.yin_slice * t.yin_blocks + ob * t.xout_slice * t.ddr_yout);
  // Double buffering on both sides outweighs the MAC mode: mode 1 with two buffers ranks 100, mode
  // 2 without them 200, and mode 2 with them 50.
  perf_.rank = t.i_buf >= 2 && t.o_buf >= 2 ? 100 : 400;
  if (l.mac_mode == 2) perf_.rank /= 2;
  return perf_;
}

uint32_t npu_ti_kernel::get_overlap(npu_data_type type, bool is_x) const {
  if (type != NPU_DATA_INPUT || !configured(NPU_DATA_WEIGHT)) {
    return 0;
  }
  const uint32_t window = is_x ? layer_.k_ext_x : layer_.k_ext_y;
  // A window of 3 at stride 1 shares 2 rows or columns between tiles, while a window of 1 at
  // stride 2 wraps to 0xFFFFFFFF.
  const uint32_t stride = is_x ? stride_x_ : stride_y_;
  // In u32, as the kernel base's: minus the gap when the stride steps past
  // the window.
  return window - stride;
}

// Gives the right padding when is_x is set, otherwise the bottom one. Surplus input counts as 0,
// and padding of 16 or more is reported as 0xFFFFFFFF, which callers must not use as a size.
uint32_t npu_ti_kernel::get_pad_bottom(npu_data_type type, bool is_x) const {
  if (type != NPU_DATA_INPUT) {
    return 0;
  }
  const ti_kernel_layer_param& l = layer_;
  const ti_kernel_tiled_param& t = tiled_;
  int64_t p;
  if (is_x) {
    p = int64_t{l.k_ext_x} - stride_x_ +
        int64_t{t.xout_blocks} * div0(t.xout_slice, l.rate_x) * stride_x_ - l.in_x - padding_x_;
  } else {
    p = int64_t{t.yin_blocks} * t.yin_slice - l.in_y - padding_y_;
  }
  p = std::max<int64_t>(p, 0);
  return p < kMaxPad ? static_cast<uint32_t>(p) : 0xFFFFFFFFu;
}

int npu_ti_kernel::generate_acs_comment(std::ostream& os, int n) {
  npu_kernel::generate_acs_comment(os, n);
  dump_op_info(os);
  return 0;
}

void npu_ti_kernel::dump(std::ostream& os) const {
  const ti_kernel_layer_param& l = layer_;
  os << "Geometry -> " << "I:[" << l.in_x << "," << l.in_y << "] " << "K:[" << l.k_x << ","
     << l.k_y << "] " << "S:[" << stride_x_ << "," << stride_y_ << "] " << "P:[" << padding_x_
     << "," << padding_y_ << "] " << "Dilation:[" << l.dilation_x << "," << l.dilation_y << "] "
     << "\n";
  // An item that is not configured prints an error line and the dump goes on.
  for (npu_data_type item : {NPU_DATA_INPUT, NPU_DATA_WEIGHT, NPU_DATA_BIAS, NPU_DATA_OUTPUT}) {
    os << "#" << static_cast<uint32_t>(item) << ": ";
    if (configured(item)) {
      os << desc(item);
    } else {
      os << "Error, data invalid" << "\n";
    }
  }
  os << tiled_ << "\n";
}

// Swaps the weight's ni and no in the layer key. The swap is made even when the base call fails,
// and its status is passed on.
int npu_ti_kernel::op_info_with_exchanged_weight_channels(npu_op_info& info) const {
  const int status = npu_kernel::get_op_info(info);
  info.kernel[2] = desc(NPU_DATA_WEIGHT).no;
  info.kernel[3] = desc(NPU_DATA_WEIGHT).ni;
  return status;
}
