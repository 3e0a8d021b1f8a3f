#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "dai/DaiResult.h"
#include "index/tables.h"
#include "support/counting_allocator.h"

namespace dai {
namespace {

// The code a full table is refused with in these tests (any code but 0 and 2
// would do).
constexpr unsigned long kFullCode = DAI_E_BAD_STEM;

// The index FindOrAppend gives s, which must be found or added; the code
// instead when it fails (2 for memory, kFullCode for a full table), offset
// past every index the tests reach so that the two never look alike.
constexpr std::size_t kFailed = 1u << 30;
std::size_t IndexOf(StringTable& table, const char* s, std::size_t len, std::size_t limit) {
  std::size_t index = 12345;
  const unsigned long code = table.FindOrAppend(s, len, limit, kFullCode, &index);
  return code == DAI_OK ? index : kFailed + code;
}
std::size_t HashedIndexOf(StringTable& table, const char* s, std::size_t len, std::uint32_t hash,
                          std::size_t limit) {
  std::size_t index = 12345;
  const unsigned long code = table.FindOrAppendHashed(s, len, hash, limit, kFullCode, &index);
  return code == DAI_OK ? index : kFailed + code;
}

// FindOrAppend gives the answer of Find followed, for a new string, by Append,
// with and without a hash index, through the growth of the index; strings
// appended twice by Append are found at their first index.
TEST(StringTableFindOrAppend, AgreesWithFindThenAppend) {
  for (const bool indexed : {false, true}) {
    StringTable table;
    StringTable reference;
    if (indexed) {
      EXPECT_TRUE(table.EnableIndex());
    }
    EXPECT_TRUE(reference.Append("twice", 5));
    EXPECT_TRUE(reference.Append("twice", 5));
    EXPECT_TRUE(table.Append("twice", 5));
    EXPECT_TRUE(table.Append("twice", 5));
    for (int i = 0; i < 3000; ++i) {
      const std::string s = "s" + std::to_string((i * 7919) % 1000);
      const long found = reference.Find(s.data(), s.size());
      std::size_t expected = static_cast<std::size_t>(found);
      if (found < 0) {
        EXPECT_TRUE(reference.Append(s.data(), s.size()));
        expected = reference.Count() - 1;
      }
      ASSERT_EQ(IndexOf(table, s.data(), s.size(), 100000), expected) << s << indexed;
    }
    EXPECT_EQ(table.Count(), reference.Count());
    EXPECT_EQ(IndexOf(table, "twice", 5, 100000), 0u);
    EXPECT_EQ(table.Find("s999", 4), reference.Find("s999", 4));
  }
}

TEST(StringTableFindOrAppend, FullTableRefusesOnlyNewStrings) {
  StringTable table;
  EXPECT_TRUE(table.EnableIndex());
  EXPECT_EQ(IndexOf(table, "a", 1, 2), 0u);
  EXPECT_EQ(IndexOf(table, "b", 1, 2), 1u);
  EXPECT_EQ(IndexOf(table, "c", 1, 2), kFailed + kFullCode);
  // The refusal is the caller's code, and leaves the index alone.
  std::size_t index = 7;
  EXPECT_EQ(table.FindOrAppend("d", 1, 2, DAI_E_BAD_EXTENSION, &index), DAI_E_BAD_EXTENSION);
  EXPECT_EQ(index, 7u);
  EXPECT_EQ(IndexOf(table, "b", 1, 2), 1u);
  EXPECT_EQ(table.Count(), 2u);
  EXPECT_EQ(table.Find("c", 1), -1);
}

// A string with a NUL is kept cut at the NUL, and found by its cut form.
TEST(StringTableFindOrAppend, StringCutAtANulIsFoundByItsStoredForm) {
  StringTable table;
  EXPECT_TRUE(table.EnableIndex());
  EXPECT_EQ(IndexOf(table, "ab\0cd", 5, 10), 0u);
  EXPECT_EQ(table.Length(0), 2u);
  EXPECT_EQ(IndexOf(table, "ab", 2, 10), 0u);
  EXPECT_EQ(table.Find("ab", 2), 0);
}

// Strings are added with every allocation failing until one of them needs
// storage (a larger index or text block): that one fails with 2, and the
// table is as it was before it.
TEST(StringTableFindOrAppend, FailedAllocationLeavesTheTableAsItWas) {
  StringTable table;
  EXPECT_TRUE(table.EnableIndex());
  dai_test::FailAllocationAt(1);
  std::size_t before = 0;
  std::string refused;
  for (int i = 0; i < 100 && refused.empty(); ++i) {
    const std::string s = "string" + std::to_string(i);
    before = table.Count();
    if (IndexOf(table, s.data(), s.size(), 1000) == kFailed + DAI_E_GENERAL) refused = s;
  }
  dai_test::ResetAllocationFailure();
  ASSERT_FALSE(refused.empty());
  EXPECT_EQ(table.Count(), before);
  EXPECT_EQ(table.Find(refused.data(), refused.size()), -1);
  EXPECT_EQ(IndexOf(table, refused.data(), refused.size(), 1000), before);
  for (std::size_t i = 0; i < before; ++i) {
    const std::string s = "string" + std::to_string(i);
    EXPECT_EQ(table.Find(s.data(), s.size()), static_cast<long>(i));
  }
}

// The look-up with the hash given (and its slot asked for first) gives the
// answers of FindOrAppend, through the growth of the index.
TEST(StringTableFindOrAppend, HashedLookUpAgreesWithFindOrAppend) {
  StringTable plain;
  StringTable hashed;
  EXPECT_TRUE(plain.EnableIndex());
  EXPECT_TRUE(hashed.EnableIndex());
  for (int i = 0; i < 5000; ++i) {
    // Room made ahead, too small and then large, changes no answer.
    if (i == 100) {
      EXPECT_TRUE(hashed.ReserveIndex(300));
    }
    if (i == 700) {
      EXPECT_TRUE(hashed.ReserveIndex(5000));
    }
    const std::string s = "dir\\" + std::to_string((i * 7919) % 1300) + "\\";
    const std::uint32_t hash = StringTable::Hash(s.data(), s.size());
    hashed.Prefetch(hash);
    ASSERT_EQ(HashedIndexOf(hashed, s.data(), s.size(), hash, 1000),
              IndexOf(plain, s.data(), s.size(), 1000))
        << s;
  }
  EXPECT_EQ(hashed.Count(), 1000u);  // the limit held
  ASSERT_EQ(hashed.Count(), plain.Count());
  for (std::size_t i = 0; i < plain.Count(); ++i) EXPECT_STREQ(hashed.Get(i), plain.Get(i));
  // Without an index the hash is not needed: a linear search.
  StringTable linear;
  EXPECT_EQ(HashedIndexOf(linear, "a", 1, 12345, 10), 0u);
  EXPECT_EQ(HashedIndexOf(linear, "a", 1, 999, 10), 0u);
  EXPECT_EQ(linear.Count(), 1u);
}

// Equal strings hash alike wherever they stand and whatever follows them (a
// hash that read past the end, or loaded words by address, would differ);
// neighbours that differ in one byte, or only in length, hash apart (a hash
// that left a byte out would make some collide), for strings short and long.
TEST(StringTableFindOrAppend, HashTellsNeighboursApart) {
  const std::string bases[] = {"abc", "data\\art\\actor000\\walk\\"};
  for (const std::string& base : bases) {
    const std::uint32_t expected = StringTable::Hash(base.data(), base.size());
    for (std::size_t shift = 1; shift < 8; ++shift) {
      std::string placed(shift, '\x5A');
      placed += base;
      placed.append(16, static_cast<char>(0xA0 + shift));
      EXPECT_EQ(StringTable::Hash(placed.data() + shift, base.size()), expected)
          << base << " at offset " << shift;
    }
    std::vector<std::uint32_t> hashes;
    for (std::size_t n = 0; n <= base.size(); ++n) {
      hashes.push_back(StringTable::Hash(base.data(), n));
    }
    for (std::size_t i = 0; i < base.size(); ++i) {
      std::string changed = base;
      changed[i] ^= 1;
      hashes.push_back(StringTable::Hash(changed.data(), changed.size()));
    }
    std::sort(hashes.begin(), hashes.end());
    EXPECT_EQ(std::unique(hashes.begin(), hashes.end()), hashes.end()) << base;
  }
}

// A string added cut at a NUL may equal an earlier one; the look-ups that
// follow still find the first.
TEST(StringTableFindOrAppend, CutStringAddedAgainIsNotTakenForTheFirst) {
  for (const bool indexed : {false, true}) {
    StringTable table;
    if (indexed) {
      EXPECT_TRUE(table.EnableIndex());
    }
    EXPECT_EQ(IndexOf(table, "ab", 2, 10), 0u);
    EXPECT_EQ(IndexOf(table, "x", 1, 10), 1u);
    EXPECT_EQ(IndexOf(table, "ab\0cd", 5, 10), 2u);  // new: no string of those 5 bytes
    EXPECT_EQ(table.Length(2), 2u);
    EXPECT_EQ(table.Find("ab", 2), 0) << indexed;
    EXPECT_EQ(IndexOf(table, "ab", 2, 10), 0u) << indexed;
    // A new string that is not cut is found at once.
    EXPECT_EQ(IndexOf(table, "new", 3, 10), 3u);
    EXPECT_EQ(table.Find("new", 3), 3);
  }
}

}  // namespace
}  // namespace dai
