#include "isa/CALBitfield.h"

#include <gtest/gtest.h>

namespace {

constexpr const char kMandatoryError[] = "\nError:: Not Configured mandatory values\n";

TEST(CALBitfieldTest, MaxValueFollowsTheWidthWithoutOverflow) {
  struct Case {
    int width;
    uint32_t max;
  } cases[] = {
      {1, 1u}, {3, 7u}, {31, 0x7FFFFFFFu}, {32, 0xFFFFFFFFu},
      // Reserved stretches wider than a value accept every 32-bit value.
      {41, 0xFFFFFFFFu}, {42, 0xFFFFFFFFu}, {45, 0xFFFFFFFFu}, {63, 0xFFFFFFFFu}, {64, 0xFFFFFFFFu},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    EXPECT_EQ(CALBitfield::MaxValueForWidth(c.width), c.max);
    EXPECT_EQ(CALBitfield(6, c.width, false, {0}, false).max_value(), c.max);
  }
}

TEST(CALBitfieldTest, SetterRefusesValuesAboveTheLimitAndKeepsTheOldValue) {
  CALBitfield f(30, 3, false, {0}, false);
  EXPECT_FALSE(f.is_set());
  EXPECT_TRUE(f.SetFieldValue(7));
  EXPECT_FALSE(f.SetFieldValue(8));
  EXPECT_EQ(f.value(), 7u);
  EXPECT_TRUE(f.is_set());

  CALBitfield wide(25, 32, false, {39}, false);
  EXPECT_TRUE(wide.SetFieldValue(0xFFFFFFFFu));
  EXPECT_EQ(wide.value(), 0xFFFFFFFFu);

  CALBitfield unset(30, 3, false, {0}, false);
  EXPECT_FALSE(unset.SetFieldValue(9));
  EXPECT_FALSE(unset.is_set());
}

TEST(CALBitfieldTest, OverrideMaxValueOnlyLowersTheLimit) {
  CALBitfield f(51, 8, false, {0}, false);
  EXPECT_FALSE(f.OverrideMaxValue(255));
  EXPECT_FALSE(f.OverrideMaxValue(300));
  EXPECT_EQ(f.max_value(), 255u);
  EXPECT_TRUE(f.OverrideMaxValue(100));
  EXPECT_TRUE(f.SetFieldValue(100));
  EXPECT_FALSE(f.SetFieldValue(101));
  EXPECT_FALSE(f.SetFieldValue(255));
  EXPECT_EQ(f.value(), 100u);
}

TEST(CALBitfieldTest, ListingItems) {
  struct Case {
    const char* name;
    unsigned int code;
    bool text_mode;
    bool mandatory;
    bool set;
    unsigned int value;
    const char* text;  // given with StringSetFunc when not null
    const char* item;
  } cases[] = {
      {"named field", 53, false, false, true, 1, nullptr, ", sync_en = 0x1"},
      {"hexadecimal in lower case", 53, false, false, true, 2748, nullptr, ", sync_en = 0xabc"},
      {"zero", 53, false, false, true, 0, nullptr, ", sync_en = 0x0"},
      {"text mode", 49, true, false, true, 2, nullptr, ", 0x2"},
      {"given text, named", 53, false, false, false, 0, "abc", ", sync_en = abc"},
      {"given text, text mode", 49, true, false, false, 0, "abc", ", abc"},
      {"unset, optional", 53, false, false, false, 0, nullptr, ""},
      {"unset, mandatory", 89, false, true, false, 0, nullptr, kMandatoryError},
      {"longest name", 79, false, false, true, 3, nullptr, ", iter_cnt_check_flag_ptr = 0x3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CALBitfield f(c.code, 32, c.mandatory, {0}, c.text_mode);
    if (c.set) {
      ASSERT_TRUE(f.SetFieldValue(c.value));
    }
    if (c.text) {
      ASSERT_TRUE(f.StringSetFunc(c.text));
    }
    EXPECT_EQ(f.PrintACS(), c.item);
  }
}

TEST(CALBitfieldTest, TextIsFixedAtFirstUse) {
  CALBitfield f(53, 16, false, {0}, false);
  EXPECT_EQ(f.FieldValue(), "0x0");
  ASSERT_TRUE(f.SetFieldValue(5));
  EXPECT_EQ(f.PrintACS(), ", sync_en = 0x0");

  CALBitfield g(53, 16, false, {0}, false);
  ASSERT_TRUE(g.SetFieldValue(5));
  EXPECT_EQ(g.PrintACS(), ", sync_en = 0x5");
  ASSERT_TRUE(g.SetFieldValue(6));
  EXPECT_EQ(g.PrintACS(), ", sync_en = 0x5");
}

TEST(CALBitfieldTest, OverrideMandatoryReportsAnUnsetField) {
  CALBitfield f(49, 2, false, {72}, true);
  EXPECT_EQ(f.PrintACS(), "");
  f.OverrideMandatory();
  EXPECT_EQ(f.PrintACS(), kMandatoryError);
}

TEST(CALBitfieldTest, CodeOutsideTheNameTablePrintsNoName) {
  CALBitfield f(95, 4, false, {0}, false);
  ASSERT_TRUE(f.SetFieldValue(1));
  EXPECT_EQ(f.PrintACS(), ",  = 0x1");
}

}  // namespace
