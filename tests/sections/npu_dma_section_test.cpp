/*
 * Checks how DMA configuration sections turn register writes and parameter records into a binary
 * image, a text listing and patch records, on hardware versions 1.1 and 2.0. The main table pairs
 * a configure callback with the expected status and outputs; one loop builds a read or write
 * section per row, runs the callback, compares the outputs and passes non-empty images on to an
 * assembler fixture. Smaller tests cover buffer counts, listing order, lookups, and a section that
 * is cleared and written again. The tests open an npu_hw_scope before they build a section, and
 * finish configuring before they ask for output.
 */
#include "sections/npu_dma_section.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "sections/npu_dma_section_input.h"
#include "sections/npu_dma_section_output.h"
#include "sections/npu_hw_scope.h"
#include "sections/section_assembler_fixture.h"

namespace {

using ::testing::IsEmpty;

// Each name must reach both the section constructor and listing(), because the expected text
// carries it as the label and again after .dmacfg_end_of_label.
constexpr const char* kReadName = "conv1_input_read_dma_cfg";
constexpr const char* kWriteName = "conv1_output_write_dma_cfg";

enum channel { kRead, kWrite };

// The location is a byte offset into the section's image, header included. In the image {20, 0,
// 0x20001, 0, 256} the start address is the word at index 4, so its record has location 16. The
// addend is also expected in the image word itself.
struct expected_patch {
  std::string symbol;
  uint32_t location;
  int32_t addend;
};

// One row of the main table. The status is the bitwise OR of what the callback's calls return, so
// a single refusal shows through the zeros of the calls that succeeded: 0 | -4 is -4. The outputs
// are compared for refused rows too, which pins down what a refusal leaves behind.
struct dma_case {
  const char* name;
  npu_version version;
  channel kind;
  std::function<int(npu_dma_section&)> configure;
  int status;
  // Word 0 is the image length in bytes, counting both header words; word 1 is the byte offset of
  // the first register held. Thus {16, 4, 3, 8} is four words long and starts one word past the
  // configuration register. An empty vector means no image at all, for which get_size must return
  // -5 and set the size to 0.
  std::vector<uint32_t> piece;  // the binary piece as little-endian words
  std::string lines;            // the listing between the label and the end label
  std::vector<expected_patch> patches;
};

// Lets a long image be written as header, gap and tail. The length word has to be kept in step by
// hand: {40, 0, 0x20001}, six zeros and {5} make ten words, hence 40.
std::vector<uint32_t> cat(std::initializer_list<std::vector<uint32_t>> parts) {
  std::vector<uint32_t> all;
  for (const auto& p : parts) {
    all.insert(all.end(), p.begin(), p.end());
  }
  return all;
}

// Stands for registers that lie between two written ones. The image is contiguous from its first
// to its last register, so untouched words in between are expected as zero.
std::vector<uint32_t> zeros(size_t n) { return std::vector<uint32_t>(n, 0); }

// Shifting out the low byte first gives little-endian bytes whatever the byte order of the host:
// 0x20001 becomes 01 00 02 00.
std::string bytes_of(const std::vector<uint32_t>& words) {
  std::string bytes;
  for (uint32_t w : words) {
    for (int i = 0; i < 4; ++i) {
      bytes.push_back(static_cast<char>(w >> (8 * i)));
    }
  }
  return bytes;
}

// The result is compared with the generated text character by character, so the leading newline,
// the tabs and the line ends count. Rows supply just the lines in the middle.
std::string listing(const char* name, const std::string& lines) {
  return std::string("\n.section \".dmacfg\"\n") + name + ":\n" + lines + ".dmacfg_end_of_label " + name + "\n";
}

// PIXEL_SIZE starts at bit 16 and MAL_EN is bit 0, so the word is (2 << 16) | 1 = 0x20001. The
// operator | runs both calls even if one fails, which || would not do.
int mal_and_pixel(npu_dma_section& s) {
  return s.configure_reg(DMA_RD_CFG, MAL_EN, 1) | s.configure_reg(DMA_RD_CFG, PIXEL_SIZE, 2);
}
// Fields of one register share a single set line, in the section's own field order and not in the
// order of the calls: MAL_EN is named first in mal_and_pixel but listed last.
const char* const kMalAndPixelLine = "\tset DMA_RD_CFG, PIXEL_SIZE = 0x2, MAL_EN = 0x1;\n";

// Writes MAL_EN as well as the record, so the section has content of its own. A record that is
// refused, or that has nothing to add, must then leave exactly the image {12, 0, 1} and one
// listing line. The record is captured by value because the callback runs long after the table
// entry was built, and configure is given a pointer to it.
template <typename Record>
std::function<int(npu_dma_section&)> after_mal(npu_dma_param_type type, Record record) {
  return [type, record](npu_dma_section& s) {
    // The configuration register differs by channel, and a section refuses a register of the other
    // channel, so the concrete class decides which one is used.
    const npu_dma_register cfg = dynamic_cast<npu_dma_section_input*>(&s) ? DMA_RD_CFG : DMA_WR_CFG;
    return s.configure_reg(cfg, MAL_EN, 1) | s.configure(type, &record);
  };
}

// Applies the record to an untouched section, so every bit and listing line in the expectation
// comes from the record. The capture by value keeps the record alive until the callback runs.
template <typename Record>
std::function<int(npu_dma_section&)> only(npu_dma_param_type type, Record record) {
  return [type, record](npu_dma_section& s) { return s.configure(type, &record); };
}

// Sizes and strides are in bytes and reach the registers in words of 32 bytes on 2.0 and 16 bytes
// on 1.1. Strides are stored as they are, sizes and counts less one. On 2.0 stride 512 gives 16
// and block 256 gives 256 / 32 - 1 = 7; on 1.1 they give 32 and 15. Four blocks are stored as 3 on
// both.
npu_dma_block_movement mode0_block() {
  npu_dma_block_movement b;
  b.dimension = 0;
  b.blocks[0] = {256, 128, 4};
  b.stride[0] = 512;
  b.stride_first[0] = 1024;
  return b;
}

// In mode 1 the second dimension comes from blocks[2], while its stride comes from stride[1]. The
// nines in blocks[1] and the 999 in dim0_incr are markers that must not show up in any output. The
// block size of 40 is no multiple of 16, and it rounds down: 40 / 16 = 2, stored as 1.
npu_dma_block_movement mode1_block() {
  npu_dma_block_movement b;
  b.dimension = 1;
  b.slide_dir_0 = 1;
  b.slide_dir_1 = 2;
  b.blocks[0] = {40, 32, 2};
  b.blocks[1] = {9, 9, 9};
  b.blocks[2] = {4, 3, 5};
  b.stride[0] = 64;
  b.stride[1] = 128;
  b.row_incr = 256;
  b.dim0_incr = 999;
  return b;
}

// Each dims entry holds size, last size, count, stride and first stride. Dimension 0 sizes are
// bytes turned into words, so 64 on 2.0 is stored as 64 / 32 - 1 = 1, but the sizes of dimensions
// 1 and 2 are just reduced by one, so 3 is stored as 2. Strides are converted for every dimension:
// 1024 becomes 32.
npu_dma_block_movement_11 concat_block_11() {
  npu_dma_block_movement_11 b;
  b.dimension = 2;
  b.dims[0] = {64, 64, 2, 128, 256};
  b.dims[1] = {3, 2, 4, 1024, 2048};
  b.dims[2] = {1, 1, 1, 0, 0};
  b.row_incr = 64;
  b.dim0_incr = 32;
  b.c_dim0_size_last = 32;
  b.c_dim0_size = 64;
  b.p_stride = 96;
  b.p_stride_first = 160;
  return b;
}

// Sets p_stride but none of the other concatenation values. On the write channel P_STRIDE must
// still be listed, as 64 / 32 = 2, and no P_STRIDE_FIRST or C_DIM0_SIZE line may appear.
npu_dma_block_movement_11 plain_block_11() {
  npu_dma_block_movement_11 b;
  b.dimension = 2;
  b.dims[0] = {32, 32, 1, 0, 0};
  b.dims[1] = {1, 1, 1, 0, 0};
  b.dims[2] = {1, 1, 1, 0, 0};
  b.p_stride = 64;
  return b;
}

// The size of 40 bytes is chosen to need rounding, and buffer sizes round up, unlike block sizes.
// On 1.1 it takes three 16-byte words, stored as 2; on 2.0 two 32-byte words, stored as 1. The
// size sits in the upper half of the buffer word and the count code in the lower, giving 0x20001
// and 0x10001 for two buffers.
npu_dma_tcm_info fixed_buffers(uint32_t count) {
  npu_dma_tcm_info t;
  t.tcm_id = 1;
  t.client_start_addr = 0x200;
  t.num_buffers = count;
  t.buffer_size = 40;
  t.fixbuf_en = true;
  return t;
}

// A block size must be at least one word. On 2.0, 64 is stored as 64 / 32 - 1 = 1, but 16 gives 0
// - 1, which wraps to 0xffffffff and is refused with -4. The TCM id goes into the top bits of the
// client address word: (2 << 28) | 0x100 = 0x20000100.
npu_dma_tcm_info write_client(uint32_t blk_size) {
  npu_dma_tcm_info t;
  t.tcm_id = 2;
  t.client_start_addr = 0x100;
  t.num_buffers = 1;
  t.client_blk_size = blk_size;
  t.client_last_blk_size = 32;
  return t;
}

// num_cmd_it is stored less one, so 4 becomes 3 and 0 wraps to 0xffffffff, which the 15-bit field
// refuses. The burst length is not set here, and the same record is expected to give BURST_LEN 3
// on 1.1 and 2 on 2.0.
npu_dma_general general(uint32_t pixel_size, uint32_t num_cmd_it) {
  npu_dma_general g;
  g.pixel_size = pixel_size;
  g.num_cmd_it = num_cmd_it;
  return g;
}

// The slide value 17 separates the versions. It fits the 5-bit field of 1.1, where 17 << 27
// supplies the 0x88000000 in the expected word. The one-bit field of 2.0 refuses it, so the image
// keeps the other fields as 0x7EC001 and the status is -4, while the listing still shows 0x11.
npu_dma_general_11 concat_general_11() {
  npu_dma_general_11 g;
  g.extend16_en = true;
  g.sign_ext_en = true;
  g.pixel_size = 2;
  g.num_cmd_it = 2;
  g.concat_en = true;
  g.xfr_slide_dir0_first = 17;
  g.stripe_num_blks = 4;
  return g;
}

// On the write channel, zero for xfr and stripe means that neither field is written, so they are
// absent from the listing as well. With 1 and 5 both appear, the stripe count less one as 4.
npu_dma_general_20 general_20(bool re_concat, uint32_t xfr, uint32_t stripe) {
  npu_dma_general_20 g;
  g.pixel_size = re_concat ? 0 : 1;
  g.num_cmd_it = 1;
  g.re_concat_en = re_concat;
  g.xfr_slide_dir0_first = xfr;
  g.stripe_num_blks = stripe;
  return g;
}

// The slide field is left untouched here, yet this record type is expected to list it as 0x0 on
// the write channel, where the general_20 record leaves it out.
npu_dma_general_11 write_general_11() {
  npu_dma_general_11 g;
  g.pixel_size = 1;
  g.num_cmd_it = 1;
  return g;
}

// The metadata start is given as a symbol, so it produces a patch record at byte 92 and a zero
// word in the image. The threshold word that follows is expected although nothing here sets it. On
// 1.1 the same record gives no image and -4, but its lines are still listed.
npu_dma_kwyf write_kwyf() {
  npu_dma_kwyf k;
  k.kwyf_en = true;
  k.meta_symbol = "$_3";
  return k;
}

// When disabled, the other settings stay filled in, including a symbol, so the test can tell that
// kwyf_en alone stops them from reaching the section. When enabled, the symbol is null and the
// numeric start address is used. On 1.1 the read channel refuses the enabled record without
// listing anything, unlike the write channel.
npu_dma_kwyf read_kwyf(bool enabled) {
  npu_dma_kwyf k;
  k.macro_tile_en = true;
  k.subtile_bypass_en = true;
  k.force_pcm_en = !enabled;
  k.kwyf_en = enabled;
  k.meta_symbol = enabled ? nullptr : "$_1";
  k.meta_start_addr = 0x4000;
  k.meta_end_addr = 0x5000;
  return k;
}

// The six left values are the pad size, the pattern and the four indices, packed from the low end:
// 2, 1, 0, 1, 2, 3 give 0x32100102. The right values are filled in so that a section ignoring the
// missing enable would be noticed. The two concatenation pads are byte sizes stored in words less
// one: on 1.1, 32 gives 1 and 48 gives 2.
npu_dma_pad_11 pad_11() {
  npu_dma_pad_11 p;
  p.zero_pad_en = true;
  p.pad_value = 0x80;
  p.left_en = true;
  const uint32_t left[6] = {2, 1, 0, 1, 2, 3};
  const uint32_t tb[6] = {1, 2, 3, 4, 1, 2};
  for (int i = 0; i < 6; ++i) {
    p.left[i] = left[i];
    p.right[i] = 9;  // not enabled
    p.tb[i] = tb[i];
  }
  p.tb_en = true;
  p.c_pad_top_last = 32;
  p.c_pad_bottom = 48;
  return p;
}

// A symbol that names a buffer takes precedence over the address: "$_12+64" with 0x5000 leaves 64
// in the image and 0x5000 nowhere. The record also sets the maximum address, which no caller here
// supplies and which is expected as 0xffffffff.
npu_dma_ddr_info ddr(const char* symbol, uint32_t address) {
  npu_dma_ddr_info d;
  d.symbol = symbol;
  d.address = address;
  return d;
}

// The pixel counts decide which sides are switched on: (3, 0) sets CROP_L_EN alone and lists no
// last pixel. Fields are refused one by one, so on 1.1 the pair (16, 15) loses the 16 but keeps
// the 15, giving 0xF00, and both enable bits remain set.
npu_dma_crop crop(uint32_t first, uint32_t last) {
  npu_dma_crop c;
  c.first_pixel = first;
  c.last_pixel = last;
  return c;
}

// A refused value can still appear in the listing. When a field is too narrow or missing on the
// version, configure_reg returns -4 and leaves the image alone, but the listing shows what was
// asked for: 0x8000 in the 15-bit count is listed and not stored. An image also ends at the last
// register that accepted something, so a refused write does not lengthen it.
const dma_case kCases[] = {
    // Register writes, image and listing.
    {"configuration word 0x20001", NPU_VERSION_1_1, kRead, mal_and_pixel, 0, {12, 0, 0x20001}, kMalAndPixelLine, {}},
    {"words up to the start address", NPU_VERSION_2_0, kRead,
     [](npu_dma_section& s) {
       return mal_and_pixel(s) | s.configure_reg(DMA_RD_NUM_CMD_IT, NUM_CMD_IT, 3) |
              s.configure_reg(DMA_RD_START_ADDR, START_ADDR, 0x1000);
     },
     0, {20, 0, 0x20001, 3, 0x1000},
     std::string(kMalAndPixelLine) + "\tset DMA_RD_NUM_CMD_IT, NUM_CMD_IT = 0x3;\n"
                                     "\tset DMA_RD_START_ADDR, START_ADDR = 0x1000;\n",
     {}},
    {"40-byte image with a stride register", NPU_VERSION_1_1, kRead,
     [](npu_dma_section& s) { return mal_and_pixel(s) | s.configure_reg(DMA_RD_STRIDE_DIM0, STRIDE_DIM0, 5); }, 0,
     cat({{40, 0, 0x20001}, zeros(6), {5}}),
     std::string(kMalAndPixelLine) + "\tset DMA_RD_STRIDE_DIM0, STRIDE_DIM0 = 0x5;\n", {}},
    {"widest value of a 15-bit field", NPU_VERSION_1_1, kRead,
     [](npu_dma_section& s) { return mal_and_pixel(s) | s.configure_reg(DMA_RD_NUM_CMD_IT, NUM_CMD_IT, 0x7FFF); }, 0,
     {16, 0, 0x20001, 0x7FFF}, std::string(kMalAndPixelLine) + "\tset DMA_RD_NUM_CMD_IT, NUM_CMD_IT = 0x7fff;\n", {}},
    {"refused field leaves the image unchanged", NPU_VERSION_1_1, kRead,
     [](npu_dma_section& s) { return mal_and_pixel(s) | s.configure_reg(DMA_RD_NUM_CMD_IT, NUM_CMD_IT, 0x8000); }, -4,
     {12, 0, 0x20001}, std::string(kMalAndPixelLine) + "\tset DMA_RD_NUM_CMD_IT, NUM_CMD_IT = 0x8000;\n", {}},
    {"field written twice ORs in the image, listing keeps the last", NPU_VERSION_2_0, kRead,
     [](npu_dma_section& s) {
       // Bits accumulate in the image word, so 1 and 2 in the same field leave 3 and the word
       // reads 0x30001. The listing holds one value per field and cannot show the mixture.
       return s.configure_reg(DMA_RD_CFG, MAL_EN, 1) | s.configure_reg(DMA_RD_CFG, PIXEL_SIZE, 1) |
              s.configure_reg(DMA_RD_CFG, PIXEL_SIZE, 2);
     },
     0, {12, 0, 0x30001}, kMalAndPixelLine, {}},
    {"$_7+256 gives symbol $_7 with addend 256", NPU_VERSION_2_0, kRead,
     [](npu_dma_section& s) { return mal_and_pixel(s) | s.configure_reg_string(DMA_RD_START_ADDR, START_ADDR, "$_7+256"); },
     0, {20, 0, 0x20001, 0, 256}, std::string(kMalAndPixelLine) + "\tset DMA_RD_START_ADDR, START_ADDR = $_7+256;\n",
     {{"$_7", 16, 256}}},
    {"address without a sign has addend 0", NPU_VERSION_1_1, kRead,
     [](npu_dma_section& s) { return mal_and_pixel(s) | s.configure_reg_string(DMA_RD_START_ADDR, START_ADDR, "$_7"); },
     0, {20, 0, 0x20001, 0, 0}, std::string(kMalAndPixelLine) + "\tset DMA_RD_START_ADDR, START_ADDR = $_7;\n",
     {{"$_7", 16, 0}}},
    {"malformed address is refused without a record", NPU_VERSION_2_0, kRead,
     [](npu_dma_section& s) { return mal_and_pixel(s) | s.configure_reg_string(DMA_RD_START_ADDR, START_ADDR, "$_7+x"); },
     -4, {12, 0, 0x20001}, std::string(kMalAndPixelLine) + "\tset DMA_RD_START_ADDR, START_ADDR = $_7+x;\n", {}},
    {"address naming no buffer is refused", NPU_VERSION_1_1, kRead,
     [](npu_dma_section& s) { return mal_and_pixel(s) | s.configure_reg_string(DMA_RD_START_ADDR, START_ADDR, "+16"); },
     -4, {12, 0, 0x20001}, std::string(kMalAndPixelLine) + "\tset DMA_RD_START_ADDR, START_ADDR = +16;\n", {}},
    {"1.1 write channel has no compression fields", NPU_VERSION_1_1, kWrite,
     [](npu_dma_section& s) {
       // The configuration bit is accepted and the compression field is not, so the image stops
       // after the configuration word even though a KWYF_CFG line is listed.
       return s.configure_reg(DMA_WR_CFG, MAL_EN, 1) | s.configure_reg(DMA_WR_KWYF_CFG, KWYF_EN, 1);
     },
     -4, {12, 0, 1}, "\tset DMA_WR_CFG, MAL_EN = 0x1;\n\tset DMA_WR_KWYF_CFG, KWYF_EN = 0x1;\n", {}},
    {"type 11 is refused", NPU_VERSION_2_0, kRead, after_mal(static_cast<npu_dma_param_type>(11), crop(1, 1)), -1,
     {12, 0, 1}, "\tset DMA_RD_CFG, MAL_EN = 0x1;\n", {}},
    {"image without the configuration register starts at its first word", NPU_VERSION_2_0, kRead,
     [](npu_dma_section& s) {
       // Without the configuration register the image begins four bytes later in the register
       // block, and the patch location moves with it: the start address sits at byte 12 here, but
       // at byte 16 in images that begin with the configuration word.
       return s.configure_reg(DMA_RD_NUM_CMD_IT, NUM_CMD_IT, 3) |
              s.configure_reg_string(DMA_RD_START_ADDR, START_ADDR, "$_5+8");
     },
     0, {16, 4, 3, 8}, "\tset DMA_RD_NUM_CMD_IT, NUM_CMD_IT = 0x3;\n\tset DMA_RD_START_ADDR, START_ADDR = $_5+8;\n",
     {{"$_5", 12, 8}}},
    {"registers sharing a word never meet in one image", NPU_VERSION_1_1, kRead,
     [](npu_dma_section& s) {
       // START_ADDR and START_ADDR1 occupy the same word, so accepting both would OR two unrelated
       // values together. The word stays 1, and the refused register is listed all the same.
       return s.configure_reg(DMA_RD_CFG, MAL_EN, 1) | s.configure_reg(DMA_RD_START_ADDR, START_ADDR, 1) |
              s.configure_reg(DMA_RD_START_ADDR1, START_ADDR1, 2);
     },
     -4, {20, 0, 1, 0, 1},
     "\tset DMA_RD_CFG, MAL_EN = 0x1;\n\tset DMA_RD_START_ADDR, START_ADDR = 0x1;\n"
     "\tset DMA_RD_START_ADDR1, START_ADDR1 = 0x2;\n",
     {}},
    {"a write register on a read section is refused", NPU_VERSION_2_0, kRead,
     [](npu_dma_section& s) {
       // A register of the other channel is turned away before it is recorded, so it leaves no
       // listing line, in contrast to a field that is merely too narrow.
       return s.configure_reg(DMA_RD_CFG, MAL_EN, 1) | s.configure_reg(DMA_WR_STRIDE_DIM0, STRIDE_DIM0, 1);
     },
     -4, {12, 0, 1}, "\tset DMA_RD_CFG, MAL_EN = 0x1;\n", {}},
    {"the listing keeps its own copy of the address text", NPU_VERSION_2_0, kRead,
     [](npu_dma_section& s) {
       // The text changes after configure has returned and before any output is requested. The
       // listing, symbol and addend can then be right only if the section no longer depends on the
       // caller's buffer.
       std::string text = "$_9+4";
       const npu_dma_ddr_info d = ddr(text.c_str(), 0);
       int status = s.configure_reg(DMA_RD_CFG, MAL_EN, 1) | s.configure(NPU_DMA_PARAM_DDR_INFO, &d);
       text.assign("overwritten by the caller");
       return status;
     },
     0, {32, 0, 1, 0, 4, 0, 0, 0xFFFFFFFF},
     "\tset DMA_RD_CFG, MAL_EN = 0x1;\n\tset DMA_RD_START_ADDR, START_ADDR = $_9+4;\n"
     "\tset DMA_RD_MAX_ADDR, MAX_ADDR = 0xffffffff;\n",
     {{"$_9", 16, 4}}},
    {"the same address configured twice gives one record", NPU_VERSION_1_1, kWrite,
     [](npu_dma_section& s) {
       // Repeating the record must not add a second patch record for the same location, or the
       // address would be patched twice. The image is unaffected, since ORing equal words changes
       // nothing.
       npu_dma_ddr_info d = ddr("$_2", 0);
       return s.configure_reg(DMA_WR_CFG, MAL_EN, 1) | s.configure(NPU_DMA_PARAM_DDR_INFO, &d) |
              s.configure(NPU_DMA_PARAM_DDR_INFO, &d);
     },
     0, {24, 0, 1, 0, 0, 0xFFFFFFFF},
     "\tset DMA_WR_CFG, MAL_EN = 0x1;\n\tset DMA_WR_START_ADDR, START_ADDR = $_2;\n"
     "\tset DMA_WR_MAX_ADDR, MAX_ADDR = 0xffffffff;\n",
     {{"$_2", 16, 0}}},

    // Address records.
    {"read address by symbol", NPU_VERSION_2_0, kRead, after_mal(NPU_DMA_PARAM_DDR_INFO, ddr("$_12+64", 0x5000)), 0,
     {32, 0, 1, 0, 64, 0, 0, 0xFFFFFFFF},
     "\tset DMA_RD_CFG, MAL_EN = 0x1;\n\tset DMA_RD_START_ADDR, START_ADDR = $_12+64;\n"
     "\tset DMA_RD_MAX_ADDR, MAX_ADDR = 0xffffffff;\n",
     {{"$_12", 16, 64}}},
    {"read address with an empty symbol", NPU_VERSION_2_0, kRead, after_mal(NPU_DMA_PARAM_DDR_INFO, ddr("", 0x5000)), 0,
     {32, 0, 1, 0, 0x5000, 0, 0, 0xFFFFFFFF},
     "\tset DMA_RD_CFG, MAL_EN = 0x1;\n\tset DMA_RD_START_ADDR, START_ADDR = 0x5000;\n"
     "\tset DMA_RD_MAX_ADDR, MAX_ADDR = 0xffffffff;\n",
     {}},

    // TCM side.
    {"1.1 read buffers: size rounded up to words, two buffers", NPU_VERSION_1_1, kRead,
     only(NPU_DMA_PARAM_TCM_INFO, fixed_buffers(2)), 0, cat({{116, 0, 0x80}, zeros(24), {0x200, 0x20001}}),
     "\tset DMA_RD_CFG, CLT_FIXBUF_EN = 0x1, CLT_ADDR_LIMIT_EN = 0x0;\n"
     "\tset DMA_RD_CLIENT_ADDR_CFG, CLT_START_ADDR = 0x200;\n"
     "\tset DMA_RD_CLIENT_BUFF_CFG, CLT_BUF_SIZE = 0x2, CLT_NUM_BUF = 0x1;\n",
     {}},
    {"2.0 read buffers", NPU_VERSION_2_0, kRead, only(NPU_DMA_PARAM_TCM_INFO, fixed_buffers(2)), 0,
     cat({{120, 0, 0x80}, zeros(25), {0x200, 0x10001}}),
     "\tset DMA_RD_CFG, CLT_FIXBUF_EN = 0x1, CLT_ADDR_LIMIT_EN = 0x0;\n"
     "\tset DMA_RD_CLIENT_ADDR_CFG, CLT_START_ADDR = 0x200;\n"
     "\tset DMA_RD_CLIENT_BUFF_CFG, CLT_BUF_SIZE = 0x1, CLT_NUM_BUF = 0x1;\n",
     {}},
    {"1.1 refuses three buffers and leaves the buffer register out", NPU_VERSION_1_1, kRead,
     only(NPU_DMA_PARAM_TCM_INFO, fixed_buffers(3)), -4, cat({{112, 0, 0x80}, zeros(24), {0x200}}),
     "\tset DMA_RD_CFG, CLT_FIXBUF_EN = 0x1, CLT_ADDR_LIMIT_EN = 0x0;\n"
     "\tset DMA_RD_CLIENT_ADDR_CFG, CLT_START_ADDR = 0x200;\n",
     {}},
    {"write client: TCM id and start address share a word", NPU_VERSION_2_0, kWrite,
     only(NPU_DMA_PARAM_TCM_INFO, write_client(64)), 0, cat({{80, 0, 0}, zeros(14), {1, 0x20000100, 0}}),
     "\tset DMA_WR_CFG, CLT_ADDR_LIMIT_EN = 0x0;\n"
     "\tset DMA_WR_CLIENT_BLK_SIZE_CFG, WRCLT_LAST_BLK_SIZE = 0x0, WRCLT_BLK_SIZE_DWORD = 0x1;\n"
     "\tset DMA_WR_CLIENT_ADDR_CFG, CLT_ID = 0x2, CLT_START_ADDR = 0x100;\n"
     "\tset DMA_WR_CLIENT_BUFF_CFG, CLT_NUM_BUF = 0x0;\n",
     {}},
    {"write client block below one word", NPU_VERSION_2_0, kWrite, only(NPU_DMA_PARAM_TCM_INFO, write_client(16)), -4,
     cat({{80, 0, 0}, zeros(14), {0, 0x20000100, 0}}),
     "\tset DMA_WR_CFG, CLT_ADDR_LIMIT_EN = 0x0;\n"
     "\tset DMA_WR_CLIENT_BLK_SIZE_CFG, WRCLT_LAST_BLK_SIZE = 0x0, WRCLT_BLK_SIZE_DWORD = 0xffffffff;\n"
     "\tset DMA_WR_CLIENT_ADDR_CFG, CLT_ID = 0x2, CLT_START_ADDR = 0x100;\n"
     "\tset DMA_WR_CLIENT_BUFF_CFG, CLT_NUM_BUF = 0x0;\n",
     {}},

    // Block movement.
    {"2.0 mode 0 block in words", NPU_VERSION_2_0, kRead, only(NPU_DMA_PARAM_BLOCK, mode0_block()), 0,
     cat({{76, 0, 0}, zeros(6), {16, 32}, zeros(5), {0x30007, 0, 3}}),
     "\tset DMA_RD_CFG, SLIDE_DIR_0 = 0x0, SLIDE_DIR_1 = 0x0, DMA_DIMENSION = 0x0;\n"
     "\tset DMA_RD_STRIDE_DIM0, STRIDE_DIM0 = 0x10;\n"
     "\tset DMA_RD_STRIDE_DIM0_FIRST, STRIDE_DIM0_FIRST = 0x20;\n"
     "\tset DMA_RD_DIM0_BLK_SIZE, DIM0_LAST_BLK_SIZE = 0x3, DIM0_BLK_SIZE_DWORD = 0x7;\n"
     "\tset DMA_RD_DIM0_NUM_BLK, DIM0_NUM_BLKS = 0x3;\n",
     {}},
    {"1.1 mode 0 block in words", NPU_VERSION_1_1, kRead, only(NPU_DMA_PARAM_BLOCK, mode0_block()), 0,
     cat({{76, 0, 0}, zeros(6), {32, 64}, zeros(5), {0x7000F, 0, 3}}),
     "\tset DMA_RD_CFG, SLIDE_DIR_0 = 0x0, SLIDE_DIR_1 = 0x0, DMA_DIMENSION = 0x0;\n"
     "\tset DMA_RD_STRIDE_DIM0, STRIDE_DIM0 = 0x20;\n"
     "\tset DMA_RD_STRIDE_DIM0_FIRST, STRIDE_DIM0_FIRST = 0x40;\n"
     "\tset DMA_RD_DIM0_BLK_SIZE, DIM0_LAST_BLK_SIZE = 0x7, DIM0_BLK_SIZE_DWORD = 0xf;\n"
     "\tset DMA_RD_DIM0_NUM_BLK, DIM0_NUM_BLKS = 0x3;\n",
     {}},
    {"write mode 1 runs the second dimension through dimension 2", NPU_VERSION_1_1, kWrite,
     only(NPU_DMA_PARAM_BLOCK, mode1_block()), 0,
     {68, 0, 0x1900, 0, 0, 0, 4, 0, 8, 16, 0x10001, 0, 1, 0, 0, 0x20003, 4},
     "\tset DMA_WR_CFG, SLIDE_DIR_0 = 0x1, SLIDE_DIR_1 = 0x2, DMA_DIMENSION = 0x1;\n"
     "\tset DMA_WR_STRIDE_DIM0, STRIDE_DIM0 = 0x4;\n"
     "\tset DMA_WR_STRIDE_DIM2, STRIDE_DIM2 = 0x8;\n"
     "\tset DMA_WR_ROW_INCR, ROW_INCR = 0x10;\n"
     "\tset DMA_WR_DIM0_XSIZE, DIM0_LAST_BLK_SIZE = 0x1, DIM0_BLK_SIZE_DWORD = 0x1;\n"
     "\tset DMA_WR_DIM0_NUM_BLK, DIM0_NUM_BLKS = 0x1;\n"
     "\tset DMA_WR_DIM2_XSIZE, DIM2_LAST_BLK_SIZE = 0x2, DIM2_BLK_SIZE = 0x3;\n"
     "\tset DMA_WR_DIM2_YSIZE, DIM2_NUM_BLKS = 0x4;\n",
     {}},
    {"read mode 2 with concatenation sizes", NPU_VERSION_2_0, kRead, only(NPU_DMA_PARAM_BLOCK_11, concat_block_11()), 0,
     cat({{140, 0, 0x200}, zeros(6), {4, 8, 32, 64, 0, 0, 2, 0x10001, 1, 1, 0x10002, 3, 0, 0}, zeros(9), {3, 5, 1}}),
     "\tset DMA_RD_CFG, SLIDE_DIR_0 = 0x0, SLIDE_DIR_1 = 0x0, DMA_DIMENSION = 0x2;\n"
     "\tset DMA_RD_STRIDE_DIM0, STRIDE_DIM0 = 0x4;\n"
     "\tset DMA_RD_STRIDE_DIM0_FIRST, STRIDE_DIM0_FIRST = 0x8;\n"
     "\tset DMA_RD_STRIDE_DIM1, STRIDE_DIM1 = 0x20;\n"
     "\tset DMA_RD_STRIDE_DIM1_FIRST, STRIDE_DIM1_FIRST = 0x40;\n"
     "\tset DMA_RD_STRIDE_DIM2, STRIDE_DIM2 = 0x0;\n"
     "\tset DMA_RD_STRIDE_DIM2_FIRST, STRIDE_DIM2_FIRST = 0x0;\n"
     "\tset DMA_RD_ROW_INCR, ROW_INCR = 0x2;\n"
     "\tset DMA_RD_DIM0_BLK_SIZE, DIM0_LAST_BLK_SIZE = 0x1, DIM0_BLK_SIZE_DWORD = 0x1;\n"
     "\tset DMA_RD_DIM0_INCR, DIM0_INCR = 0x1;\n"
     "\tset DMA_RD_DIM0_NUM_BLK, DIM0_NUM_BLKS = 0x1;\n"
     "\tset DMA_RD_DIM1_BLK_SIZE, DIM1_LAST_BLK_SIZE = 0x1, DIM1_BLK_SIZE = 0x2;\n"
     "\tset DMA_RD_DIM1_STRIPE_SIZE, DIM1_NUM_BLKS = 0x3;\n"
     "\tset DMA_RD_DIM2_BLK_SIZE, DIM2_LAST_BLK_SIZE = 0x0, DIM2_BLK_SIZE = 0x0;\n"
     "\tset DMA_RD_DIM2_STRIPE_SIZE, DIM2_NUM_BLKS = 0x0;\n"
     "\tset DMA_RD_P_STRIDE, P_STRIDE = 0x3;\n"
     "\tset DMA_RD_P_STRIDE_FIRST, P_STRIDE_FIRST = 0x5;\n"
     "\tset DMA_RD_C_DIM0_SIZE, C_DIM0_SIZE_LAST = 0x0, C_DIM0_SIZE_DWORD = 0x1;\n",
     {}},
    {"write mode 2 always sets its P stride", NPU_VERSION_2_0, kWrite, only(NPU_DMA_PARAM_BLOCK_11, plain_block_11()), 0,
     cat({{88, 0, 0x200}, zeros(18), {2}}),
     "\tset DMA_WR_CFG, SLIDE_DIR_0 = 0x0, SLIDE_DIR_1 = 0x0, DMA_DIMENSION = 0x2;\n"
     "\tset DMA_WR_STRIDE_DIM0, STRIDE_DIM0 = 0x0;\n"
     "\tset DMA_WR_STRIDE_DIM1, STRIDE_DIM1 = 0x0;\n"
     "\tset DMA_WR_STRIDE_DIM2, STRIDE_DIM2 = 0x0;\n"
     "\tset DMA_WR_ROW_INCR, ROW_INCR = 0x0;\n"
     "\tset DMA_WR_DIM0_XSIZE, DIM0_LAST_BLK_SIZE = 0x0, DIM0_BLK_SIZE_DWORD = 0x0;\n"
     "\tset DMA_WR_DIM0_INCR, DIM0_INCR = 0x0;\n"
     "\tset DMA_WR_DIM0_NUM_BLK, DIM0_NUM_BLKS = 0x0;\n"
     "\tset DMA_WR_DIM1_XSIZE, DIM1_LAST_BLK_SIZE = 0x0, DIM1_BLK_SIZE = 0x0;\n"
     "\tset DMA_WR_DIM1_YSIZE, DIM1_NUM_BLKS = 0x0;\n"
     "\tset DMA_WR_DIM2_XSIZE, DIM2_LAST_BLK_SIZE = 0x0, DIM2_BLK_SIZE = 0x0;\n"
     "\tset DMA_WR_DIM2_YSIZE, DIM2_NUM_BLKS = 0x0;\n"
     "\tset DMA_WR_P_STRIDE, P_STRIDE = 0x2;\n",
     {}},
    {"dimension 3 stops after the configuration fields", NPU_VERSION_2_0, kRead,
     [](npu_dma_section& s) {
       // The value 3 fits the two-bit field, so the configuration fields are stored as 3 << 8 =
       // 0x300 before the mode is rejected with -1. A refused record can therefore leave part of
       // itself in the section; no stride or size register follows.
       npu_dma_block_movement b = mode0_block();
       b.dimension = 3;
       return s.configure(NPU_DMA_PARAM_BLOCK, &b);
     },
     -1, {12, 0, 0x300}, "\tset DMA_RD_CFG, SLIDE_DIR_0 = 0x0, SLIDE_DIR_1 = 0x0, DMA_DIMENSION = 0x3;\n", {}},

    // Padding and cropping.
    {"1.1 padding with concatenation pads", NPU_VERSION_1_1, kRead, only(NPU_DMA_PARAM_PAD_11, pad_11()), 0,
     cat({{144, 0, 0x40}, zeros(20), {0x32100102, 0, 0x1423081}, zeros(4), {0x80}, zeros(3), {0x10000, 2}}),
     "\tset DMA_RD_CFG, ZERO_PAD_EN = 0x1;\n"
     "\tset DMA_RD_DIM0_PAD_L, LEFT_PAD_IDX_3 = 0x3, LEFT_PAD_IDX_2 = 0x2, LEFT_PAD_IDX_1 = 0x1, LEFT_PAD_IDX_0 = 0x0, "
     "LEFT_PAD_PATTERN = 0x1, PAD_LEFT = 0x2;\n"
     "\tset DMA_RD_PAD_TB, DIM2_TOP_PATTERN = 0x1, PAD_DIM2_TOP = 0x4, DIM2_BOTTOM_PATTERN = 0x2, PAD_DIM2_BOTTOM = 0x3, "
     "PAD_DIM1_TOP = 0x2, PAD_DIM1_BOTTOM = 0x1;\n"
     "\tset DMA_RD_PAD_VALUE, PAD_VALUE = 0x80;\n"
     "\tset DMA_RD_C_PAD_TOP, C_PAD_TOP_LAST = 0x1;\n"
     "\tset DMA_RD_C_PAD_BOTTOM, C_PAD_BOTTOM = 0x2;\n",
     {}},
    {"crop of the first pixels only", NPU_VERSION_2_0, kRead, only(NPU_DMA_PARAM_CROP, crop(3, 0)), 0,
     cat({{112, 0, 2}, zeros(24), {3}}),
     "\tset DMA_RD_CFG, CROP_L_EN = 0x1;\n\tset DMA_RD_DIM0_CROP, CROP_FIRST_PIXEL = 0x3;\n", {}},
    {"1.1 crop fields are 4 bits wide", NPU_VERSION_1_1, kRead, only(NPU_DMA_PARAM_CROP, crop(16, 15)), -4,
     cat({{108, 0, 6}, zeros(23), {0xF00}}),
     "\tset DMA_RD_CFG, CROP_R_EN = 0x1, CROP_L_EN = 0x1;\n"
     "\tset DMA_RD_DIM0_CROP, CROP_FIRST_PIXEL = 0x10, CROP_LAST_PIXEL = 0xf;\n",
     {}},
    {"write channel refuses padding", NPU_VERSION_2_0, kWrite, after_mal(NPU_DMA_PARAM_PAD, npu_dma_pad{}), -1,
     {12, 0, 1}, "\tset DMA_WR_CFG, MAL_EN = 0x1;\n", {}},

    // General fields.
    {"count of zero encodes as all ones and is refused", NPU_VERSION_1_1, kRead,
     only(NPU_DMA_PARAM_GENERAL, general(1, 0)), -4, {12, 0, 0x1C001},
     "\tset DMA_RD_CFG, EXTEND16_EN = 0x0, SIGN_EXT_EN = 0x0, PIXEL_SIZE = 0x1, BURST_LEN = 0x3, MULTI_BUFF_EN = 0x0, "
     "INPLACE_EN = 0x0, MAL_EN = 0x1;\n"
     "\tset DMA_RD_NUM_CMD_IT, NUM_CMD_IT = 0xffffffff;\n",
     {}},
    {"2.0 bursts of two", NPU_VERSION_2_0, kRead, only(NPU_DMA_PARAM_GENERAL, general(1, 4)), 0, {16, 0, 0x18001, 3},
     "\tset DMA_RD_CFG, EXTEND16_EN = 0x0, SIGN_EXT_EN = 0x0, PIXEL_SIZE = 0x1, BURST_LEN = 0x2, MULTI_BUFF_EN = 0x0, "
     "INPLACE_EN = 0x0, MAL_EN = 0x1;\n"
     "\tset DMA_RD_NUM_CMD_IT, NUM_CMD_IT = 0x3;\n",
     {}},
    {"1.1 concatenating read with a 5-bit slide field", NPU_VERSION_1_1, kRead,
     only(NPU_DMA_PARAM_GENERAL_11, concat_general_11()), 0, {16, 0, 0x887EC001, 1},
     "\tset DMA_RD_CFG, XFR_SLIDE_DIR0_FIRST = 0x11, STRIPE_NUM_BLKS = 0x3, CONCATE_EN = 0x1, EXTEND16_EN = 0x1, "
     "SIGN_EXT_EN = 0x1, PIXEL_SIZE = 0x2, BURST_LEN = 0x3, MULTI_BUFF_EN = 0x0, INPLACE_EN = 0x0, MAL_EN = 0x1;\n"
     "\tset DMA_RD_NUM_CMD_IT, NUM_CMD_IT = 0x1;\n",
     {}},
    {"2.0 slide field is one bit", NPU_VERSION_2_0, kRead, only(NPU_DMA_PARAM_GENERAL_11, concat_general_11()), -4,
     {16, 0, 0x7EC001, 1},
     "\tset DMA_RD_CFG, XFR_SLIDE_DIR0_FIRST = 0x11, STRIPE_NUM_BLKS = 0x3, CONCATE_EN = 0x1, EXTEND16_EN = 0x1, "
     "SIGN_EXT_EN = 0x1, PIXEL_SIZE = 0x2, BURST_LEN = 0x3, MULTI_BUFF_EN = 0x0, INPLACE_EN = 0x0, MAL_EN = 0x1;\n"
     "\tset DMA_RD_NUM_CMD_IT, NUM_CMD_IT = 0x1;\n",
     {}},
    {"2.0 re-concatenation", NPU_VERSION_2_0, kRead, only(NPU_DMA_PARAM_GENERAL_20, general_20(true, 0, 0)), 0,
     {16, 0, 0x20008001, 0},
     "\tset DMA_RD_CFG, RE_CONCATE_EN = 0x1, EXTEND16_EN = 0x0, SIGN_EXT_EN = 0x0, PIXEL_SIZE = 0x0, BURST_LEN = 0x2, "
     "MULTI_BUFF_EN = 0x0, INPLACE_EN = 0x0, MAL_EN = 0x1;\n"
     "\tset DMA_RD_NUM_CMD_IT, NUM_CMD_IT = 0x0;\n",
     {}},
    {"1.1 has no re-concatenation", NPU_VERSION_1_1, kRead, only(NPU_DMA_PARAM_GENERAL_20, general_20(true, 0, 0)), -4,
     {16, 0, 0xC001, 0},
     "\tset DMA_RD_CFG, EXTEND16_EN = 0x0, SIGN_EXT_EN = 0x0, PIXEL_SIZE = 0x0, BURST_LEN = 0x3, MULTI_BUFF_EN = 0x0, "
     "INPLACE_EN = 0x0, MAL_EN = 0x1;\n"
     "\tset DMA_RD_NUM_CMD_IT, NUM_CMD_IT = 0x0;\n",
     {}},
    {"write general_20 without slide or stripe writes neither", NPU_VERSION_2_0, kWrite,
     only(NPU_DMA_PARAM_GENERAL_20, general_20(false, 0, 0)), 0, {16, 0, 0x18001, 0},
     "\tset DMA_WR_CFG, PIXEL_SIZE = 0x1, BURST_LEN = 0x2, INPLACE_EN = 0x0, MAL_EN = 0x1;\n"
     "\tset DMA_WR_NUM_CMD_IT, NUM_CMD_IT = 0x0;\n",
     {}},
    {"write general_20 with a stripe", NPU_VERSION_2_0, kWrite, only(NPU_DMA_PARAM_GENERAL_20, general_20(false, 1, 5)),
     0, {16, 0, 0x2218001, 0},
     "\tset DMA_WR_CFG, XFR_SLIDE_DIR0_FIRST = 0x1, STRIPE_NUM_BLKS = 0x4, PIXEL_SIZE = 0x1, BURST_LEN = 0x2, "
     "INPLACE_EN = 0x0, MAL_EN = 0x1;\n"
     "\tset DMA_WR_NUM_CMD_IT, NUM_CMD_IT = 0x0;\n",
     {}},
    {"write general_11 always writes the slide field", NPU_VERSION_2_0, kWrite,
     only(NPU_DMA_PARAM_GENERAL_11, write_general_11()), 0, {16, 0, 0x1C001, 0},
     "\tset DMA_WR_CFG, XFR_SLIDE_DIR0_FIRST = 0x0, PIXEL_SIZE = 0x1, BURST_LEN = 0x3, INPLACE_EN = 0x0, MAL_EN = 0x1;\n"
     "\tset DMA_WR_NUM_CMD_IT, NUM_CMD_IT = 0x0;\n",
     {}},

    // Activation compression.
    {"write channel threshold word 0x9A0F5503", NPU_VERSION_2_0, kWrite, only(NPU_DMA_PARAM_KWYF, write_kwyf()), 0,
     cat({{100, 0, 0}, zeros(19), {1, 0, 0x9A0F5503}}),
     "\tset DMA_WR_CFG, MACRO_TILE_EN = 0x0;\n"
     "\tset DMA_WR_KWYF_CFG, KWYF_EN = 0x1, COALESCE_BPASS_EN = 0x0, CACHE_BPASS_EN = 0x0, FORCE_PCM_EN = 0x0, "
     "SUBTILE_BPASS_EN = 0x0;\n"
     "\tset DMA_WR_META_START_ADDR, META_START_ADDR = $_3;\n"
     "\tset DMA_WR_KWYF_THRESHOLD, TH_MIN_VAL_SHIFT = 0x3, TH_MINMAX_PRED_SCALE = 0x55, TH_SPAT_PRED_SCALE = 0xf, "
     "TH_CNT_MAX_BLK_VAL = 0x9a;\n",
     {{"$_3", 92, 0}}},
    {"1.1 write compression is refused, listed in the 1.1 order", NPU_VERSION_1_1, kWrite,
     only(NPU_DMA_PARAM_KWYF, write_kwyf()), -4, {},
     "\tset DMA_WR_CFG;\n"
     "\tset DMA_WR_KWYF_CFG, SUBTILE_BPASS_EN = 0x0, FORCE_PCM_EN = 0x0, CACHE_BPASS_EN = 0x0, "
     "COALESCE_BPASS_EN = 0x0, KWYF_EN = 0x1;\n"
     "\tset DMA_WR_META_START_ADDR, META_START_ADDR = $_3;\n"
     "\tset DMA_WR_KWYF_THRESHOLD, TH_CNT_MAX_BLK_VAL = 0x9a, TH_SPAT_PRED_SCALE = 0xf, TH_MINMAX_PRED_SCALE = 0x55, "
     "TH_MIN_VAL_SHIFT = 0x3;\n",
     {}},
    {"2.0 read compression", NPU_VERSION_2_0, kRead, only(NPU_DMA_PARAM_KWYF, read_kwyf(true)), 0,
     cat({{160, 0, 0x10000000}, zeros(34), {5, 0x4000, 0x5000}}),
     "\tset DMA_RD_CFG, MACRO_TILE_EN = 0x1;\n"
     "\tset DMA_RD_KWYF_CFG, KWYF_EN = 0x1, FORCE_PCM_EN = 0x0, SUBTILE_BPASS_EN = 0x1;\n"
     "\tset DMA_RD_META_START_ADDR, META_START_ADDR = 0x4000;\n"
     "\tset DMA_RD_META_END_ADDR, META_END_ADDR = 0x5000;\n",
     {}},
    {"compression off leaves the section unchanged", NPU_VERSION_2_0, kRead, after_mal(NPU_DMA_PARAM_KWYF, read_kwyf(false)),
     0, {12, 0, 1}, "\tset DMA_RD_CFG, MAL_EN = 0x1;\n", {}},
    {"1.1 read channel has no compression", NPU_VERSION_1_1, kRead, after_mal(NPU_DMA_PARAM_KWYF, read_kwyf(true)), -4,
     {12, 0, 1}, "\tset DMA_RD_CFG, MAL_EN = 0x1;\n", {}},
};

TEST(NpuDmaSectionTest, RecordsBecomeImageListingAndPatchRecords) {
  for (const dma_case& c : kCases) {
    SCOPED_TRACE(c.name);
    // Declared before the section so that the version is in force when the section is built, and
    // remains so until after the section is destroyed at the end of the iteration.
    npu_hw_scope hw(c.version);
    std::unique_ptr<npu_dma_section> s;
    if (c.kind == kRead) {
      s = std::make_unique<npu_dma_section_input>(kReadName);
    } else {
      s = std::make_unique<npu_dma_section_output>(kWriteName);
    }
    // A mismatch here does not end the row, so the output checks below still report what the
    // section holds.
    EXPECT_EQ(c.configure(*s), c.status);

    // Starts at a value no row expects, so a get_size that fails without setting the size is
    // caught on the rows with an empty image.
    int size = -1;
    EXPECT_EQ(s->get_size(size), c.piece.empty() ? -5 : 0);
    EXPECT_EQ(size, static_cast<int>(4 * c.piece.size()));
    std::ostringstream piece;
    s->generateAcoSection(piece);
    EXPECT_EQ(piece.str(), bytes_of(c.piece));

    std::ostringstream text;
    // Listing succeeds even where configuration was refused or the image is empty, so the expected
    // status is 0 for every row.
    EXPECT_EQ(s->generate(text), 0);
    EXPECT_EQ(text.str(), listing(c.kind == kRead ? kReadName : kWriteName, c.lines));

    // Asking twice shows that handing out the records neither uses them up nor appends them again.
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE(round == 0 ? "first hand-out" : "second hand-out");
      const std::vector<npu_patch_info>& patches = s->get_patch_info();
      // Must stop the test on a mismatch, because the loop below indexes both vectors with the
      // same counter.
      ASSERT_EQ(patches.size(), c.patches.size());
      for (size_t i = 0; i < patches.size(); ++i) {
        EXPECT_EQ(patches[i].symbol, c.patches[i].symbol);
        EXPECT_EQ(patches[i].location, c.patches[i].location);
        EXPECT_EQ(patches[i].addend, c.patches[i].addend);
        EXPECT_EQ(patches[i].section_type, 2u);
      }
    }

    // Rows without an image have nothing to assemble. For the others the word is looked up by the
    // location in the assembled chunk's own records, so the check does not assume where in the
    // chunk the section lands.
    if (!c.piece.empty()) {
      section_test::section_assembler_fixture assembler(c.version == NPU_VERSION_1_1 ? 16 : 32, 3);
      assembler.add(*s);
      section_test::assembled_chunk chunk = assembler.assemble();
      EXPECT_THAT(chunk.faults, IsEmpty());
      for (const npu_patch_info& p : chunk.patches) {
        // The image carries the addend the runtime adds to the address.
        EXPECT_EQ(chunk.word_at(p.location), static_cast<uint32_t>(p.addend));
      }
    }
  }
}

// The versions encode the count differently. On 1.1 the code is the base-two logarithm of 1, 2, 4
// or 8, so 8 buffers give 3. On 2.0 it is the count less one, up to 16, so 16 buffers give 15.
// Zero and counts beyond the range are refused with -4.
TEST(NpuDmaSectionTest, BufferCountCodes) {
  struct count_case {
    npu_version version;
    uint32_t buffers;
    int status;
    uint32_t word;  // DMA_WR_CLIENT_BUFF_CFG; 0xFFFFFFFF when it is left out
  };
  const count_case cases[] = {
      {NPU_VERSION_1_1, 1, 0, 0},   {NPU_VERSION_1_1, 2, 0, 1},           {NPU_VERSION_1_1, 4, 0, 2},
      {NPU_VERSION_1_1, 8, 0, 3},   {NPU_VERSION_1_1, 16, -4, 0xFFFFFFFF}, {NPU_VERSION_1_1, 0, -4, 0xFFFFFFFF},
      {NPU_VERSION_2_0, 1, 0, 0},   {NPU_VERSION_2_0, 16, 0, 15},          {NPU_VERSION_2_0, 17, -4, 0xFFFFFFFF},
      {NPU_VERSION_2_0, 0, -4, 0xFFFFFFFF},
  };
  for (const count_case& c : cases) {
    SCOPED_TRACE(std::to_string(c.version) + ": " + std::to_string(c.buffers));
    npu_hw_scope hw(c.version);
    npu_dma_section_output s(kWriteName);
    npu_dma_tcm_info t = write_client(64);
    t.num_buffers = c.buffers;
    EXPECT_EQ(s.configure(NPU_DMA_PARAM_TCM_INFO, &t), c.status);
    // Holds for the refused counts too: the TCM id is remembered even when the buffer register is
    // left out.
    EXPECT_EQ(s.get_tcm(), 2u);
    std::ostringstream piece;
    s.generateAcoSection(piece);
    const std::string bytes = piece.str();
    // The buffer register is the last word of the block when present.
    const bool present = bytes.size() == 80;
    // With the buffer register the image is 20 words, 80 bytes, on both versions. A refused count
    // ends it one word earlier, so the length alone tells whether the register was written.
    EXPECT_EQ(present, c.word != 0xFFFFFFFF);
    if (present) {
      // Byte 76 is the low byte of the twentieth word. Comparing one byte is enough because the
      // largest code is 15; the cast keeps a signed char from being sign-extended.
      EXPECT_EQ(static_cast<uint8_t>(bytes[76]), c.word);
    }
  }
}

// The registers are written in the reverse of their order in the image, so a listing that followed
// the calls would fail. The same section then shows that rejected types give -1, while a null
// record of an accepted type gives -5.
TEST(NpuDmaSectionTest, WriteListingIsInRegisterOrder) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  npu_dma_section_output s(kWriteName);
  s.configure_reg(DMA_WR_P_STRIDE, P_STRIDE, 1);
  s.configure_reg(DMA_WR_NUM_CMD_IT, NUM_CMD_IT, 2);
  s.configure_reg(DMA_WR_CFG, MAL_EN, 1);
  std::ostringstream text;
  EXPECT_EQ(s.generate(text), 0);
  EXPECT_EQ(text.str(), listing(kWriteName,
                                "\tset DMA_WR_CFG, MAL_EN = 0x1;\n"
                                "\tset DMA_WR_NUM_CMD_IT, NUM_CMD_IT = 0x2;\n"
                                "\tset DMA_WR_P_STRIDE, P_STRIDE = 0x1;\n"));
  // One record type serves for three type numbers, so the refusal is expected from the number and
  // not from the contents of the record.
  for (uint32_t type : {3u, 4u, 8u}) {
    npu_dma_pad_11 pad;
    EXPECT_EQ(s.configure(static_cast<npu_dma_param_type>(type), &pad), -1);
  }
  EXPECT_EQ(s.configure(NPU_DMA_PARAM_BLOCK, nullptr), -5);
}

// Lookups return what is stored in the register, not what the caller passed in. The buffer size of
// 40 bytes reads back as 2 on 1.1, that is three 16-byte words less one.
TEST(NpuDmaSectionTest, SectionStateAndLookups) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  npu_dma_section_input s(kReadName);
  EXPECT_EQ(s.get_type(), NPU_SECTION_DMACFG);
  EXPECT_EQ(s.get_tcm(), 0u);
  EXPECT_FALSE(s.get_sync());
  // Both values differ from the state checked just before, id 0 and no sync, so the getters can
  // pass only if the record reached the section.
  npu_dma_tcm_info t = fixed_buffers(2);
  t.sync = true;
  t.tcm_id = 2;
  s.configure(NPU_DMA_PARAM_TCM_INFO, &t);
  EXPECT_EQ(s.get_tcm(), 2u);
  EXPECT_TRUE(s.get_sync());

  EXPECT_EQ(s.configure_reg(DMA_RD_CFG, MAL_EN, 1, nullptr), -5);
  const npu_dma_register_definition* d = s.get_register_definition(DMA_RD_CLIENT_BUFF_CFG);
  ASSERT_NE(d, nullptr);
  const npu_dma_field_id_value_pair* f = npu_dma_section::get_field_value(CLT_BUF_SIZE, d);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, 1u);
  EXPECT_EQ(f->value, 2u);
  // Two ways to find nothing: a field that was not recorded in this register, and on the next line
  // a register that was never written. Both give null, so callers have to test the result before
  // using it.
  EXPECT_EQ(npu_dma_section::get_field_value(CLT_ID, d), nullptr);
  EXPECT_EQ(s.get_register_definition(DMA_RD_PAD_TB), nullptr);

  // A numeric write after an address keeps the entry an address.
  s.configure_reg_string(DMA_RD_START_ADDR, START_ADDR, "$_4+16");
  // The number replaces the value, but the entry stays of kind 2 and its text still reads
  // "$_4+16". Code that reads an entry must therefore look at the kind before relying on the
  // value.
  s.configure_reg(DMA_RD_START_ADDR, START_ADDR, 32);
  f = npu_dma_section::get_field_value(START_ADDR, s.get_register_definition(DMA_RD_START_ADDR));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->kind, 2u);
  EXPECT_EQ(f->value, 32u);
  EXPECT_EQ(f->symbol, "$_4+16");
}

}  // namespace

namespace {

// The listing, the binary piece and the patch symbols of a section.
std::vector<std::string> forms(npu_dma_section& s) {
  // Both return codes go into the result along with the outputs, so two sections compare equal
  // only if they also succeed or fail alike.
  std::ostringstream text;
  std::ostringstream binary;
  const int listed = s.generate(text);
  const int written = s.generateAcoSection(binary);
  std::vector<std::string> out{text.str(), binary.str(), std::to_string(listed), std::to_string(written)};
  for (const npu_patch_info& p : s.get_patch_info()) {
    // For the program used below this gives "$_3@12+64": two header words and the count word come
    // before the address. A leftover record would add an entry and make the vectors differ in
    // length.
    out.push_back(p.symbol + "@" + std::to_string(p.location) + "+" + std::to_string(p.addend));
  }
  return out;
}

// A program written into a cleared section is that program alone: no bit
// of the earlier words is ORed into the new ones, no earlier field listed,
// no earlier patch record handed out.
TEST(NpuDmaSectionTest, AClearedSectionWritesAsANewOne) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  // Shared by both sections, so any difference between them comes from the history of the reused
  // one.
  const auto second = [](npu_dma_section& s) {
    return s.configure_reg(DMA_RD_NUM_CMD_IT, NUM_CMD_IT, 2) |
           s.configure_reg_string(DMA_RD_START_ADDR, START_ADDR, "$_3+64");
  };
  npu_dma_section_input fresh(kReadName);
  ASSERT_EQ(second(fresh), 0);

  // The earlier values are picked to show through if they survive: a count of 5 ORed with 2 reads
  // 7, an addend of 16 ORed with 64 reads 80, and the stride register would stretch the image past
  // the start address.
  npu_dma_section_input reused(kReadName);
  ASSERT_EQ(reused.configure_reg(DMA_RD_NUM_CMD_IT, NUM_CMD_IT, 5) |
                reused.configure_reg_string(DMA_RD_START_ADDR, START_ADDR, "$_9+16") |
                reused.configure_reg(DMA_RD_STRIDE_DIM0, STRIDE_DIM0, 7),
            0);
  // Produces every output before the clear, so that anything the section keeps from generating
  // them has to be dropped by clear() as well. The result itself is not needed.
  forms(reused);
  reused.clear();
  int size = 1;
  EXPECT_EQ(reused.get_size(size), -5) << "an empty image";
  EXPECT_THAT(reused.get_patch_info(), IsEmpty());
  ASSERT_EQ(second(reused), 0);
  EXPECT_EQ(forms(reused), forms(fresh));
}

}  // namespace
