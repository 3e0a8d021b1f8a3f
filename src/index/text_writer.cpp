// WriteAni: a binary index read for conversion written as a text index file.
//
// One section per entry, in file order:
//
//   [name]
//   FrameAmount=n
//   Frame0=path
//   ...
//   (an empty line)
//
// every line ending in a single LF. Each index is checked against its table
// here before the decoders run, so a bad index reports its own code: the
// entry's stem 12; a frame's directory 13, extension 14, stem 15, in that
// order. The output is a temporary file that replaces the target only when
// everything was written; after any failure once it is open the object is
// cleared and the target stays as it was.
#include <cstring>

#include "dai/DaiResult.h"
#include "index/binary_format.h"
#include "index/index_file.h"
#include "index/name_decode.h"
#include "index/writer_output.h"

namespace dai {
namespace {

bool StemIndexValid(const CompactIndex& compact, std::uint16_t stemIndex) {
  return stemIndex == kOneCharName || stemIndex == kTwoCharName ||
         stemIndex < compact.stems.Count();
}

// Writes value in decimal at to (as %d prints a number of 0 or more) and
// returns the number of digits.
std::size_t PutDecimal(char* to, unsigned value) {
  char digits[10];
  std::size_t n = 0;
  do {
    digits[sizeof digits - ++n] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  std::memcpy(to, digits + sizeof digits - n, n);
  return n;
}

// The lines are put together by hand rather than with a formatted print,
// which would cost more than everything else the writer does; the bytes are
// those of "[%s]\n", "FrameAmount=%d\n" and "Frame%d=%s\n".
class LineBuilder {
 public:
  LineBuilder(char* line, std::size_t capacity) : line_(line), capacity_(capacity) {}
  LineBuilder& Text(const char* text) { return Bytes(text, std::strlen(text)); }
  LineBuilder& Bytes(const char* text, std::size_t length) {
    if (length >= capacity_ - length_) {
      fits_ = false;
    } else {
      std::memcpy(line_ + length_, text, length);
      length_ += length;
    }
    return *this;
  }
  // value in decimal, as %d prints a number of 0 or more.
  LineBuilder& Decimal(unsigned value) {
    char digits[10];
    return Bytes(digits, PutDecimal(digits, value));
  }
  bool WriteTo(WriterOutput& out) const { return fits_ && out.Write(line_, length_); }

 private:
  char* line_;
  std::size_t capacity_;
  std::size_t length_ = 0;
  bool fits_ = true;
};

// Records in *stop (when not null) that entry i, frame k, could not be
// written, and returns code.
unsigned long StopAt(TextWriteStop* stop, std::size_t i, int k, unsigned long code) {
  if (stop != nullptr) {
    stop->found = true;
    stop->entry = i;
    stop->frame = k;
  }
  return code;
}

unsigned long WriteEntries(WriterOutput& out, const CompactIndex& compact, TextWriteStop* stop) {
  char name[260];
  // The room a frame path is decoded in, and the longest frame line:
  // "Frame254=", a 511-character path and its LF.
  constexpr std::size_t kPathRoom = 512;
  constexpr std::size_t kLongestFrameLine = 9 + kPathRoom;
  // The longest header line: "[", a 259-character name, "]" and its LF.
  char line[16 + sizeof name];
  for (std::size_t i = 0; i < compact.entries.size(); ++i) {
    const IndexEntry& entry = compact.entries[i];
    if (!StemIndexValid(compact, entry.stemIndex)) return StopAt(stop, i, -1, DAI_E_BAD_ENTRY_NAME);
    unsigned long code =
        DecodeName(&compact, name, sizeof name, entry.stemIndex, entry.firstTail, entry.secondTail);
    if (code != DAI_OK) return StopAt(stop, i, -1, code);
    if (!LineBuilder(line, sizeof line).Text("[").Text(name).Text("]\n").WriteTo(out) ||
        !LineBuilder(line, sizeof line)
             .Text("FrameAmount=")
             .Decimal(entry.frameCount)
             .Text("\n")
             .WriteTo(out)) {
      return DAI_E_CANNOT_OPEN;
    }
    if (entry.frames.size() < entry.frameCount) return StopAt(stop, i, -1, DAI_E_GENERAL);
    for (int j = 0; j < entry.frameCount; ++j) {
      const FrameRef& ref = entry.frames[static_cast<std::size_t>(j)];
      if (ref.directoryIndex >= compact.directories.Count()) {
        return StopAt(stop, i, j, DAI_E_BAD_DIRECTORY);
      }
      if (ref.extensionIndex >= compact.extensions.Count()) {
        return StopAt(stop, i, j, DAI_E_BAD_EXTENSION);
      }
      if (!StemIndexValid(compact, ref.stemIndex)) return StopAt(stop, i, j, DAI_E_BAD_STEM);
      // The line built where it goes, in the output block: "Frame", j,
      // "=", the path decoded in place and the LF.
      unsigned char* room = out.Space(kLongestFrameLine);
      if (room == nullptr) return DAI_E_CANNOT_OPEN;
      char* at = reinterpret_cast<char*>(room);
      std::memcpy(at, "Frame", 5);
      at += 5;
      at += PutDecimal(at, static_cast<unsigned>(j));
      *at++ = '=';
      std::size_t length = 0;
      code = DecodeFramePath(&compact, ref, at, kPathRoom, &length);
      if (code != DAI_OK) return StopAt(stop, i, j, code);
      at += length;
      *at++ = '\n';
      out.Take(static_cast<std::size_t>(at - reinterpret_cast<char*>(room)));
    }
    if (!out.Write("\n", 1)) return DAI_E_CANNOT_OPEN;
  }
  return DAI_OK;
}

}  // namespace

unsigned long CIndexFile::WriteAni(const char* path) { return WriteAni(path, nullptr); }

unsigned long CIndexFile::WriteAni(const char* path, TextWriteStop* stop) {
  if (stop != nullptr) *stop = TextWriteStop();
  if (path == nullptr) return DAI_E_MISSING_ARGUMENT;
  if (!conversionIndex) return DAI_E_GENERAL;
  WriterOutput out;
  unsigned long code = out.Open(path);
  if (code != DAI_OK) return code;
  code = WriteEntries(out, *conversionIndex, stop);
  if (code == DAI_OK) code = out.Commit();
  if (code != DAI_OK) {
    out.Abort();
    Clear();
  }
  return code;
}

}  // namespace dai
