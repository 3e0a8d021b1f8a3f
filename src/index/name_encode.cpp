// Encoding of entry names and frame paths into the tables of a binary index
// that is being built.
//
// Every string goes into its table at most once, at the position where it was
// first met; a look-up returns the first string equal byte for byte (letter
// case and the kind of separator count). The tables of a conversion index keep
// a hash index (StringTable::EnableIndex), so each look-up costs the same
// however many strings the table holds; without one the table is searched
// from index 0, with the same answer.
//
// Names the format cannot give back are refused with 15 rather than written:
//  - an empty name: the name encoding has no form for zero characters;
//  - a name longer than 259 characters: no reader can decode it (names are
//    read back into 260 bytes);
//  - a frame path whose directory, extension or stem the path splitter had to
//    cut to 255 characters would read back as a different path; it is refused
//    with the code of the part (directory 13, extension 14, stem 15).
#include <cstdint>
#include <cstring>
#include <new>

#include "dai/DaiResult.h"
#include "index/binary_format.h"
#include "index/name_codec.h"
#include "index/section_encoder.h"
#include "platform/endian.h"
#include "platform/path_split.h"

namespace dai {
namespace {

constexpr std::size_t kMaxNameLength = 259;

// Finds text (len bytes) in table, adding it when new and the table holds
// fewer than limit strings. fullCode when it is full.
unsigned long FindOrAdd(StringTable& table, const char* text, std::size_t len, std::size_t limit,
                        unsigned long fullCode, std::size_t* index) {
  std::size_t found = 0;
  try {
    found = table.FindOrAppend(text, len, limit);
  } catch (const std::bad_alloc&) {
    return DAI_E_GENERAL;
  }
  if (found == StringTable::kFull) return fullCode;
  *index = found;
  return DAI_OK;
}

// EncodeName for a name of length bytes, not necessarily NUL-terminated.
unsigned long EncodeNameOfLength(CompactIndex* compact, const char* name, std::size_t length,
                                 std::uint16_t* stemIndex, char* firstTail, char* secondTail) {
  if (length == 0 || length > kMaxNameLength) return DAI_E_BAD_STEM;
  if (length == 1) {
    *stemIndex = kOneCharName;
    *firstTail = name[0];
    *secondTail = '\0';
    return DAI_OK;
  }
  if (length == 2) {
    *stemIndex = kTwoCharName;
    *firstTail = name[0];
    *secondTail = name[1];
    return DAI_OK;
  }
  std::size_t index = 0;
  const unsigned long code =
      FindOrAdd(compact->stems, name, length - 2, kMaxStems, DAI_E_BAD_STEM, &index);
  if (code != DAI_OK) return code;
  *stemIndex = static_cast<std::uint16_t>(index);
  *firstTail = name[length - 2];
  *secondTail = name[length - 1];
  return DAI_OK;
}

}  // namespace

unsigned long EncodeName(CompactIndex* compact, const char* name, std::uint16_t* stemIndex,
                         char* firstTail, char* secondTail) {
  if (name == nullptr || compact == nullptr || stemIndex == nullptr || firstTail == nullptr ||
      secondTail == nullptr) {
    return DAI_E_GENERAL;
  }
  return EncodeNameOfLength(compact, name, std::strlen(name), stemIndex, firstTail, secondTail);
}

unsigned long EncodeFramePath(CompactIndex* compact, const char* framePath, FrameRef* frameRef) {
  if (framePath == nullptr) return DAI_E_GENERAL;
  return EncodeFramePath(compact, framePath, std::strlen(framePath), frameRef);
}

unsigned long EncodeFramePath(CompactIndex* compact, const char* framePath, std::size_t length,
                              FrameRef* frameRef) {
  if (framePath == nullptr || compact == nullptr || frameRef == nullptr) return DAI_E_GENERAL;
  // The parts are taken where they lie in the path, uncut. A part longer
  // than the 255 characters the path splitter keeps would read back as a
  // different path. The part reported is the first one that reaches 255
  // characters (the splitter's cut length), in the order the parts are encoded.
  PathSpans spans;
  FindPathSpans(framePath, length, &spans);
  const std::size_t fullPart = kPartCapacity - 1;
  if (spans.dirLength > fullPart || spans.extLength > fullPart || spans.stemLength > fullPart) {
    if (spans.dirLength >= fullPart) return DAI_E_BAD_DIRECTORY;
    if (spans.extLength >= fullPart) return DAI_E_BAD_EXTENSION;
    return DAI_E_BAD_STEM;
  }

  std::size_t index = 0;
  unsigned long code = FindOrAdd(compact->directories, spans.dir, spans.dirLength, kMaxDirectories,
                                 DAI_E_BAD_DIRECTORY, &index);
  if (code != DAI_OK) return code;
  frameRef->directoryIndex = static_cast<std::uint16_t>(index);

  code = FindOrAdd(compact->extensions, spans.ext, spans.extLength, kMaxExtensions,
                   DAI_E_BAD_EXTENSION, &index);
  if (code != DAI_OK) return code;
  frameRef->extensionIndex = static_cast<std::uint8_t>(index);

  return EncodeNameOfLength(compact, spans.stem, spans.stemLength, &frameRef->stemIndex,
                            &frameRef->firstTail, &frameRef->secondTail);
}

// ---------------------------------------------------------------------------
// EncodeSections (section_encoder.h).
//
// Two stages per section. The splitter finds the parts of each frame path of
// the section and which of them equal those of the path before, and hashes
// the new ones, asking for their table slots; it only reads. The assigner
// then does the table work in order (the name, then the frames), with the
// checks of EncodeName and EncodeFramePath in their order, so tables,
// entries and codes are theirs.
namespace {

constexpr std::size_t kNoDot = ~static_cast<std::size_t>(0);

inline std::uint64_t LoadWord(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kEveryByte = 0x0101010101010101ull;

// The high bit of each byte of word that equals c, and no other bit.
inline std::uint64_t BytesEqual(std::uint64_t word, unsigned char c) {
  const std::uint64_t x = word ^ (kEveryByte * c);
  return ~(((x & kLowBits) + kLowBits) | x | kLowBits);
}

#if defined(__GNUC__)
constexpr bool kWordScan = kHostIsLittleEndian;
// The byte positions (memory order, little-endian words) of the first and
// of the last flagged byte of a non-zero mask.
inline std::size_t FirstFlagged(std::uint64_t mask) {
  return static_cast<std::size_t>(__builtin_ctzll(mask)) >> 3;
}
inline std::size_t LastFlagged(std::uint64_t mask) {
  return static_cast<std::size_t>(63 - __builtin_clzll(mask)) >> 3;
}
#else
constexpr bool kWordScan = false;
inline std::size_t FirstFlagged(std::uint64_t) { return 0; }
inline std::size_t LastFlagged(std::uint64_t) { return 0; }
#endif

// memcmp(a, b, len) == 0 for the short parts of paths, without a call.
inline bool SameBytes(const char* a, const char* b, std::size_t len) {
  if (len >= 8) {
    for (std::size_t i = 0; i + 8 < len; i += 8) {
      if (LoadWord(a + i) != LoadWord(b + i)) return false;
    }
    return LoadWord(a + len - 8) == LoadWord(b + len - 8);
  }
  if (len >= 4) {
    std::uint32_t x, y, u, v;
    std::memcpy(&x, a, 4);
    std::memcpy(&y, b, 4);
    std::memcpy(&u, a + len - 4, 4);
    std::memcpy(&v, b + len - 4, 4);
    return x == y && u == v;
  }
  for (std::size_t i = 0; i < len; ++i) {
    if (a[i] != b[i]) return false;
  }
  return true;
}

// The length of the longest common start of a (alen bytes) and b (blen).
inline std::size_t CommonStart(const char* a, std::size_t alen, const char* b, std::size_t blen) {
  const std::size_t n = alen < blen ? alen : blen;
  std::size_t i = 0;
  if (kWordScan && n >= 8) {
    for (; i + 8 <= n; i += 8) {
      const std::uint64_t x = LoadWord(a + i) ^ LoadWord(b + i);
      if (x != 0) return i + FirstFlagged(x);
    }
    if (i == n) return n;
    // The last eight bytes; those before i are known to be equal.
    const std::uint64_t x = LoadWord(a + n - 8) ^ LoadWord(b + n - 8);
    return x != 0 ? n - 8 + FirstFlagged(x) : n;
  }
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// True when none of the n bytes at s is 0x80 or above.
inline bool NoHighByte(const char* s, std::size_t n) {
  std::size_t i = 0;
  std::uint64_t high = 0;
  for (; i + 8 <= n; i += 8) high |= LoadWord(s + i);
  for (; i < n; ++i) high |= static_cast<unsigned char>(s[i]);
  return (high & kHighBits) == 0;
}

// Looks at path[from, length) for separators, dots and bytes of 0x80 and
// above: false when it holds a separator or such a byte, else true with *dot
// the position of its last dot (kNoDot when none).
inline bool ScanRest(const char* path, std::size_t from, std::size_t length, std::size_t* dot) {
  *dot = kNoDot;
  if (from == length) return true;
  if (!kWordScan || length < 8) {
    for (std::size_t q = from; q < length; ++q) {
      const unsigned char c = static_cast<unsigned char>(path[q]);
      if (c >= 0x80 || c == '\\' || c == '/') return false;
      if (c == '.') *dot = q;
    }
    return true;
  }
  std::uint64_t marks = 0;
  std::size_t q = from;
  for (; length - q > 8; q += 8) {
    const std::uint64_t word = LoadWord(path + q);
    marks |= (word & kHighBits) | BytesEqual(word, '\\') | BytesEqual(word, '/');
    const std::uint64_t dots = BytesEqual(word, '.');
    if (dots != 0) *dot = q + LastFlagged(dots);
  }
  // The last eight bytes, those before q masked off as NUL (matches nothing).
  const std::uint64_t word =
      LoadWord(path + length - 8) & (~static_cast<std::uint64_t>(0) << (8 * (8 - (length - q))));
  marks |= (word & kHighBits) | BytesEqual(word, '\\') | BytesEqual(word, '/');
  const std::uint64_t dots = BytesEqual(word, '.');
  if (dots != 0) *dot = length - 8 + LastFlagged(dots);
  return marks == 0;
}

}  // namespace

void SectionEncoder::Split(const char* name, std::size_t nameLength, const PathRef* frames,
                           std::size_t count) {
  name_ = name;
  nameLength_ = nameLength;
  if (nameLength > 2 && nameLength <= kMaxNameLength) {
    nameHash_ = StringTable::Hash(name, nameLength - 2);
    compact_->stems.Prefetch(nameHash_);
  }
  if (count > static_cast<std::size_t>(kMaxWrittenFrames)) return;
  for (std::size_t j = 0; j < count; ++j) SplitFrame(frames[j].text, frames[j].length, &splits_[j]);
}

void SectionEncoder::SplitFrame(const char* path, std::size_t length, FrameSplit* out) {
  std::size_t lead = 0;
  std::size_t drive = 0;
  std::size_t dot = kNoDot;
  bool sameLead = false;
  std::size_t common = 0;
  if (havePrevious_) {
    // A path that begins with the previous path's drive and directory is
    // split as that one was up to there (the splitter reads from the start;
    // the drive depends on the first two characters): it has the same drive
    // and directory unless its rest holds a separator. The rest the two share
    // has no separator and, when the previous name had no byte of 0x80 and
    // above, no double-byte character, so only what differs needs a look.
    common = CommonStart(path, length, previous_.path, previous_.length);
    if (common >= previous_.lead && common >= 2 && previous_.singleByteName) {
      std::size_t restDot = kNoDot;
      if (ScanRest(path, common, length, &restDot)) {
        if (restDot != kNoDot) {
          dot = restDot;
          sameLead = true;
        } else if (previous_.dot == kNoDot || previous_.dot < common) {
          dot = previous_.dot;  // the last dot of the shared rest, or none
          sameLead = true;
        }
      }
    }
  }
  bool singleByteName = true;
  if (sameLead) {
    lead = previous_.lead;
    drive = previous_.drive;
  } else {
    PathSpans spans;
    FindPathSpans(path, length, &spans);
    drive = spans.drive;
    lead = spans.drive + spans.dirLength;
    dot = spans.extLength != 0 ? static_cast<std::size_t>(spans.ext - path) : kNoDot;
    singleByteName = NoHighByte(path + lead, length - lead);
  }
  const std::size_t nameEnd = dot != kNoDot ? dot : length;
  const std::size_t stemLength = nameEnd - lead;
  const std::size_t key = stemLength > 2 ? stemLength - 2 : 0;
  const std::size_t extLength = length - nameEnd;
  const bool sameDir =
      sameLead || (havePrevious_ && lead - drive == previous_.lead - previous_.drive &&
                   SameBytes(path + drive, previous_.path + previous_.drive, lead - drive));
  const bool sameExt = havePrevious_ && extLength == previous_.length - previous_.nameEnd &&
                       SameBytes(path + nameEnd, previous_.path + previous_.nameEnd, extLength);
  const bool sameStem = havePrevious_ && key != 0 && key == previous_.key &&
                        ((sameLead && common >= lead + key) ||
                         SameBytes(path + lead, previous_.path + previous_.lead, key));
  out->path = path;
  out->length = length;
  out->drive = drive;
  out->lead = lead;
  out->nameEnd = nameEnd;
  out->sameDir = sameDir;
  out->sameExt = sameExt;
  out->sameStem = sameStem;
  if (!sameDir) {
    out->dirHash = StringTable::Hash(path + drive, lead - drive);
    compact_->directories.Prefetch(out->dirHash);
  }
  if (!sameStem && key != 0) {
    out->stemHash = StringTable::Hash(path + lead, key);
    compact_->stems.Prefetch(out->stemHash);
  }
  havePrevious_ = true;
  previous_.path = path;
  previous_.length = length;
  previous_.drive = drive;
  previous_.lead = lead;
  previous_.nameEnd = nameEnd;
  previous_.dot = dot;
  previous_.key = key;
  previous_.singleByteName = singleByteName;
}

unsigned long SectionEncoder::EncodeName(IndexEntry* entry) {
  const char* name = name_;
  const std::size_t length = nameLength_;
  if (length == 0 || length > kMaxNameLength) return DAI_E_BAD_STEM;
  if (length <= 2) {
    entry->stemIndex = length == 1 ? kOneCharName : kTwoCharName;
    entry->firstTail = name[0];
    entry->secondTail = length == 1 ? '\0' : name[1];
    return DAI_OK;
  }
  const std::size_t index =
      compact_->stems.FindOrAppendHashed(name, length - 2, nameHash_, kMaxStems);
  if (index == StringTable::kFull) return DAI_E_BAD_STEM;
  entry->stemIndex = static_cast<std::uint16_t>(index);
  entry->firstTail = name[length - 2];
  entry->secondTail = name[length - 1];
  return DAI_OK;
}

unsigned long SectionEncoder::EncodeFrame(std::size_t j, FrameRef* ref) {
  const FrameSplit& split = splits_[j];
  const char* path = split.path;
  const std::size_t dirLength = split.lead - split.drive;
  const std::size_t extLength = split.length - split.nameEnd;
  const std::size_t stemLength = split.nameEnd - split.lead;
  const std::size_t fullPart = kPartCapacity - 1;
  if (dirLength > fullPart || extLength > fullPart || stemLength > fullPart) {
    if (dirLength >= fullPart) return DAI_E_BAD_DIRECTORY;
    if (extLength >= fullPart) return DAI_E_BAD_EXTENSION;
    return DAI_E_BAD_STEM;
  }
  if (!split.sameDir) {
    const std::size_t index = compact_->directories.FindOrAppendHashed(
        path + split.drive, dirLength, split.dirHash, kMaxDirectories);
    if (index == StringTable::kFull) return DAI_E_BAD_DIRECTORY;
    dirIndex_ = index;
  }
  ref->directoryIndex = static_cast<std::uint16_t>(dirIndex_);

  if (!split.sameExt) {
    const unsigned long code = Extension(path + split.nameEnd, extLength);
    if (code != DAI_OK) return code;
  }
  ref->extensionIndex = static_cast<std::uint8_t>(extIndex_);

  const char* stem = path + split.lead;
  if (stemLength == 0) return DAI_E_BAD_STEM;
  if (stemLength <= 2) {
    ref->stemIndex = stemLength == 1 ? kOneCharName : kTwoCharName;
    ref->firstTail = stem[0];
    ref->secondTail = stemLength == 1 ? '\0' : stem[1];
    return DAI_OK;
  }
  if (!split.sameStem) {
    const std::size_t index =
        compact_->stems.FindOrAppendHashed(stem, stemLength - 2, split.stemHash, kMaxStems);
    if (index == StringTable::kFull) return DAI_E_BAD_STEM;
    stemIndex_ = index;
  }
  ref->stemIndex = static_cast<std::uint16_t>(stemIndex_);
  ref->firstTail = stem[stemLength - 2];
  ref->secondTail = stem[stemLength - 1];
  return DAI_OK;
}

// Frames often alternate between a few extensions: the two met last are
// compared before the table is asked.
unsigned long SectionEncoder::Extension(const char* ext, std::size_t length) {
  for (const Known& k : recentExt_) {
    if (k.text != nullptr && k.length == length && SameBytes(k.text, ext, length)) {
      extIndex_ = k.index;
      return DAI_OK;
    }
  }
  const std::size_t index = compact_->extensions.FindOrAppendHashed(
      ext, length, StringTable::Hash(ext, length), kMaxExtensions);
  if (index == StringTable::kFull) return DAI_E_BAD_EXTENSION;
  extIndex_ = index;
  recentExt_[1] = recentExt_[0];
  recentExt_[0] = Known{ext, length, index};
  return DAI_OK;
}

unsigned long EncodeSections(const AniSectionList& sections, CompactIndex* compact) {
  compact->entries.reserve(sections.size());
  SectionEncoder encoder(compact);
  PathRef paths[kMaxWrittenFrames];
  for (const AniSection& section : sections) {
    const char* name = section.name.c_str();
    const FrameList& frames = section.frames;
    const std::size_t frameCount = frames.Count();
    if (frameCount <= static_cast<std::size_t>(kMaxWrittenFrames)) {
      // The strings of a list lie back to back, each after the NUL of the one
      // before: a path's length is the distance to the next.
      const char* path = frames.Get(0);
      for (std::size_t j = 0; j < frameCount; ++j) {
        const char* next = j + 1 < frameCount ? frames.Get(j + 1) : nullptr;
        paths[j].text = path;
        paths[j].length =
            next != nullptr ? static_cast<std::size_t>(next - path) - 1 : frames.Length(j);
        path = next;
      }
    }
    encoder.Split(name, std::strlen(name), paths, frameCount);

    compact->entries.emplace_back();
    IndexEntry& entry = compact->entries.back();
    unsigned long code = encoder.EncodeName(&entry);
    if (code != DAI_OK) return code;
    if (frameCount > static_cast<std::size_t>(kMaxWrittenFrames)) return DAI_E_TOO_MANY_FRAMES;
    entry.frameCount = static_cast<std::uint8_t>(frameCount);
    entry.frames.resize(frameCount);  // zeroed: the reserved byte is 0
    FrameRef* refs = entry.frames.data();
    for (std::size_t j = 0; j < frameCount; ++j) {
      code = encoder.EncodeFrame(j, &refs[j]);
      if (code != DAI_OK) return code;
    }
  }
  return DAI_OK;
}

}  // namespace dai
