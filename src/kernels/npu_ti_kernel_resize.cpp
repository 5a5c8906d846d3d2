/*
 * Works out the rates, weight storage, transfers and compute-array records for a resize layer.
 * initialize_layer_params derives the rates and single_pixel_; the later steps branch on that flag
 * and on align_corners_, so neither may change between tiling and the last record. Together the
 * flags pick one of three weight forms: a single value, a table of windows per phase, or a tile of
 * windows per output tile. Tiling size, layout, weight transfer and weight source all describe the
 * same bytes and have to change together.
 */
#include "kernels/npu_ti_kernel_resize.h"

#include <cmath>

#include "graph/npu_log.h"
#include "kernels/npu_helper.h"
#include "sections/npu_hw.h"

namespace {

// Positions, counted from 0, of the k_y and k_x loops in the ten-loop sources built below. The
// constructor hands them to the family's tap predicates, which find the first and last tap by
// them, so adding or moving a loop means adjusting both numbers.
constexpr uint32_t kTapLoopY = 8;
constexpr uint32_t kTapLoopX = 9;
constexpr uint32_t kMaxTiles = 16384;
constexpr uint32_t kMult = 2;
constexpr uint32_t kMiac = 3;
constexpr uint32_t kNoOperand = 5;

// ceil(out / in) in single precision; the caller has refused in = 0.
uint32_t rate(uint32_t out, uint32_t in) {
  // Rounds up, so 7 output columns from 4 input columns give 1.75 and a rate of 2, and 8 columns
  // are computed.
  return static_cast<uint32_t>(std::ceil(static_cast<float>(out) / static_cast<float>(in)));
}

}  // namespace

npu_ti_kernel_resize::npu_ti_kernel_resize(const std::string& name)
    : npu_ti_kernel(name, NPU_OP_SCALING) {
  tap_loop_y_ = kTapLoopY;
  tap_loop_x_ = kTapLoopX;
}

void npu_ti_kernel_resize::configure_align_corners(bool flag) { align_corners_ = flag; }

uint32_t npu_ti_kernel_resize::get_loop_order() const {
  return align_corners_ ? 5 : 0xFFFFFFFFu;
}

int npu_ti_kernel_resize::get_op_info(npu_op_info& info) const {
  return op_info_with_exchanged_weight_channels(info);
}

// init_cal_output_data_source asks this to count one row instead of a whole tile, which matches
// the one-row blocks init_dma_output sets up for a single pixel.
bool npu_ti_kernel_resize::single_output_row() const { return single_pixel_; }

int npu_ti_kernel_resize::initialize_layer_params(ti_kernel_layer_param& l) {
  // The base call comes first because in_x, in_y, k_x, k_y and num_macs are read below but not set
  // here.
  const int status = npu_ti_kernel::initialize_layer_params(l);
  if (status != 0) {
    return status;
  }
  npu_log* log = npu_log::get_singleton();
  if (activation_.type == NPU_ACTIVATION_CUBIC) {
    // The program has no table stage after the interpolation.
    log->print(1, "Error: resize layer %s cannot apply a cubic activation", get_name().c_str());
    return -4;
  }
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  // Has to precede the rates: dividing by a zero extent gives infinity or NaN, and converting
  // either to uint32_t is undefined.
  if (in.x == 0 || in.y == 0) {
    log->print(1, "Error: resize layer %s has an input of %u x %u", get_name().c_str(),
               static_cast<unsigned>(in.x), static_cast<unsigned>(in.y));
    return -4;
  }
  l.rate_x = rate(out.x, in.x);
  l.rate_y = rate(out.y, in.y);
  // A zero output extent leads here. Both rates fall back to 1, even if only one was 0, which also
  // keeps the later divisions by rate_x defined.
  if (l.rate_x == 0 || l.rate_y == 0) {
    log->print(2, "Warn! resize rate is 0 %d %d", static_cast<int>(l.rate_x),
               static_cast<int>(l.rate_y));
    l.rate_x = 1;
    l.rate_y = 1;
  }
  // wrap() and the source records read these assignments later, so they have to be in place before
  // any stride is formed.
  l.data[NPU_DATA_INPUT].tcm = 0;
  l.data[NPU_DATA_WEIGHT].tcm = 1;
  // The extent computed; the output layout keeps the writes inside the
  // tensor's storage where it is larger than the tensor.
  l.out_x = l.rate_x * l.in_x;
  l.out_y = l.rate_y * l.in_y;
  l.ni_lanes = l.num_macs;
  single_pixel_ = l.in_x == 1 && l.in_y == 1 && l.k_x == 1 && l.k_y == 1;
  return 0;
}

uint32_t npu_ti_kernel_resize::get_kernel_tiling_size(int) const {
  const ti_kernel_layer_param& l = layer_;
  const uint32_t wb = l.data[NPU_DATA_WEIGHT].tcm_bpv;
  if (single_pixel_) {
    return wb;
  }
  // Bytes of weights one tile needs, whatever the channel slice. With a 2 x 2 window, rates of 2
  // and one-byte weights the phase table takes 4 * 4 = 16 bytes; with align-corners, xout_slice 16
  // and y_check 4 there are 16 * 4 * 2 = 128 windows and 512 bytes.
  const uint32_t windows = align_corners_ ? tiled_.xout_slice * tiled_.y_check * l.rate_y
                                          : l.rate_x * l.rate_y;
  return l.k_x * l.k_y * windows * wb;
}

int npu_ti_kernel_resize::setup_data_layout(npu_data_layout_descriptor* layouts) {
  const int status = npu_ti_kernel::setup_data_layout(layouts);
  const ti_kernel_layer_param& l = layer_;
  const ti_kernel_tiled_param& t = tiled_;
  const uint32_t bpv = l.data[NPU_DATA_WEIGHT].ddr_bpv;
  // Dimensions run from the innermost outwards: window columns, window rows, then phases or output
  // pixels, then tiles. init_cal_weight_data_source steps through memory in this same order, so a
  // swap here needs the matching swap of strides there.
  npu_data_layout_descriptor w{};
  w.dims[0] = {NPU_DIM_X, l.k_x, 0, 0};
  w.dims[1] = {NPU_DIM_Y, l.k_y, 0, 0};
  if (single_pixel_) {
    w.dim_count = 2;
    // The layout holds one value; with ni_slice 32 the header adds 31 more, 32 values in all.
    w.header_size = (t.ni_slice - 1) * bpv;
  } else if (!align_corners_) {
    w.dim_count = 4;
    w.dims[2] = {NPU_DIM_X, l.rate_x, 0, 0};
    w.dims[3] = {NPU_DIM_Y, l.rate_y, 0, 0};
  } else {
    // One window per output pixel of a tile, tiles padded to whole DMA
    // words.
    const uint32_t rows = l.rate_y * t.y_check;
    w.dim_count = 6;
    w.dims[2] = {NPU_DIM_X, t.xout_slice, 0, 0};
    w.dims[3] = {NPU_DIM_Y, rows, 0, 0};
    w.dims[4] = {NPU_DIM_Y, t.yout_blocks, 0, 0};
    w.dims[5] = {NPU_DIM_X, t.xout_blocks, 0, 0};
    const uint32_t values = rows * l.k_x * l.k_y * t.xout_slice;
    // The test keeps the unsigned difference from wrapping. If k_tile_words_ is 512 and a tile
    // holds 500 values, pad is 12, and 3 x 2 tiles add 72 values to the header.
    const uint32_t pad = k_tile_words_ > values ? k_tile_words_ - values : 0;
    w.header_size = t.xout_blocks * t.yout_blocks * pad * bpv;
  }
  set_layout(NPU_DATA_WEIGHT, w);
  return status;
}

int npu_ti_kernel_resize::check_constraint() {
  // The limit applies where each output tile has its own weight tile; the other forms use the same
  // few weights for every tile. 128 x 128 tiles are just accepted, 129 x 128 = 16512 are not. The
  // product is taken in 64 bits so that a large count cannot wrap below the limit.
  if (align_corners_ && !single_pixel_ &&
      uint64_t{tiled_.xout_blocks} * tiled_.yout_blocks > kMaxTiles) {
    return -4;
  }
  return 0;
}

int npu_ti_kernel_resize::init_dma_input() {
  // Chosen before the base builds the input transfer.
  padding_type_ = align_corners_ ? NPU_PADDING_ZERO : NPU_PADDING_CUSTOM;
  return npu_ti_kernel::init_dma_input();
}

int npu_ti_kernel_resize::init_dma_weight() {
  ti_kernel_layer_param& l = layer_;
  npu_data_descriptor_i& d = l.data[NPU_DATA_WEIGHT];
  if (!align_corners_ || single_pixel_) {
    // A constant table read once: the channel runs before the program.
    d.enable_sync = false;
    // The byte count is rounded up to whole DMA words: 16 one-byte values still occupy one full
    // word if the word is 32 bytes.
    const uint32_t n = single_pixel_ ? 1 : l.k_y * l.k_x * l.rate_x * l.rate_y;
    const uint32_t word = npu_hw::DMA_WORD_SIZE;
    return init_1d_dma(NPU_DATA_WEIGHT, npu_helper::ceil_div(n * d.ddr_bpv, word) * word, d, 1);
  }
  // One weight tile per output tile and channel block.
  npu_tiling_descriptor_i td{};
  // A weight tile is described as one pixel with k_tile_words_ channels, and the tiles of both
  // directions are counted in y_blocks. The weight source advances by the same k_tile_words_ per
  // output tile.
  td.xin_slice = 1;
  td.yin_slice = 1;
  td.ni_slice = k_tile_words_;
  td.x_blocks = 1;
  td.y_blocks = tiled_.xout_blocks * tiled_.yout_blocks;
  td.ni_blocks = tiled_.ni_blocks;
  td.no_blocks = 1;
  return init_dma_input_cfg(NPU_DATA_WEIGHT, d, 2, 1, td, false, 3, false);
}

// The program has no bias. The three bias steps of this class return 0 because the family still
// calls them and would take any other value as a failure.
int npu_ti_kernel_resize::init_dma_bias() { return 0; }

int npu_ti_kernel_resize::init_dma_output() {
  const uint32_t rows = layer_.rate_y * tiled_.y_check;
  // A single pixel is sent out row by row: 8 rows per tile and 1 tile become 8 blocks of one row.
  return single_pixel_ ? output_dma(1, rows * tiled_.yout_blocks)
                       : output_dma(rows, tiled_.yout_blocks);
}

int npu_ti_kernel_resize::init_cal_input_data_source() {
  const ti_kernel_layer_param& l = layer_;
  const ti_kernel_tiled_param& t = tiled_;
  const uint32_t ib = l.data[NPU_DATA_INPUT].tcm_bpv;
  const bool s1 = single_pixel_;
  // Bytes between two column blocks of the input, covering all of its y blocks; formed in 64 bits
  // before wrap() reduces it.
  const uint64_t band = uint64_t{t.ni_slice} * ib * t.xin_slice * t.yin_slice * t.yin_blocks;
  const uint32_t row = t.ni_slice * t.xin_slice * stride_y_ * ib;
  // Loops 4 and 6 repeat one input pixel for every output phase; 8 and 9
  // are the window taps.
  npu_cal_data_source s =
      ti_source(NPU_CAL_SOURCE_INPUT, NPU_DATA_INPUT,
                {{t.ni_blocks, wrap(band * t.xout_blocks, NPU_DATA_INPUT)},
                 {t.xout_blocks, wrap(band, NPU_DATA_INPUT)},
                 {s1 ? t.yout_blocks * l.rate_y : t.yout_blocks, s1 ? 0 : row * t.y_check},
                 {t.y_check, row},
                 {s1 ? 1 : l.rate_y, 0},
                 {t.xout_slice / l.rate_x, t.ni_slice * ib * stride_x_},
                 {l.rate_x, 0},
                 {t.ni_in_slice, l.ni_lanes * ib},
                 {l.k_y, t.ni_slice * ib * t.xin_slice * l.dilation_y},
                 {l.k_x, t.ni_slice * ib * l.dilation_x}});
  // Compute steps for one output row of a tile. A 2 x 2 window, xout_slice 16 and ni_in_slice 1
  // give 64. The loops above reach the same number only if xout_slice is a multiple of rate_x,
  // since xout_slice / rate_x drops a remainder.
  const uint32_t per_pixel = l.k_y * l.k_x * t.xout_slice * t.ni_in_slice;
  s.iter_cnt_max = per_pixel * t.yout_slice;
  s.iter_cnt_done_sync = s.iter_cnt_max;
  const uint32_t rows = l.rate_y * t.y_check;
  // With 64 steps per row, rate_y 2, y_check 4 and yout_slice 16, rows is 8 and the check count
  // 512 of 1024. A slice of 8 rows or fewer needs no intermediate check and gets 0.
  s.iter_cnt_check_sync = t.yout_slice <= rows ? 0 : rows * per_pixel;
  // Has to be set: the default of ti_source, 7, means no reset only for sources of up to seven
  // loops, and this one has ten.
  s.iter_reset_loop = 2;
  return configure_source(s);
}

int npu_ti_kernel_resize::init_cal_weight_data_source() {
  const ti_kernel_layer_param& l = layer_;
  const ti_kernel_tiled_param& t = tiled_;
  const uint32_t wb = l.data[NPU_DATA_WEIGHT].tcm_bpv;
  const uint32_t k = l.k_x * l.k_y;
  // With a single pixel the one weight value is read again at every step.
  const uint32_t z = single_pixel_ ? 0 : 1;
  const uint32_t per_tile = l.rate_y * t.y_check * t.ni_in_slice * k * t.xout_slice;
  npu_cal_data_source s{};
  // Only the phase and tap loops move through the table; the zero strides reread it for every
  // input pixel, channel step and tile. With a 2 x 2 window, rates of 2 and one-byte weights,
  // phase (1, 1) starts at 8 + 4 = 12 and its last tap is byte 15 of 16.
  if (!align_corners_) {
    s = ti_source(NPU_CAL_SOURCE_KERNEL, NPU_DATA_WEIGHT,
                  {{t.ni_blocks, 0},
                   {t.xout_blocks, 0},
                   {single_pixel_ ? t.yout_blocks * l.rate_y : t.yout_blocks, 0},
                   {t.y_check, 0},
                   {single_pixel_ ? 1 : l.rate_y, z * k * l.rate_x * wb},
                   {t.xout_slice / l.rate_x, 0},
                   {l.rate_x, z * k * wb},
                   {t.ni_in_slice, 0},
                   {l.k_y, z * l.k_x * wb},
                   {l.k_x, z * wb}});
    s.iter_cnt_max = per_tile;
    s.iter_cnt_done_sync = 1;
  } else {
    // Tiles lie k_tile_words_ apart, padding included, with the y blocks inside the x blocks as in
    // the layout. Inside a tile the windows follow the output pixels row by row.
    const uint64_t tile = uint64_t{k_tile_words_} * wb;
    s = ti_source(NPU_CAL_SOURCE_KERNEL, NPU_DATA_WEIGHT,
                  {{t.ni_blocks, z * wrap(tile * t.yout_blocks * t.xout_blocks, NPU_DATA_WEIGHT)},
                   {t.xout_blocks, z * wrap(tile * t.yout_blocks, NPU_DATA_WEIGHT)},
                   {t.yout_blocks, z * wrap(tile, NPU_DATA_WEIGHT)},
                   {t.y_check, z * k * l.rate_y * t.xout_slice * wb},
                   {l.rate_y, z * t.xout_slice * k * wb},
                   {t.xout_slice / l.rate_x, z * k * l.rate_x * wb},
                   {l.rate_x, z * k * wb},
                   {t.ni_in_slice, 0},
                   {l.k_y, z * l.k_x * wb},
                   {l.k_x, z * wb}});
    s.iter_cnt_max = per_tile;
    s.iter_cnt_done_sync = per_tile;
    s.iter_cnt_check_sync = t.yout_slice <= l.rate_y * t.y_check ? 0 : per_tile;
  }
  s.iter_reset_loop = 3;
  return configure_source(s);
}

int npu_ti_kernel_resize::init_cal_bias_data_source() { return 0; }

int npu_ti_kernel_resize::init_cal_input_loader() {
  return configure_loader(NPU_CAL_SOURCE_INPUT, 1);
}

int npu_ti_kernel_resize::init_cal_weight_loader() {
  // Two-byte weights take kind 5 and others kind 4, the same pair the family uses for its input
  // outside MAC16.
  return configure_loader(NPU_CAL_SOURCE_KERNEL,
                          layer_.data[NPU_DATA_WEIGHT].tcm_bpv == 2 ? 5 : 4);
}

int npu_ti_kernel_resize::init_cal_bias_loader() { return 0; }

int npu_ti_kernel_resize::init_cal_data_operator() {
  // mult at the first tap, miac at the others.
  return configure_tap_operator({kMult, NPU_CAL_SOURCE_KERNEL, kNoOperand, true},
                                {kMiac, NPU_CAL_SOURCE_KERNEL, kNoOperand, false});
}

int npu_ti_kernel_resize::activation_shift(int& shift) {
  // init_cal_activation passes this on as the requantisation shift, so a resize adds none.
  shift = 0;
  return 0;
}
