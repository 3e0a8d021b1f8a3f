#include "index/section_encoder.h"

#include <cassert>
#include <cstdint>
#include <cstring>

#include "dai/DaiResult.h"
#include "index/binary_format.h"
#include "platform/endian.h"
#include "platform/fast_path.h"
#include "platform/limits.h"
#include "platform/path_split.h"
#include "platform/word_bytes.h"

namespace dai {

// The section encoder (section_encoder.h).
//
// Two stages per section. AddFrame (or AddFrameLikePrevious) finds the parts
// of each frame path and which of them equal those of the path before, and
// hashes the new ones, asking for their table slots; it only reads.
// EncodeName and EncodeFrames then do the table work in order, with the
// checks of EncodeName and EncodeFramePath in their order, so tables,
// entries and codes are theirs.
//
// Paths of 16 to 64 characters are looked at sixteen bytes at a time, as
// masks (platform/word_bytes.h); the other ways to the same results are taken
// for paths those blocks do not suit.
namespace {

// The longest run of differing bytes the quick split looks at.
constexpr std::size_t kQuickDifference = 16;

}  // namespace

void SectionEncoder::BeginSection(const char* name, std::size_t nameLength) {
  name_ = name;
  nameLength_ = nameLength;
  frames_ = 0;
  if (nameLength > 2 && nameLength <= kMaxNameLength) {
    nameHash_ = StringTable::Hash(name, nameLength - 2);
    compact_->stems.Prefetch(nameHash_);
  }
}

void SectionEncoder::AddFrame(const char* path, std::size_t length) {
  assert(std::memchr(path, '\0', length) == nullptr);
  if (frames_ < static_cast<std::size_t>(kMaxWrittenFrames)) {
    SplitFrame(path, length, &splits_[frames_], true);
  }
  ++frames_;
}

void SectionEncoder::SplitFrame(const char* path, std::size_t length, FrameSplit* out,
                                bool tryQuick) {
  if (tryQuick && havePrevious_ && length == previous_.length && QuickSplit(path, out)) return;
  std::size_t drive = 0;
  std::size_t lead = 0;  // drive and directory
  std::size_t nameEnd = length;
  bool singleByte = false;  // known to hold no byte of 0x80 and above
  // Where the path begins to differ from the one before, once known.
  constexpr std::size_t kUnknown = ~static_cast<std::size_t>(0);
  std::size_t common = kUnknown;
  bool split = false;
  if (length >= kShortestMarked && length <= kLongestMarked) {
    // As the path splitter splits it: the drive is the first two characters
    // when the second is ':' (the first is no NUL: the path holds none), the
    // directory runs to the last separator after it, the extension from the
    // last dot after that. Only a byte of 0x80 and above could start a
    // double-byte character, which the splitter steps over whole.
    std::uint64_t seps = 0, dots = 0, high = 0;
    if (havePrevious_ && previous_.length == length) {
      // The same blocks tell where the path begins to differ from the one
      // before, as the comparison below wants.
      MarkPath(path, previous_.path, length, &seps, &dots, &high, &common);
    } else {
      MarkPath(path, nullptr, length, &seps, &dots, &high, &common);
    }
    if (high == 0) {
      drive = path[1] == ':' ? 2 : 0;
      seps = seps >> drive << drive;
      lead = seps != 0 ? HighestBit(seps) + 1 : drive;
      dots = lead < 64 ? dots >> lead << lead : 0;
      if (dots != 0) nameEnd = HighestBit(dots);
      singleByte = true;
      split = true;
    }
  }
  if (!split) {
    PathSpans spans;
    FindPathSpans(path, length, &spans);
    drive = spans.drive;
    lead = spans.drive + spans.dirLength;
    nameEnd = lead + spans.stemLength;
  }
  const std::size_t dirLength = lead - drive;
  const std::size_t stemLength = nameEnd - lead;
  const std::size_t key = stemLength > 2 ? stemLength - 2 : 0;
  const std::size_t extLength = length - nameEnd;

  // Which parts equal those of the path before: where the two paths begin
  // alike, a part at the same place in both is settled by whether it lies
  // within the common start.
  bool sameDir = false;
  bool sameExt = false;
  bool sameStem = false;
  if (havePrevious_) {
    const Previous& before = previous_;
    if (common == kUnknown) {
      const std::size_t n = length < before.length ? length : before.length;
      if (n >= kShortestMarked && n <= kLongestMarked) {
        common = CommonStartMarked(path, before.path, n);
      } else {
        common = CommonStart(path, length, before.path, before.length);
      }
    }
    if (dirLength == before.lead - before.drive) {
      sameDir = drive == before.drive && common >= drive
                    ? common >= lead
                    : SameBytes(path + drive, before.path + before.drive, dirLength);
    }
    if (extLength == before.length - before.nameEnd) {
      sameExt = SameBytes(path + nameEnd, before.path + before.nameEnd, extLength);
    }
    if (key != 0 && key == before.key) {
      sameStem = lead == before.lead && common >= lead
                     ? common >= lead + key
                     : SameBytes(path + lead, before.path + before.lead, key);
    }
  }
  out->path = path;
  out->length = length;
  out->drive = drive;
  out->lead = lead;
  out->nameEnd = nameEnd;
  out->sameDir = sameDir;
  out->sameExt = sameExt;
  out->sameStem = sameStem;
  if (!sameDir) {
    out->dirHash = StringTable::Hash(path + drive, dirLength);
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
  previous_.key = key;
  previous_.singleByte = singleByte;
}

// A path as long as the one before that differs from it only in characters
// that play no part in its split (nor did those they replace in the split of
// the one before) is split alike: the splitter finds the same drive, last
// separator and extension dot in both. Its parts then equal those before
// unless a differing character lies in them.
bool SectionEncoder::QuickSplit(const char* path, FrameSplit* out) {
  const Previous& before = previous_;
  const std::size_t length = before.length;
  if (length >= kShortestMarked && length <= kLongestMarked) {
    if (!before.singleByte) return false;
    std::uint64_t same = 0;
    std::uint64_t special = 0;
    for (std::size_t at = 0;; at += 16) {
      if (at + 16 > length) at = length - 16;
      same |= Bits(EqualMask16(path + at, before.path + at), at);
      special |= Bits(SplitMask16(path + at), at);
      if (at + 16 >= length) break;
    }
    return TakeMarkedSplit(path, same, special, out);
  }
  std::size_t common = CommonStart(path, length, before.path, length);
  std::size_t last = 0;
  if (common < length) {
    last = LastDifference(path, before.path, length);
    if (last - common >= kQuickDifference || !OrdinaryBetween(path, before.path, common, last)) {
      return false;
    }
  }
  TakeSplit(path, common, last, out);
  return true;
}

// QuickSplit from the masks of a path of 16 to 64 characters: which of its
// bytes equal those of the path before, and which could play a part in its
// split. The split is that of the path before when none of the bytes that
// changed could play a part in the new path's split, and none of those the
// split before rests on changed: its last separator, its extension's dot,
// the drive's ':' (and the character before it). The path before holds no
// byte of 0x80 and above, so neither does the new one: the splitter then
// meets the same separators and dots in both, less those that changed into
// ordinary characters, which were none of the ones that count. Changes may
// lie in several parts at once (a new directory, stem and extension).
inline bool SectionEncoder::TakeMarkedSplit(const char* path, std::uint64_t same,
                                            std::uint64_t special, FrameSplit* out) {
  const Previous& before = previous_;
  const std::size_t length = before.length;
  const std::uint64_t all =
      length == 64 ? ~static_cast<std::uint64_t>(0) : (static_cast<std::uint64_t>(1) << length) - 1;
  const std::uint64_t differ = ~same & all;
  std::size_t common = length;
  std::size_t last = 0;
  if (differ != 0) {
    common = LowestBit(differ);
    last = HighestBit(differ);
    if ((special & differ) != 0) return false;
    const std::size_t lead = before.lead;
    if (lead > before.drive && ((differ >> (lead - 1)) & 1) != 0) return false;
    if (before.nameEnd < length && ((differ >> before.nameEnd) & 1) != 0) return false;
    if (before.drive != 0 && (differ & 3) != 0) return false;
  }
  TakeSplit(path, common, last, out);
  return true;
}

// The split of the path before for path, which first differs from it at
// common and last at last (common == length: not at all).
inline void SectionEncoder::TakeSplit(const char* path, std::size_t common, std::size_t last,
                                      FrameSplit* out) {
  const Previous& before = previous_;
  const std::size_t length = before.length;
  const std::size_t drive = before.drive;
  const std::size_t lead = before.lead;
  const std::size_t nameEnd = before.nameEnd;
  const std::size_t key = before.key;
  const bool identical = common == length;
  out->path = path;
  out->length = length;
  out->drive = drive;
  out->lead = lead;
  out->nameEnd = nameEnd;
  out->sameDir = identical || common >= lead || last < drive;
  out->sameExt = identical || last < nameEnd;
  out->sameStem = key != 0 && (identical || last < lead || common >= lead + key);
  if (!out->sameDir) {
    out->dirHash = StringTable::Hash(path + drive, lead - drive);
    compact_->directories.Prefetch(out->dirHash);
  }
  if (!out->sameStem && key != 0) {
    out->stemHash = StringTable::Hash(path + lead, key);
    compact_->stems.Prefetch(out->stemHash);
  }
  previous_.path = path;
  CountFastPath(FastPath::kSplitOfPathBefore);
}

bool SectionEncoder::AddFrameLikePreviousAtLength(const char* text, bool headSame) {
  const Previous& before = previous_;
  const std::size_t length = before.length;
  const std::size_t tail = length - 16;
  const char* prior = before.path;
  FrameSplit* out = &splits_[frames_];
  if (headSame) {
    const std::uint64_t differs = Bits(~EqualMask16(text + tail, prior + tail) & 0xFFFFu, tail);
    if (TakeMarkedSplit(text, ~differs, Bits(SplitMask16(text + tail), tail), out)) {
      ++frames_;
      CountFastPath(FastPath::kFrameLikePrevious);
      return true;
    }
  } else {
    // The head differs: it must still hold no byte at or below ' ' (the
    // tail holds none). One pass over the blocks tells that, which bytes
    // equal those before and which could play a part in a split: where
    // only characters that play no part in one changed (a new directory and
    // stem of the same shape), the split is still that of the path before.
    std::uint64_t low = 0;
    std::uint64_t same = 0;
    std::uint64_t special = 0;
    for (std::size_t at = 0;; at += 16) {
      if (at + 16 > length) at = length - 16;
      low |= Bits(AtOrBelowSpaceMask16(text + at), at);
      same |= Bits(EqualMask16(text + at, prior + at), at);
      special |= Bits(SplitMask16(text + at), at);
      if (at + 16 >= length) break;
    }
    if (low != 0) return false;
    if (TakeMarkedSplit(text, same, special, out)) {
      ++frames_;
      CountFastPath(FastPath::kFrameLikePrevious);
      return true;
    }
  }
  // The run is the path, but its split is not that of the path before.
  SplitFrame(text, length, out, false);
  ++frames_;
  CountFastPath(FastPath::kFrameLikePrevious);
  return true;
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
  std::size_t index = 0;
  const unsigned long code = compact_->stems.FindOrAppendHashed(name, length - 2, nameHash_,
                                                                kMaxStems, DAI_E_BAD_STEM, &index);
  if (code != DAI_OK) return code;
  entry->stemIndex = static_cast<std::uint16_t>(index);
  entry->firstTail = name[length - 2];
  entry->secondTail = name[length - 1];
  return DAI_OK;
}

inline unsigned long SectionEncoder::EncodeFrame(std::size_t j, FrameRef* ref) {
  const FrameSplit& split = splits_[j];
  const char* path = split.path;
  if (split.sameDir && split.sameExt && split.sameStem) {
    // All three parts are those of the frame before, which was encoded (so
    // none of them is too long): its indices, and this frame's tails.
    ref->directoryIndex = static_cast<std::uint16_t>(dirIndex_);
    ref->extensionIndex = static_cast<std::uint8_t>(extIndex_);
    ref->stemIndex = static_cast<std::uint16_t>(stemIndex_);
    ref->firstTail = path[split.nameEnd - 2];
    ref->secondTail = path[split.nameEnd - 1];
    return DAI_OK;
  }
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
    std::size_t index = 0;
    const unsigned long code = compact_->directories.FindOrAppendHashed(
        path + split.drive, dirLength, split.dirHash, kMaxDirectories, DAI_E_BAD_DIRECTORY, &index);
    if (code != DAI_OK) return code;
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
    std::size_t index = 0;
    const unsigned long code = compact_->stems.FindOrAppendHashed(
        stem, stemLength - 2, split.stemHash, kMaxStems, DAI_E_BAD_STEM, &index);
    if (code != DAI_OK) return code;
    stemIndex_ = index;
  }
  ref->stemIndex = static_cast<std::uint16_t>(stemIndex_);
  ref->firstTail = stem[stemLength - 2];
  ref->secondTail = stem[stemLength - 1];
  return DAI_OK;
}

unsigned long SectionEncoder::EncodeFrames(FrameRef* refs) {
  for (std::size_t j = 0; j < frames_; ++j) {
    refs[j].reserved = 0;
    const unsigned long code = EncodeFrame(j, &refs[j]);
    if (code != DAI_OK) return code;
  }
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
  std::size_t index = 0;
  const unsigned long code = compact_->extensions.FindOrAppendHashed(
      ext, length, StringTable::Hash(ext, length), kMaxExtensions, DAI_E_BAD_EXTENSION, &index);
  if (code != DAI_OK) return code;
  extIndex_ = index;
  recentExt_[1] = recentExt_[0];
  recentExt_[0] = Known{ext, length, index};
  return DAI_OK;
}

}  // namespace dai
