/*
 * Pins the instruction tables entry by entry, because a kind's number is the index shared by a
 * family's mnemonic table and its opcode table. Sizes are checked first, then single field names
 * and the places where the 1.1 and 2.0 tables agree or part. The last test walks each family with
 * opcodes against a written-out list, so an entry inserted, dropped or moved in one table shows up
 * as a mismatch at its index.
 */
#include "isa/OpcodeDefines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "isa/FieldcodeDefines.h"

namespace {

// Takes the array by reference so that N is deduced from the declaration; a pointer parameter
// would lose the length. The return type has to be void because ASSERT_NE leaves the function with
// a bare return.
template <size_t N>
void ExpectAllNamed(const char* const (&table)[N]) {
  for (size_t i = 0; i < N; ++i) {
    // Must be fatal, since strlen on a null entry is undefined. It ends this helper alone; the
    // calling test goes on with its next table.
    ASSERT_NE(table[i], nullptr) << i;
    EXPECT_GT(std::strlen(table[i]), 0u) << i;
  }
}

TEST(OpcodeDefinesTest, TablesHaveTheirSizes) {
  EXPECT_EQ(std::size(field_name), 95u);
  EXPECT_EQ(std::size(sigb_inst_name), 1u);
  EXPECT_EQ(std::size(load_inst_name), 9u);
  EXPECT_EQ(std::size(load_inst_name_20), 13u);
  EXPECT_EQ(std::size(cu_inst_name), 22u);
  EXPECT_EQ(std::size(nl_inst_name), 9u);
  EXPECT_EQ(std::size(store_inst_name), 5u);
  EXPECT_EQ(std::size(dmib_inst_name), 1u);
  EXPECT_EQ(std::size(load_opcode_bits), 9u);
  EXPECT_EQ(std::size(load_opcode_bits_20), 13u);
  // One more than the 22 names: slot 22 holds all ones and has no mnemonic, so a loop bounded by
  // this size must not index cu_inst_name.
  EXPECT_EQ(std::size(cu_opcode_bits), 23u);
  EXPECT_EQ(std::size(cu_opcode_bits_20), 23u);
  EXPECT_EQ(std::size(nl_opcode_bits), 9u);
  EXPECT_EQ(std::size(store_opcode_bits), 5u);
  ExpectAllNamed(field_name);
  ExpectAllNamed(load_inst_name_20);
  ExpectAllNamed(cu_inst_name);
  ExpectAllNamed(nl_inst_name);
  ExpectAllNamed(store_inst_name);
}

TEST(OpcodeDefinesTest, FieldNames) {
  size_t longest = 0;
  for (size_t i = 0; i < std::size(field_name); ++i) {
    // The strict comparison keeps the first of several equally long names.
    if (std::strlen(field_name[i]) > std::strlen(field_name[longest])) longest = i;
  }
  EXPECT_STREQ(field_name[longest], "iter_cnt_check_flag_ptr");
  EXPECT_STREQ(field_name[0], "rnd1_val");
  EXPECT_STREQ(field_name[6], "reserved");
  EXPECT_STREQ(field_name[54], "rseserved");
  EXPECT_STREQ(field_name[89], "init");
  EXPECT_STREQ(field_name[94], "sync_mode");
}

TEST(OpcodeDefinesTest, HardwareTwoLoadTableExtendsTheOneOne) {
  // Bounded by the shorter table, so kinds 0 to 8 mean the same in both. The opcodes of the four
  // added kinds do not follow their index: 9 to 12 map to 13, 10, 12 and 14.
  for (size_t k = 0; k < std::size(load_inst_name); ++k) {
    EXPECT_STREQ(load_inst_name_20[k], load_inst_name[k]) << k;
    EXPECT_EQ(load_opcode_bits_20[k], load_opcode_bits[k]) << k;
  }
  EXPECT_STREQ(load_inst_name_20[12], "ldmcastq");
  EXPECT_EQ(load_opcode_bits_20[9], 13u);
  EXPECT_EQ(load_opcode_bits_20[12], 14u);
}

TEST(OpcodeDefinesTest, ComputeUnitOpcodesDifferOnlyAtNopc) {
  for (size_t k = 0; k < std::size(cu_opcode_bits); ++k) {
    // Index 20 is nopc, with opcode 55 in one table and 63 in the other. The loop still reaches
    // slot 22, which has no name.
    if (k == 20) continue;
    EXPECT_EQ(cu_opcode_bits[k], cu_opcode_bits_20[k]) << k;
  }
  EXPECT_STREQ(cu_inst_name[20], "nopc");
  EXPECT_EQ(cu_opcode_bits[20], 55u);
  EXPECT_EQ(cu_opcode_bits_20[20], 63u);
  EXPECT_EQ(cu_opcode_bits[4], 8u);  // mult8
  EXPECT_EQ(cu_opcode_bits[22], 0xFFFFFFFFu);
}

TEST(OpcodeDefinesTest, ZeroIsAnOpcodeAndAllOnesMarksNone) {
  EXPECT_STREQ(nl_inst_name[8], "nlnop");
  EXPECT_EQ(nl_opcode_bits[8], 0u);
  EXPECT_STREQ(store_inst_name[4], "st128");
  EXPECT_EQ(store_opcode_bits[4], 0u);
  // Since 0 is a real opcode (nlnop, st128, ldwide), a kind without one needs a different marker,
  // and code that looks for a missing opcode must compare with all ones.
  EXPECT_EQ(nl_opcode_bits[0], 0xFFFFFFFFu);
  EXPECT_EQ(nl_opcode_bits[1], 0xFFFFFFFFu);
  EXPECT_EQ(store_opcode_bits[0], 0xFFFFFFFFu);
  EXPECT_EQ(load_opcode_bits[0], 0u);
}

// Every kind of the families with opcodes: mnemonic and opcode.
TEST(OpcodeDefinesTest, KindTables) {
  struct Kind {
    const char* mnemonic;
    uint32_t opcode;
  };
  constexpr uint32_t kNone = 0xFFFFFFFFu;
  const Kind load[] = {{"ldwide", 0},   {"ldmcast", 1},  {"ldsmcast8", 3}, {"ldsmcast16", 2},
                       {"ldrpt8", 6},   {"ldrpt16", 5},  {"ldrpt32", 4},   {"ldsrpt8", 8},
                       {"ldsrpt16", 7}, {"ldmcastd", 13}, {"ld1024", 10},  {"ldwided", 12},
                       {"ldmcastq", 14}};
  for (size_t k = 0; k < std::size(load); ++k) {
    SCOPED_TRACE(load[k].mnemonic);
    EXPECT_STREQ(load_inst_name_20[k], load[k].mnemonic);
    EXPECT_EQ(load_opcode_bits_20[k], load[k].opcode);
  }
  const Kind cu[] = {{"maxi8", 40},  {"maxi16", 32},  {"maxl8", 41},   {"maxl16", 33},
                     {"mult8", 8},   {"mult16", 0},   {"miac8", 9},    {"miac16", 1},
                     {"misub8", 11}, {"misub16", 3},  {"mar8", 24},    {"mar16", 16},
                     {"miar8", 25},  {"miar16", 17},  {"meac8", 10},   {"meac16", 2},
                     {"mesub8", 12}, {"mesub16", 4},  {"mear8", 26},   {"mear16", 18},
                     {"nopc", 55},   {"meard8", 57}};
  // Covers the 22 named kinds; slot 22 is checked after the loop. In the ten 8/16 pairs the 8 form
  // has the 16 form's opcode plus 8, as with maxi16 at 32 and maxi8 at 40.
  for (size_t k = 0; k < std::size(cu); ++k) {
    SCOPED_TRACE(cu[k].mnemonic);
    EXPECT_STREQ(cu_inst_name[k], cu[k].mnemonic);
    EXPECT_EQ(cu_opcode_bits[k], cu[k].opcode);
    EXPECT_EQ(cu_opcode_bits_20[k], k == 20 ? 63u : cu[k].opcode);
  }
  EXPECT_EQ(cu_opcode_bits[22], kNone);
  EXPECT_EQ(cu_opcode_bits_20[22], kNone);
  const Kind nl[] = {{"getlo", kNone}, {"gethi", kNone}, {"nlsat16", 3}, {"nlsat32", 2},
                     {"nlsat48", 1},   {"cubic16", 6},   {"cubic32", 5}, {"cubic48", 4},
                     {"nlnop", 0}};
  for (size_t k = 0; k < std::size(nl); ++k) {
    SCOPED_TRACE(nl[k].mnemonic);
    EXPECT_STREQ(nl_inst_name[k], nl[k].mnemonic);
    EXPECT_EQ(nl_opcode_bits[k], nl[k].opcode);
  }
  const Kind store[] = {{"stword", kNone}, {"st8", 3}, {"st16", 2}, {"st32", 1}, {"st128", 0}};
  for (size_t k = 0; k < std::size(store); ++k) {
    SCOPED_TRACE(store[k].mnemonic);
    EXPECT_STREQ(store_inst_name[k], store[k].mnemonic);
    EXPECT_EQ(store_opcode_bits[k], store[k].opcode);
  }
  EXPECT_STREQ(sigb_inst_name[0], "sigb");
  EXPECT_STREQ(dmib_inst_name[0], "dmib");
}

}  // namespace
