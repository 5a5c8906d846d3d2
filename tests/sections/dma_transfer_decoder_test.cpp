// The transfer decoder of the tests' support code, against register images
// that the DMA sections write from descriptor records: which bytes a block
// movement touches, worked out by hand from the meaning of its fields.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sections/npu_dma_section_input.h"
#include "sections/npu_dma_section_output.h"
#include "sections/npu_hw_scope.h"
#include "support/dma_transfer_decoder.h"

namespace {

using wyx_test::dma_byte_set;
using wyx_test::dma_channel;
using wyx_test::dma_register_image;
using wyx_test::dma_transfer;
using wyx_test::dma_transfer_decoder;

struct decoded {
  dma_transfer transfer;
  dma_byte_set bytes;
};

decoded decode(bool read, uint32_t version, const npu_dma_block_movement_11& block, const npu_dma_pad_11* pad) {
  npu_hw_scope hw(version == 1 ? NPU_VERSION_1_1 : NPU_VERSION_2_0);
  npu_dma_section_input in("in");
  npu_dma_section_output out("out");
  npu_dma_section& s = read ? static_cast<npu_dma_section&>(in) : out;
  npu_dma_general general;
  general.num_cmd_it = 1;
  EXPECT_EQ(s.configure(NPU_DMA_PARAM_BLOCK_11, &block), 0);
  EXPECT_EQ(s.configure(NPU_DMA_PARAM_GENERAL, &general), 0);
  if (read && pad != nullptr) {
    EXPECT_EQ(s.configure(NPU_DMA_PARAM_PAD_11, pad), 0);
  }
  std::ostringstream os;
  s.generateAcoSection(os);
  const std::string piece = os.str();
  const dma_register_image image(read ? dma_channel::read : dma_channel::write, version,
                                 reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
  EXPECT_TRUE(image.valid()) << image.error();
  decoded d;
  d.transfer = dma_transfer_decoder::decode(image);
  d.bytes = dma_transfer_decoder::footprint(d.transfer);
  return d;
}

// A block record: the three dimensions {block, last block, count, stride,
// first stride} and the two increments.
npu_dma_block_movement_11 movement(uint32_t mode, npu_dma_dim_11 d0, npu_dma_dim_11 d1 = {1, 1, 1, 0, 0},
                                   npu_dma_dim_11 d2 = {1, 1, 1, 0, 0}, uint32_t dim0_incr = 0,
                                   uint32_t row_incr = 0) {
  npu_dma_block_movement_11 b{};
  b.dimension = mode;
  b.slide_dir_1 = 1;
  b.dims[0] = d0;
  b.dims[1] = d1;
  b.dims[2] = d2;
  b.dim0_incr = dim0_incr;
  b.row_incr = row_incr;
  return b;
}

npu_dma_pad_11 dimension_1_padding(uint32_t top, uint32_t bottom) {
  npu_dma_pad_11 p;
  p.tb_en = true;
  p.tb[0] = bottom;
  p.tb[1] = top;
  return p;
}

TEST(DmaTransferDecoder, BytesOfABlockMovement) {
  struct Case {
    const char* name;
    bool read;
    uint32_t version;
    npu_dma_block_movement_11 block;
    npu_dma_pad_11 pad;
    std::vector<dma_byte_set::run> runs;
  };
  const npu_dma_dim_11 pixel{32, 32, 1, 0, 0};
  const Case cases[] = {
      // Mode 0: four blocks of 256 bytes, 512 apart.
      {"four blocks 512 apart", true, 1, movement(0, {256, 256, 4, 512, 512}), {},
       {{0, 256}, {512, 768}, {1024, 1280}, {1536, 1792}}},
      // Blocks of 64 bytes back to back, the third one 32 bytes: 64 + 64 + 32.
      {"a shorter last block", true, 1, movement(0, {64, 32, 3, 64, 64}), {}, {{0, 160}}},
      // One tile of 3 rows of 4 pixels of 32 bytes; pixels 32 apart make a
      // 128-byte row, rows start 256 apart.
      {"rows of pixels", true, 1, movement(2, pixel, {4, 4, 1, 0, 0}, {3, 3, 1, 0, 0}, 32, 256), {},
       {{0, 128}, {256, 384}, {512, 640}}},
      // The same in words of 32 bytes on 2.0.
      {"rows of pixels on 2.0", true, 2, movement(2, pixel, {4, 4, 1, 0, 0}, {3, 3, 1, 0, 0}, 32, 256), {},
       {{0, 128}, {256, 384}, {512, 640}}},
      // Three tiles of 4 pixels, the last of 2: tile 0 at 0 ([0, 128)),
      // tile 1 one first stride on at 64 ([64, 192)), tile 2 one stride
      // further at 160 ([160, 224)).
      {"a read's first stride", true, 1, movement(2, pixel, {4, 2, 3, 96, 64}, {1, 1, 1, 0, 0}, 32), {}, {{0, 224}}},
      // A write has no first stride: tiles at 0, 96 and 192, the last 64
      // bytes long.
      {"a write's tiles", false, 1, movement(2, pixel, {4, 2, 3, 96, 64}, {1, 1, 1, 0, 0}, 32), {}, {{0, 256}}},
      // Two tiles of 4 pixels, 1 pixel of top padding and 2 of bottom:
      // tile 0 reads 3 pixels from the start ([0, 96)), tile 1 at the
      // first stride 32 reads 2 ([32, 96)).
      {"padding instead of memory", true, 1, movement(2, pixel, {4, 4, 2, 64, 32}, {1, 1, 1, 0, 0}, 32),
       dimension_1_padding(1, 2), {{0, 96}}},
      // Mode 1: dimension 2's registers carry the second dimension, its
      // strides from entry 1. Two blocks of 32 back to back, 2 rows 256
      // apart, 2 tiles: the second at the first stride, 1024.
      {"mode 1", true, 1, movement(1, {32, 32, 2, 32, 32}, {0, 0, 0, 2048, 1024}, {2, 2, 2, 0, 0}, 0, 256), {},
       {{0, 64}, {256, 320}, {1024, 1088}, {1280, 1344}}},
      // Three rows with no row increment: every row is the first one.
      {"no row increment", true, 1, movement(2, pixel, {1, 1, 1, 0, 0}, {3, 3, 1, 0, 0}), {}, {{0, 32}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const decoded d = decode(c.read, c.version, c.block, &c.pad);
    EXPECT_EQ(d.transfer.undescribable, "");
    EXPECT_EQ(d.bytes.runs(), c.runs);
  }
}

TEST(DmaTransferDecoder, TcmBufferOfATile) {
  // A tile of 3 rows of 4 pixels of 32 bytes is 384 bytes in TCM; widened
  // from 8 to 16 bits 768; a write's buffer is its client block.
  const npu_dma_block_movement_11 tile = movement(2, {32, 32, 1, 0, 0}, {4, 4, 1, 0, 0}, {3, 3, 1, 0, 0}, 32, 256);
  EXPECT_EQ(dma_transfer_decoder::tcm_buffer_bytes(decode(true, 1, tile, nullptr).transfer), 384u);
  EXPECT_EQ(dma_transfer_decoder::tile_bytes(decode(false, 1, tile, nullptr).transfer), 384u);

  npu_hw_scope hw(NPU_VERSION_1_1);
  npu_dma_section_input wide("wide");
  npu_dma_general general;
  general.extend16_en = true;
  general.num_cmd_it = 1;
  wide.configure(NPU_DMA_PARAM_BLOCK_11, &tile);
  wide.configure(NPU_DMA_PARAM_GENERAL, &general);
  std::ostringstream os;
  wide.generateAcoSection(os);
  const std::string piece = os.str();
  const dma_register_image image(dma_channel::read, 1, reinterpret_cast<const uint8_t*>(piece.data()), piece.size());
  EXPECT_EQ(dma_transfer_decoder::tcm_buffer_bytes(dma_transfer_decoder::decode(image)), 768u);
}

TEST(DmaTransferDecoder, APieceThatDoesNotHoldTogetherIsNotDecoded) {
  // Length 12: the two leading words and one register.
  const uint8_t good[] = {12, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0};
  EXPECT_TRUE(dma_register_image(dma_channel::read, 1, good, sizeof good).valid());
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"shorter than its length", {16, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0}},
      {"not whole words", {13, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}},
      {"starting past the configuration register", {12, 0, 0, 0, 4, 0, 0, 0, 1, 0, 0, 0}},
      {"too short for a register", {8, 0, 0, 0, 0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    const dma_register_image image(dma_channel::read, 1, c.bytes.data(), c.bytes.size());
    EXPECT_FALSE(image.valid()) << c.name;
    EXPECT_NE(dma_transfer_decoder::decode(image).undescribable, "") << c.name;
  }
}

}  // namespace
