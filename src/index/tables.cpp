#include "index/tables.h"

#include <cassert>
#include <cstring>
#include <utility>

#include "platform/endian.h"
#include "platform/word_bytes.h"

namespace dai {

bool PackedStrings::Append(const char* s, std::size_t len) {
  len = BytesBeforeNul(s, len);
  if (borrowed_ != nullptr) {
    // The borrowed strings are copied first (s may lie among them: the
    // borrowed block stays where it is). A failure after this leaves the
    // same strings, now owned.
    Array<unsigned char> own;
    if (borrowedSize_ > 0xFFFFFFFFu || !own.Reserve(borrowedSize_ + len + 1)) return false;
    (void)own.Append(reinterpret_cast<const unsigned char*>(borrowed_), borrowedSize_);
    text_ = std::move(own);
    borrowed_ = nullptr;
    borrowedSize_ = 0;
  }
  const std::size_t start = text_.size();
  // Offsets are 32 bits wide.
  if (len >= 0xFFFFFFFFu - start) return false;
  // Grow both first (geometrically), so a failure leaves the sequence as it
  // was and nothing below allocates; the text is then copied in once.
  if (offsets_.size() == offsets_.capacity() && !offsets_.Reserve(offsets_.capacity() * 2 + 4)) {
    return false;
  }
  if (text_.capacity() - start < len + 1) {
    const std::size_t grown = text_.capacity() * 2 + 64;
    if (!text_.Reserve(grown > start + len + 1 ? grown : start + len + 1)) return false;
  }
  (void)text_.Resize(start + len + 1);  // within the capacity: cannot fail
  unsigned char* at = text_.data() + start;
  if (len != 0) std::memcpy(at, s, len);
  at[len] = '\0';
  (void)offsets_.PushBack(static_cast<std::uint32_t>(start));  // within the capacity
  return true;
}

bool PackedStrings::Append(const char* s) { return Append(s, std::strlen(s)); }

bool PackedStrings::Reserve(std::size_t strings, std::size_t bytes) {
  return offsets_.Reserve(strings) && text_.Reserve(bytes);
}

void PackedStrings::Borrow(const char* text, std::size_t size, Array<std::uint32_t>&& offsets) {
#if !defined(NDEBUG)
  // The layout the readers rely on: string i at offsets[i], in order, each
  // ending at a NUL before the next (the last at size - 1).
  for (std::size_t i = 0; i < offsets.size(); ++i) {
    const std::size_t end = i + 1 < offsets.size() ? offsets[i + 1] : size;
    assert(offsets[i] < end && end <= size);
    assert(text[end - 1] == '\0');
  }
#endif
  text_.Clear();
  offsets_ = std::move(offsets);
  borrowed_ = text;
  borrowedSize_ = size;
}

void PackedStrings::Clear() {
  text_.Clear();
  offsets_.Clear();
  borrowed_ = nullptr;
  borrowedSize_ = 0;
}

namespace {

constexpr std::uint64_t SlotOf(std::uint32_t index, std::uint32_t hash) {
  return (static_cast<std::uint64_t>(hash) << 32) | (static_cast<std::uint64_t>(index) + 1);
}
constexpr std::uint32_t SlotHash(std::uint64_t slot) {
  return static_cast<std::uint32_t>(slot >> 32);
}
constexpr std::size_t SlotIndex(std::uint64_t slot) {
  return static_cast<std::size_t>(static_cast<std::uint32_t>(slot)) - 1;
}
constexpr bool SlotEmpty(std::uint64_t slot) { return static_cast<std::uint32_t>(slot) == 0; }

}  // namespace

bool StringTable::Append(const char* s, std::size_t len) {
  if (indexed_ && (Count() + 1) * 2 > slots_.size() && !Rehash(slots_.size() * 2 + 16)) {
    return false;
  }
  // A larger index with the same strings is as good as the old one.
  if (!strings_.Append(s, len)) return false;
  if (indexed_) {
    const std::size_t index = Count() - 1;
    InsertSlot(static_cast<std::uint32_t>(index),
               Hash(strings_.Get(index), strings_.Length(index)));
  }
  return true;
}

bool StringTable::Equal(std::size_t index, const char* s, std::size_t len) const {
  return strings_.Length(index) == len && SameBytes(strings_.Get(index), s, len);
}

long StringTable::Find(const char* s, std::size_t len) const {
  if (lastFound_ < Count() && Equal(lastFound_, s, len)) return static_cast<long>(lastFound_);
  if (indexed_) {
    const std::uint32_t hash = Hash(s, len);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
      const std::uint64_t slot = slots_[i];
      if (SlotEmpty(slot)) return -1;
      if (SlotHash(slot) != hash) continue;
      const std::size_t index = SlotIndex(slot);
      if (Equal(index, s, len)) {
        lastFound_ = index;
        return static_cast<long>(index);
      }
    }
  }
  for (std::size_t i = 0; i < Count(); ++i) {
    if (strings_.Length(i) == len && std::memcmp(strings_.Get(i), s, len) == 0) {
      lastFound_ = i;
      return static_cast<long>(i);
    }
  }
  return -1;
}

std::size_t StringTable::FindOrAppend(const char* s, std::size_t len, std::size_t limit) {
  if (lastFound_ < Count() && Equal(lastFound_, s, len)) return lastFound_;
  const bool cut = BytesBeforeNul(s, len) != len;
  if (indexed_ && !cut) return FindOrAppendHashed(s, len, Hash(s, len), limit);
  // No string is stored with a NUL: one that holds a NUL is never found, and
  // is stored cut there.
  const long found = cut ? -1 : Find(s, len);
  if (found >= 0) return static_cast<std::size_t>(found);
  if (Count() >= limit) return kFull;
  if (!Append(s, len)) return kNoMemory;
  const std::size_t index = Count() - 1;
  // The new string is the first of its content, unless it was cut at a NUL:
  // its stored form may then equal an earlier string.
  if (!cut) lastFound_ = index;
  return index;
}

std::size_t StringTable::FindOrAppend(const char* s, std::size_t len, std::uint32_t hash,
                                      std::size_t limit) {
  if (lastFound_ < Count() && Equal(lastFound_, s, len)) return lastFound_;
  return FindOrAppendHashed(s, len, hash, limit);
}

std::size_t StringTable::FindOrAppendHashed(const char* s, std::size_t len, std::uint32_t hash,
                                            std::size_t limit) {
  if (!indexed_) return FindOrAppend(s, len, limit);
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = hash & mask;
  for (;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (SlotEmpty(slot)) break;
    if (SlotHash(slot) == hash && Equal(SlotIndex(slot), s, len)) {
      lastFound_ = SlotIndex(slot);
      return lastFound_;
    }
  }
  const std::size_t index = Count();
  if (index >= limit) return kFull;
  if ((index + 1) * 2 > slots_.size()) {
    // A new slot array, in which the slot is found anew.
    if (!Rehash(slots_.size() * 2 + 16) || !strings_.AppendWithoutNul(s, len)) return kNoMemory;
    InsertSlot(static_cast<std::uint32_t>(index), hash);
  } else {
    if (!strings_.AppendWithoutNul(s, len)) return kNoMemory;
    slots_[i] = SlotOf(static_cast<std::uint32_t>(index), hash);
  }
  lastFound_ = index;
  return index;
}

bool StringTable::EnableIndex() {
  if (indexed_) return true;
  std::size_t slots = 16;
  while (slots < Count() * 2 + 2) slots *= 2;
  if (!Rehash(slots)) return false;
  indexed_ = true;
  return true;
}

bool StringTable::ReserveIndex(std::size_t strings) {
  // The size the growth in FindOrAppend and Append would reach.
  if (!indexed_ || (strings + 1) * 2 <= slots_.size()) return true;
  if (strings > Array<std::uint64_t>::MaxSize() / 4) return false;
  std::size_t slots = slots_.size();
  while ((strings + 1) * 2 > slots) slots *= 2;
  return Rehash(slots);
}

bool StringTable::Rehash(std::size_t slotCount) {
  std::size_t size = 16;
  while (size < slotCount) size *= 2;
  Array<std::uint64_t> fresh;
  if (!fresh.Resize(size)) return false;  // the old index stays
  std::memset(fresh.data(), 0, size * sizeof(std::uint64_t));
  fresh.Swap(slots_);
  const std::size_t mask = slots_.size() - 1;
  if (indexed_) {
    // The old slots hold one string of each content, the first: they move
    // over as they are, without a look at the text.
    for (std::size_t k = 0; k < fresh.size(); ++k) {
      const std::uint64_t slot = fresh[k];
      if (SlotEmpty(slot)) continue;
      std::size_t j = SlotHash(slot) & mask;
      while (!SlotEmpty(slots_[j])) j = (j + 1) & mask;
      slots_[j] = slot;
    }
    return true;
  }
  for (std::size_t i = 0; i < Count(); ++i) {
    // Equal strings keep only the first index: Find must return the first.
    InsertSlot(static_cast<std::uint32_t>(i), Hash(strings_.Get(i), strings_.Length(i)));
  }
  return true;
}

void StringTable::InsertSlot(std::uint32_t index, std::uint32_t hash) {
  const char* s = strings_.Get(index);
  const std::size_t len = strings_.Length(index);
  const std::size_t mask = slots_.size() - 1;
  std::size_t j = hash & mask;
  while (!SlotEmpty(slots_[j])) {
    const std::uint64_t slot = slots_[j];
    if (SlotHash(slot) == hash) {
      const std::size_t other = SlotIndex(slot);
      if (strings_.Length(other) == len && std::memcmp(strings_.Get(other), s, len) == 0) return;
    }
    j = (j + 1) & mask;
  }
  slots_[j] = SlotOf(index, hash);
}

void StringTable::Assign(PackedStrings&& strings) {
  Clear();
  strings_ = std::move(strings);
}

void StringTable::Clear() {
  strings_.Clear();
  slots_.Clear();
  indexed_ = false;
  lastFound_ = kNoString;
}

void DecodeFrameRefs(const unsigned char* bytes, std::size_t n, FrameRef* refs) {
  if (n == 0) return;
  if (kHostIsLittleEndian) {
    std::memcpy(refs, bytes, n * sizeof(FrameRef));
    return;
  }
  for (std::size_t i = 0; i < n; ++i, bytes += 8) {
    refs[i].directoryIndex = LoadLE16(bytes);
    refs[i].extensionIndex = bytes[2];
    refs[i].reserved = bytes[3];
    refs[i].stemIndex = LoadLE16(bytes + 4);
    refs[i].firstTail = static_cast<char>(bytes[6]);
    refs[i].secondTail = static_cast<char>(bytes[7]);
  }
}

void EncodeFrameRefs(const FrameRef* refs, std::size_t n, unsigned char* bytes) {
  if (n == 0) return;
  if (kHostIsLittleEndian) {
    std::memcpy(bytes, refs, n * sizeof(FrameRef));
    return;
  }
  for (std::size_t i = 0; i < n; ++i, bytes += 8) {
    StoreLE16(bytes, refs[i].directoryIndex);
    bytes[2] = refs[i].extensionIndex;
    bytes[3] = refs[i].reserved;
    StoreLE16(bytes + 4, refs[i].stemIndex);
    bytes[6] = static_cast<unsigned char>(refs[i].firstTail);
    bytes[7] = static_cast<unsigned char>(refs[i].secondTail);
  }
}

namespace {

// The first slot of hash in a table of mask + 1 slots. The multiplication
// spreads every bit of the hash into the high bits the slot is taken from.
inline std::size_t FirstSlot(std::uint32_t hash, std::size_t mask) {
  return static_cast<std::size_t>((hash * 0x9E3779B1u) >> 8) & mask;
}

}  // namespace

const LookupEntry* LookupTable::Find(std::uint32_t hash) const {
  if (slots.empty()) return nullptr;
  const std::size_t mask = slots.size() - 1;
  for (std::size_t i = FirstSlot(hash, mask);; i = (i + 1) & mask) {
    const std::uint32_t slot = slots[i];
    if (slot == 0) return nullptr;
    const LookupEntry& entry = entries[slot - 1];
    if (entry.hash == hash) return &entry;
  }
}

bool LookupTable::Finish() {
  // At most half the slots in use, so every probe run ends soon.
  if (entries.size() > 0xFFFFFFFEu) return false;  // slots hold index + 1 in 32 bits
  std::size_t size = 16;
  while (size < entries.size() * 2) size *= 2;
  Array<std::uint32_t> fresh;
  if (!fresh.Resize(size)) return false;  // nothing changed yet
  std::memset(fresh.data(), 0, size * sizeof(std::uint32_t));
  const std::size_t mask = size - 1;
  bool replaced = false;
  for (std::size_t e = 0; e < entries.size(); ++e) {
    const std::uint32_t hash = entries[e].hash;
    std::size_t i = FirstSlot(hash, mask);
    while (fresh[i] != 0 && entries[fresh[i] - 1].hash != hash) i = (i + 1) & mask;
    replaced = replaced || fresh[i] != 0;
    fresh[i] = static_cast<std::uint32_t>(e + 1);
  }
  if (replaced) {
    // Entries that a later one of the same hash replaced go; the rest keep
    // their file order and their slots are set anew.
    std::size_t kept = 0;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      std::size_t i = FirstSlot(entries[e].hash, mask);
      while (entries[fresh[i] - 1].hash != entries[e].hash) i = (i + 1) & mask;
      if (fresh[i] != e + 1) continue;
      fresh[i] = static_cast<std::uint32_t>(kept + 1);
      entries[kept++] = entries[e];
    }
    entries.Truncate(kept);
  }
  slots.Swap(fresh);
  return true;
}

namespace {

long g_aniEntriesExamined = 0;

}  // namespace

std::size_t AniTable::SlotFor(std::uint32_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t i = FirstSlot(hash, mask);
  for (;; i = (i + 1) & mask) {
    const std::uint64_t slot = slots_[i];
    if (SlotEmpty(slot)) return i;
    ++g_aniEntriesExamined;
    if (SlotHash(slot) == hash) return i;
  }
}

const FrameList* AniTable::Find(std::uint32_t hash) const {
  if (slots_.empty()) return nullptr;
  const std::uint64_t slot = slots_[SlotFor(hash)];
  return SlotEmpty(slot) ? nullptr : &entries_[SlotIndex(slot)].frames;
}

const FrameList* AniTable::FindLinear(std::uint32_t hash) const {
  for (const AniEntry& entry : entries_) {
    if (entry.hash == hash) return &entry.frames;
  }
  return nullptr;
}

bool AniTable::Insert(std::uint32_t hash, FrameList** frames) {
  if (!slots_.empty()) {
    const std::uint64_t slot = slots_[SlotFor(hash)];
    if (!SlotEmpty(slot)) {
      *frames = &entries_[SlotIndex(slot)].frames;
      return true;
    }
  }
  const std::size_t index = entries_.size();
  if (index >= 0xFFFFFFFEu) return false;  // slots hold index + 1 in 32 bits
  // The hash grows first and the entry is added next, so that a failure of
  // either leaves the same entries, each found as before.
  if ((index + 1) * 2 > slots_.size() && !Rehash(slots_.size() < 16 ? 16 : slots_.size() * 2)) {
    return false;
  }
  AniEntry entry;
  entry.hash = hash;
  if (!entries_.PushBack(std::move(entry))) return false;
  slots_[SlotFor(hash)] = SlotOf(static_cast<std::uint32_t>(index), hash);
  *frames = &entries_.back().frames;
  return true;
}

bool AniTable::Rehash(std::size_t slotCount) {
  Array<std::uint64_t> fresh;
  if (!fresh.Resize(slotCount)) return false;  // the old hash stays
  std::memset(fresh.data(), 0, slotCount * sizeof(std::uint64_t));
  const std::size_t mask = slotCount - 1;
  for (std::size_t k = 0; k < slots_.size(); ++k) {
    const std::uint64_t slot = slots_[k];
    if (SlotEmpty(slot)) continue;
    std::size_t j = FirstSlot(SlotHash(slot), mask);
    while (!SlotEmpty(fresh[j])) j = (j + 1) & mask;
    fresh[j] = slot;
  }
  slots_.Swap(fresh);
  return true;
}

void AniTable::Clear() {
  entries_.Clear();
  slots_.Clear();
}

namespace testing {

long AniEntriesExamined() { return g_aniEntriesExamined; }

}  // namespace testing

}  // namespace dai
