// The transfer checks on one-layer networks whose DMA sections are
// configured by hand: each bound exactly filled and one byte past, each
// check's finding naming the layer, the section and the register.
#include <gtest/gtest.h>

#include <string>

#include "sections/dma_hand_layer.h"
#include "sections/npu_hw_scope.h"
#include "support/dma_tensor_bytes.h"
#include "support/dma_transfer_checker.h"

namespace {

using dma_test::blocks_of;
using dma_test::hand_layer;
using wyx_test::dma_check_report;
using wyx_test::dma_network;
using wyx_test::dma_transfer_checker;

const std::string kIntermediate = "$_4294967294";

npu_dma_tcm_info tcm(uint32_t id, uint32_t start, uint32_t buffers, uint32_t client_block = 0) {
  npu_dma_tcm_info t;
  t.tcm_id = id;
  t.client_start_addr = start;
  t.num_buffers = buffers;
  t.client_blk_size = t.client_last_blk_size = client_block;
  return t;
}

// 32 channels of 8 pixels in 4 rows, 8-bit: 1024 bytes.
wyx_test::dma_tensor_place map_at(uint64_t offset) {
  wyx_test::dma_tensor_place p;
  p.buffer = kIntermediate;
  p.offset = offset;
  p.size = 1024;
  p.layout = {{3, 0, 32, 32}, {2, 0, 8, 8}, {1, 0, 4, 4}};
  return p;
}

std::string findings_of(const dma_check_report& r) {
  std::string text;
  for (const auto& f : r.findings) text += f.layer + " " + f.section + " " + f.reg + ": " + f.what + "\n";
  return text;
}

TEST(DmaTransferChecker, ATransferInsideItsBufferExactlyOrOneBytePast) {
  for (uint32_t version : {1u, 2u}) {
    npu_hw_scope hw(version == 1 ? NPU_VERSION_1_1 : NPU_VERSION_2_0);
    hand_layer l(version);
    // Four blocks of 256 bytes from offset 1024: bytes 1024 to 2047.
    l.read(0, kIntermediate + "+1024", tcm(1, 0, 2), blocks_of(256, 4, 256));
    l.write(kIntermediate + "+0", tcm(0, 0, 2, 256), blocks_of(256, 4, 256));
    const dma_check_report fits = dma_transfer_checker::check(l.network({{kIntermediate, 2048}}));
    EXPECT_TRUE(fits.clean()) << fits.text();
    EXPECT_EQ(fits.reads, 1u);
    EXPECT_EQ(fits.writes, 1u);

    const dma_check_report past = dma_transfer_checker::check(l.network({{kIntermediate, 2047}}));
    ASSERT_EQ(past.findings.size(), 1u) << past.text();
    EXPECT_EQ(past.findings[0].layer, "l");
    EXPECT_EQ(past.findings[0].section, "l_0_read_dma_cfg");
    EXPECT_EQ(past.findings[0].reg, "DMA_RD_START_ADDR");
    EXPECT_NE(past.findings[0].what.find("touches bytes 1024 to 2047 of buffer $_4294967294, which holds 2047: 1 "
                                         "bytes past its end"),
              std::string::npos)
        << past.text();

    // A buffer the compile did not make.
    const dma_check_report unknown = dma_transfer_checker::check(l.network({{"$_7", 4096}}));
    EXPECT_EQ(unknown.findings.size(), 2u) << unknown.text();
  }
}

TEST(DmaTransferChecker, TheTcmSideFitsItsTcmExactlyOrOneWordPast) {
  struct Case {
    const char* name;
    uint32_t version;
    bool read;
    npu_dma_tcm_info side;
    uint32_t block;
    const char* reg;  // null: it fits
  };
  const Case cases[] = {
      // TCM 1 holds 65536 bytes: 32768 + 2 x 16384 fills it.
      {"read filling TCM 1", 1, true, tcm(1, 32768, 2), 16384, nullptr},
      {"read one word past TCM 1", 1, true, tcm(1, 32768 + 16, 2), 16384, "DMA_RD_CLIENT_ADDR_CFG"},
      {"read filling TCM 1 on 2.0", 2, true, tcm(1, 32768, 2), 16384, nullptr},
      {"read one word past TCM 1 on 2.0", 2, true, tcm(1, 32768 + 32, 2), 16384, "DMA_RD_CLIENT_ADDR_CFG"},
      // TCM 0 holds 32768 bytes: 16384 + 2 x 8192 fills it.
      {"write filling TCM 0", 1, false, tcm(0, 16384, 2, 8192), 8192, nullptr},
      {"write one word past TCM 0", 1, false, tcm(0, 16384 + 16, 2, 8192), 8192, "DMA_WR_CLIENT_ADDR_CFG"},
      // A tile larger than the write's TCM block.
      {"write tile past its block", 1, false, tcm(0, 0, 2, 4096), 8192, "DMA_WR_CLIENT_BLK_SIZE_CFG"},
      {"write to a fourth TCM", 1, false, tcm(3, 0, 1, 8192), 8192, "DMA_WR_CLIENT_ADDR_CFG"},
      {"read from a fourth TCM", 1, true, tcm(3, 0, 1), 8192, "CPC config_dma"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    npu_hw_scope hw(c.version == 1 ? NPU_VERSION_1_1 : NPU_VERSION_2_0);
    hand_layer l(c.version);
    if (c.read) {
      l.read(1, kIntermediate, c.side, blocks_of(c.block, 1, c.block));
    } else {
      l.write(kIntermediate, c.side, blocks_of(c.block, 1, c.block));
    }
    const dma_check_report r = dma_transfer_checker::check(l.network({{kIntermediate, 65536}}));
    if (c.reg == nullptr) {
      EXPECT_TRUE(r.clean()) << r.text();
    } else {
      ASSERT_EQ(r.findings.size(), 1u) << r.text();
      EXPECT_EQ(r.findings[0].reg, c.reg) << r.text();
    }
  }
}

// Three rows of 32 bytes, 256 apart when `row_incr` is; one tile.
npu_dma_block_movement_11 rows(uint32_t row_incr, uint32_t row_count, uint32_t pixels, uint32_t dim0_incr) {
  npu_dma_block_movement_11 b{};
  b.dimension = 2;
  b.slide_dir_1 = 1;
  b.dims[0] = {32, 32, 1, 0, 0};
  b.dims[1] = {pixels, pixels, 1, 0, 0};
  b.dims[2] = {row_count, row_count, 1, 0, 0};
  b.row_incr = row_incr;
  b.dim0_incr = dim0_incr;
  return b;
}

TEST(DmaTransferChecker, RowsAndRepeatedBlocksAdvance) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  struct Case {
    const char* name;
    npu_dma_block_movement_11 block;
    bool one_tensor;
    const char* reg;  // null: nothing found
  };
  const Case cases[] = {
      {"rows stepping on", rows(256, 3, 4, 32), false, nullptr},
      {"one row needs no increment", rows(0, 1, 4, 32), false, nullptr},
      {"rows in place", rows(0, 3, 4, 32), false, "DMA_RD_ROW_INCR"},
      {"pixels in place", rows(256, 3, 4, 0), false, "DMA_RD_DIM0_INCR"},
      // The two inputs of an element-wise layer that are one tensor.
      {"one tensor twice", rows(0, 2, 1, 32), true, nullptr},
      {"one tensor three times", rows(0, 3, 1, 32), true, "DMA_RD_ROW_INCR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hand_layer l(1);
    l.read(0, kIntermediate, tcm(1, 0, 1), c.block);
    dma_network net = l.network({{kIntermediate, 4096}});
    net.layers[0].elementwise_one_tensor = c.one_tensor;
    const dma_check_report r = dma_transfer_checker::check(net);
    if (c.reg == nullptr) {
      EXPECT_TRUE(r.findings.empty()) << r.text();
    } else {
      ASSERT_EQ(r.findings.size(), 1u) << r.text();
      EXPECT_EQ(r.findings[0].reg, c.reg);
    }
    EXPECT_EQ(r.accepted.size(), c.one_tensor && c.reg == nullptr ? 1u : 0u) << r.text();
  }
}

TEST(DmaTransferChecker, WritesCoverTheOutputAndReadsWhatTheLayerNeeds) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  // A 1x1 window at stride 2 over 2 outputs needs rows 0 and 2 only.
  const wyx_test::dma_axis_need every_other{false, 2, 2, 1, 0};
  struct Case {
    const char* name;
    uint32_t written;        // 256-byte blocks, rows of the map, back to back
    uint32_t read, read_step;  // rows read and the rows they step
    wyx_test::dma_axis_need rows;
    const char* finding;     // null: nothing found
  };
  const Case cases[] = {
      {"whole output and input", 4, 4, 1, {}, nullptr},
      {"an output row left", 3, 4, 1, {}, "leaves byte 768 of its output unwritten (y 3, x 0, depth 0)"},
      {"past the output", 5, 4, 1, {}, "writes byte 1024 of $_4294967294, outside its output's planned range"},
      {"an input row unread", 4, 3, 1, {}, "does not read byte 1792 of its input in $_4294967294 (y 3, x 0, depth 0)"},
      {"the rows a strided window needs", 4, 3, 1, every_other, nullptr},
      {"the gap a strided window leaves", 4, 2, 2, every_other, nullptr},
      {"a gap where the layer needs the row", 4, 2, 2, {},
       "does not read byte 1280 of its input in $_4294967294 (y 1, x 0, depth 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hand_layer l(1);
    // Output at 0, input at 1024, each 1024 bytes.
    l.read(0, kIntermediate + "+1024", tcm(1, 0, 1), blocks_of(256, c.read, 256 * c.read_step));
    l.write(kIntermediate + "+0", tcm(0, 0, 1, 256), blocks_of(256, c.written, 256));
    dma_network net = l.network({{kIntermediate, 2048}});
    wyx_test::dma_layer_plan& plan = net.layers[0];
    plan.has_output = true;
    plan.output = map_at(0);
    plan.inputs.push_back(map_at(1024));
    plan.rows = c.rows;
    const dma_check_report r = dma_transfer_checker::check(net);
    if (c.finding == nullptr) {
      EXPECT_TRUE(r.clean()) << r.text();
    } else {
      ASSERT_FALSE(r.findings.empty());
      EXPECT_NE(findings_of(r).find(c.finding), std::string::npos) << r.text();
    }
  }
}

// A read stays inside the tensor it reads, not only inside its buffer: the
// input at 1024 holds 1024 bytes, a fifth row runs into what lies behind
// it, unless the input's storage holds that slack.
TEST(DmaTransferChecker, AReadStaysInsideItsInputExactlyOrOneRowPast) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  struct Case {
    const char* name;
    uint32_t read;        // 256-byte rows from the input's start
    uint64_t input_size;  // bytes the input's storage holds
    const char* finding;  // null: nothing found
  };
  const Case cases[] = {
      {"every row of the input", 4, 1024, nullptr},
      {"a row past the input", 5, 1024,
       "reads byte 2048 of $_4294967294, outside its input's planned range (y 0, x 0, depth 0 (past the last "
       "position)): the read ends 256 bytes past the input"},
      {"a row into the input's own slack", 5, 1280, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hand_layer l(1);
    l.read(0, kIntermediate + "+1024", tcm(1, 0, 1), blocks_of(256, c.read, 256));
    l.write(kIntermediate + "+0", tcm(0, 0, 1, 256), blocks_of(256, 4, 256));
    dma_network net = l.network({{kIntermediate, 4096}});
    wyx_test::dma_layer_plan& plan = net.layers[0];
    plan.has_output = true;
    plan.output = map_at(0);
    plan.inputs.push_back(map_at(1024));
    plan.inputs.back().size = c.input_size;
    const dma_check_report r = dma_transfer_checker::check(net);
    if (c.finding == nullptr) {
      EXPECT_TRUE(r.clean()) << r.text();
    } else {
      ASSERT_EQ(r.findings.size(), 1u) << r.text();
      EXPECT_EQ(r.findings[0].section, "l_0_read_dma_cfg");
      EXPECT_EQ(r.findings[0].reg, "block movement");
      EXPECT_EQ(r.findings[0].what, c.finding);
    }
  }
}

// A layout may count a tile grid's last row as valid where the tensor has
// fewer: the tensor's shape says which are.
TEST(DmaTransferChecker, TheTensorsShapeBoundsItsValidRows) {
  wyx_test::dma_tensor_place p = map_at(0);
  EXPECT_EQ(wyx_test::dma_tensor_bytes::valid(p).bytes(), 1024u);
  p.height = 3;
  EXPECT_EQ(wyx_test::dma_tensor_bytes::valid(p).bytes(), 768u);
  p.width = 7;
  EXPECT_EQ(wyx_test::dma_tensor_bytes::valid(p).bytes(), 3u * 7 * 32);
  // Its producer may still write the whole layout and the slack behind it.
  p.size = 1100;
  EXPECT_EQ(wyx_test::dma_tensor_bytes::allocated(p).end(), 1100u);
}

TEST(DmaTransferChecker, ACompressedTransferIsListedNotPassed) {
  npu_hw_scope hw(NPU_VERSION_2_0);
  hand_layer l(2);
  npu_dma_section& s = l.read(0, kIntermediate, tcm(1, 0, 1), blocks_of(256, 4, 256));
  npu_dma_kwyf kwyf;
  kwyf.kwyf_en = true;
  kwyf.macro_tile_en = true;
  ASSERT_EQ(s.configure(NPU_DMA_PARAM_KWYF, &kwyf), 0);
  const dma_check_report r = dma_transfer_checker::check(l.network({{kIntermediate, 4096}}));
  EXPECT_TRUE(r.findings.empty()) << r.text();
  ASSERT_EQ(r.undescribed.size(), 1u);
  EXPECT_NE(r.undescribed[0].find("l l_0_read_dma_cfg: compressed"), std::string::npos) << r.undescribed[0];
  EXPECT_FALSE(r.clean());
}

TEST(DmaTransferChecker, ABlobThatDoesNotHoldTogetherIsReportedNotRead) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  hand_layer l(1);
  l.read(0, kIntermediate, tcm(1, 0, 1), blocks_of(256, 4, 256));
  const dma_network whole = l.network({{kIntermediate, 4096}});
  struct Case {
    const char* name;
    size_t keep;  // bytes of the blob left
    size_t flip;  // a byte set to 0xFF, or SIZE_MAX
  };
  const Case cases[] = {
      {"cut after the header", 64, SIZE_MAX},
      {"cut inside the chunk", whole.blob.size() / 2, SIZE_MAX},
      {"no magic", whole.blob.size(), 0},
      {"a chunk pointing past the blob", whole.blob.size(), 64 + 7},
  };
  for (const Case& c : cases) {
    dma_network net = whole;
    net.blob.resize(c.keep);
    if (c.flip != SIZE_MAX) net.blob[c.flip] = 0xFF;
    const dma_check_report r = dma_transfer_checker::check(net);
    EXPECT_FALSE(r.failure.empty()) << c.name << "\n" << r.text();
    EXPECT_FALSE(r.clean()) << c.name;
  }
}

}  // namespace
