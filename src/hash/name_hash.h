// NameHash: the 32-bit key of every look-up table (section names, binary
// entries, pack members, pack files).
//
// The name is normalised first, so the key does not depend on the case of
// ASCII letters, on '/' versus '\', or on doubled backslashes: '/' becomes
// '\', a run of n backslashes becomes ceil(n/2) of them, a-z become A-Z, and
// every other byte (0x80 to 0xFF included) is kept. The normalised text is
// read as up to 64 little-endian words, followed by two end words, and mixed
// into two accumulators with carry-folding multiplications.
//
// Names whose normalised form has 256 characters or more hash by the first
// 256 characters of that form (all 64 words are then in use); no byte beyond
// the name is read.
#ifndef DAI_HASH_NAME_HASH_H_
#define DAI_HASH_NAME_HASH_H_

#include <cstddef>
#include <cstdint>

namespace dai {

// The hash of name; 0 for null. Allocates nothing.
std::uint32_t NameHash(const char* name);

// A name laid out for NameHashesOfSlots: its bytes from the start of a slot
// of kNameSlotBytes bytes, every one of which may be read (and has been
// written), ending at its NUL or at the slot's end.
constexpr std::size_t kNameSlotBytes = 256;

// hashes[i] = NameHash of the name in slots[i], for i < count. Reading whole
// words of the slot, it is several times faster than NameHash, for the
// loaders that hash every section name of an index. Allocates nothing.
void NameHashesOfSlots(const char* const* slots, std::size_t count, std::uint32_t* hashes);

namespace testing {
// Lets NameHashesOfSlots use its vector form where the processor has one
// (the default), or not; returns the previous setting (false where there is
// no vector form), so a test can check both forms.
bool AllowVectorNameHash(bool allowed);
}  // namespace testing

// Test seam: the accumulators after each mixed word.
struct NameHashTrace {
  int words = 0;                // number of words mixed (name words + 2)
  std::uint32_t word[66] = {};  // the words mixed, in order
  std::uint32_t a[66] = {};     // A after each word
  std::uint32_t b[66] = {};     // B after each word
};

// NameHash that also fills trace (when not null).
std::uint32_t NameHashTraced(const char* name, NameHashTrace* trace);

}  // namespace dai

#endif  // DAI_HASH_NAME_HASH_H_
