/*
 * Builds small programs in a calibration section and checks three outputs against each other and
 * against fixed expectations: the computed size, the binary words and the text listing. Each test
 * selects a hardware version first, then feeds the section source, loader, operator, activation
 * and store records, and only then asks for output. The expected binary is a start word, the
 * instruction words, any lookup table words, two descriptor words, an end word and 0xFF padding.
 * The size also counts a header, 16 bytes on 1.1 and 32 on 2.0, which the section does not write
 * itself. Status values such as the sequencer mask are read after generation, because the writers
 * set them.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cal_program_fixture.h"
#include "isa/Instruction.h"
#include "isa/isa_test_util.h"
#include "npu_hw_scope.h"
#include "section_assembler_fixture.h"
#include "sections/npu_cal_node.h"
#include "sections/npu_cal_section.h"
#include "sections/npu_ccmb_section.h"

namespace {

using namespace cal_test;

using isa_test::Hex;

std::string WordAt(const std::string& bytes, size_t offset) {
  // The bounds check turns an offset beyond the output into a readable mismatch. Without it,
  // substr would throw for a large offset or return a short word near the end.
  return offset + 16 <= bytes.size() ? Hex(bytes.substr(offset, 16)) : std::string("past the end");
}

// The instruction words in program order: sigb (each node last to first),
// load, cub, nonlb, store, dmib.
std::string InstructionWords(const npu_cal_section_1_1& s) {
  std::ostringstream out;
  // This order has to match the order in which the section writes its blocks, since callers
  // compare the result byte for byte and use its length to find the tables and descriptors.
  const CAL_HW_BLOCK order[] = {CAL_HW_SIGB, CAL_HW_LOAD, CAL_HW_CUB, CAL_HW_NONLB, CAL_HW_STORE,
                                CAL_HW_DMIB};
  for (CAL_HW_BLOCK b : order) {
    for (int c = 0; c < npu_cal_section_1_1::kColumns; ++c) {
      const npu_cal_node* n = s.node(b, c);
      // A column without a node adds no bytes, so unused columns leave no gap between blocks.
      if (n == nullptr) continue;
      for (int i = 0; i < n->instructionCount(); ++i) {
        // With three instructions in a sequencer node, i = 0, 1, 2 reads indices 2, 1, 0; nodes of
        // other blocks are read forwards.
        n->getInstruction(b == CAL_HW_SIGB ? n->instructionCount() - 1 - i : i)->GenerateACO(out);
      }
    }
  }
  return out.str();
}

// Lookup tables of the given entry counts, entry i of LUT0 0x0100 * i + 1,
// entry j of LUT1 with bytes j, j+1, ... j+7.
struct Luts {
  std::vector<uint8_t> lut0;
  std::vector<uint8_t> lut1;
  Luts(size_t entries0, size_t entries1) {
    for (size_t i = 0; i < entries0; ++i) {
      // The low byte goes in first, so entry 15 is stored as 01 0f and reads as 0x0f01.
      lut0.push_back(1);
      lut0.push_back(static_cast<uint8_t>(i));
    }
    for (size_t j = 0; j < entries1; ++j) {
      // Neighbouring entries overlap by seven values: entry 31 is 1f to 26 and entry 32 starts at
      // 20. A word taken from the wrong index therefore shows up in its first byte.
      for (size_t b = 0; b < 8; ++b) lut1.push_back(static_cast<uint8_t>(j + b));
    }
  }
};

// The small program of the generation tests: input 0 (two loops, TF8
// offset -3), weights 1 (offset 5), output 6 (offset -16), one multiply (or
// `kind`), the given activation entry, a store on 6.
void ConfigureSmall(npu_cal_section_1_1& s, npu_cal_activation_entry act, uint32_t kind = 2) {
  npu_cal_data_source in = Source(0, {{2, 1}, {3, 1}});
  in.offset = -3;
  npu_cal_data_source w = Source(1, {{2, 1}});
  w.offset = 5;
  npu_cal_data_source out = Source(6, {{2, 1}});
  // The source takes +16, while the expected constant block holds the negated value -16, which is
  // 0x1FFF0 in 17 bits.
  out.offset = 16;
  Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, in);
  Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, w);
  Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, out);
  Configure(s, NPU_CAL_CONFIGURE_DATA_LOADER, Loader(0, 0, {LoadEntry()}));
  Configure(s, NPU_CAL_CONFIGURE_DATA_LOADER, Loader(1, 0, {LoadEntry()}));
  Configure(s, NPU_CAL_CONFIGURE_DATA_OPERATOR, Operator({OpEntry(kind, 0, 1)}));
  Configure(s, NPU_CAL_CONFIGURE_ACTIVATION, Activation(6, {act}));
  Configure(s, NPU_CAL_CONFIGURE_DATA_STORE, Store(6));
}

npu_cal_activation_entry Saturate(uint32_t valid_count = 512) {
  npu_cal_activation_entry e = ActEntry(4, {}, valid_count);
  // The value needs 17 bits on purpose: the expected 1.1 descriptor holds only 0x2345, while the
  // 2.0 descriptor holds 0x12345.
  e.scale = 0x12345;
  return e;
}

npu_cal_activation_entry Cubic(const Luts& luts) {
  npu_cal_activation_entry e = ActEntry(6, {}, 256);
  e.scale = 0x2345;
  e.out_offset = 16;
  // The entry keeps pointers to the caller's vectors, so the Luts object must outlive every use of
  // the entry. The tests declare it before the section, which makes it the last of the two to be
  // destroyed.
  e.lut0 = &luts.lut0;
  e.lut1 = &luts.lut1;
  return e;
}

int SizeOf(npu_cal_section& s) {
  // Starting at -1 means that a call which leaves the value unset cannot match an expected size. A
  // failed status is reported but does not stop the test.
  int size = -1;
  EXPECT_EQ(s.get_size(size), 0);
  return size;
}

TEST(NpuCalSectionOutputTest, SizeFromTheRecords) {
  // Declared ahead of the section, the scope is in force when the section is constructed and ends
  // after the section is destroyed.
  npu_hw_scope hw(NPU_VERSION_1_1);
  npu_cal_section s("size_cal");
  // One source of five loops (two sequencer instructions), one load, one
  // compute unit, one non-linear entry, one store, no DMIB, no tables.
  Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, Source(0, {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}));
  Configure(s, NPU_CAL_CONFIGURE_DATA_LOADER, Loader(0, 0, {LoadEntry()}));
  Configure(s, NPU_CAL_CONFIGURE_DATA_OPERATOR, Operator({OpEntry(2, 0, 1), OpEntry(2, 5, 1)}));
  Configure(s, NPU_CAL_CONFIGURE_ACTIVATION, Activation(6, {ActEntry(2)}));
  Configure(s, NPU_CAL_CONFIGURE_DATA_STORE, Store(6));
  // 16 header + 16 start + 2 * 48 sequencer + 16 load + 16 compute + 32 non-linear + 16 store + 48
  // for descriptors and end word = 256. The two operator entries share one compute instruction.
  EXPECT_EQ(SizeOf(s), 256);
  EXPECT_EQ(SizeOf(s), 256);
  EXPECT_FALSE(s.generated());  // sizing does not generate
}

TEST(NpuCalSectionOutputTest, SizesWithTablesAndPadding) {
  const Luts luts11(16, 32);
  const Luts luts20(16, 64);
  struct Case {
    const char* name;
    npu_version version;
    const Luts* luts;
    int stores;
    int size;
    uint32_t pad;
  } cases[] = {
      {"1.1 cubic", NPU_VERSION_1_1, &luts11, 1, 176 + 256 + 512, 0},
      {"2.0 cubic, a multiple of 32", NPU_VERSION_2_0, &luts20, 1, 1472, 0},
      {"2.0 cubic, one store more", NPU_VERSION_2_0, &luts20, 2, 1504, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    npu_hw_scope hw(c.version);
    npu_cal_section s("size_cal");
    Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, Source(0, {{1, 1}}));
    Configure(s, NPU_CAL_CONFIGURE_ACTIVATION, Activation(6, {Cubic(*c.luts)}));
    Configure(s, NPU_CAL_CONFIGURE_DATA_STORE, Store(6));
    if (c.stores == 2) Configure(s, NPU_CAL_CONFIGURE_DATA_STORE, Store(4));
    EXPECT_EQ(SizeOf(s), c.size);
    EXPECT_EQ(s.pad_bytes(), c.pad);
    // Asked again, the program does not grow.
    EXPECT_EQ(SizeOf(s), c.size);
    EXPECT_EQ(s.pad_bytes(), c.pad);
  }
}

TEST(NpuCalSectionOutputTest, BinaryProgramOnBothVersions) {
  struct Case {
    npu_version version;
    int size;
    const char* start;
    const char* descriptor0;
    const char* descriptor1;
    const char* end;
    size_t pad;
  } cases[] = {
      // sigb_mask 0x1011 (R0.0, R1.0, R3.0 without rollover), ccmb value
      // A -3, B 5, output -16; scale 0x12345 keeps 16 bits on 1.1.
      {NPU_VERSION_1_1, 16 + 16 + 3 * 48 + 2 * 16 + 16 + 32 + 16 + 48,
       "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
       "11 10 fd ff 0b 00 c0 ff 2f 1a 01 00 00 00 80 15",
       "ff ff 00 00 00 00 00 00 00 00 00 00 00 00 84 15",
       "0d 00 00 00 00 00 00 00 00 00 00 00 00 00 00 20", 0},
      // 2.0: the scale carries 18 bits, bit 16 always set; 32-byte header
      // and padding to 32.
      {NPU_VERSION_2_0, 32 + 16 + 3 * 48 + 2 * 16 + 16 + 32 + 16 + 48 + 16,
       "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
       "11 10 fd ff 0b 00 c0 ff 2f 1a 09 00 00 00 00 2b",
       "ff ff 00 00 00 00 00 00 00 00 00 00 00 00 08 2b",
       "0d 00 00 00 00 00 00 00 00 00 00 00 00 00 00 40", 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    npu_hw_scope hw(c.version);
    npu_cal_section s("bin_cal");
    ConfigureSmall(s, Saturate());
    EXPECT_EQ(SizeOf(s), c.size);
    std::ostringstream out;
    EXPECT_EQ(s.generateAcoSection(out), 0);
    const std::string bytes = out.str();
    const size_t header = c.version == NPU_VERSION_1_1 ? 16 : 32;
    // A fatal check, because the offsets below only make sense if the length is right. The header
    // is added since the stream does not contain it.
    ASSERT_EQ(bytes.size() + header, static_cast<size_t>(c.size));
    EXPECT_EQ(WordAt(bytes, 0), c.start);
    const std::string words = InstructionWords(s);
    EXPECT_EQ(bytes.substr(16, words.size()), words);
    // The instruction words take 240 bytes here (144 + 32 + 16 + 32 + 16), so the first descriptor
    // starts at byte 256 on both versions.
    const size_t tail = 16 + words.size();
    // Each sequencer register owns four mask bits: R0.0 is bit 0, R1.0 bit 4 and R3.0 bit 12. R2
    // is not used by this program, hence the zero digit.
    EXPECT_EQ(s.sigb_mask(), 0x1011);
    EXPECT_EQ(s.nonlb_valid_val(), 15u);
    EXPECT_FALSE(s.full_valid_mask());
    EXPECT_EQ(WordAt(bytes, tail), c.descriptor0);
    EXPECT_EQ(WordAt(bytes, tail + 16), c.descriptor1);
    EXPECT_EQ(WordAt(bytes, tail + 32), c.end);
    // Comparing everything after the end word also proves that nothing else follows the padding.
    // On 1.1 both sides are empty strings.
    EXPECT_EQ(bytes.substr(tail + 48), std::string(c.pad, '\xFF'));
  }
}

TEST(NpuCalSectionOutputTest, LookupTableWords) {
  struct Case {
    npu_version version;
    size_t lut1_entries;
    const char* lut0_first;
    const char* lut0_last;
    const char* lut1_first;
    const char* lut1_last;
  } cases[] = {
      {NPU_VERSION_1_1, 32, "01 00 00 00 00 00 00 00 00 00 00 00 00 00 80 16",
       "01 0f 00 00 00 00 00 00 00 00 00 00 00 00 bc 16",
       "00 01 02 03 04 05 06 07 00 00 00 00 00 00 00 16",
       "1f 20 21 22 23 24 25 26 00 00 00 00 00 00 7c 16"},
      {NPU_VERSION_2_0, 64, "01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 2d",
       "01 0f 00 00 00 00 00 00 00 00 00 00 00 00 3c 2d",
       "00 01 02 03 04 05 06 07 00 00 00 00 00 00 00 2c",
       "3f 40 41 42 43 44 45 46 00 00 00 00 00 00 fc 2c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    npu_hw_scope hw(c.version);
    const Luts luts(16, c.lut1_entries);
    npu_cal_section s("lut_cal");
    ConfigureSmall(s, Cubic(luts));
    const int size = SizeOf(s);
    std::ostringstream out;
    EXPECT_EQ(s.generateAcoSection(out), 0);
    const std::string bytes = out.str();
    const size_t header = c.version == NPU_VERSION_1_1 ? 16 : 32;
    EXPECT_EQ(bytes.size() + header, static_cast<size_t>(size));
    // Tables follow the instructions directly, LUT0 before LUT1. With the instructions ending at
    // byte 256, LUT0 entry 15 is at 496 and LUT1 entry 0 at 512.
    const size_t luts_at = 16 + InstructionWords(s).size();
    EXPECT_EQ(WordAt(bytes, luts_at), c.lut0_first);
    EXPECT_EQ(WordAt(bytes, luts_at + 15 * 16), c.lut0_last);
    EXPECT_EQ(WordAt(bytes, luts_at + 16 * 16), c.lut1_first);
    EXPECT_EQ(WordAt(bytes, luts_at + (16 + c.lut1_entries - 1) * 16), c.lut1_last);
  }
}

// The expected valid value is the count divided by 32, less one, where full is false, and divided
// by 16, less one, where it is true. A count of 512 thus gives 15 for kind 2 but 31 for kind 5.
TEST(NpuCalSectionOutputTest, LaneMaskOfTheLastNonLinearInstruction) {
  struct Case {
    const char* name;
    npu_version version;
    uint32_t kind;
    uint32_t valid_count;
    bool full;
    uint32_t valid;
    const char* descriptor1_head;
  } cases[] = {
      {"15 valid, partial lanes", NPU_VERSION_1_1, 2, 512, false, 15, "ff ff 00 00"},
      {"0 valid, partial lanes", NPU_VERSION_1_1, 2, 32, false, 0, "01 00 00 00"},
      {"accumulating kind, 15 valid", NPU_VERSION_1_1, 5, 256, true, 15, "ff ff ff ff"},
      {"accumulating kind, 0 valid", NPU_VERSION_1_1, 5, 16, true, 0, "ff ff 00 00"},
      {"31 valid, partial lanes", NPU_VERSION_1_1, 5, 512, true, 31, "ff ff ff ff"},
      {"meard8 is accumulating on 2.0", NPU_VERSION_2_0, 11, 16, true, 0, "ff ff 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    npu_hw_scope hw(c.version);
    npu_cal_section s("lane_cal");
    ConfigureSmall(s, Saturate(c.valid_count), c.kind);
    SizeOf(s);
    std::ostringstream out;
    EXPECT_EQ(s.generateAcoSection(out), 0);
    EXPECT_EQ(s.full_valid_mask(), c.full);
    EXPECT_EQ(s.nonlb_valid_val(), c.valid);
    const std::string bytes = out.str();
    const size_t pad = c.version == NPU_VERSION_1_1 ? 0 : s.pad_bytes();
    // The second descriptor is the next-to-last word before the padding, so it is found from the
    // end, 32 bytes back. Eleven characters of hex text cover its first four bytes, which hold the
    // lane mask.
    EXPECT_EQ(WordAt(bytes, bytes.size() - pad - 32).substr(0, 11), c.descriptor1_head);
  }
}

TEST(NpuCalSectionOutputTest, MeardIsNotAccumulatingOnTheOneOneTable) {
  // The 1.1 writer's rule over the 1.1 opcodes: meard8 (57) lies beyond 54.
  npu_hw_scope hw(NPU_VERSION_1_1);
  npu_cal_section_1_1 s("lane_cal");
  ConfigureSmall(s, Saturate(512), 2);
  ASSERT_EQ(s.generate_inst_obj(), 0);
  // The kind is changed after the instruction objects exist, so only the compute writer sees it.
  // This is the instruction numbering; the operator record in the lane mask test uses 11 for
  // meard8.
  s.node(CAL_HW_CUB, 0)->getInstruction(0)->kind = 21;  // meard8
  std::ostringstream out;
  s.generate_cub_aco(out);
  EXPECT_FALSE(s.full_valid_mask());
}

TEST(NpuCalSectionOutputTest, CcmbBlockAndListing) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  npu_ccmb_section c("x_ccmb_info_sec");
  EXPECT_EQ(c.get_type(), NPU_SECTION_CALDATA);
  EXPECT_EQ(c.scale(), 1u);
  // The cast gives 0xFFFFFFFD, of which the block keeps the low 17 bits, 0x1FFFD.
  c.SetOpAOffset(static_cast<uint32_t>(-3));
  c.SetOpBOffset(5);
  c.SetOutputOffset(static_cast<uint32_t>(-16));
  c.SetScale(0x1234);
  // -16 in 17 bits is 0x1FFF0, in bits 34 to 50.
  EXPECT_EQ(c.ccmb_value() >> 34, 0x1FFF0u);
  // A fills bits 0 to 16 and B bits 17 to 33: 0x1FFFD | (5 << 17) = 0xBFFFD. The output offset
  // above them adds 0x7FFC000000000.
  EXPECT_EQ(c.ccmb_value(), 0x7FFC0000BFFFDull);
  std::ostringstream text;
  EXPECT_EQ(c.generate(text), 0);
  EXPECT_EQ(text.str(),
            "\n.section \".caldata\"\nx_ccmb_info_sec:\n.quad 0x7ffc0000bfffd\n.quad 0x1234\n");
  std::ostringstream none;
  // The binary form does not go to the stream; the call succeeds without writing, and the bytes
  // are taken from the vector below.
  EXPECT_EQ(c.generate_ccmb_aco(none), 0);
  EXPECT_TRUE(none.str().empty());
  const std::vector<int8_t>& b = c.GetCcmbvector();
  std::string bytes(b.begin(), b.end());
  // Two 64-bit values, low byte first: the packed offsets, then the scale.
  EXPECT_EQ(Hex(bytes), "fd ff 0b 00 c0 ff 07 00 34 12 00 00 00 00 00 00");

  // The block was built under 1.1, yet the scale set under 2.0 gains bit 16: 0x1234 | 0x10000 =
  // 0x11234. The version is therefore not fixed at construction.
  npu_hw_scope v2(NPU_VERSION_2_0);
  c.SetScale(0x1234);
  EXPECT_EQ(c.scale(), 0x11234u);
}

TEST(NpuCalSectionOutputTest, ListingOfAProgram) {
  // Tables first, then the constant block, then the program in block order,
  // its references and the end label. The instruction lines are each
  // version's own.
  const std::string head =
      "\n.section \".caldata\"\n"
      "lst_cal_lut0_info_sec:\n.half 0x0001\n.half 0x0101\n"
      "lst_cal_lut1_info_sec:\n.quad 0x0706050403020100\n"
      "\n.section \".caldata\"\nlst_cal_ccmb_info_sec:\n.quad 0x7ffc0000bfffd\n";
  // Loops fill the last slots of a sequencer line. Source 0 with extents 2 and 3 uses l2 and l3,
  // and the unused slots before them print as 0x1 xx 0x0.
  const std::string sequencers_and_loads =
      "\n.section \".calcfg\"\nlst_cal:\n"
      "sigb R0.0, init = 0x0, l0=0x1 xx 0x0, l1=0x1 xx 0x0, l2=0x2 xx 0x1, l3=0x3 xx 0x1, "
      "lm_en = 0x0, mem_sel = 0x0, sync_en = 0x0, ns = 0x1;\n"
      "sigb R1.0, init = 0x0, l0=0x1 xx 0x0, l1=0x1 xx 0x0, l2=0x1 xx 0x0, l3=0x2 xx 0x1, "
      "lm_en = 0x0, mem_sel = 0x0, sync_en = 0x0, ns = 0x1;\n"
      "sigb R3.0, init = 0x0, l0=0x1 xx 0x0, l1=0x1 xx 0x0, l2=0x1 xx 0x0, l3=0x2 xx 0x1, "
      "lm_en = 0x0, mem_sel = 0x0, sync_en = 0x0, producer = 0x1, ns = 0x1;\n"
      "ldwide R4.0, R0.0, sync_en = 0x0, ns = 0x1;\n"
      "ldwide R5.0, R1.0, sync_en = 0x0, ns = 0x1;\n"
      "mult8 R7.0, R4.0, R5.0, 0x0, rnd_mode = 0x0, op_a_sgnd_en = 0x0, op_a_ofst_en = 0x1, "
      "op_b_sgnd_en = 0x0, op_b_ofst_en = 0x1, ns = 0x1;\n";
  const std::string tail =
      "st128 R9.0, R3.0, R8.0, sync_en = 0x0;\n"
      ".ccmb lst_cal_ccmb_info_sec\n.lut0 lst_cal_lut0_info_sec\n.lut1 lst_cal_lut1_info_sec\n"
      ".calcfg_end_of_label lst_cal\n";
  // The versions differ in two places: the scale, where 2.0 sets bit 16, and the cubic16 line,
  // where 1.1 prints reduce_mode and 2.0 prints alpha_byp.
  struct Case {
    npu_version version;
    std::string text;
  } cases[] = {
      {NPU_VERSION_1_1,
       head + ".quad 0x2345\n" + sequencers_and_loads +
           "cubic16 R8.0, R7.0, 0x0, 0x0, 0x7, 0x0, 0x0, rnd_mode = 0x0, rnd2_mode = 0x0, "
           "relu_en = 0x0, reduce_mode = 0x2, op_ofst_en = 0x1, out_sgnd_en = 0x0, drn_byp = 0x1, "
           "cdrn_byp = 0x1, scale_sel = 0x0, scale_mode = 0x0, ns = 0x1;\n" +
           tail},
      {NPU_VERSION_2_0,
       head + ".quad 0x12345\n" + sequencers_and_loads +
           "cubic16 R8.0, R7.0, 0x0, 0x0, 0x7, 0x0, 0x0, rnd_mode = 0x0, rnd2_mode = 0x0, "
           "relu_en = 0x0, op_ofst_en = 0x1, out_sgnd_en = 0x0, drn_byp = 0x1, cdrn_byp = 0x1, "
           "scale_sel = 0x0, alpha_byp = 0x1, scale_mode = 0x0, ns = 0x1;\n" +
           tail},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.version);
    npu_hw_scope hw(c.version);
    // Two LUT0 entries and one LUT1 entry keep the expected text short; they print as two .half
    // lines and one .quad line.
    const Luts luts(2, 1);
    npu_cal_section s("lst_cal");
    ConfigureSmall(s, Cubic(luts));
    std::ostringstream out;
    ASSERT_EQ(s.generate(out), 0);
    EXPECT_EQ(out.str(), c.text);
    // A second listing writes the same program again.
    std::ostringstream again;
    ASSERT_EQ(s.generate(again), 0);
    EXPECT_EQ(again.str(), c.text);
  }
}

TEST(NpuCalSectionOutputTest, ProgramWithoutConstantBlock) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  npu_cal_section s("raw_cal");
  ConfigureSmall(s, Saturate());
  npu_cal_data_source out = Source(6, {{2, 1}});
  out.quant = 5;
  // With this second record for source 6, the listing has no constant block and starts directly
  // with the program.
  Configure(s, NPU_CAL_CONFIGURE_DATA_SOURCE, out);
  std::ostringstream text;
  ASSERT_EQ(s.generate(text), 0);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(text.str().rfind("\n.section \".calcfg\"\nraw_cal:\n", 0), 0u);
  EXPECT_EQ(text.str().find(".ccmb"), std::string::npos);
  std::ostringstream bin;
  // The binary form needs the constant block and fails with -4, but only after the start word and
  // the instructions have been written. A caller must check the status, not whether bytes arrived.
  EXPECT_EQ(s.generateAcoSection(bin), -4);
  EXPECT_EQ(bin.str().size(), 16 + InstructionWords(s).size());
}

TEST(NpuCalSectionOutputTest, FailedGenerationWritesNothing) {
  for (npu_version v : {NPU_VERSION_1_1, NPU_VERSION_2_0}) {
    SCOPED_TRACE(v);
    npu_hw_scope hw(v);
    npu_cal_section s("bad_cal");
    ConfigureSmall(s, Saturate());
    Configure(s, NPU_CAL_CONFIGURE_DATA_STORE, Store(6, 9));
    std::ostringstream text;
    // Unlike the missing constant block, this error arises before any output, so the stream stays
    // empty for text and binary alike.
    EXPECT_EQ(s.generate(text), -9);
    EXPECT_TRUE(text.str().empty());
    // The second output call does not turn the failure into a program.
    std::ostringstream bin;
    EXPECT_EQ(s.generateAcoSection(bin), -9);
    EXPECT_TRUE(bin.str().empty());
  }
}

TEST(NpuCalSectionOutputTest, ARefusedInstructionFailsItsBlock) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  npu_cal_section s("tag_cal");
  ConfigureSmall(s, Saturate());
  // A compute result without a tag: the non-linear word that reads it is
  // refused, and with it the program.
  npu_cal_operator_entry untagged = OpEntry(2, 0, 1);
  untagged.tag = 255;
  Configure(s, NPU_CAL_CONFIGURE_DATA_OPERATOR, Operator({untagged}));
  std::ostringstream bin;
  // Only the status is checked; the test makes no promise about bytes written before the refusal.
  EXPECT_NE(s.generateAcoSection(bin), 0);
}

// Every program these tests build, assembled as the blob assembler does:
// header plus bytes written equals get_size.
TEST(NpuCalSectionOutputTest, SizeEqualsWhatTheAssemblerWrites) {
  const Luts luts11(16, 32);
  const Luts luts20(16, 64);
  const std::vector<std::pair<const char*, std::function<void(npu_cal_section&, npu_version)>>>
      programs = {
          {"convolution", [](npu_cal_section& s, npu_version) { ConfigureConv(s); }},
          {"saturate", [](npu_cal_section& s, npu_version) { ConfigureSmall(s, Saturate()); }},
          {"accumulate", [](npu_cal_section& s, npu_version) { ConfigureSmall(s, Saturate(16), 5); }},
          {"cubic",
           [&](npu_cal_section& s, npu_version v) {
             // LUT1 needs 32 entries on 1.1 and 64 on 2.0, so the table is picked by version. The
             // lambda captures both by reference, and they live until the loops below are done.
             ConfigureSmall(s, Cubic(v == NPU_VERSION_1_1 ? luts11 : luts20));
           }},
          {"predicated",
           [](npu_cal_section& s, npu_version) {
             ConfigureSmall(s, Saturate());
             Configure(s, NPU_CAL_CONFIGURE_ACTIVATION,
                       Activation(6, {ActEntry(2, Pred({{1, npu_cal_loop_condition::kLast}}))}));
           }},
      };
  for (npu_version v : {NPU_VERSION_1_1, NPU_VERSION_2_0}) {
    for (const auto& p : programs) {
      SCOPED_TRACE(std::string(p.first) + (v == NPU_VERSION_1_1 ? " 1.1" : " 2.0"));
      npu_hw_scope hw(v);
      npu_cal_section s("prop_cal");
      p.second(s, v);
      section_test::section_assembler_fixture assembler(v == NPU_VERSION_1_1 ? 16 : 32);
      assembler.add(s);
      const section_test::assembled_chunk chunk = assembler.assemble();
      EXPECT_EQ(chunk.status, 0);
      EXPECT_TRUE(chunk.faults.empty()) << (chunk.faults.empty() ? "" : chunk.faults[0]);
      // The chunk length must be a multiple of 16 on 1.1 and of 32 on 2.0, which exercises the
      // padding for each program.
      EXPECT_EQ(chunk.bytes.size() % (v == NPU_VERSION_1_1 ? 16 : 32), 0u);
    }
  }
}

}  // namespace

namespace {

TEST(NpuCalSectionOutputTest, SequencerMaskTakesTheLastVisitOfEachSlot) {
  npu_hw_scope hw(NPU_VERSION_1_1);
  npu_cal_section s("mask_cal");
  cal_test::ConfigureConv(s);
  std::ostringstream out;
  EXPECT_EQ(s.generateAcoSection(out), 0);
  // R0.1 rolls over into R0.0 (cleared), R0.0, R1.0, R2.0 and R3.0 do not.
  EXPECT_EQ(s.sigb_mask(), 0x1111);
}

}  // namespace
