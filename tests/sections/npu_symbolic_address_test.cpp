#include "sections/npu_symbolic_address.h"

#include <gtest/gtest.h>

namespace {

TEST(NpuSymbolicAddressTest, SplitsAtTheFirstSign) {
  struct address_case {
    const char* text;
    bool ok;
    const char* symbol;
    bool has_offset;
    int32_t addend;
  };
  const address_case cases[] = {
      {"$_7+256", true, "$_7", true, 256},
      {"$_7", true, "$_7", false, 0},
      {"$_7+", true, "$_7", false, 0},
      {"", true, "", false, 0},
      {"$_12-16", true, "$_12", true, -16},
      {"$_1+2147483647", true, "$_1", true, 2147483647},
      {"$_1+2147483648", false, "$_1", true, 0},
      {"$_1-2147483648", true, "$_1", true, INT32_MIN},
      {"$_1-2147483649", false, "$_1", true, 0},
      {"$_1+99999999999999999999", false, "$_1", true, 0},
      {"$_1+12x", false, "$_1", true, 0},
      {"$_1+-3", false, "$_1", true, 0},
  };
  for (const address_case& c : cases) {
    SCOPED_TRACE(c.text);
    npu_symbolic_address a;
    a.addend = 99;
    EXPECT_EQ(npu_symbolic_address::parse(c.text, a), c.ok);
    EXPECT_EQ(a.symbol, c.symbol);
    EXPECT_EQ(a.has_offset, c.has_offset);
    EXPECT_EQ(a.addend, c.addend);
  }
}

TEST(NpuSymbolicAddressTest, BufferIdAndPatchRecord) {
  npu_symbolic_address a;
  ASSERT_TRUE(npu_symbolic_address::parse("$_7+128", a));
  uint32_t id = 0;
  EXPECT_TRUE(a.buffer_id(id));
  EXPECT_EQ(id, 7u);
  npu_patch_info p = a.patch_at(132, NPU_SECTION_CUSTOMDATA);
  EXPECT_EQ(p.symbol, "$_7");
  EXPECT_EQ(p.field_width, 4u);
  EXPECT_EQ(p.bit_count, 32u);
  EXPECT_EQ(p.bit_offset, 0u);
  EXPECT_EQ(p.location, 132u);
  EXPECT_EQ(p.chunk_id, 0u);
  EXPECT_EQ(p.section_type, 6u);
  EXPECT_EQ(p.addend, 128);

  for (const char* bad : {"$_", "7", "$x7", "$_7a", "$_4294967296"}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(npu_symbolic_address::parse(bad, a));
    EXPECT_FALSE(a.buffer_id(id));
  }
  ASSERT_TRUE(npu_symbolic_address::parse("$_4294967295", a));
  EXPECT_TRUE(a.buffer_id(id));
  EXPECT_EQ(id, 4294967295u);
}

}  // namespace
