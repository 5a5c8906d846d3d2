/*
 * Checks the blob writer against fake sections whose sizes, fill bytes and patch records each test
 * picks, so that offsets can be worked out by hand. Layers go in through add_npu_bin_obj, which
 * measures their sections and gathers layers into a chunk until it is large enough to close.
 * initialize then closes the last chunk and settles the links, the total size and the symbol
 * tables, and generate_aco runs the section bodies and writes the bytes. The calls have to come in
 * that order, and the fakes have to live until the write is done, as layers refer to them by
 * pointer.
 */
#include "compiler/ozm_nn_assembler_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "compiler/aco_fake_sections.h"
#include "compiler/compiler_test_support.h"
#include "compiler/ozm_nn_aco_format.h"
#include "compiler/ozm_nn_span_ostreambuf.h"
#include "graph/ozm_nn_compiler_status.h"

namespace {

using aco_test::le_bytes;
using aco_test::rd16;
using aco_test::rd32;

// The result of one write. The bytes are whatever reached the stream, kept even when the status
// reports a failure.
struct written_blob {
    uint32_t status;
    std::vector<uint8_t> bytes;
};

// Needs a file whose initialize succeeded. A string stream grows as needed, so a failing status
// here comes from a section or a size check and not from lack of room.
written_blob write(ozm_nn_assembler_file& file) {
    std::ostringstream os;
    const uint32_t status = file.generate_aco(os);
    const std::string s = os.str();
    return {status, std::vector<uint8_t>(s.begin(), s.end())};
}

// Each pair goes to the slot its type indexes, so the order of the pairs has no effect on the
// blob, and a type given twice keeps the later section. The object stores bare pointers and owns
// nothing.
npu_bin_obj layer_of(npu_cal_section* cal, std::vector<std::pair<npu_data_type, npu_dma_section*>> dma,
                     npu_cpc_section* cpc, npu_custom_cmd_section* custom = nullptr) {
    npu_bin_obj obj;
    obj.cal = cal;
    for (const auto& d : dma) {
        obj.dma[d.first] = d.second;
    }
    obj.cpc = cpc;
    obj.custom = custom;
    return obj;
}

// One layer: CAL 160, input DMA 40, weight DMA 36, CPC 84 bytes.
TEST(AssemblerFile, SingleLayerBlobIsByteExact) {
    aco_test::fake_layers s(16);
    auto& cal = s.cal(160, 0xC1);
    auto& in = s.dma(40, 0xD1);
    auto& wt = s.dma(36, 0xD2);
    auto& cpc = s.cpc(84, 0xE1);
    ozm_nn_assembler_file file(16);
    ASSERT_EQ(file.add_npu_bin_obj(layer_of(&cal, {{NPU_DATA_INPUT, &in}, {NPU_DATA_WEIGHT, &wt}}, &cpc)), 0u);
    ASSERT_EQ(file.initialize(), 0u);
    ASSERT_EQ(file.get_total_size(), 448u);
    // The CPC entry of the chunk table carries the section's own entry count, while the CAL and
    // DMA entries carry a number of pieces, so the expected value is asked from the fake.
    int entries = 0;
    cpc.get_entry_count(entries);
    ASSERT_GT(entries, 0);

    le_bytes want;
    // The 64-byte header has the total of 448 at 12, the chunk count at 16, the first chunk's size
    // at 20 and the largest one's at 24. The 24 zeros from 28 are the fields of the symbol and
    // patch tables, empty because no section records a patch.
    want.text("StAr").u32(64).u32(0x00020001).u32(448).u32(1).u32(384).u32(384).zeros(24).u32(0).zeros(8);
    // Chunk 1: no successor; three entries end at 36, 12 bytes bring CAL to 48.
    want.u32(1).u32(0).u16(0).u16(3);
    // An entry is a 16-bit kind, a 16-bit count and a 32-bit offset from the chunk start: CAL at
    // 48, DMA at 48 + 160 = 208, CPC at 208 + 80 = 288.
    want.u16(3).u16(1).u32(48).u16(2).u16(2).u32(208).u16(1).u16(static_cast<uint16_t>(entries)).u32(288);
    want.zeros(12);
    want.u32(160).zeros(12).fill(144, 0xC1);          // CAL lead of 16 bytes, the body
    want.fill(40, 0xD1).fill(36, 0xD2).zeros(4);       // DMA block 76 + 4
    // The word 1152 stands ahead of the CPC body and is part of the 84 bytes the section reports,
    // 4 + 80.
    want.u32(1152).fill(80, 0xE1).zeros(12);           // CPC block 84 + 12
    ASSERT_EQ(want.b.size(), 448u);

    const written_blob blob = write(file);
    EXPECT_EQ(blob.status, 0u);
    EXPECT_EQ(blob.bytes, want.b);
    // Sizes are asked once, when the layer is added. Everything later, the write included, works
    // from the stored values.
    EXPECT_EQ(cal.size_calls, 1);
    EXPECT_EQ(in.size_calls, 1);
}

// One alignment with the layout it should give. The offsets count from the chunk start, so a
// position in the blob is 64 higher.
struct layout_case {
    const char* name;
    uint32_t alignment;
    uint32_t cal_offset, dma_offset, cpc_offset, chunk_size;
};

// The alignment sets three things: the padding after the entry table, the length of the CAL lead
// and the padding behind the DMA and CPC blocks. At 32 the chunk comes to 64 + 160 + 96 + 96 = 416
// bytes.
TEST(AssemblerFile, BlocksFollowTheEntryTableAtEitherAlignment) {
    const layout_case cases[] = {
        {"16", 16, 48, 208, 288, 384},
        // 36 bytes of entries pad to 64; DMA 76 + 20, CPC 84 + 12.
        {"32", 32, 64, 224, 320, 416},
    };
    for (const layout_case& c : cases) {
        SCOPED_TRACE(c.name);
        aco_test::fake_layers s(c.alignment);
        auto& cal = s.cal(160, 1);
        auto& in = s.dma(40, 2);
        auto& wt = s.dma(36, 3);
        auto& cpc = s.cpc(84, 4);
        ozm_nn_assembler_file file(c.alignment);
        file.add_npu_bin_obj(layer_of(&cal, {{NPU_DATA_INPUT, &in}, {NPU_DATA_WEIGHT, &wt}}, &cpc));
        ASSERT_EQ(file.initialize(), 0u);
        const ozm_nn_assembler_chunk& chunk = *file.chunks().at(0);
        EXPECT_EQ(chunk.block_offset(ozm_nn_aco::KIND_CAL), c.cal_offset);
        EXPECT_EQ(chunk.block_offset(ozm_nn_aco::KIND_DMA), c.dma_offset);
        EXPECT_EQ(chunk.block_offset(ozm_nn_aco::KIND_CPC), c.cpc_offset);
        EXPECT_EQ(chunk.get_chunk_size(), c.chunk_size);
        const written_blob blob = write(file);
        ASSERT_EQ(blob.status, 0u);
        ASSERT_EQ(blob.bytes.size(), 64u + c.chunk_size);
        // The CAL lead is the piece size and zeros up to the alignment.
        EXPECT_EQ(rd32(blob.bytes, 64 + c.cal_offset), 160u);
        for (uint32_t i = 4; i < c.alignment; ++i) {
            EXPECT_EQ(blob.bytes[64 + c.cal_offset + i], 0) << i;
        }
        // The body starts one full alignment unit into the piece, at 16 or at 32, while the piece
        // itself stays at 160 bytes.
        EXPECT_EQ(blob.bytes[64 + c.cal_offset + c.alignment], 1);
        EXPECT_EQ(rd32(blob.bytes, 64 + c.cpc_offset), 1152u);
    }
}

// Without a CAL section the entry table is not padded, so the first block starts at 12 + 2 x 8 =
// 28, which is no multiple of 16. Padding goes by the length of a block and not by its position.
TEST(AssemblerFile, CpcAndCustomChunkHasTwoEntriesAndNoLeadingPadding) {
    aco_test::fake_layers s;
    auto& cpc = s.cpc(20, 0xE1);
    auto& custom = s.custom(24, 0xF1);
    ozm_nn_assembler_file file(16);
    ASSERT_EQ(file.add_npu_bin_obj(layer_of(nullptr, {}, &cpc, &custom)), 0u);
    ASSERT_EQ(file.initialize(), 0u);
    const written_blob blob = write(file);
    ASSERT_EQ(blob.status, 0u);
    const size_t c = 64;
    // A kind without sections gets no entry at all, so the count at offset 10 is 2 and the table
    // is shorter.
    EXPECT_EQ(rd16(blob.bytes, c + 10), 2u);
    EXPECT_EQ(rd16(blob.bytes, c + 12), 1u);
    EXPECT_EQ(rd32(blob.bytes, c + 16), 28u);
    EXPECT_EQ(rd16(blob.bytes, c + 20), 6u);
    EXPECT_EQ(rd16(blob.bytes, c + 22), 1u);
    // CPC 20 + 12 padding, then the custom block.
    EXPECT_EQ(rd32(blob.bytes, c + 24), 60u);
    EXPECT_EQ(rd32(blob.bytes, c + 28), 1152u);
    EXPECT_EQ(blob.bytes[c + 60], 0xF1);
    EXPECT_EQ(file.chunks()[0]->get_chunk_size(), 60u + 24u + 8u);
    // Header offset 52: the layers with a custom section.
    EXPECT_EQ(rd32(blob.bytes, 52), 1u);
}

// A layer of CAL c and CPC 16 bytes makes a chunk of 32 + c + 16 bytes.
TEST(AssemblerFile, AChunkClosesOnceItReaches29697Bytes) {
    // chunks is the number expected after initialize. A CAL of 29648 makes 29696 bytes, one below
    // the limit, so the second layer joins the same chunk; 29649 makes 29697, and the second layer
    // starts a new one.
    struct close_case {
        uint32_t cal_size;
        uint32_t chunks;
    };
    for (const close_case c : {close_case{29648, 1}, close_case{29649, 2}}) {
        SCOPED_TRACE(c.cal_size);
        aco_test::fake_layers s;
        auto& big = s.cal(c.cal_size, 1);
        auto& cpc1 = s.cpc(16, 2);
        auto& cpc2 = s.cpc(16, 3);
        ozm_nn_assembler_file file(16);
        file.add_npu_bin_obj(layer_of(&big, {}, &cpc1));
        // chunks() holds closed chunks only. In the first case it is still empty here, since the
        // open chunk is added by initialize.
        ASSERT_EQ(file.chunks().size(), c.chunks - 1);
        file.add_npu_bin_obj(layer_of(nullptr, {}, &cpc2));
        ASSERT_EQ(file.initialize(), 0u);
        ASSERT_EQ(file.chunks().size(), c.chunks);
        const written_blob blob = write(file);
        ASSERT_EQ(blob.status, 0u);
        EXPECT_EQ(rd32(blob.bytes, 16), c.chunks);
        if (c.chunks == 2) {
            // No padding separates chunks, so the second one starts at the odd offset 29761.
            const uint32_t second = 64 + 29697;
            EXPECT_EQ(rd32(blob.bytes, 20), 29697u);
            EXPECT_EQ(rd32(blob.bytes, 64 + 4), second);
            // Only the first chunk's size stands in the blob header. A later chunk's size is
            // announced by its predecessor, in a 16-bit field at offset 8.
            EXPECT_EQ(rd16(blob.bytes, 64 + 8), file.chunks()[1]->get_chunk_size());
            EXPECT_EQ(rd32(blob.bytes, second), 2u);
            EXPECT_EQ(rd32(blob.bytes, second + 4), 0u);
            EXPECT_EQ(rd32(blob.bytes, 24), 29697u);  // the largest
        } else {
            EXPECT_EQ(file.chunks()[0]->layer_count(), 2u);
            EXPECT_EQ(rd32(blob.bytes, 64 + 4), 0u);
        }
    }
}

// The second chunk holds one layer of CAL c and CPC 16: 32 + c + 16 bytes.
TEST(AssemblerFile, ASuccessorChunkAbove32768BytesIsNotAnnounced) {
    // The CAL of 29649 in the first layer closes its chunk at once, so the two layers cannot share
    // one. The second chunk then has 32768 bytes, the most that is allowed, or 32769.
    struct next_case {
        uint32_t cal_size;
        uint32_t status;
        uint32_t announced;
    };
    for (const next_case c : {next_case{32720, 0, 32768}, next_case{32721, 5, 0}}) {
        SCOPED_TRACE(c.cal_size);
        aco_test::fake_layers s;
        auto& first = s.cal(29649, 1);
        auto& second = s.cal(c.cal_size, 2);
        auto& cpc1 = s.cpc(16, 3);
        auto& cpc2 = s.cpc(16, 4);
        ozm_nn_assembler_file file(16);
        file.add_npu_bin_obj(layer_of(&first, {}, &cpc1));
        file.add_npu_bin_obj(layer_of(&second, {}, &cpc2));
        // The level is process-wide, so the guard restores it at the end of each pass. It is set
        // before the capture starts, so that the message reaches the captured output.
        log_level_guard level;
        ozm_nn_logging::set_level(1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(file.initialize(), c.status);
        const std::string log = testing::internal::GetCapturedStdout();
        // Comparing two truth values demands the message on failure and its absence on success.
        EXPECT_EQ(log.find("a chunk header announces at most 32768") != std::string::npos, c.status != 0) << log;
        // After the failure the announced size stays 0, but the link offset and the largest size
        // are filled in all the same, the latter with 32769.
        EXPECT_EQ(file.chunks()[0]->next_chunk_size(), c.announced);
        EXPECT_EQ(file.chunks()[0]->next_chunk_offset(), 64u + 29697u);
        EXPECT_EQ(file.largest_chunk_size(), 32u + c.cal_size + 16u);
    }
}

TEST(AssemblerFile, OneSymbolMakesAPaddedPatchRecordAndASymbolRecord) {
    aco_test::fake_layers s;
    auto& in = s.dma(40, 1);
    in.patch("$_7", 8, 256);
    auto& cpc = s.cpc(20, 2);
    ozm_nn_assembler_file file(16);
    file.add_npu_bin_obj(layer_of(nullptr, {{NPU_DATA_INPUT, &in}}, &cpc));
    ASSERT_EQ(file.initialize(), 0u);
    // The chunk takes 28 + 48 + 32 = 108 bytes, which puts the patch table at 172. Its one record
    // of 10 + 18 = 28 bytes is padded to 32, and the symbol record of 2 + 128 = 130 bytes follows
    // unpadded, for a total of 334.
    const uint32_t chunk = file.chunks()[0]->get_chunk_size();
    const uint32_t patch = 64 + chunk;
    ASSERT_EQ(file.get_total_size(), 64 + chunk + 32 + 130);
    const written_blob blob = write(file);
    ASSERT_EQ(blob.status, 0u);
    ASSERT_EQ(blob.bytes.size(), file.get_total_size());

    le_bytes header;
    // The header names the symbol table, at 28, before the patch table, at 40, although the patch
    // table comes first in the blob. That is why the symbol offset is patch + 32.
    header.u32(patch + 32).u32(1).u32(130).u32(patch).u32(1).u32(32);
    EXPECT_EQ(std::vector<uint8_t>(blob.bytes.begin() + 28, blob.bytes.begin() + 52), header.b);
    // The DMA block starts right after two entries, at 28.
    le_bytes tables;
    // A patch record opens with its own unpadded size and the symbol's index, and has the number
    // of locations at offset 8. The 18-byte locations follow from offset 10.
    tables.u16(28).u16(0).u32(0).u16(1);
    // A location begins with the chunk id and ends with the position, 28 + 8 = 36 from the chunk
    // start, and the addend.
    tables.u32(1).u16(4).u16(32).u16(0).u32(28 + 8).u32(256);
    tables.zeros(4);
    tables.u16(0).text("$_7").zeros(125);
    EXPECT_EQ(std::vector<uint8_t>(blob.bytes.begin() + patch, blob.bytes.end()), tables.b);
}

// Names are compared as text, so "$_10" comes first because '1' sorts below '9'. The index ties a
// patch record to its symbol record, so both tables have to follow this same order.
TEST(AssemblerFile, SymbolsAreIndexedInByteWiseNameOrder) {
    aco_test::fake_layers s;
    auto& in = s.dma(40, 1);
    in.patch("$_9", 8);
    in.patch("$_10", 12);
    in.patch("$_9", 16);
    auto& cpc = s.cpc(20, 2);
    ozm_nn_assembler_file file(16);
    file.add_npu_bin_obj(layer_of(nullptr, {{NPU_DATA_INPUT, &in}}, &cpc));
    ASSERT_EQ(file.initialize(), 0u);
    const written_blob blob = write(file);
    ASSERT_EQ(blob.status, 0u);
    const uint32_t patch = rd32(blob.bytes, 40), symbols = rd32(blob.bytes, 28);
    // "$_10" < "$_9": index 0 with one location, then index 1 with two.
    EXPECT_EQ(rd16(blob.bytes, patch), 28u);
    EXPECT_EQ(rd16(blob.bytes, patch + 2), 0u);
    EXPECT_EQ(rd32(blob.bytes, patch + 10 + 10), 28u + 12u);
    // Two locations make 10 + 2 x 18 = 46 bytes. Records stand back to back, and only the end of
    // the whole table is padded.
    EXPECT_EQ(rd16(blob.bytes, patch + 28), 46u);
    EXPECT_EQ(rd16(blob.bytes, patch + 28 + 2), 1u);
    EXPECT_EQ(rd16(blob.bytes, patch + 28 + 8), 2u);
    EXPECT_EQ(rd32(blob.bytes, patch + 28 + 10 + 10), 28u + 8u);
    // One location further on, 18 bytes later. The locations of a symbol keep the order in which
    // the section recorded them.
    EXPECT_EQ(rd32(blob.bytes, patch + 28 + 10 + 18 + 10), 28u + 16u);
    EXPECT_EQ(rd32(blob.bytes, 48), 74u + 6u);  // 28 + 46, padded to 80
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&blob.bytes[symbols + 2])), "$_10");
    EXPECT_EQ(rd16(blob.bytes, symbols + 130), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&blob.bytes[symbols + 132])), "$_9");
}

// The first layer's DMA pieces take 100 bytes, this layer's first DMA piece
// 40; the record sits at 8 in the second DMA piece of the second layer.
TEST(AssemblerFile, PatchLocationsCountFromTheChunkStart) {
    aco_test::fake_layers s;
    auto& cal1 = s.cal(80, 1);
    auto& cal2 = s.cal(80, 2);
    auto& a = s.dma(60, 3);
    auto& b = s.dma(40, 4);
    auto& c = s.dma(40, 5);
    auto& d = s.dma(36, 6);
    d.patch("$_3", 8);
    auto& cpc1 = s.cpc(20, 7);
    auto& cpc2 = s.cpc(20, 8);
    cpc2.patch("$_4", 4);
    ozm_nn_assembler_file file(16);
    // Slots left out take no bytes, so the four DMA pieces pack at 0, 60, 100 and 140 of the
    // block.
    file.add_npu_bin_obj(layer_of(&cal1, {{NPU_DATA_INPUT, &a}, {NPU_DATA_OUTPUT, &b}}, &cpc1));
    file.add_npu_bin_obj(layer_of(&cal2, {{NPU_DATA_INPUT, &c}, {NPU_DATA_BIAS, &d}}, &cpc2));
    ASSERT_EQ(file.initialize(), 0u);
    const ozm_nn_assembler_chunk& chunk = *file.chunks()[0];
    ASSERT_EQ(chunk.block_offset(ozm_nn_aco::KIND_DMA), 208u);
    const auto& symbols = file.tables().symbols();
    ASSERT_EQ(symbols.at("$_3").size(), 1u);
    // The 8 inside the section is moved by the piece's place in the block and the block's place in
    // the chunk, to 356.
    EXPECT_EQ(symbols.at("$_3")[0].location, 8u + 140u + 208u);
    EXPECT_EQ(symbols.at("$_3")[0].chunk_id, 1u);
    // DMA block 176 + 0 padding: the CPC block at 384; the second CPC piece
    // 20 bytes in.
    EXPECT_EQ(symbols.at("$_4")[0].location, 384u + 20u + 4u);
    // The layers' records keep their offsets inside each block.
    const auto& layers = chunk.layers();
    EXPECT_EQ(layers[1].cal_offset, 80u);
    EXPECT_EQ(layers[1].dma_offset[NPU_DATA_INPUT], 100u);
    EXPECT_EQ(layers[1].dma_offset[NPU_DATA_BIAS], 140u);
    // An empty slot has offset 0, which is also the offset of a chunk's first piece, so a 0 alone
    // does not tell that a section is missing.
    EXPECT_EQ(layers[1].dma_offset[NPU_DATA_WEIGHT], 0u);
    // The section's own records are left as they were.
    EXPECT_EQ(d.records[0].location, 8u);
    // Moving copies instead of the originals is what allows one section to be added for several
    // layers: offsets would otherwise pile up with each use.
    EXPECT_EQ(d.records[0].chunk_id, 0u);
}

TEST(AssemblerFile, RecordsOfAClosedChunkKeepTheirChunkAndOffsets) {
    aco_test::fake_layers s;
    auto& big = s.cal(29649, 1);
    auto& cpc1 = s.cpc(16, 2);
    cpc1.patch("$_1", 4);
    auto& in = s.dma(40, 3);
    in.patch("$_1", 8);
    auto& cpc2 = s.cpc(16, 4);
    ozm_nn_assembler_file file(16);
    file.add_npu_bin_obj(layer_of(&big, {}, &cpc1));
    file.add_npu_bin_obj(layer_of(nullptr, {{NPU_DATA_INPUT, &in}}, &cpc2));
    ASSERT_EQ(file.initialize(), 0u);
    const auto& records = file.tables().symbols().at("$_1");
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].chunk_id, 1u);
    // Three parts add up to 29685: the padded entry table, the whole CAL block, which gets no
    // padding behind it, and the 4 inside the CPC piece.
    EXPECT_EQ(records[0].location, 32u + 29649u + 4u);
    EXPECT_EQ(records[1].chunk_id, 2u);
    // Counting starts afresh with the second chunk. It has no CAL, so its DMA block begins at 28
    // and the location is 36, although the symbol is the same as in chunk 1.
    EXPECT_EQ(records[1].location, 28u + 8u);
}

// 10 + 18 x 3640 = 65530 fits the 16-bit record size, 3641 locations do not.
TEST(AssemblerFile, ASymbolWithMoreLocationsThanOneRecordHoldsFails) {
    for (const uint32_t count : {3640u, 3641u}) {
        SCOPED_TRACE(count);
        aco_test::fake_layers s;
        // Four bytes per location give each record a word of its own. Even 4 x 3641 = 14564 bytes
        // stay below the closing limit, so all the locations lie in one chunk.
        auto& in = s.dma(4 * count, 1);
        for (uint32_t i = 0; i < count; ++i) {
            in.patch("$_5", 4 * i);
        }
        auto& cpc = s.cpc(20, 2);
        ozm_nn_assembler_file file(16);
        file.add_npu_bin_obj(layer_of(nullptr, {{NPU_DATA_INPUT, &in}}, &cpc));
        log_level_guard level;
        ozm_nn_logging::set_level(1);
        testing::internal::CaptureStdout();
        const uint32_t status = file.initialize();
        const std::string log = testing::internal::GetCapturedStdout();
        if (count == 3640) {
            ASSERT_EQ(status, 0u) << log;
            // Padded to 16 the table has 65536 bytes, one more than 16 bits can express. The
            // record's size field leaves the padding out, and the table size in the header has 32
            // bits.
            EXPECT_EQ(file.tables().patch_table_size(), 65530u + 6u);
            const written_blob blob = write(file);
            ASSERT_EQ(blob.status, 0u);
            EXPECT_EQ(rd16(blob.bytes, rd32(blob.bytes, 40)), 65530u);
        } else {
            EXPECT_EQ(status, static_cast<uint32_t>(OZM_NN_STATUS_UNSUPPORTED));
            EXPECT_NE(log.find("symbol $_5 has 3641 patch locations, a patch record holds at most 3640"),
                      std::string::npos)
                << log;
        }
    }
}

TEST(AssemblerFile, SymbolNamesMustFitTheirField) {
    struct name_case {
        std::string name;
        uint32_t status;
    };
    // The name field has 128 bytes and must end in a zero, so 127 characters are the most that
    // fit. An empty name is refused as well.
    const name_case cases[] = {
        {std::string(127, 'n'), 0},
        {std::string(128, 'n'), 5},
        {"", 5},
    };
    for (const name_case& c : cases) {
        SCOPED_TRACE(c.name.size());
        aco_test::fake_layers s;
        auto& in = s.dma(40, 1);
        in.patch(c.name, 8);
        auto& cpc = s.cpc(20, 2);
        ozm_nn_assembler_file file(16);
        file.add_npu_bin_obj(layer_of(nullptr, {{NPU_DATA_INPUT, &in}}, &cpc));
        testing::internal::CaptureStdout();
        EXPECT_EQ(file.initialize(), c.status);
        testing::internal::GetCapturedStdout();
        if (c.status == 0) {
            const written_blob blob = write(file);
            ASSERT_EQ(blob.status, 0u);
            const uint32_t symbols = rd32(blob.bytes, 28);
            // The symbol table is the last part of the blob and gets no padding, so the final byte
            // of the blob is the zero that ends the name.
            EXPECT_EQ(blob.bytes.size(), symbols + 130u);
            EXPECT_EQ(blob.bytes[symbols + 2 + 127], 0);
        }
    }
}

// A refused name leaves the stream untouched, so no partly filled field is written. A shorter name
// is filled up with zeros, 3 + 125 = 128.
TEST(AssemblerExtern, WriteSymbolNameFillsTheFieldOrRefuses) {
    std::ostringstream empty;
    EXPECT_EQ(ozm_nn_assembler_extern::write_symbol_name(empty, ""), 5u);
    EXPECT_TRUE(empty.str().empty());
    std::ostringstream three;
    EXPECT_EQ(ozm_nn_assembler_extern::write_symbol_name(three, "$_1"), 0u);
    EXPECT_EQ(three.str(), std::string("$_1") + std::string(125, '\0'));
}

// CPC is checked before any section is measured, as the zero size calls of the CAL section show. A
// file without layers is accepted until initialize, which fails.
TEST(AssemblerFile, ALayerWithoutCpcIsRefusedAndAnEmptyBlobFails) {
    aco_test::fake_layers s;
    auto& cal = s.cal(160, 1);
    ozm_nn_assembler_file file(16);
    EXPECT_EQ(file.add_npu_bin_obj(layer_of(&cal, {}, nullptr)), 5u);
    EXPECT_EQ(cal.size_calls, 0);
    ozm_nn_assembler_file nothing(16);
    EXPECT_EQ(nothing.initialize(), 5u);
}

TEST(AssemblerFile, ASectionFailingItsSizeStillTakesItsPlace) {
    aco_test::fake_layers s;
    auto& cal = s.cal(160, 1);
    // A section's negative status is not passed on as it is: the caller gets the kernel status.
    cal.size_status = -5;
    auto& in = s.dma(40, 2);
    auto& cpc = s.cpc(20, 3);
    ozm_nn_assembler_file file(16);
    EXPECT_EQ(file.add_npu_bin_obj(layer_of(&cal, {{NPU_DATA_INPUT, &in}}, &cpc)),
              static_cast<uint32_t>(OZM_NN_STATUS_KERNEL));
    // The DMA slots are skipped after a failed CAL size; CPC still counts.
    EXPECT_EQ(in.size_calls, 0);
    EXPECT_EQ(cpc.size_calls, 1);
}

TEST(AssemblerFile, FailingBodiesAreLoggedWithTheirLayer) {
    // failing picks the section that fails, and line is the log text to look for. Where line is
    // null, only the status is checked.
    struct body_case {
        const char* failing;
        const char* line;
    };
    const body_case cases[] = {
        {"cal", "aco generation for layer 1 ret = 8\n"},
        {"dma", "dma generation for layer 1 ret = 8\n"},
        {"cpc", nullptr},
        {"custom", nullptr},
    };
    for (const body_case& c : cases) {
        SCOPED_TRACE(c.failing);
        aco_test::fake_layers s;
        auto& cal1 = s.cal(32, 1);
        auto& cpc1 = s.cpc(20, 2);
        auto& cal2 = s.cal(32, 3);
        auto& in2 = s.dma(40, 4);
        auto& cpc2 = s.cpc(20, 5);
        auto& custom2 = s.custom(8, 6);
        // Just one section of the second layer is made to fail, so the 1 in the expected lines is
        // a layer index counted from zero.
        const std::string failing = c.failing;
        (failing == "cal" ? cal2.body_status : failing == "dma" ? in2.body_status
                                           : failing == "cpc"   ? cpc2.body_status
                                                                : custom2.body_status) = -4;
        ozm_nn_assembler_file file(16);
        file.add_npu_bin_obj(layer_of(&cal1, {}, &cpc1));
        file.add_npu_bin_obj(layer_of(&cal2, {{NPU_DATA_INPUT, &in2}}, &cpc2, &custom2));
        // Passes in all four cases, because the bodies do not run before the write.
        ASSERT_EQ(file.initialize(), 0u);
        log_level_guard level;
        ozm_nn_logging::set_level(1);
        testing::internal::CaptureStdout();
        EXPECT_EQ(write(file).status, static_cast<uint32_t>(OZM_NN_STATUS_KERNEL));
        const std::string log = testing::internal::GetCapturedStdout();
        if (c.line != nullptr) {
            EXPECT_NE(log.find(c.line), std::string::npos) << log;
        }
    }
}

TEST(AssemblerFile, APieceLongerThanItsReportedSizeFailsTheBlob) {
    aco_test::fake_layers s;
    auto& in = s.dma(40, 1);
    // Block offsets come from the reported sizes, so even one extra byte would shift all that
    // follows it. The writer therefore compares the bytes the DMA pieces took with the sum they
    // reported.
    in.extra_bytes = 1;
    auto& cpc = s.cpc(20, 2);
    ozm_nn_assembler_file file(16);
    file.add_npu_bin_obj(layer_of(nullptr, {{NPU_DATA_INPUT, &in}}, &cpc));
    ASSERT_EQ(file.initialize(), 0u);
    log_level_guard level;
    ozm_nn_logging::set_level(1);
    testing::internal::CaptureStdout();
    EXPECT_EQ(write(file).status, static_cast<uint32_t>(OZM_NN_STATUS_KERNEL));
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_NE(log.find("the DMA pieces of chunk 1 took 41 bytes, their sections reported 40"), std::string::npos)
        << log;
}

// The blob goes into a buffer of exactly its size; one byte less fails the
// write and nothing lands behind the buffer.
TEST(AssemblerFile, WritingStopsAtTheEndOfItsBuffer) {
    aco_test::fake_layers s;
    auto& in = s.dma(40, 1);
    in.patch("$_2", 8);
    auto& cpc = s.cpc(20, 2);
    ozm_nn_assembler_file file(16);
    file.add_npu_bin_obj(layer_of(nullptr, {{NPU_DATA_INPUT, &in}}, &cpc));
    ASSERT_EQ(file.initialize(), 0u);
    const uint32_t total = file.get_total_size();
    // In the short pass the byte without room is the last zero of the symbol name, so the failure
    // comes at the very end of the write.
    for (const uint32_t room : {total, total - 1}) {
        SCOPED_TRACE(room);
        std::vector<uint8_t> memory(total + 16, 0xAB);
        ozm_nn_span_ostreambuf buffer(memory.data(), room);
        std::ostream out(&buffer);
        testing::internal::CaptureStdout();
        const uint32_t status = file.generate_aco(out);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(status, room == total ? 0u : static_cast<uint32_t>(OZM_NN_STATUS_STREAM));
        // The short buffer is still filled to its end, so the count alone does not show a failure;
        // the status does.
        EXPECT_EQ(buffer.written(), room);
        // Begins at room and not at total, so the short pass also checks the one byte that was
        // held back.
        for (uint32_t i = room; i < memory.size(); ++i) {
            ASSERT_EQ(memory[i], 0xAB) << i;
        }
    }
}

}  // namespace
