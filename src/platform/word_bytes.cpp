/*
 * Builds sixteen-byte masks one byte at a time: each public function hands MaskOf a predicate,
 * which gets the byte and its index and decides that one bit.
 */
#include "platform/word_bytes.h"

namespace dai {
namespace reference {
namespace {

// The mask of the sixteen bytes at p for which test holds.
template <class Test>
unsigned MaskOf(const void* p, Test test) {
  const unsigned char* bytes = static_cast<const unsigned char*>(p);
  unsigned mask = 0;
  for (unsigned i = 0; i < 16; ++i) {
    // Bytes starting "a.b." with no later dot give DotMask16 bits 1 and 3, so 2 + 8 = 0xA.
    if (test(bytes[i], i)) mask |= 1u << i;
  }
  return mask;
}

bool IsSeparator(unsigned char c) { return c == '\\' || c == '/'; }

}  // namespace

unsigned EqualMask16(const void* a, const void* b) {
  const unsigned char* other = static_cast<const unsigned char*>(b);
  return MaskOf(a, [other](unsigned char c, unsigned i) { return c == other[i]; });
}

unsigned AtOrBelowSpaceMask16(const void* p) {
  // The byte is unsigned, so 0x80 and above compare greater than a space; as signed chars they
  // would be negative and match.
  return MaskOf(p, [](unsigned char c, unsigned) { return c <= ' '; });
}

unsigned SeparatorMask16(const void* p) {
  return MaskOf(p, [](unsigned char c, unsigned) { return IsSeparator(c); });
}

unsigned DotMask16(const void* p) {
  return MaskOf(p, [](unsigned char c, unsigned) { return c == '.'; });
}

unsigned HighMask16(const void* p) {
  return MaskOf(p, [](unsigned char c, unsigned) { return c >= 0x80; });
}

unsigned SplitMask16(const void* p) {
  return MaskOf(p, [](unsigned char c, unsigned) {
    return IsSeparator(c) || c == '.' || c == ':' || c >= 0x80;
  });
}

}  // namespace reference
}  // namespace dai
