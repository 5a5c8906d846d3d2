/*
 * Plans a convolution that holds a band of input rows, with all input channels, in TCM and
 * computes the output in bands of rows and blocks of 16 channels. Each initialize call runs
 * derive_tiling, which turns the buffer counts in the parameters into the numbers held in tiling_;
 * the layout, scoring and dump methods read them there, so they need a successful derivation
 * first. A trial call then publishes the DDR layouts, while a final call writes the tiling back to
 * the parameters and builds the sections. When the y padding does not fit the DMA's limits, the
 * input is stored with its padding and the build sees a taller, unpadded input.
 */
#include "kernels/npu_kernel_conv_loopc_txtn.h"

#include <algorithm>
#include <ostream>

#include "graph/npu_log.h"
#include "kernels/npu_helper.h"
#include "sections/npu_hw.h"

namespace {

constexpr uint32_t kMaxStrideX = 3;
constexpr uint32_t kNoSlice = 16;
constexpr uint32_t kXGroup = 32;
constexpr uint32_t kChannelGroup = 16;
// Input and output buffers of a tiling that does not name them.
constexpr uint32_t kDefaultBuffers = 2;
// Right padding the pad record takes in one count.
constexpr uint32_t kMaxPadCount = 15;
constexpr uint32_t kMaxPadPattern = 3;
// Padding and stride words of the DMA span at most two words of a row.
constexpr uint64_t kMaxPadWords = 2;

uint32_t value_bytes(npu_quantization_type q) { return npu_is_16bit_quant(q) ? 2 : 1; }

// A multiple of 0 returns v unchanged instead of dividing by zero.
uint64_t round_up(uint64_t v, uint64_t m) { return m == 0 ? v : (v + m - 1) / m * m; }

uint64_t tcm_capacity(int32_t tcm) { return npu_hw::tcm_size(static_cast<npu_tcm_id>(tcm)); }

// Runs its action when the scope ends, on every path.
template <class F>
class scope_exit {
 public:
  explicit scope_exit(F f) : f_(f) {}
  ~scope_exit() { f_(); }
  // Copying is ruled out so that the action runs exactly once.
  scope_exit(const scope_exit&) = delete;
  scope_exit& operator=(const scope_exit&) = delete;

 private:
  F f_;
};

}  // namespace

npu_kernel_conv_loopc_txtn::npu_kernel_conv_loopc_txtn(const std::string& name)
    : npu_kernel_conv(name), tiling_(std::make_unique<npu_conv_txtn_tiling>()) {
  implementation_id_ = kImplementationId;
  algorithm_id_ = kAlgorithmId;
}

npu_kernel_conv_loopc_txtn::~npu_kernel_conv_loopc_txtn() = default;

// Rewrites the TCM records but carries over what other steps own: the bias address, which
// derive_tiling computes once the band size is known, and the input and output buffer counts,
// which assign_descriptors sets. The biases share the output's TCM, so calc_yin_slice has to keep
// room for them there.
void npu_kernel_conv_loopc_txtn::config(uint32_t input_tcm, uint32_t weight_tcm,
                                        uint32_t output_tcm) {
  npu_conv_txtn_tiling& t = *tiling_;
  const uint32_t in_b = value_bytes(desc(NPU_DATA_INPUT).quant);
  const uint32_t w_b = value_bytes(desc(NPU_DATA_WEIGHT).quant);
  const uint32_t out_b = value_bytes(desc(NPU_DATA_OUTPUT).quant);
  t.input = {static_cast<int32_t>(input_tcm), 2, 0, in_b, true, t.input.sync_buf_count};
  t.weight = {static_cast<int32_t>(weight_tcm), 2, 0, w_b, false, 1};
  t.bias = {static_cast<int32_t>(output_tcm), 4, t.bias.tcm_addr, 4, false, 1};
  t.output = {static_cast<int32_t>(output_tcm), out_b, 0, out_b, true, t.output.sync_buf_count};
}

void npu_kernel_conv_loopc_txtn::assign_descriptors(uint32_t i_buf, uint32_t o_buf) {
  npu_conv_txtn_tiling& t = *tiling_;
  config(1, 2, 0);
  t.input.sync_buf_count = i_buf;
  t.output.sync_buf_count = o_buf;
  t.in_channels = desc(NPU_DATA_INPUT).ni;
  t.x_group = kXGroup;
  t.channel_group = kChannelGroup;
}

// Reads the buffer counts of the candidate, takes the default for a count left unset, and returns
// -4 for a combination this kernel cannot run.
int npu_kernel_conv_loopc_txtn::assign_descriptors() {
  const uint32_t i_buf = get_param(NPU_PARAM_I_BUF);
  const uint32_t o_buf = get_param(NPU_PARAM_O_BUF);
  // A zero buffer count from a tuning row would divide by zero below.
  if (i_buf == 0 || o_buf == 0) {
    return -4;
  }
  assign_descriptors(i_buf == npu_param_unset ? kDefaultBuffers : i_buf,
                     o_buf == npu_param_unset ? kDefaultBuffers : o_buf);
  // The output write moves the 16 channels of a pixel as whole DMA words:
  // one-byte channels are half a word of hardware 2.0.
  const npu_conv_txtn_tiling& t = *tiling_;
  // With a 32-byte word, 16-bit output passes (16 * 2 = 32) and 8-bit output, at 16 bytes, does
  // not.
  if (uint64_t{kNoSlice} * t.output.ddr_bpv % npu_hw::DMA_WORD_SIZE != 0) {
    return -4;
  }
  return 0;
}

// The tiling is derived from the layer's real input and padding, so derive_tiling has to run
// before the descriptor is swapped for the stored one below.
int npu_kernel_conv_loopc_txtn::initialize(bool final) {
  follow_new_parameters();
  if (const int status = derive_tiling()) {
    return status;
  }
  const npu_conv_txtn_tiling& t = *tiling_;
  if (!final) {
    // Done on the trial call because the layouts are asked for before memory is planned, and so
    // before the final build.
    setup_dma_layout_requirement();
    return npu_kernel::initialize(false);
  }
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const uint32_t values[] = {t.xout_slice, t.yout_slice, t.no_slice,
                             t.ni_slice,   w.x,          w.y,
                             t.input.sync_buf_count, t.weight.sync_buf_count,
                             t.output.sync_buf_count};
  // The position in values is the parameter key, so the order of that list is fixed.
  for (uint32_t key = 0; key < sizeof(values) / sizeof(values[0]); ++key) {
    set_param(key, values[key]);
  }
  // With the padding in the input buffer, the sections see the input as
  // it is stored: no y padding, ky + (out_y - 1) * sy rows. Undone on every
  // path out of the build.
  const npu_tensor_descriptor input = desc(NPU_DATA_INPUT);
  // The descriptor above and this padding are copies, since config_data overwrites what desc()
  // refers to and the next derivation needs the originals.
  const uint32_t pad_y = padding_y_;
  const bool padded = t.runtime_pad;
  if (padded) {
    npu_tensor_descriptor stored = input;
    // For a 3-row window, 224 output rows and stride 1 this is 3 + 223 = 226 rows, the same height
    // that setup_dma_layout_requirement gives the stored input.
    stored.y = w.y + (desc(NPU_DATA_OUTPUT).y - 1) * stride_y_;
    config_data(NPU_DATA_INPUT, stored);
    padding_y_ = 0;
  }
  // Declared after input, which the action reads by reference, so that it is destroyed first while
  // the copy still exists.
  const scope_exit restore([this, &input, pad_y, padded] {
    if (padded) {
      config_data(NPU_DATA_INPUT, input);
      padding_y_ = pad_y;
    }
  });
  return npu_kernel::initialize(true);
}

// Works out the x direction first, because the bytes per row decide how many rows fit; then
// calc_yin_slice picks the band height, and the output rows, block counts and bias address follow
// from it. Returns 0, or a negative status when the layer does not fit this kernel.
int npu_kernel_conv_loopc_txtn::derive_tiling() {
  npu_conv_txtn_tiling& t = *tiling_;
  t.wide_mode = true;
  // Cleared on each call because tiling_ outlives a candidate and the code below can only set the
  // flag.
  t.runtime_pad = false;
  npu_log* log = npu_log::get_singleton();
  if (stride_x_ > kMaxStrideX) {
    log->print(2, "x stride is over the limit %d", stride_x_);
    return -1;
  }
  // A zero stride from the caller would divide by zero below.
  if (stride_x_ == 0 || stride_y_ == 0) {
    return -1;
  }
  if (const int status = assign_descriptors()) {
    return status;
  }
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  const uint64_t word = npu_hw::DMA_WORD_SIZE;
  const uint64_t b = t.input.ddr_bpv;

  // Values that fill the stored row up to a whole DMA word: with 32-byte words, 225 one-byte
  // values leave 256 - 225 = 31, and 225 two-byte values leave (480 - 450) / 2 = 15.
  t.x_pad_ddr = static_cast<uint32_t>((round_up(b * in.x, word) - b * in.x) / b);

  // Left and right padding of a row, in signed 64 bits: a short output row
  // reads no further than the padding itself.
  int64_t reach = (int64_t{out.x} - 1) * stride_x_ + w.x - t.x_pad_ddr - in.x;
  // The row must at least hold the layer's own padding on both sides, even when the window reaches
  // less far.
  if (reach - 2 * int64_t{padding_x_} <= 0) {
    reach = 2 * int64_t{padding_x_};
  }
  // Padding is added in whole DMA words. With one-byte input, 32-byte words, 224 columns in and
  // out, a 3-wide window, stride 1 and padding 1, reach is 2, which takes one word; 32 - 2 leaves
  // 30 extra values.
  const uint64_t words = (static_cast<uint64_t>(reach) * b + word - 1) / word;
  if (words > kMaxPadWords) {
    return -1;
  }
  const int64_t extra = static_cast<int64_t>(words * word / b) - 2 * int64_t{padding_x_};
  t.x_pad_extra = extra > 0 ? static_cast<uint32_t>(extra) : 0;
  right_padding r{t.right_pad, t.right_pattern, 0};
  // The surplus all goes to the right of the row, on top of the layer's own padding: 1 + 30 = 31
  // in the example above.
  if (const int status = encode_right_padding(padding_x_ + t.x_pad_extra, stride_x_, padding_x_, r)) {
    return status;
  }
  t.right_pad = r.pad;
  t.right_pattern = r.pattern;
  t.left_extra = r.left_extra;

  // In the same example 0 + 224 + 2 + 30 = 256 values, again a whole number of DMA words.
  t.xin_slice = t.x_pad_ddr + in.x + 2 * padding_x_ + t.x_pad_extra;
  t.ni_slice = t.in_channels;
  t.ni_blocks = npu_helper::ceil_div(in.ni, t.ni_slice);
  t.no_slice = kNoSlice;
  // Rounding the full width up to 32 makes one slice cover the row, so x_blocks is 1 for any
  // non-empty output.
  t.xout_slice = static_cast<uint32_t>(round_up(out.x, kXGroup));
  t.x_blocks = npu_helper::ceil_div(out.x, t.xout_slice);
  // Rounded to 32 although a block has 16 channels, so blocks come in pairs: 40 output channels
  // become 64, in 4 blocks.
  t.no_aligned = static_cast<uint32_t>(round_up(w.no, 32));
  t.no_blocks = npu_helper::ceil_div(t.no_aligned, t.no_slice);
  // A row in TCM is sized at 2 bytes a value whatever the DDR type: 256 values take 512 bytes.
  t.row_bytes = static_cast<uint32_t>(round_up(2ull * t.xin_slice, word));

  int yin = calc_yin_slice(in.y, padding_y_);
  if (yin < 0) {
    if (padding_y_ == 0) {
      return -1;
    }
    // The padding may fit once the input itself holds it.
    yin = calc_yin_slice(w.y + (out.y - 1) * stride_y_, 0);
    if (yin < 0) {
      return -1;
    }
    // Tells setup_dma_layout_requirement to ask for the padded rows and initialize to build for
    // them.
    t.runtime_pad = true;
    log->print(2, "txtn conv: use runtime padding\n");
  }
  t.yin_slice = static_cast<uint32_t>(yin);
  // Inverse of the band height in calc_yin_slice: 77 input rows with a 3-row window and stride 1
  // give (77 - 3 + 1) / 1 = 75 output rows.
  t.yout_slice = (t.yin_slice - w.y + stride_y_) / stride_y_;
  // The biases start right behind the last output buffer, in the space calc_yin_slice held back.
  t.bias.tcm_addr = t.output.tcm_addr + t.xout_slice * t.yout_slice * t.no_slice *
                                            t.output.tcm_bpv * t.output.sync_buf_count;
  t.y_blocks = npu_helper::ceil_div(out.y, t.yout_slice);
  t.in_buf_size = t.row_bytes * t.yin_slice * t.ni_slice;
  return 0;
}

// Splits p into a count a repeated b + 1 times, dividing out small primes until both fit their
// limits. For 40, 20 twice is rejected because 20 is over 15, and 10 four times is taken (a = 10,
// b = 3). A prime such as 17 has no such split and gives -1.
int npu_kernel_conv_loopc_txtn::calc_x_padding(uint32_t p, uint32_t& a, uint32_t& b) {
  if (p < kMaxPadCount) {
    a = p;
    b = 0;
    return 0;
  }
  uint32_t rest = p;
  for (uint32_t prime : {2u, 3u, 5u, 7u, 11u, 13u}) {
    while (rest % prime == 0) {
      rest /= prime;
      a = rest;
      b = p / rest - 1;
      if (a <= kMaxPadCount && b <= kMaxPadPattern) {
        return 0;
      }
    }
  }
  return -1;
}

// Finds pad, pattern and left_extra such that pad * (pattern + 1) + left_extra equals p, with
// left_extra a multiple of the stride so that the output columns stay aligned.
int npu_kernel_conv_loopc_txtn::encode_right_padding(uint32_t p, uint32_t sx, uint32_t px,
                                                     right_padding& r) {
  // Counts the pad record takes directly.
  switch (p) {
    case 0:
      return 0;
    case 15:
      r.pad = 15;
      r.pattern = 0;
      return 0;
    case 16:
      r.pad = 8;
      r.pattern = 1;
      return 0;
    case 31:
      // 9 * 3 + 4 = 31. The 4 moved to the left is a whole number of steps for strides 1 and 2 but
      // not for 3, which goes on to the search below.
      if (sx < 3) {
        r.pad = 9;
        r.pattern = 2;
        r.left_extra = 4;
        return 0;
      }
      break;
    case 32:
      r.pad = 8;
      r.pattern = 3;
      return 0;
    default:
      break;
  }
  // Otherwise a count repeated; failing that, move stride steps of padding
  // to the left, where the compute array skips them.
  for (;;) {
    uint32_t a = p;
    uint32_t b = 0;
    if (calc_x_padding(p, a, b) == 0) {
      r.pad = a;
      r.pattern = b;
      return 0;
    }
    // For p = 17 at stride 1 one value moves left, and the remaining 16 splits into 8 twice. The
    // loop ends because derive_tiling has already refused a zero stride.
    r.left_extra += sx;
    p -= sx;
    // The right side must keep more than the layer's own padding.
    if (r.left_extra > kMaxPadCount || p <= px) {
      npu_log::get_singleton()->print(2, "Cannot find padding %d %d", r.left_extra, p);
      return -1;
    }
  }
}

// Returns the input rows of the largest output band that fits both TCMs and the DMA's padding
// rules, or -1. It tries n output rows from the most the output TCM can hold downwards, so the
// first n that passes is the largest.
int npu_kernel_conv_loopc_txtn::calc_yin_slice(uint32_t in_y, uint32_t pad_top) {
  const npu_conv_txtn_tiling& t = *tiling_;
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  // Bytes of the output TCM kept for the biases. On 1.1 each 16-channel block takes 2 * 128 = 256
  // bytes; otherwise each channel takes 4, so 40 channels take 160.
  const uint64_t reserved = npu_hw::VERSION == NPU_VERSION_1_1
                                ? uint64_t{t.no_blocks} * round_up(2ull * t.no_slice, 128) * 2
                                : uint64_t{t.bias.tcm_bpv} * w.no;
  const uint64_t in_row = uint64_t{t.ni_slice} * t.row_bytes * t.input.sync_buf_count;
  const uint64_t rows_in = in_row == 0 ? 0 : tcm_capacity(t.input.tcm) / in_row;
  const uint64_t out_cap = tcm_capacity(t.output.tcm);
  const uint64_t c_out = out_cap > reserved ? out_cap - reserved : 0;
  const uint64_t band_row =
      uint64_t{t.xout_slice} * t.no_slice * t.output.tcm_bpv * t.output.sync_buf_count;
  // Starting no higher than out.y keeps a band from being larger than the whole output.
  int64_t n = static_cast<int64_t>(std::min<uint64_t>(out.y, band_row == 0 ? 0 : c_out / band_row));
  const int64_t sy = stride_y_;
  while (n >= 1) {
    // Rows the window touches for n output rows. With a 3-row window, stride 1, top padding 1, and
    // 224 rows in and out, n = 75 gives 77 input rows in 3 bands; these span 225 output rows, so
    // bottom is 3 - 225 + 224 = 2.
    const int64_t yin = w.y + sy * (n - 1);
    const int64_t bands = (int64_t{out.y} + n - 1) / n;
    const int64_t bottom = std::max<int64_t>(
        int64_t{w.y} - (int64_t{pad_top} + in_y) + (bands * n - 1) * sy, 0);
    // A band must advance past the top padding.
    if (sy * n < pad_top && bands > 1) {
      // A smaller n advances even less and never needs fewer bands, so no later try could pass.
      break;
    }
    // Only the last band is padded below; every other one must end inside
    // the (top-padded) input, or its rows would read past the input.
    const int64_t before_last_end = int64_t{w.y} + sy * ((bands - 1) * n - 1);
    const bool before_last_inside = bands < 2 || before_last_end <= int64_t{pad_top} + in_y;
    // Lowered before the tests so that continue moves on to the next size; yin and bottom still
    // describe the band just tried.
    --n;
    if (bottom >= yin || yin > static_cast<int64_t>(rows_in) ||
        bottom > npu_hw::DMA_PADDING_LIMIT || !before_last_inside) {
      continue;
    }
    if (yin < 1) {
      break;
    }
    return static_cast<int>(std::min<int64_t>(yin, 0x7FFFFFFF));
  }
  npu_log::get_singleton()->print(2, "Can't find valid yin_slice");
  return -1;
}

// Repeats the bottom padding formula of calc_yin_slice for a given band height, with a + b as the
// top padding plus the input rows: yin 77, a 1 and b 224 give 2 in the example there. A band
// shorter than the window yields no output row, hence 0.
uint32_t npu_kernel_conv_loopc_txtn::calc_dim1_bottom(uint32_t yin, uint32_t a,
                                                      uint32_t b) const {
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  if (yin < w.y || stride_y_ == 0) {
    return 0;
  }
  const int64_t n = (int64_t{yin} - w.y) / stride_y_ + 1;
  const int64_t bands = (int64_t{out.y} + n - 1) / n;
  const int64_t bottom = int64_t{w.y} - (int64_t{a} + b) + (bands * n - 1) * stride_y_;
  return static_cast<uint32_t>(std::max<int64_t>(bottom, 0));
}

// The buffer counts are the one free choice, since derive_tiling computes the rest from the layer;
// four candidates therefore cover the whole search.
npu_param_space& npu_kernel_conv_loopc_txtn::get_param_space() {
  param_space_.clear();
  for (auto [i_buf, o_buf] : {std::pair<uint32_t, uint32_t>{2, 2}, {2, 1}, {1, 2}, {1, 1}}) {
    npu_param_value_set& set = param_space_.emplace_back();
    set.add_value(NPU_PARAM_I_BUF, i_buf);
    set.add_value(NPU_PARAM_O_BUF, o_buf);
  }
  return param_space_;
}

npu_perf_data& npu_kernel_conv_loopc_txtn::get_perf(npu_mem_model&) {
  const npu_conv_txtn_tiling& t = *tiling_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  // An estimate from the bytes moved: the weights once, plus the input and output tiles for each
  // band. It counts padded sizes, so rounding up channels or columns raises it.
  perf_.cycles =
      t.no_blocks * t.no_slice * t.ni_slice * t.weight.ddr_bpv * w.y * w.x +
      t.y_blocks * t.x_blocks *
          (t.ni_slice * t.input.ddr_bpv * t.xin_slice * t.yin_slice +
           t.no_blocks * t.no_slice * t.output.ddr_bpv * t.xout_slice * t.yout_slice);
  // Two buffers on both sides give 100, a single buffer on either side 300, and single buffers on
  // both 900.
  uint32_t rank = t.input.sync_buf_count >= 2 ? 100 : 300;
  if (t.output.sync_buf_count <= 1) {
    rank *= 3;
  }
  perf_.rank = rank;
  return perf_;
}

// Continues the row begun by the base class, which stops after a comma, and ends the line.
void npu_kernel_conv_loopc_txtn::dump(std::ostream& os) const {
  npu_kernel_conv::dump(os);
  const npu_conv_txtn_tiling& t = *tiling_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  os << static_cast<int32_t>(algorithm_id_);
  for (uint32_t v : {t.xout_slice, t.yout_slice, t.no_slice, w.x, w.y, w.ni, w.no,
                     t.input.sync_buf_count, t.weight.sync_buf_count, t.output.sync_buf_count,
                     t.xin_slice, t.yin_slice, t.ni_slice, t.x_blocks, t.y_blocks, t.no_blocks,
                     1u, 1u, t.ni_blocks, 0u}) {
    os << "," << v;
  }
  os << std::endl;
}

// Padding past the input's end that the full grid of tiles needs. In y, 3 bands of 75 rows at
// stride 1 with a 3-row window, 224 input rows and padding 1 give 224 + 3 - 224 - 1 = 2. While a
// build with runtime padding runs, the stored height and zero padding are used instead.
uint32_t npu_kernel_conv_loopc_txtn::get_pad_bottom(npu_data_type type, bool is_x) const {
  if (type != NPU_DATA_INPUT || !configured(NPU_DATA_INPUT) || !configured(NPU_DATA_WEIGHT)) {
    return 0;
  }
  const npu_conv_txtn_tiling& t = *tiling_;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  // In 64 bits: a tiling that stops short of the edge needs no padding.
  const int64_t v =
      is_x ? (int64_t{t.x_blocks} * t.xout_slice - 1) * stride_x_ + w.x - in.x - padding_x_
           : (int64_t{t.y_blocks} * t.yout_slice - 1) * stride_y_ + w.y - in.y - padding_y_;
  const int64_t pad = std::max<int64_t>(v, 0);
  // A padding beyond the DMA's limit comes back as all ones, not cut down to fit, so a caller has
  // to test for it.
  return pad <= npu_hw::DMA_PADDING_LIMIT ? static_cast<uint32_t>(pad) : 0xFFFFFFFFu;
}

uint32_t npu_kernel_conv_loopc_txtn::bottom_padding() const {
  return get_pad_bottom(NPU_DATA_INPUT, false);
}

void npu_kernel_conv_loopc_txtn::setup_weight_bias_layouts() {
  const npu_conv_txtn_tiling& t = *tiling_;
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  npu_data_layout_descriptor& wl = mutable_layout(NPU_DATA_WEIGHT);
  const npu_layout_dim_kind kinds[] = {NPU_DIM_NI, NPU_DIM_NO, NPU_DIM_X, NPU_DIM_Y, NPU_DIM_NI,
                                       NPU_DIM_X,  NPU_DIM_Y,  NPU_DIM_NI, NPU_DIM_NO};
  // Matches kinds entry by entry. The extents of 1 add no data, and the output channels come to
  // no_slice * no_blocks, the count rounded up to 32.
  const uint32_t sizes[] = {1, t.no_slice, w.x, w.y, t.ni_slice, 1, 1, t.ni_blocks, t.no_blocks};
  wl.dim_count = 9;
  for (int i = 0; i < 9; ++i) {
    wl.dims[i].dim = kinds[i];
    wl.dims[i].size = sizes[i];
  }
  // The size is in 4-byte values. As no_aligned is a multiple of 32, the 1.1 formula adds exactly
  // one block: 32 channels fill 128 bytes and are given 256, which is 64 values.
  npu_data_layout_descriptor& bl = mutable_layout(NPU_DATA_BIAS);
  bl.dim_count = 1;
  bl.dims[0].dim = NPU_DIM_NO;
  // On 1.1 the biases travel in 128-byte blocks.
  bl.dims[0].size = npu_hw::VERSION == NPU_VERSION_1_1
                        ? ((t.no_aligned * 4 + 255) & ~uint32_t{0x7F}) / 4
                        : t.no_aligned;
}

// Stores the channels of a pixel together, then the pixels of a row, then the rows. n counts the
// dimensions written, since the extra channel dimension at 32 channels shifts the row dimension by
// one.
void npu_kernel_conv_loopc_txtn::setup_output_layout(bool tiled) {
  const npu_conv_txtn_tiling& t = *tiling_;
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  npu_data_layout_descriptor& l = mutable_layout(NPU_DATA_OUTPUT);
  const uint32_t channels = t.no_slice * t.no_blocks;
  int32_t n = 0;
  l.dims[n].dim = NPU_DIM_NI;
  l.dims[n++].size = channels;
  l.dims[n].dim = NPU_DIM_X;
  l.dims[n].size = out.x;
  if (tiled) {
    l.dims[n].pad_after = t.x_blocks * t.xout_slice - out.x;
  }
  ++n;
  if (channels == 32) {
    l.dims[n].dim = NPU_DIM_NI;
    l.dims[n++].size = 1;
  }
  // The bands cover y_blocks * yout_slice rows; those past the output's
  // rows are padding, not output, with or without x-tiling.
  l.dims[n].dim = NPU_DIM_Y;
  l.dims[n].size = out.y;
  l.dims[n].pad_after = t.y_blocks * t.yout_slice - out.y;
  l.dim_count = ++n;
  if (!tiled) {
    // Room for one full band.
    l.header_size = t.x_blocks * t.xout_slice * t.yout_slice * channels * t.output.ddr_bpv;
  }
}

int npu_kernel_conv_loopc_txtn::setup_dma_layout_requirement() {
  const npu_conv_txtn_tiling& t = *tiling_;
  const npu_tensor_descriptor& in = desc(NPU_DATA_INPUT);
  const npu_tensor_descriptor& out = desc(NPU_DATA_OUTPUT);
  const npu_tensor_descriptor& w = desc(NPU_DATA_WEIGHT);
  npu_data_layout_descriptor& il = mutable_layout(NPU_DATA_INPUT);
  il.dim_count = 3;
  il.dims[0].dim = NPU_DIM_X;
  il.dims[0].size = in.x + t.x_pad_ddr;
  il.dims[1].dim = NPU_DIM_Y;
  il.dims[1].size = in.y;
  // Cleared first because the layout is rewritten in place and an earlier candidate with runtime
  // padding may have left its rows here.
  il.dims[1].pad_before = 0;
  il.dims[1].pad_after = 0;
  if (t.runtime_pad) {
    // The producer stores the y padding: py rows above, the missing ones
    // below.
    const int64_t below =
        int64_t{w.y} + (int64_t{out.y} - 1) * stride_y_ - padding_y_ - in.y;
    // With 224 input rows, padding 1 and a 3-row window at stride 1, one row goes above and 3 +
    // 223 - 1 - 224 = 1 below. An input longer than the windows reach gets none below.
    il.dims[1].pad_before = padding_y_;
    il.dims[1].pad_after = static_cast<uint32_t>(std::max<int64_t>(below, 0));
  }
  il.dims[2].dim = NPU_DIM_NI;
  il.dims[2].size = t.ni_slice * t.ni_blocks;
  il.dims[2].pad_before = il.dims[2].pad_after = 0;
  setup_weight_bias_layouts();
  setup_output_layout(false);
  return 0;
}
