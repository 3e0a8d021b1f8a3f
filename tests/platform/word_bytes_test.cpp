#include "platform/word_bytes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace dai {
namespace {

// Every length the word tricks split on (0 to past 32), at every alignment
// within a word: the copy writes exactly the len bytes, the compare looks at
// exactly them and tells a change in any one of them.
TEST(WordBytes, ShortCopyAndCompareCoverExactlyTheirBytes) {
  std::string source(80, '\0');
  for (std::size_t i = 0; i < source.size(); ++i) source[i] = static_cast<char>('A' + i % 50);
  for (std::size_t offset = 0; offset < 8; ++offset) {
    for (std::size_t len = 0; len <= 40; ++len) {
      const char* from = source.data() + offset;
      char to[64];
      std::memset(to, '#', sizeof to);
      CopyShortBytes(to + offset + 4, from, len);
      for (std::size_t i = 0; i < sizeof to; ++i) {
        const bool inside = i >= offset + 4 && i < offset + 4 + len;
        ASSERT_EQ(to[i], inside ? from[i - offset - 4] : '#')
            << "offset " << offset << ", length " << len << ", byte " << i;
      }

      EXPECT_TRUE(SameBytes(to + offset + 4, from, len)) << len;
      for (std::size_t i = 0; i < len; ++i) {
        to[offset + 4 + i] ^= 1;
        EXPECT_FALSE(SameBytes(to + offset + 4, from, len)) << "length " << len << ", byte " << i;
        to[offset + 4 + i] ^= 1;
      }
      // A byte just outside is no part of it.
      to[offset + 4 + len] ^= 1;
      EXPECT_TRUE(SameBytes(to + offset + 4, from, len)) << len;
    }
  }
}

// The zero-byte marks find the lowest NUL of a word, wherever it lies and
// whatever the bytes above it hold.
TEST(WordBytes, LowestZeroByteOfAWord) {
  for (int at = 0; at < 8; ++at) {
    for (const unsigned char above : {0x00, 0x01, 0x80, 0xFF}) {
      unsigned char bytes[8];
      for (int i = 0; i < 8; ++i)
        bytes[i] = i < at ? static_cast<unsigned char>(0x01 + i * 0x20) : above;
      bytes[at] = 0;
      std::uint64_t w = 0;
      for (int i = 7; i >= 0; --i) w = (w << 8) | bytes[i];
      const std::uint64_t marks = MarkZeroBytes(w);
      ASSERT_NE(marks, 0u);
      EXPECT_EQ(LowestMarkedByte(marks), at) << "above " << static_cast<int>(above);
    }
  }
  EXPECT_EQ(MarkZeroBytes(0x0101010101010101ull), 0u);
  EXPECT_EQ(MarkZeroBytes(0x8080808080808080ull), 0u);
}

// Every sixteen-byte mask equals its plain reference: on every byte value
// at every position (the bytes that mean something to a mask among them:
// whitespace, NUL, separators, dots, ':', 0x7F/0x80/0xFF), and on random
// blocks drawn from those bytes.
TEST(WordBytes, MasksEqualTheirReferences) {
  if (!kVectorBytes) GTEST_SKIP() << "this build runs the references themselves";
  const auto check = [](const unsigned char* a, const unsigned char* b) {
    ASSERT_EQ(EqualMask16(a, b), reference::EqualMask16(a, b));
    ASSERT_EQ(AtOrBelowSpaceMask16(a), reference::AtOrBelowSpaceMask16(a));
    ASSERT_EQ(SeparatorMask16(a), reference::SeparatorMask16(a));
    ASSERT_EQ(DotMask16(a), reference::DotMask16(a));
    ASSERT_EQ(HighMask16(a), reference::HighMask16(a));
    ASSERT_EQ(SplitMask16(a), reference::SplitMask16(a));
  };
  unsigned char a[16];
  unsigned char b[16];
  for (int value = 0; value < 256; ++value) {
    for (int at = 0; at < 16; ++at) {
      std::memset(a, 'q', sizeof a);
      std::memset(b, 'q', sizeof b);
      a[at] = static_cast<unsigned char>(value);
      check(a, b);
      if (::testing::Test::HasFatalFailure()) return;
    }
  }
  const unsigned char telling[] = {0,   '\t', '\n', '\r', ' ',  '!',  '.',  '/', ':',
                                   'A', '\\', 'a',  0x7F, 0x80, 0x81, 0xFE, 0xFF};
  std::mt19937 random(1234);
  for (int round = 0; round < 20000; ++round) {
    for (int i = 0; i < 16; ++i) {
      a[i] = telling[random() % sizeof telling];
      b[i] = random() % 4 == 0 ? telling[random() % sizeof telling] : a[i];
    }
    check(a, b);
    if (::testing::Test::HasFatalFailure()) return;
  }
}

// The references themselves, on one block that holds a byte of each kind.
TEST(WordBytes, ReferenceMasksMarkTheirBytes) {
  const unsigned char block[16] = {'a', ' ',  '\\', '/', '.', ':',  0x80, 0xFF,
                                   0,   '\t', 'Z',  '~', '!', 0x7F, '\r', 'x'};
  unsigned char other[16];
  std::memcpy(other, block, sizeof other);
  other[0] = 'b';
  other[15] = 'y';
  EXPECT_EQ(reference::EqualMask16(block, other), 0x7FFEu);
  EXPECT_EQ(reference::AtOrBelowSpaceMask16(block), (1u << 1) | (1u << 8) | (1u << 9) | (1u << 14));
  EXPECT_EQ(reference::SeparatorMask16(block), (1u << 2) | (1u << 3));
  EXPECT_EQ(reference::DotMask16(block), 1u << 4);
  EXPECT_EQ(reference::HighMask16(block), (1u << 6) | (1u << 7));
  EXPECT_EQ(reference::SplitMask16(block), 0xFCu);
}

// Where the compiler targets SSE2 (every x86 build, the 32-bit one with
// -msse2), the masks are the vector ones unless the build asks for the
// references: a build that silently lost them fails here.
TEST(WordBytes, VectorMasksAreBuiltWhereTheTargetHasThem) {
#if (defined(__x86_64__) || defined(__i386__) || defined(_M_IX86) || defined(_M_X64)) && \
    !defined(DAI_SCALAR)
  EXPECT_TRUE(kVectorBytes);
#elif defined(DAI_SCALAR)
  EXPECT_FALSE(kVectorBytes);
#else
  GTEST_SKIP() << "no vector form for this processor";
#endif
}

}  // namespace
}  // namespace dai
