// The writing of a conversion index in the binary file layout
// (binary_format.h): the three tables, strings in the order first met
// (section by section, the name, then each frame's directory, extension and
// stem), then the entries. plain_conversion.cpp builds the index.
#include "index/binary_writer.h"

#include <cstdint>
#include <cstring>

#include "dai/DaiResult.h"
#include "index/binary_format.h"
#include "index/writer_output.h"
#include "platform/ascii_case.h"
#include "platform/endian.h"
#include "platform/path_split.h"
#include "platform/word_bytes.h"

namespace dai {
namespace {

bool WriteTable(WriterOutput& out, const StringTable& table) {
  return table.ForEach([&out](const char* text, std::size_t length) {
    // Encoded strings are at most 257 characters (names of up to 259, parts
    // of up to 255), so the record length always fits.
    if (length + 1 > 0xFFFF) return false;
    // The record (its length, the string and its NUL) straight into the
    // block when it fits there, as most do.
    if (unsigned char* at = out.Room(length + 3)) {
      StoreLE16(at, static_cast<std::uint16_t>(length + 1));
      CopyShortBytes(at + 2, text, length + 1);
      return true;
    }
    return out.Write16(static_cast<std::uint16_t>(length + 1)) && out.Write(text, length + 1);
  });
}

// Writes compact in the file layout; key is the frame-count key. The frames
// of the entries are their own, or those of frameBlock (when not null),
// frameCount of them for each entry in turn.
bool WriteIndex(WriterOutput& out, const CompactIndex& compact, const FrameRef* frameBlock,
                const char* key, std::size_t keyLength) {
  out.Write(kDaiMagic, sizeof kDaiMagic);
  out.Write32(kDaiVersion);
  out.Write16(static_cast<std::uint16_t>(compact.directories.Count()));
  if (!WriteTable(out, compact.directories)) return false;
  out.Write8(static_cast<std::uint8_t>(compact.extensions.Count()));
  if (!WriteTable(out, compact.extensions)) return false;
  out.Write16(static_cast<std::uint16_t>(compact.stems.Count()));
  if (!WriteTable(out, compact.stems)) return false;
  out.Write32(static_cast<std::uint32_t>(compact.entries.size()));

  unsigned char refs[kMaxWrittenFrames * kFrameRefSize];
  std::uint32_t ordinal = 0;
  for (const IndexEntry& entry : compact.entries) {
    unsigned char head[kEntryHeaderSize];
    head[0] = ScrambleFrameCount(entry.frameCount, ordinal, key, keyLength);
    StoreLE16(head + 1, entry.stemIndex);
    head[3] = static_cast<unsigned char>(entry.firstTail);
    head[4] = static_cast<unsigned char>(entry.secondTail);
    ++ordinal;
    const FrameRef* frames = entry.frames.data();
    if (frameBlock != nullptr) {
      frames = frameBlock;
      frameBlock += entry.frameCount;
    }
    // The record straight into the block when it fits there, as most do.
    const std::size_t refBytes = entry.frameCount * kFrameRefSize;
    if (unsigned char* at = out.Room(sizeof head + refBytes)) {
      std::memcpy(at, head, sizeof head);
      EncodeFrameRefs(frames, entry.frameCount, at + sizeof head);
      continue;
    }
    if (!out.Write(head, sizeof head)) return false;
    EncodeFrameRefs(frames, entry.frameCount, refs);
    if (!out.Write(refs, refBytes)) return false;
  }
  return out.ok();
}

}  // namespace

unsigned long NewConversionIndex(Owned<CompactIndex>* index) {
  index->reset();
  *index = MakeOwned<CompactIndex>();
  if (!*index) return DAI_E_GENERAL;
  const bool indexed = (*index)->directories.EnableIndex() && (*index)->extensions.EnableIndex() &&
                       (*index)->stems.EnableIndex();
  return indexed ? DAI_OK : DAI_E_GENERAL;
}

unsigned long WriteConversionIndex(WriterOutput& out, const CompactIndex& compact,
                                   const char* outputPath, const FrameRef* frameBlock) {
  PathParts parts;
  SplitPath(outputPath, &parts);
  AsciiUpper(parts.stem);
  if (!WriteIndex(out, compact, frameBlock, parts.stem, std::strlen(parts.stem))) {
    return out.ok() ? DAI_E_GENERAL : DAI_E_CANNOT_OPEN;
  }
  return out.Commit();
}

}  // namespace dai
