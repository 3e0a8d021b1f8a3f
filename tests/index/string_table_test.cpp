#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "index/tables.h"
#include "platform/alloc_testing.h"

namespace dai {
namespace {

// FindOrAppend gives the answer of Find followed, for a new string, by Append,
// with and without a hash index, through the growth of the index; strings
// appended twice by Append are found at their first index.
TEST(StringTableFindOrAppend, AgreesWithFindThenAppend) {
  for (const bool indexed : {false, true}) {
    StringTable table;
    StringTable reference;
    if (indexed) table.EnableIndex();
    reference.Append("twice", 5);
    reference.Append("twice", 5);
    table.Append("twice", 5);
    table.Append("twice", 5);
    for (int i = 0; i < 3000; ++i) {
      const std::string s = "s" + std::to_string((i * 7919) % 1000);
      const long found = reference.Find(s.data(), s.size());
      std::size_t expected = static_cast<std::size_t>(found);
      if (found < 0) {
        reference.Append(s.data(), s.size());
        expected = reference.Count() - 1;
      }
      ASSERT_EQ(table.FindOrAppend(s.data(), s.size(), 100000), expected) << s << indexed;
    }
    EXPECT_EQ(table.Count(), reference.Count());
    EXPECT_EQ(table.FindOrAppend("twice", 5, 100000), 0u);
    EXPECT_EQ(table.Find("s999", 4), reference.Find("s999", 4));
  }
}

TEST(StringTableFindOrAppend, FullTableRefusesOnlyNewStrings) {
  StringTable table;
  table.EnableIndex();
  EXPECT_EQ(table.FindOrAppend("a", 1, 2), 0u);
  EXPECT_EQ(table.FindOrAppend("b", 1, 2), 1u);
  EXPECT_EQ(table.FindOrAppend("c", 1, 2), StringTable::kFull);
  EXPECT_EQ(table.FindOrAppend("b", 1, 2), 1u);
  EXPECT_EQ(table.Count(), 2u);
  EXPECT_EQ(table.Find("c", 1), -1);
}

// A string with a NUL is kept cut at the NUL, and found by its cut form.
TEST(StringTableFindOrAppend, StringCutAtANulIsFoundByItsStoredForm) {
  StringTable table;
  table.EnableIndex();
  EXPECT_EQ(table.FindOrAppend("ab\0cd", 5, 10), 0u);
  EXPECT_EQ(table.Length(0), 2u);
  EXPECT_EQ(table.FindOrAppend("ab", 2, 10), 0u);
  EXPECT_EQ(table.Find("ab", 2), 0);
}

// Strings are added with every allocation failing until one of them needs
// storage (a larger index or text block): that one throws, and the table is
// as it was before it.
TEST(StringTableFindOrAppend, FailedAllocationLeavesTheTableAsItWas) {
  StringTable table;
  table.EnableIndex();
  testing::FailAllocationAt(1);
  std::size_t before = 0;
  std::string refused;
  for (int i = 0; i < 100 && refused.empty(); ++i) {
    const std::string s = "string" + std::to_string(i);
    before = table.Count();
    try {
      table.FindOrAppend(s.data(), s.size(), 1000);
    } catch (const std::bad_alloc&) {
      refused = s;
    }
  }
  testing::ResetAllocationFailure();
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(table.Count(), before);
  EXPECT_EQ(table.Find(refused.data(), refused.size()), -1);
  EXPECT_EQ(table.FindOrAppend(refused.data(), refused.size(), 1000), before);
  for (std::size_t i = 0; i < before; ++i) {
    const std::string s = "string" + std::to_string(i);
    EXPECT_EQ(table.Find(s.data(), s.size()), static_cast<long>(i));
  }
}

}  // namespace
}  // namespace dai
