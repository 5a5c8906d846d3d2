/*
 * Checks how a layer description is packed into a four-word key and how the table built over
 * tuning rows answers lookups by that key. Made-up rows cover packing, ordering, duplicates, empty
 * input and the text dump; the built-in tables are then loaded whole and searched for known rows.
 * Some tests change process-wide state, the log level or the hardware version, and put it back
 * before they end.
 */
#include "targets/npu_hash_table.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "graph/npu_log.h"
#include "sections/npu_hw.h"
#include "targets/npu_lut_tables.h"

namespace {

constexpr uint32_t U = npu_param_unset;

// Only op, input x and padding x vary. Two layers that agree in these three get equal keys, which
// the duplicate test relies on.
npu_op_info layer(uint32_t op, uint32_t in_x, uint32_t pad_x) {
  npu_op_info o;
  o.op = op;
  o.input[0] = in_x;
  o.input[1] = 5;
  o.input[2] = 6;
  o.output[0] = 7;
  o.output[1] = 8;
  o.output[2] = 9;
  o.kernel[0] = 1;
  o.kernel[1] = 2;
  o.kernel[2] = 3;
  o.kernel[3] = 4;
  o.stride[0] = 2;
  o.stride[1] = 3;
  o.padding[0] = pad_x;
  o.padding[1] = 1;
  o.quant = 0xdb;
  return o;
}

npu_lut_param row(const npu_op_info& info, uint32_t impl, uint32_t first_value) {
  npu_lut_param r{};
  r.op_info = info;
  r.implementation_id = impl;
  // Zero is a real tiling value in the built-in tables, so the zeroed array is filled with the
  // unset mark before the first value is written.
  for (uint32_t& v : r.values) {
    v = U;
  }
  r.values[0] = first_value;
  return r;
}

// Read from the top, word 0 is padding x and y in 4 bits apiece, op in 8 bits and the three inputs
// in 16 bits apiece: 3, 1, 04, 1234, 0005, 0006. Word 1 holds the four kernel values, word 2 the
// strides and outputs, word 3 the quant value.
TEST(HashKey, PacksEveryFieldIntoItsSlot) {
  const npu_hash_key key(layer(4, 0x1234, 3));
  EXPECT_EQ(key.word(0), 0x3104123400050006ull);
  EXPECT_EQ(key.word(1), 0x0001000200030004ull);
  EXPECT_EQ(key.word(2), 0x0203000700080009ull);
  EXPECT_EQ(key.word(3), 0xdbull);
}

// A wide value is cut to its slot and must not spill into its neighbour: op 0x1FF leaves FF, input
// x 0x12345 leaves 2345 and padding x 0x13 leaves 3. Layers that differ only in the cut bits
// therefore share a key.
TEST(HashKey, FieldsWiderThanTheirSlotKeepTheirLowBits) {
  npu_op_info wide = layer(0x1FF, 0x12345, 0x13);
  wide.stride[0] = 0x11;
  const npu_hash_key key(wide);
  EXPECT_EQ(key.word(0), 0x31FF234500050006ull);
  // Stride x keeps 4 bits: 0x11 leaves 1, so the top byte reads 01 and not 11.
  EXPECT_EQ(key.word(2) >> 56, 0x1ull);
}

TEST(HashKey, OrdersWordByWordAsUnsignedNumbers) {
  // Padding x of 8 sets the top bit of word 0: such keys sort after every
  // key with a smaller padding, not before them as signed words would.
  const npu_hash_key pad7(layer(0, 10, 7));
  const npu_hash_key pad8(layer(0, 10, 8));
  const npu_hash_key pad15(layer(0, 10, 15));
  EXPECT_TRUE(pad7 < pad8);
  EXPECT_TRUE(pad8 < pad15);
  EXPECT_FALSE(pad8 < pad7);
  // Word 0 weighs most and word 3 least, so the last word decides only between keys whose first
  // three words are equal.
  EXPECT_TRUE(npu_hash_key(1, 0, 0, 0) < npu_hash_key(1, 0, 0, 1));
  EXPECT_TRUE(npu_hash_key(0, 9, 9, 9) < npu_hash_key(1, 0, 0, 0));
  EXPECT_FALSE(npu_hash_key(1, 2, 3, 4) < npu_hash_key(1, 2, 3, 4));
  EXPECT_TRUE(npu_hash_key() == npu_hash_key(0, 0, 0, 0));
}

TEST(HashTable, FindsRowsWithLargePaddingLikeAnyOther) {
  // The rows are deliberately out of key order, and paddings 9 and 15 set the top bit of word 0
  // while 3 does not. A lookup has to work on both sides of that bit.
  npu_lut_param rows[] = {row(layer(0, 10, 9), 2, 1), row(layer(0, 10, 3), 2, 2),
                          row(layer(0, 10, 15), 2, 3)};
  npu_hash_table table;
  ASSERT_EQ(table.setup_hashtable(rows, 3), 0);
  for (const npu_lut_param& r : rows) {
    const npu_hash_value* v = table.get_value(npu_hash_key(r.op_info));
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->values[0], r.values[0]);
    EXPECT_EQ(v->values.size(), npu_param_key_count);
  }
  EXPECT_EQ(table.get_value(npu_hash_key(layer(0, 10, 4))), nullptr);
}

TEST(HashTable, KeepsTheFirstOfTwoRowsWithOneKeyAndSaysSo) {
  npu_lut_param rows[] = {row(layer(0, 10, 1), 2, 11), row(layer(0, 10, 1), 3, 22)};
  const uint32_t saved = npu_log::get_singleton()->level();
  // The return value stays 0 for a duplicate, so the log line is what reports it, and the level
  // must let it through to the captured output. The checks before the level is restored are
  // EXPECT, so a failure there still reaches the restore.
  npu_log::get_singleton()->set_level(2);
  testing::internal::CaptureStdout();
  npu_hash_table table;
  EXPECT_EQ(table.setup_hashtable(rows, 2), 0);
  const std::string out = testing::internal::GetCapturedStdout();
  npu_log::get_singleton()->set_level(saved);
  EXPECT_NE(out.find("item already exists: 1"), std::string::npos) << out;
  EXPECT_EQ(table.size(), 1u);
  EXPECT_EQ(table.get_value(npu_hash_key(rows[0].op_info))->implementation_id, 2u);
}

TEST(HashTable, NullRowsAreRefusedAndNoRowsAreFine) {
  npu_hash_table table;
  EXPECT_EQ(table.setup_hashtable(nullptr, 3), -1);
  npu_lut_param r = row(layer(0, 1, 1), 2, 1);
  EXPECT_EQ(table.setup_hashtable(&r, 0), 0);
  EXPECT_TRUE(table.empty());
}

// The row with padding 8 goes in first but comes out second, after padding 2. An unset value or
// implementation prints as -1, and quant 0xdb prints in decimal as 219.
TEST(HashTable, DumpsRowsInKeyOrder) {
  npu_lut_param rows[] = {row(layer(5, 10, 8), U, 4), row(layer(5, 10, 2), 3, 7)};
  npu_hash_table table;
  table.setup_hashtable(rows, 2);
  const std::string path = testing::TempDir() + "npu_hash_table_dump.txt";
  table.dump(path);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  std::remove(path.c_str());
  EXPECT_EQ(text.str(),
            "{{(npu_op_type)5,{10,5,6}, {7,8,9}, {1,2,3,4}, {2,3}, {2,1}, 219},3,"
            "{7,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1}},\n"
            "{{(npu_op_type)5,{10,5,6}, {7,8,9}, {1,2,3,4}, {2,3}, {8,1}, 219},-1,"
            "{4,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1,-1}},\n");
  table.dump(testing::TempDir() + "no/such/dir/dump.txt");  // nothing written, no failure
}

// The rows every build of the tables carries, as the layers and tilings were
// first tuned.
struct given_row {
  const npu_lut_param* table;
  uint32_t count;
  uint32_t index;  // where the row stands in its table
  npu_op_info info;
  uint32_t impl;
  uint32_t values[npu_param_key_count];
};

// std::copy checks no lengths: a list longer than its array would write past it. Callers pass
// three inputs, three outputs and four kernel values.
npu_op_info info(uint32_t op, std::initializer_list<uint32_t> in, std::initializer_list<uint32_t> out,
                 std::initializer_list<uint32_t> k, uint32_t sx, uint32_t sy, uint32_t px, uint32_t py,
                 uint64_t quant) {
  npu_op_info o;
  o.op = op;
  std::copy(in.begin(), in.end(), o.input);
  std::copy(out.begin(), out.end(), o.output);
  std::copy(k.begin(), k.end(), o.kernel);
  o.stride[0] = sx;
  o.stride[1] = sy;
  o.padding[0] = px;
  o.padding[1] = py;
  o.quant = quant;
  return o;
}

TEST(BuiltInTables, HoldTheGivenRowsAndFindThem) {
  const given_row rows[] = {
      {npu_lut_11, npu_lut_size_11, 0,
       info(0, {17, 17, 192}, {17, 17, 192}, {7, 1, 192, 192}, 1, 1, 3, 0, 0xdb), 3,
       {17, 17, 32, 32, 7, 1, 2, 4, 2, 32, U, U, U, U, U, U, U}},
      {npu_lut_11, npu_lut_size_11, 56,
       info(4, {7, 7, 960}, {7, 7, 960}, {3, 3, 960, 1}, 1, 1, 1, 1, 0x1010000000000dbull), U,
       {7, 3, 32, 32, 3, 3, 8, 8, 2, 32, 3, 1, 7, 7, U, U, U}},
      {npu_lut_11, npu_lut_size_11, 59, info(5, {56, 56, 24}, {56, 56, 24}, {0, 0, 0, 0}, 1, 1, 0, 0, 0xc3),
       U, {U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U, U}},
      {npu_lut_11, npu_lut_size_11, 529,
       info(10, {32, 32, 96}, {64, 64, 96}, {2, 2, 96, 96}, 1, 1, 0, 0, 0x124), 1,
       {64, 2, 32, 96, U, U, 2, 2, 1, 16, U, U, U, U, U, U, U}},
      {npu_lut_20, npu_lut_size_20, 0,
       info(0, {224, 224, 3}, {112, 112, 64}, {7, 7, 3, 64}, 2, 2, 3, 3, 0xdc), 4,
       {128, 3, 16, 3, 7, 7, 2, 1, 2, U, U, U, U, U, U, U, U}},
      {npu_lut_20, npu_lut_size_20, 461,
       info(9, {1, 1, 128}, {24, 24, 128}, {1, 1, 128, 1}, 1, 1, 0, 0, 0xdb), 6,
       {24, 24, 32, 32, 1, 1, 16, 1, 16, 32, 1, 1, 24, 24, 0, 0, U}},
  };
  for (const given_row& g : rows) {
    npu_hash_table table;
    ASSERT_EQ(table.setup_hashtable(g.table, g.count), 0);
    // Setup drops a later row with a known key and still returns 0, so a size below the row count
    // is what reveals a duplicate.
    EXPECT_EQ(table.size(), g.count) << "two rows of a built-in table share a key";
    const npu_hash_value* v = table.get_value(npu_hash_key(g.info));
    ASSERT_NE(v, nullptr) << g.info.op;
    EXPECT_EQ(v->implementation_id, g.impl);
    EXPECT_EQ(v->values, std::vector<uint32_t>(g.values, g.values + npu_param_key_count));
    ASSERT_LT(g.index, g.count);
    // The lookup shows that the row exists but not where it stands; comparing keys at the index
    // ties it to its place. The bound is asserted first because the index is used on a raw array.
    EXPECT_TRUE(npu_hash_key(g.table[g.index].op_info) == npu_hash_key(g.info)) << g.index;
  }
}

TEST(BuiltInTables, InitTakesTheTableOfTheHardwareVersion) {
  const uint32_t saved = npu_hw::VERSION;
  for (uint32_t version : {1u, 2u}) {
    // The version is a global that init reads when called, so it is set before the call. With
    // EXPECT in the loop, a failure does not skip the restore below.
    npu_hw::VERSION = version;
    npu_hash_table table;
    EXPECT_EQ(table.init(true), 0);
    EXPECT_EQ(table.size(), version == 1 ? npu_lut_size_11 : npu_lut_size_20);
  }
  npu_hw::VERSION = saved;
}

}  // namespace
