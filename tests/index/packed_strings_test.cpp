#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "index/tables.h"
#include "support/counting_allocator.h"

namespace dai {
namespace {

std::vector<std::string> All(const PackedStrings& strings) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < strings.Count(); ++i) {
    out.push_back(std::string(strings.Get(i)) + "/" + std::to_string(strings.Length(i)));
  }
  return out;
}

// A sequence made to borrow "ab", "", "cde" from a caller's block.
struct Borrowed {
  std::string block = std::string("ab\0\0cde\0", 8);
  PackedStrings strings;
  Borrowed() {
    Array<std::uint32_t> offsets;
    EXPECT_TRUE(offsets.PushBack(0));
    EXPECT_TRUE(offsets.PushBack(3));
    EXPECT_TRUE(offsets.PushBack(4));
    strings.Borrow(block.data(), block.size(), std::move(offsets));
  }
};

TEST(PackedStringsBorrow, ReadsTheBorrowedBlockInPlace) {
  Borrowed b;
  EXPECT_EQ(All(b.strings), (std::vector<std::string>{"ab/2", "/0", "cde/3"}));
  EXPECT_EQ(b.strings.Get(0), b.block.data());
  EXPECT_EQ(b.strings.Get(3), nullptr);
  EXPECT_EQ(b.strings.Length(3), 0u);
}

// Appending to a borrowed sequence copies it first: afterwards the sequence
// no longer depends on the block, even when the new string came from it.
TEST(PackedStringsBorrow, AppendMakesTheStringsItsOwn) {
  Borrowed b;
  EXPECT_TRUE(b.strings.Append(b.block.data() + 4, 3));
  b.block.assign(8, 'x');
  EXPECT_EQ(All(b.strings), (std::vector<std::string>{"ab/2", "/0", "cde/3", "cde/3"}));
}

TEST(PackedStringsBorrow, FailedAppendKeepsTheStrings) {
  for (long k = 1; k <= 3; ++k) {
    Borrowed b;
    dai_test::FailAllocationAt(k);
    const bool appended = b.strings.Append("fg", 2);
    dai_test::ResetAllocationFailure();
    std::vector<std::string> expected{"ab/2", "/0", "cde/3"};
    if (appended) expected.push_back("fg/2");
    EXPECT_EQ(All(b.strings), expected) << "allocation " << k << " failing";
  }
}

TEST(PackedStringsBorrow, ClearForgetsTheBlock) {
  Borrowed b;
  b.strings.Clear();
  EXPECT_EQ(b.strings.Count(), 0u);
  EXPECT_TRUE(b.strings.Append("z", 1));
  EXPECT_EQ(All(b.strings), (std::vector<std::string>{"z/1"}));
}

// The append for text without a NUL gives what Append gives: through the
// growth of the block (strings of every length up to past the room left),
// on a borrowed sequence (copied first), and, when an allocation fails, the
// sequence as it was.
TEST(PackedStringsAppendWithoutNul, AgreesWithAppend) {
  const std::string text(300, 'q');
  for (const bool borrowed : {false, true}) {
    Borrowed a;
    Borrowed b;
    if (!borrowed) {
      a.strings.Clear();
      b.strings.Clear();
    }
    for (std::size_t n = 0; n < 200; ++n) {
      const std::size_t len = (n * 37) % 290;
      EXPECT_TRUE(a.strings.Append(text.data() + n % 10, len));
      EXPECT_TRUE(b.strings.AppendWithoutNul(text.data() + n % 10, len));
    }
    a.block.assign(8, 'x');  // neither depends on the borrowed block now
    b.block.assign(8, 'x');
    EXPECT_EQ(All(a.strings), All(b.strings)) << borrowed;
  }
  for (long k = 1; k <= 12; ++k) {
    Borrowed b;
    const std::vector<std::string> before = All(b.strings);
    dai_test::FailAllocationAt(k);
    std::size_t added = 0;
    while (added < 100 && b.strings.AppendWithoutNul(text.data(), added)) ++added;
    dai_test::ResetAllocationFailure();
    if (k == 1) {
      EXPECT_EQ(added, 0u);  // the copy of the borrowed strings failed
    }
    std::vector<std::string> expected = before;
    for (std::size_t n = 0; n < added; ++n) {
      expected.push_back(text.substr(0, n) + "/" + std::to_string(n));
    }
    EXPECT_EQ(All(b.strings), expected) << "allocation " << k << " failing";
  }
}

// A string is cut at its first NUL wherever that lies, in strings of every
// length about the 8-byte words the search reads (with further NULs after
// the first, and bytes with the high bit set before it).
TEST(PackedStringsAppend, CutsAtTheFirstNulAnywhere) {
  for (std::size_t len = 0; len <= 70; ++len) {
    for (std::size_t nul = 0; nul <= len; ++nul) {  // nul == len: none
      std::string text(len, '\x81');
      for (std::size_t i = 0; i < len; i += 3) text[i] = static_cast<char>('a' + i % 26);
      if (nul < len) text[nul] = '\0';
      if (nul + 2 < len) text[nul + 2] = '\0';
      PackedStrings strings;
      EXPECT_TRUE(strings.Append(text.data(), len));
      ASSERT_EQ(strings.Length(0), nul) << "length " << len << ", NUL at " << nul;
      EXPECT_EQ(std::string(strings.Get(0)), text.substr(0, nul));
    }
  }
}

}  // namespace
}  // namespace dai
