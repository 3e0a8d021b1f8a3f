#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "index/tables.h"
#include "platform/alloc_testing.h"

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
    Vector<std::uint32_t> offsets;
    offsets.push_back(0);
    offsets.push_back(3);
    offsets.push_back(4);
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
  b.strings.Append(b.block.data() + 4, 3);
  b.block.assign(8, 'x');
  EXPECT_EQ(All(b.strings), (std::vector<std::string>{"ab/2", "/0", "cde/3", "cde/3"}));
}

TEST(PackedStringsBorrow, FailedAppendKeepsTheStrings) {
  for (long k = 1; k <= 3; ++k) {
    Borrowed b;
    testing::FailAllocationAt(k);
    bool threw = false;
    try {
      b.strings.Append("fg", 2);
    } catch (const std::bad_alloc&) {
      threw = true;
    }
    testing::ResetAllocationFailure();
    std::vector<std::string> expected{"ab/2", "/0", "cde/3"};
    if (!threw) expected.push_back("fg/2");
    EXPECT_EQ(All(b.strings), expected) << "allocation " << k << " failing";
  }
}

TEST(PackedStringsBorrow, ClearForgetsTheBlock) {
  Borrowed b;
  b.strings.Clear();
  EXPECT_EQ(b.strings.Count(), 0u);
  b.strings.Append("z", 1);
  EXPECT_EQ(All(b.strings), (std::vector<std::string>{"z/1"}));
}

}  // namespace
}  // namespace dai
