// The in-memory tables of one index file.
//
//   FrameList       frame paths of one section, frame 0 first
//   AniEntry        one section of a loaded text index: its name's hash, its frames
//   AniTable        AniEntries found by NameHash of the section name through
//                   an open-addressing hash (loaded text index)
//   FrameRef        one encoded frame path, the 8-byte record of the binary form
//   IndexEntry      one section of a binary index
//   StringTable     the directory, extension or stem table of a binary index
//   LookupEntry     one section of a loaded binary index, found by name hash
//   LookupTable     LookupEntries indexed by hash, with one block of frames
//   CompactIndex    a binary index: three string tables and its entries, in
//                   look-up form (table by name hash) or conversion form
//                   (sequence in file order)
//
// Every container is an Array (or built on one) on the allocation seam: an
// operation that needs memory returns false when it cannot have it and
// leaves the container as it was; the readers and writers that fill them
// return code 2 then.
#ifndef DAI_INDEX_TABLES_H_
#define DAI_INDEX_TABLES_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/array.h"
#include "platform/string.h"
#include "platform/word_bytes.h"

namespace dai {

// A sequence of NUL-terminated strings stored back to back in one block, so a
// list of many short paths costs little more than its text. The block is the
// sequence's own, or one it borrows (Borrow): a loaded binary index keeps its
// string tables inside the bytes it read, where the loader packed them.
//
// Borrowing is the one place where a table does not own its strings, and
// its lifetime rule is this: the borrowed bytes are the block of the
// LookupTable of the same CompactIndex (CompactIndex below), which owns
// both; nothing grows or moves that block while the tables borrow from it,
// and the tables go with it (Clear or destruction). Appending to a borrowed
// sequence first copies it into a block of its own.
class PackedStrings {
 public:
  std::size_t Count() const { return offsets_.size(); }
  // The string at index i, or null when i is out of range.
  const char* Get(std::size_t i) const {
    return i < offsets_.size() ? Text() + offsets_[i] : nullptr;
  }
  // Its length (up to its NUL); 0 when i is out of range.
  std::size_t Length(std::size_t i) const {
    if (i >= offsets_.size()) return 0;
    const std::size_t end = i + 1 < offsets_.size() ? offsets_[i + 1] : TextSize();
    return end - offsets_[i] - 1;
  }
  // Appends the first len bytes of s (cut at an embedded NUL, since the strings
  // are used as NUL-terminated text). A borrowed sequence is first copied
  // into a block of its own. False when the memory cannot be had; the
  // sequence is then unchanged.
  [[nodiscard]] bool Append(const char* s, std::size_t len);
  [[nodiscard]] bool Append(const char* s);
  // Append for s known to hold no NUL in its len bytes (text a scan has
  // already looked at): the same result, without the look for one, and
  // without a call while there is room.
  [[nodiscard]] bool AppendWithoutNul(const char* s, std::size_t len) {
    const std::size_t start = text_.size();
    if (borrowed_ == nullptr && offsets_.size() < offsets_.capacity() &&
        text_.capacity() - start > len && start + len < 0xFFFFFFFFu) {
      // Both within their capacity: neither allocates, neither fails.
      (void)text_.Resize(start + len + 1);
      unsigned char* at = text_.data() + start;
      CopyShortBytes(at, s, len);
      at[len] = '\0';
      (void)offsets_.PushBack(static_cast<std::uint32_t>(start));
      return true;
    }
    return Append(s, len);
  }
  // Room for strings strings of bytes bytes of text in all. False when it
  // cannot be had; the strings are kept either way.
  [[nodiscard]] bool Reserve(std::size_t strings, std::size_t bytes);
  // Bytes of text held: every string with its NUL.
  std::size_t TextBytes() const { return TextSize(); }
  // Calls visit(text, length) for each string in order until it returns
  // false; false then, else true.
  template <class Visit>
  bool ForEach(Visit&& visit) const {
    const char* text = Text();
    const std::size_t count = offsets_.size();
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t end = i + 1 < count ? offsets_[i + 1] : TextSize();
      if (!visit(text + offsets_[i], end - offsets_[i] - 1)) return false;
    }
    return true;
  }
  // Makes the sequence the strings at text (size bytes: each string followed
  // by its NUL, string i starting at offsets[i], in order), which the caller
  // keeps alive and unchanged for as long as the sequence uses them.
  void Borrow(const char* text, std::size_t size, Array<std::uint32_t>&& offsets);
  // Releases every string; the storage is released too.
  void Clear();

 private:
  const char* Text() const {
    return borrowed_ != nullptr ? borrowed_ : reinterpret_cast<const char*>(text_.data());
  }
  std::size_t TextSize() const { return borrowed_ != nullptr ? borrowedSize_ : text_.size(); }

  Array<unsigned char> text_;  // owned strings (not initialised beyond its size)
  Array<std::uint32_t> offsets_;
  const char* borrowed_ = nullptr;  // the borrowed block, or null
  std::size_t borrowedSize_ = 0;
};

using FrameList = PackedStrings;

// One section of a loaded text index: the NameHash of its name and its frames.
struct AniEntry {
  std::uint32_t hash = 0;
  FrameList frames;
};

// The sections of a loaded text index, one per name hash, in the order their
// hashes first appeared, found through an open-addressing hash of the name
// hashes, so that a look-up costs the same with a thousand sections or a
// hundred thousand. A section whose name hashes like an earlier one's takes
// that entry over (the loader clears its frames first): the last section of
// a hash answers. FindLinear is the plain search over the entries in order
// that Find must always agree with.
class AniTable {
 public:
  AniTable() = default;
  AniTable(const AniTable&) = delete;
  AniTable& operator=(const AniTable&) = delete;

  const AniEntry* begin() const { return entries_.data(); }
  const AniEntry* end() const { return entries_.data() + entries_.size(); }
  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }

  // The frames of the section of hash, or null.
  const FrameList* Find(std::uint32_t hash) const;
  // The same, by comparing every entry from the first on.
  const FrameList* FindLinear(std::uint32_t hash) const;
  // The frames of hash into *frames, a new empty list when hash is not there
  // yet. The pointer holds until the next Insert. False when the memory
  // cannot be had; the table then holds what it held.
  [[nodiscard]] bool Insert(std::uint32_t hash, FrameList** frames);
  // Releases every entry and the hash.
  void Clear();

 private:
  // Grows the hash to slotCount slots (a power of two). False when the memory
  // cannot be had; the old hash then stays.
  bool Rehash(std::size_t slotCount);
  // The slot holding hash, or the free slot where it would go.
  std::size_t SlotFor(std::uint32_t hash) const;

  Array<AniEntry> entries_;
  // Linear probing, at most half full: each slot holds the entry index + 1
  // in its low half (0 = free) and the entry's hash in its high half, so a
  // probe reads no entry but the one it finds.
  Array<std::uint64_t> slots_;
};

// One frame reference, laid out exactly as the binary file stores it, so the
// references of an entry are read and written as one block (on a
// little-endian host; see endian.h).
struct FrameRef {
  std::uint16_t directoryIndex;
  std::uint8_t extensionIndex;
  std::uint8_t reserved;
  std::uint16_t stemIndex;  // 0xFFFF: one-character name; 0xFFFE: two characters
  char firstTail;
  char secondTail;
};
static_assert(sizeof(FrameRef) == 8, "FrameRef must be the 8-byte file record");
static_assert(offsetof(FrameRef, directoryIndex) == 0, "FrameRef layout");
static_assert(offsetof(FrameRef, extensionIndex) == 2, "FrameRef layout");
static_assert(offsetof(FrameRef, reserved) == 3, "FrameRef layout");
static_assert(offsetof(FrameRef, stemIndex) == 4, "FrameRef layout");
static_assert(offsetof(FrameRef, firstTail) == 6, "FrameRef layout");
static_assert(offsetof(FrameRef, secondTail) == 7, "FrameRef layout");

// Decodes n 8-byte file records into refs, and back. On a little-endian host
// this is one block copy.
void DecodeFrameRefs(const unsigned char* bytes, std::size_t n, FrameRef* refs);
void EncodeFrameRefs(const FrameRef* refs, std::size_t n, unsigned char* bytes);

struct IndexEntry {
  std::uint8_t frameCount = 0;  // unscrambled
  std::uint16_t stemIndex = 0;
  char firstTail = 0;
  char secondTail = 0;
  Array<FrameRef> frames;  // frameCount records
};

// A string table of a binary index. Strings are found by position; the
// encoders also find them by content through an optional hash index, which
// gives the same answer as a linear search from index 0 (the first equal
// string) in constant time.
class StringTable {
 public:
  std::size_t Count() const { return strings_.Count(); }
  const char* Get(std::size_t i) const { return strings_.Get(i); }
  std::size_t Length(std::size_t i) const { return strings_.Length(i); }
  // Appends s (len bytes). False when the memory cannot be had; the table is
  // then unchanged.
  [[nodiscard]] bool Append(const char* s, std::size_t len);
  // Append for s known to hold no NUL in its len bytes (a reader that has
  // found where each string ends): without a second look for one.
  [[nodiscard]] bool AppendWithoutNul(const char* s, std::size_t len) {
    return indexed_ ? Append(s, len) : strings_.AppendWithoutNul(s, len);
  }
  [[nodiscard]] bool Reserve(std::size_t strings, std::size_t bytes) {
    return strings_.Reserve(strings, bytes);
  }
  std::size_t TextBytes() const { return strings_.TextBytes(); }
  template <class Visit>
  bool ForEach(Visit&& visit) const {
    return strings_.ForEach(visit);
  }
  // Makes the table the strings of strings (a borrowed sequence, say),
  // without a hash index.
  void Assign(PackedStrings&& strings);
  // Index of the first string equal to s (len bytes, byte for byte), or -1.
  long Find(const char* s, std::size_t len) const;
  // Find, and when s is not there and the table holds fewer than limit
  // strings, Append; the index of the string either way, or kFull when s is
  // new and the table holds limit strings. With a hash index the string is
  // hashed and probed once for both. kNoMemory when the memory cannot be
  // had; then the table is unchanged.
  static constexpr std::size_t kFull = ~static_cast<std::size_t>(0);
  static constexpr std::size_t kNoMemory = ~static_cast<std::size_t>(1);
  std::size_t FindOrAppend(const char* s, std::size_t len, std::size_t limit);
  // The hash of s that the index files it under. An encoder that knows its
  // next strings hashes them early and asks for their slots (Prefetch) while
  // it works on the ones before, then looks them up with FindOrAppendHashed.
  static std::uint32_t Hash(const char* s, std::size_t len) {
    // Eight bytes at a time, the last word overlapping the one before (the
    // length, mixed in first, tells such strings apart), then a final mix so
    // that the low bits the slot is taken from depend on every byte.
    constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;
    std::uint64_t h = (len + 1) * kMultiplier;
    if (len >= 8) {
      const char* last = s + len - 8;
      std::uint64_t w;
      for (; s < last; s += 8) {
        std::memcpy(&w, s, 8);
        h = (h ^ w) * kMultiplier;
        h ^= h >> 29;
      }
      std::memcpy(&w, last, 8);
      h = (h ^ w) * kMultiplier;
    } else if (len >= 4) {
      std::uint32_t first, last;
      std::memcpy(&first, s, 4);
      std::memcpy(&last, s + len - 4, 4);
      h = (h ^ (first | (static_cast<std::uint64_t>(last) << 32))) * kMultiplier;
    } else if (len > 0) {
      const auto byte = [s](std::size_t i) {
        return static_cast<std::uint64_t>(static_cast<unsigned char>(s[i]));
      };
      h = (h ^ (byte(0) | (byte(len / 2) << 8) | (byte(len - 1) << 16))) * kMultiplier;
    }
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    return static_cast<std::uint32_t>(h);
  }
  // Asks for the first slot of hash to be brought into the cache; changes
  // nothing.
  void Prefetch(std::uint32_t hash) const {
#if defined(__GNUC__)
    if (!slots_.empty()) __builtin_prefetch(slots_.data() + (hash & (slots_.size() - 1)));
#else
    (void)hash;
#endif
  }
  // FindOrAppend with hash = Hash(s, len) already known, for s that holds
  // no NUL in its len bytes.
  std::size_t FindOrAppend(const char* s, std::size_t len, std::uint32_t hash, std::size_t limit);
  // The same without the look at the string found last (for an encoder that
  // knows s differs from it), for s that holds no NUL in its len bytes (the
  // encoders' text).
  std::size_t FindOrAppendHashed(const char* s, std::size_t len, std::uint32_t hash,
                                 std::size_t limit);
  // Keeps a hash index from now on, so Find no longer searches linearly.
  // False when the memory cannot be had; the table is then as it was.
  [[nodiscard]] bool EnableIndex();
  // Makes the index (when kept) large enough for strings strings, so that
  // adding up to that many grows it no more: for an encoder that can tell
  // roughly how many are coming. Changes no answer. False when the memory
  // cannot be had; the table then holds what it held.
  [[nodiscard]] bool ReserveIndex(std::size_t strings);
  void Clear();

 private:
  bool Rehash(std::size_t slotCount);
  void InsertSlot(std::uint32_t index, std::uint32_t hash);
  bool Equal(std::size_t index, const char* s, std::size_t len) const;

  PackedStrings strings_;
  bool indexed_ = false;
  // Open addressing: each slot holds the string index + 1 in its low half
  // (0 = empty) and the string's hash in its high half, so a probe that meets
  // another string rarely has to look at that string's text.
  Array<std::uint64_t> slots_;
  // The string found (or added as new) last, which is the first of its
  // content (strings are only appended), compared first: consecutive frame
  // paths mostly share their directory, extension and stem. kNoString when
  // none.
  static constexpr std::size_t kNoString = ~static_cast<std::size_t>(0);
  mutable std::size_t lastFound_ = kNoString;
};

// One entry of the look-up form: its name fields, the NameHash of its name,
// and where its frameCount 8-byte frame records start in the table's block.
struct LookupEntry {
  std::uint32_t hash = 0;
  std::uint32_t recordOffset = 0;
  std::uint16_t stemIndex = 0;
  std::uint8_t frameCount = 0;  // unscrambled
  char firstTail = 0;
  char secondTail = 0;
};

// The entries of a loaded binary index, one per name hash, in file order,
// found through an open-addressing index of their hashes. The frame records
// stay as the file stores them, in one block (the loader keeps the member's
// bytes there, so loading copies no frame), and are decoded when a section is
// looked up. The loader appends entries in file order and then calls Finish.
class LookupTable {
 public:
  const LookupEntry* begin() const { return entries.data(); }
  const LookupEntry* end() const { return entries.data() + entries.size(); }
  std::size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
  // The entry of hash, or null. Sees only the entries of the last Finish.
  const LookupEntry* Find(std::uint32_t hash) const;
  // The frame records of entry (frameCount * 8 bytes, as stored), or null
  // when the block does not hold them all.
  const unsigned char* Records(const LookupEntry& entry) const {
    const std::size_t bytes = static_cast<std::size_t>(entry.frameCount) * sizeof(FrameRef);
    if (entry.recordOffset > block.size() || bytes > block.size() - entry.recordOffset) {
      return nullptr;
    }
    return block.data() + entry.recordOffset;
  }
  // Of entries with equal hashes keeps only the last in file order, and
  // indexes the rest by hash. False when the memory cannot be had; then the
  // entries are as they were.
  [[nodiscard]] bool Finish();
  Array<LookupEntry> entries;
  Array<unsigned char> block;  // holds the frame records the entries point at
  Array<std::uint32_t> slots;  // entry index + 1; 0 = empty; a power of two
};

// A binary index. In the look-up form (LoadInx) the three tables borrow
// their strings from lookup.block, which holds the member's bytes as read:
// the block is filled once, before the tables borrow from it, and never
// resized after. The tables only keep pointers into it, never read in their
// destructors, and Clear or the destruction of the index drops both.
struct CompactIndex {
  StringTable stems;
  StringTable extensions;
  StringTable directories;
  LookupTable lookup;         // look-up form (LoadInx)
  Array<IndexEntry> entries;  // conversion form (ReadDai, the text conversion)
};

namespace testing {

// Entries whose hash an AniTable look-up (Find or Insert) compared with the one it looked for,
// since the process started.
long AniEntriesExamined();

}  // namespace testing
}  // namespace dai

#endif  // DAI_INDEX_TABLES_H_
