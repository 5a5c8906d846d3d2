#include "isa/OpcodeDefines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <string>

#include "isa/FieldcodeDefines.h"

namespace {

template <size_t N>
void ExpectAllNamed(const char* const (&table)[N]) {
  for (size_t i = 0; i < N; ++i) {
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
  EXPECT_EQ(nl_opcode_bits[0], 0xFFFFFFFFu);
  EXPECT_EQ(nl_opcode_bits[1], 0xFFFFFFFFu);
  EXPECT_EQ(store_opcode_bits[0], 0xFFFFFFFFu);
  EXPECT_EQ(load_opcode_bits[0], 0u);
}

}  // namespace
