#include "platform/word_bytes.h"

#include <gtest/gtest.h>

#include <cstring>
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

}  // namespace
}  // namespace dai
