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
#include "index/name_encode.h"

#include <cstdint>
#include <cstring>

#include "dai/DaiResult.h"
#include "index/binary_format.h"
#include "platform/limits.h"
#include "platform/path_split.h"
#include "platform/word_bytes.h"

namespace dai {
namespace {

// Finds text (len bytes) in table, adding it when new and the table holds
// fewer than limit strings: StringTable::FindOrAppend, with hash given when
// text holds no NUL and hash is its StringTable::Hash.
unsigned long FindOrAdd(StringTable& table, const char* text, std::size_t len,
                        const std::uint32_t* hash, std::size_t limit, unsigned long fullCode,
                        std::size_t* index) {
  return hash != nullptr ? table.FindOrAppend(text, len, *hash, limit, fullCode, index)
                         : table.FindOrAppend(text, len, limit, fullCode, index);
}

// The hash the stem table files the stem of a name of length bytes under
// (0 for the short forms, which have none).
inline std::uint32_t StemHash(const char* name, std::size_t length) {
  return length > 2 && length <= kMaxNameLength ? StringTable::Hash(name, length - 2) : 0;
}

// EncodeName for a name of length bytes holding no NUL, not necessarily
// NUL-terminated; stemHash is StemHash(name, length).
unsigned long EncodeNameOfLength(CompactIndex* compact, const char* name, std::size_t length,
                                 std::uint32_t stemHash, std::uint16_t* stemIndex, char* firstTail,
                                 char* secondTail) {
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
      FindOrAdd(compact->stems, name, length - 2, &stemHash, kMaxStems, DAI_E_BAD_STEM, &index);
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
  const std::size_t length = std::strlen(name);
  return EncodeNameOfLength(compact, name, length, StemHash(name, length), stemIndex, firstTail,
                            secondTail);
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

  // The directory's and the stem's slots are asked for before either is
  // looked up: in tables too large for the cache a new path then waits for
  // the two together, not one after the other.
  const std::uint32_t dirHash = StringTable::Hash(spans.dir, spans.dirLength);
  const std::uint32_t stemHash = StemHash(spans.stem, spans.stemLength);
  compact->directories.Prefetch(dirHash);
  compact->stems.Prefetch(stemHash);

  std::size_t index = 0;
  unsigned long code = FindOrAdd(compact->directories, spans.dir, spans.dirLength, &dirHash,
                                 kMaxDirectories, DAI_E_BAD_DIRECTORY, &index);
  if (code != DAI_OK) return code;
  frameRef->directoryIndex = static_cast<std::uint16_t>(index);

  code = FindOrAdd(compact->extensions, spans.ext, spans.extLength, nullptr, kMaxExtensions,
                   DAI_E_BAD_EXTENSION, &index);
  if (code != DAI_OK) return code;
  frameRef->extensionIndex = static_cast<std::uint8_t>(index);

  return EncodeNameOfLength(compact, spans.stem, spans.stemLength, stemHash, &frameRef->stemIndex,
                            &frameRef->firstTail, &frameRef->secondTail);
}

}  // namespace dai
