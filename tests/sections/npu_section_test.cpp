#include "sections/npu_section.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sections/section_assembler_fixture.h"

namespace {

using ::testing::IsEmpty;
using ::testing::SizeIs;

TEST(NpuSectionTest, HeaderLineNamesTheKind) {
  struct header_case {
    uint32_t kind;
    const char* text;
    int status;
  };
  const header_case cases[] = {
      {1, "\n.section \".calcfg\"\n", 0},
      {2, "\n.section \".dmacfg\"\n", 0},
      {3, "\n.tsect \".cpccmd\"\n", 0},
      {4, "\n.section \".extern\"\n", 0},
      {5, "\n.section \".caldata\"\n", 0},
      {6, "\n.section \".customdata\"\n", 0},
      {0, "\n.section ", -1},
      {7, "\n.section ", -1},
  };
  for (const header_case& c : cases) {
    SCOPED_TRACE(c.kind);
    npu_section section(static_cast<npu_section_type>(c.kind), "layer");
    std::ostringstream out;
    EXPECT_EQ(section.generate(out), c.status);
    EXPECT_EQ(out.str(), c.text);
  }
}

TEST(NpuSectionTest, BaseHasNoPieceAndNoRecords) {
  npu_section section(NPU_SECTION_CUSTOMDATA, "conv_1_custom");
  EXPECT_EQ(section.getName(), "conv_1_custom");
  EXPECT_EQ(section.get_type(), NPU_SECTION_CUSTOMDATA);
  int size = 77;
  EXPECT_EQ(section.get_size(size), 0);
  EXPECT_EQ(size, 77);
  std::ostringstream out;
  EXPECT_EQ(section.generateAcoSection(out), 0);
  EXPECT_TRUE(out.str().empty());
  EXPECT_THAT(section.get_patch_info(), IsEmpty());
}

// A section with a fixed piece and one record, to drive the assembler
// stand-in; extra_size makes it misreport its size.
class fixed_section : public npu_section {
 public:
  fixed_section(npu_section_type type, std::string name, std::vector<uint32_t> words, uint32_t patched_word,
                int extra_size = 0)
      : npu_section(type, std::move(name)), words_(std::move(words)), extra_size_(extra_size) {
    npu_patch_info record;
    record.symbol = "$_3";
    record.location = section_test::section_assembler_fixture::lead_bytes(type, 16) + 4 * patched_word;
    record.section_type = type;
    record.addend = 8;
    patches().push_back(record);
  }
  int generateAcoSection(std::ostream& out) override {
    for (uint32_t w : words_) {
      for (int i = 0; i < 4; ++i) {
        out.put(static_cast<char>(w >> (8 * i)));
      }
    }
    return 0;
  }
  int get_size(int& size) override {
    size = static_cast<int>(section_test::section_assembler_fixture::lead_bytes(get_type(), 16) +
                            4 * words_.size()) + extra_size_;
    return 0;
  }

 private:
  std::vector<uint32_t> words_;
  int extra_size_;
};

TEST(SectionAssemblerFixtureTest, PlacesPiecesByKindAndMovesRecords) {
  fixed_section cpc(NPU_SECTION_CPCCMD, "cpc", {0xC0, 0xC1}, 1);
  fixed_section dma(NPU_SECTION_DMACFG, "dma", {0xD0, 0xD1, 0xD2}, 2);
  fixed_section cal(NPU_SECTION_CALCFG, "cal", {0xA0}, 0);
  section_test::section_assembler_fixture assembler(16, 5);
  assembler.add(cpc);
  assembler.add(dma);
  assembler.add(cal);
  section_test::assembled_chunk chunk = assembler.assemble();
  EXPECT_THAT(chunk.faults, IsEmpty());
  // CAL block: size word 20, zeros to 16, one word, padded to 32.
  // DMA block at 32: three words, padded to 48. CPC block at 48: lead, two words.
  EXPECT_EQ(chunk.bytes.size(), 64u);
  EXPECT_EQ(chunk.word_at(0), 20u);
  EXPECT_EQ(chunk.word_at(16), 0xA0u);
  EXPECT_EQ(chunk.word_at(32), 0xD0u);
  EXPECT_EQ(chunk.word_at(48), 0x480u);
  EXPECT_EQ(chunk.word_at(52), 0xC0u);
  EXPECT_EQ(chunk.piece_offsets, (std::vector<uint32_t>{48, 32, 0}));
  ASSERT_THAT(chunk.patches, SizeIs(3));
  EXPECT_EQ(chunk.patches[0].location, 16u);
  EXPECT_EQ(chunk.patches[1].location, 40u);
  EXPECT_EQ(chunk.word_at(chunk.patches[1].location), 0xD2u);
  EXPECT_EQ(chunk.patches[2].location, 56u);
  EXPECT_EQ(chunk.word_at(chunk.patches[2].location), 0xC1u);
  for (const npu_patch_info& p : chunk.patches) {
    EXPECT_EQ(p.chunk_id, 5u);
  }
}

TEST(SectionAssemblerFixtureTest, ReportsASizeThatDisagreesWithThePiece) {
  fixed_section dma(NPU_SECTION_DMACFG, "dma", {1, 2}, 0, 4);
  npu_section other(NPU_SECTION_EXTERN, "extern");
  section_test::section_assembler_fixture assembler;
  assembler.add(dma);
  assembler.add(other);
  EXPECT_THAT(assembler.assemble().faults, SizeIs(2));
}

}  // namespace
