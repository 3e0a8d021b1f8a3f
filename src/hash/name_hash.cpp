/*
 * Hashes names singly or in batches, with the same result for the same name. A single name is
 * normalised byte by byte into words, which are then mixed. A batch first sends groups of eight
 * through the vector form where it is available and allowed, then groups of four and single names
 * through the scalar form: with AVX2 in use, 21 names go as 16, 4 and 1.
 */
#include "hash/name_hash.h"

#include <cstring>

#include "hash/hash_words.h"
#include "platform/fast_path.h"

namespace dai {

using namespace hash_words;

namespace {}  // namespace

std::uint32_t NameHashTraced(const char* name, NameHashTrace* trace) {
  if (name == nullptr) return 0;
  std::uint32_t normal[kMostWords];
  const int words = NormalWords(name, normal);
  Mixer m;
  for (int i = 0; i < words; ++i) {
    m.Mix(normal[i], i);
    if (trace != nullptr) {
      trace->word[i] = normal[i];
      trace->a[i] = m.a;
      trace->b[i] = m.b;
    }
  }
  // Entries from this count on keep whatever they held before the call.
  if (trace != nullptr) trace->words = words;
  return m.a ^ m.b;
}

std::uint32_t NameHash(const char* name) {
  if (name == nullptr) return 0;
  std::uint32_t normal[kMostWords];
  const int words = NormalWords(name, normal);
  return MixWords(normal, words);
}

namespace {

// NameHashesOfSlots on any processor.
void HashSlotsScalar(const char* const* slots, std::size_t count, std::uint32_t* hashes) {
  // Four names at a time. Mixing one word is a chain of dependent steps (a
  // multiplication, then its carry fold) that leaves the processor waiting;
  // four independent chains, kept in four separate mixers so that they stay
  // in registers, fill the wait.
  std::size_t n = 0;
  for (; n + 4 <= count; n += 4) {
    std::uint32_t w0[kMostWords], w1[kMostWords], w2[kMostWords], w3[kMostWords];
    const int c0 = SlotWords(slots[n], w0);
    const int c1 = SlotWords(slots[n + 1], w1);
    const int c2 = SlotWords(slots[n + 2], w2);
    const int c3 = SlotWords(slots[n + 3], w3);
    // Word counts of 5, 7, 3 and 4 give 3 shared rounds, after which 2, 4, 0 and 1 words are left
    // to mix.
    int common = c0 < c1 ? c0 : c1;
    common = common < c2 ? common : c2;
    common = common < c3 ? common : c3;
    Mixer m0, m1, m2, m3;
    int i = 0;
    for (; i < common; ++i) {
      m0.Mix(w0[i], i);
      m1.Mix(w1[i], i);
      m2.Mix(w2[i], i);
      m3.Mix(w3[i], i);
    }
    // The position carries on from i because it selects the mask; restarting at 0 would give a
    // different hash from NameHash.
    for (int j = i; j < c0; ++j) m0.Mix(w0[j], j);
    for (int j = i; j < c1; ++j) m1.Mix(w1[j], j);
    for (int j = i; j < c2; ++j) m2.Mix(w2[j], j);
    for (int j = i; j < c3; ++j) m3.Mix(w3[j], j);
    hashes[n] = m0.a ^ m0.b;
    hashes[n + 1] = m1.a ^ m1.b;
    hashes[n + 2] = m2.a ^ m2.b;
    hashes[n + 3] = m3.a ^ m3.b;
  }
  for (; n < count; ++n) {
    std::uint32_t normal[kMostWords];
    const int words = SlotWords(slots[n], normal);
    hashes[n] = MixWords(normal, words);
  }
}

#if DAI_NAME_HASH_AVX2
// Read without synchronisation, so it may change only while no other thread is hashing a batch.
bool g_vectorAllowed = true;

bool UseAvx2() {
  static const bool supported = __builtin_cpu_supports("avx2");
  return supported && g_vectorAllowed;
}
#endif

}  // namespace

void NameHashesOfSlots(const char* const* slots, std::size_t count, std::uint32_t* hashes) {
  std::size_t n = 0;
#if DAI_NAME_HASH_AVX2
  if (UseAvx2()) {
    for (; n + 8 <= count; n += 8) {
      HashEightSlots(slots + n, hashes + n);
      CountFastPath(FastPath::kVectorNameHash);
    }
  }
#endif
  // Both pointers advance by n, so each hash keeps the index of its name; n is still 0 when the
  // vector form did not run.
  HashSlotsScalar(slots + n, count - n, hashes + n);
}

namespace testing {

bool AllowVectorNameHash(bool allowed) {
#if DAI_NAME_HASH_AVX2
  const bool before = g_vectorAllowed;
  g_vectorAllowed = allowed;
  return before;
#else
  (void)allowed;
  return false;
#endif
}

}  // namespace testing

static_assert(kMostWords == sizeof(NameHashTrace{}.word) / sizeof(std::uint32_t),
              "the trace holds every word a name can mix");
// SlotWords loads up to kNameBytes bytes straight from the slot, so a smaller slot would be read
// past its end.
static_assert(kNameSlotBytes >= kNameBytes, "a slot holds every byte a name can hash by");

}  // namespace dai
