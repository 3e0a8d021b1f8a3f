#include "hash/name_hash.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/fast_path.h"

namespace dai {
namespace {

TEST(NameHash, KnownValues) {
  struct Case {
    const char* name;
    std::uint32_t hash;
  } cases[] = {
      {"", 0x514FF88Fu},
      {"abc", 0x26075E1Fu},
      {"ABC", 0x26075E1Fu},
      {"Data/Ani/Hero.ANI", 0xFF7801BBu},
      {"DATA\\ANI\\HERO.ANI", 0xFF7801BBu},
      {"DATA\\\\ANI\\HERO.ANI", 0xFF7801BBu},
  };
  for (const Case& c : cases) EXPECT_EQ(NameHash(c.name), c.hash) << '"' << c.name << '"';
  EXPECT_EQ(NameHash(nullptr), 0u);
}

TEST(NameHash, WorkedExampleIntermediates) {
  NameHashTrace trace;
  EXPECT_EQ(NameHashTraced("abc", &trace), 0x26075E1Fu);
  ASSERT_EQ(trace.words, 3);
  const std::uint32_t words[] = {0x00434241u, 0x9BE74448u, 0x66F42C48u};
  const std::uint32_t a[] = {0x99130A28u, 0xB35FADD6u, 0x6402B199u};
  const std::uint32_t b[] = {0x0EFCE8A6u, 0x2C09246Eu, 0x4205EF86u};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(trace.word[i], words[i]) << i;
    EXPECT_EQ(trace.a[i], a[i]) << i;
    EXPECT_EQ(trace.b[i], b[i]) << i;
  }
}

// Pairs of names that must hash alike, or must not.
TEST(NameHash, Normalisation) {
  struct Case {
    const char* left;
    const char* right;
    bool same;
  } cases[] = {
      // A run of n backslashes becomes ceil(n/2): 3 and 4 give two, like
      // "/\" (a slash is converted, never merged); 1 and 2 give one.
      {"a\\\\\\b", "a\\\\\\\\b", true},     // three like four
      {"a\\\\\\b", "a/\\b", true},          // three like slash + backslash
      {"a\\\\\\b", "a\\\\b", false},        // three unlike two
      {"a\\\\b", "a\\b", true},             // two like one
      {"a/\\b", "a\\b", false},             // slash + backslash unlike one
      {"a\\\\\\\\\\b", "a\\\\\\b", false},  // five give three
      {"a//b", "a/\\b", true},
      {"a\\/b", "a//b", true},
      {"walk", "WALK", true},
      {"\xE9t\xE9", "\xC9T\xC9", false},  // bytes 0x80..0xFF keep their value
      {"\xE9t\xE9", "\xE9T\xE9", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NameHash(c.left) == NameHash(c.right), c.same) << c.left << " vs " << c.right;
  }
}

TEST(NameHash, WordsMixedByLength) {
  struct Case {
    std::size_t length;
    int words;
  } cases[] = {{0, 2}, {1, 3}, {4, 3}, {5, 4}, {8, 4}, {252, 65}, {253, 66}, {254, 66}, {255, 66}};
  for (const Case& c : cases) {
    NameHashTrace trace;
    NameHashTraced(std::string(c.length, 'x').c_str(), &trace);
    EXPECT_EQ(trace.words, c.words) << c.length;
    EXPECT_EQ(trace.word[c.words - 2], 0x9BE74448u) << c.length;
    EXPECT_EQ(trace.word[c.words - 1], 0x66F42C48u) << c.length;
  }
}

TEST(NameHash, LongNamesDependOnTheirFirst256NormalisedCharacters) {
  const std::string base(300, 'q');
  std::string changedLate = base;
  changedLate[280] = 'z';
  std::string changedEarly = base;
  changedEarly[200] = 'z';
  EXPECT_EQ(NameHash(base.c_str()), NameHash(changedLate.c_str()));
  EXPECT_NE(NameHash(base.c_str()), NameHash(changedEarly.c_str()));
  // The result is stable and distinct from the 255-character prefix's.
  EXPECT_EQ(NameHash(base.c_str()), NameHash(std::string(300, 'Q').c_str()));
  EXPECT_NE(NameHash(base.c_str()), NameHash(base.substr(0, 255).c_str()));
}

// The slot form reads whole words, past the name's NUL to the slot's end:
// what lies after the NUL must not count, every byte class must be mapped as
// NameHash maps it, and a name with backslashes (pairs merge) or filling the
// whole slot must hash like the same text given to NameHash.
TEST(NameHash, SlotsHashLikeNameHash) {
  std::vector<std::string> names = {
      "",
      "a",
      "walk",
      "actor001_walk_a",
      "Data/Ani/Hero.ANI",
      "DATA\\\\ANI\\HERO.ANI",
      "a\\\\\\b",
      "`az{@AZ[/\x7F\x80\xE1\xFA\xFF",  // the neighbours of each mapped range
      std::string(255, 'q'),
      std::string(256, 'q'),
      std::string(255, 'q') + "\\",
      std::string(200, '/') + std::string(56, '\\'),
  };
  for (std::size_t length = 1; length < 40; ++length) {
    std::string mixed;
    for (std::size_t i = 0; i < length; ++i) mixed += "aZ/\xE9-m"[i % 7];
    names.push_back(mixed);
  }
  // Both forms of the batch hash: the vector one (where this processor has
  // it) and the one every processor runs.
  for (const bool vector : {true, false}) {
    const bool before = testing::AllowVectorNameHash(vector);
    for (const char filler : {'\0', 'x', '\\', '\xFF'}) {
      std::vector<std::vector<char>> slots;
      std::vector<const char*> pointers;
      for (const std::string& name : names) {
        slots.emplace_back(kNameSlotBytes, filler);
        std::memcpy(slots.back().data(), name.data(), name.size());
        if (name.size() < kNameSlotBytes) slots.back()[name.size()] = '\0';
      }
      for (const std::vector<char>& slot : slots) pointers.push_back(slot.data());
      std::vector<std::uint32_t> hashes(names.size());
      NameHashesOfSlots(pointers.data(), pointers.size(), hashes.data());
      for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(hashes[i], NameHash(names[i].c_str()))
            << "name " << i << " (" << names[i].size() << " bytes), filler " << int(filler)
            << (vector ? ", vector form" : ", scalar form");
      }
    }
    testing::AllowVectorNameHash(before);
  }
}

// The vector form runs where the processor has it: sixteen names hash as
// two batches of eight in it, and in none once it is turned off. A dispatch
// that never chose it would leave the results above unchanged.
TEST(NameHash, VectorFormRunsWhereTheProcessorHasIt) {
  if (!kCountsFastPaths) GTEST_SKIP() << "fast paths are counted in builds without NDEBUG";
#if defined(DAI_SCALAR) || !defined(__GNUC__) || !(defined(__x86_64__) || defined(__i386__))
  GTEST_SKIP() << "no vector form in this build";
#else
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "this processor has no AVX2";
  std::vector<std::vector<char>> slots(16, std::vector<char>(kNameSlotBytes, '\0'));
  std::vector<const char*> pointers;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    slots[i][0] = static_cast<char>('A' + i);
    pointers.push_back(slots[i].data());
  }
  std::vector<std::uint32_t> hashes(slots.size());
  const bool before = testing::AllowVectorNameHash(true);
  std::size_t counted = FastPathCount(FastPath::kVectorNameHash);
  NameHashesOfSlots(pointers.data(), pointers.size(), hashes.data());
  EXPECT_EQ(FastPathCount(FastPath::kVectorNameHash), counted + 2);
  testing::AllowVectorNameHash(false);
  counted = FastPathCount(FastPath::kVectorNameHash);
  NameHashesOfSlots(pointers.data(), pointers.size(), hashes.data());
  EXPECT_EQ(FastPathCount(FastPath::kVectorNameHash), counted);
  testing::AllowVectorNameHash(before);
  for (std::size_t i = 0; i < slots.size(); ++i) EXPECT_EQ(hashes[i], NameHash(pointers[i]));
#endif
}

}  // namespace
}  // namespace dai
