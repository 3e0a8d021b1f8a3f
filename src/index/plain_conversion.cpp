// The conversion of the text form into the binary form (Ani2Dai), in one
// pass over the text: each section, once read, is encoded (SectionEncoder)
// into the tables and entries of a conversion index, its frame records into
// one block, and the index is written (WriteConversionIndex) into a checked,
// atomic output. No list of the sections is kept in between.
//
// The order of the results is that of reading first and writing after: a
// failure to read the text comes first (with errorLine), then a missing
// output path, then an output that cannot be opened, then the first failure
// of the encoding, then the write's. Running out of memory while encoding
// gives 2 at once.
#include "index/plain_conversion.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>

#include "dai/DaiResult.h"
#include "index/binary_writer.h"
#include "index/section_encoder.h"
#include "index/text_scan.h"
#include "index/text_scanner.h"
#include "index/writer_output.h"
#include "platform/alloc.h"
#include "platform/array.h"
#include "platform/file.h"
#include "platform/word_bytes.h"

namespace dai {
namespace {

// n more records at the end of block, not initialised (the encoder sets
// every byte); *at receives where they start. The block grows by doubling
// until its size is estimated (estimated), and by a quarter after that: the
// whole text is held while it grows, and a doubling of a large block would
// hold the old block, the new one and the text at once. False when the room
// cannot be had (the block is then as it was).
bool AddFrames(Array<FrameRef>& block, std::size_t n, bool estimated, FrameRef** at) {
  const std::size_t size = block.size();
  const std::size_t most = Array<FrameRef>::MaxSize();
  if (n > most - size) return false;
  if (size + n > block.capacity()) {
    const std::size_t capacity = block.capacity();
    const std::size_t grown =
        estimated ? (capacity <= most - capacity / 4 ? capacity + capacity / 4 : most)
                  : (capacity <= (most - 64) / 2 ? capacity * 2 + 64 : most);
    if (!block.Reserve(grown > size + n ? grown : size + n)) return false;
  }
  (void)block.Resize(size + n);  // within the room: cannot fail
  *at = block.data() + size;
  return true;
}

// The sink of the conversion in one pass: each section, once read, encoded
// into compact (when there is one). The first failure of the encoding is
// kept, and nothing is encoded after it; the text is still read to its end, since a section that
// fails to read takes precedence. Running out of memory is not such a
// failure: the step returns false and the conversion ends with 2 at once,
// whatever the rest of the text holds (noMemory() tells it apart).
class EncodeSink : public PlainScanSteps {
 public:
  explicit EncodeSink(CompactIndex* compact) : compact_(compact), encoder_(compact) {}
  unsigned long failed() const { return failed_; }
  bool noMemory() const { return noMemory_; }
  // The frames of the entries encoded, one entry after the other.
  const FrameRef* frameBlock() const { return frameBlock_.data(); }

  bool Section(const char* name, std::int32_t) {
    if (Encoding()) encoder_.BeginSection(name, std::strlen(name));
    return true;
  }
  // The entries of a section's frames are mostly alike: a path as long as
  // the one before, which the encoder can split as that one, is taken in the
  // same pass that finds where it ends.
  bool TakeEntry(TextScanner& scanner, const char* literal, std::size_t literalLength) {
    if (!Encoding()) return false;
    const char* path = scanner.PeekAfterLiteral(literal, literalLength);
    const std::size_t length = encoder_.PreviousLength();
    if (path == nullptr || length == 0 || length > static_cast<std::size_t>(scanner.End() - path) ||
        !IsScanSpace(path[length]) || !encoder_.AddFrameLikePrevious(path)) {
      return false;
    }
    scanner.SkipTo(path + length);
    return true;
  }
  bool Frame(std::int32_t, std::int32_t, const char* path, std::size_t length, bool plain) {
    if (Encoding()) encoder_.AddFrame(path, plain ? length : BytesBeforeNul(path, length));
    return true;
  }
  // The end of a section read by the text scan, which stands at scanner.
  bool EndSection(const TextScanner& scanner) {
    return EndSection(static_cast<std::size_t>(scanner.Position() - scanner.Start()),
                      static_cast<std::size_t>(scanner.End() - scanner.Start()));
  }
  // The end of a section, read bytes of all bytes of the text done. False
  // when the memory ran out.
  bool EndSection(std::size_t read, std::size_t all) {
    if (!Encoding()) return true;
    // The encoder fails with 2 only when the memory ran out.
    failed_ = Encode();
    if (failed_ == DAI_E_GENERAL) noMemory_ = true;
    framesSoFar_ += encoder_.FrameCount();
    if (!noMemory_ && !projected_ && framesSoFar_ >= kFramesBeforeProjection) {
      projected_ = true;
      if (!Project(read, all)) noMemory_ = true;
    }
    return !noMemory_;
  }

 private:
  bool Encoding() const { return compact_ != nullptr && failed_ == DAI_OK; }

  unsigned long Encode() {
    const std::size_t frames = encoder_.FrameCount();
    if (!compact_->entries.PushBack(IndexEntry())) return DAI_E_GENERAL;
    IndexEntry& entry = compact_->entries.back();
    unsigned long code = encoder_.EncodeName(&entry);
    if (code != DAI_OK) return code;
    if (frames > static_cast<std::size_t>(kMaxWrittenFrames)) return DAI_E_TOO_MANY_FRAMES;
    entry.frameCount = static_cast<std::uint8_t>(frames);
    // The frames of every entry in one block, in order, which is all the
    // writer needs: no allocation per section.
    FrameRef* refs = nullptr;
    if (!AddFrames(frameBlock_, frames, projected_, &refs)) return DAI_E_GENERAL;
    return encoder_.EncodeFrames(refs);
  }

  // Once a part of the text is encoded, the directory and stem tables are
  // sized for the strings they will hold at this pace, so that an input of
  // many distinct strings does not grow their indices and text again and
  // again (each growth moves every slot and every byte). Only a matter of
  // speed: a table that grows beyond the estimate grows as before. False
  // when the memory cannot be had, as any other allocation of the
  // conversion.
  //
  // The frame block and the entries are sized the same way, a 32nd over the
  // pace, since they are the largest things made while the text is held;
  // when that room cannot be had they stay as they are and grow as they
  // need.
  static constexpr std::size_t kFramesBeforeProjection = 2048;
  bool Project(std::size_t read, std::size_t all) {
    if (read == 0 || compact_ == nullptr) return true;
    const double pace = static_cast<double>(all) / static_cast<double>(read);
    const double margin = 1.0 + 1.0 / 32;
    const double frames = static_cast<double>(framesSoFar_) * pace * margin;
    if (frames < static_cast<double>(Array<FrameRef>::MaxSize())) {
      (void)frameBlock_.Reserve(static_cast<std::size_t>(frames));
    }
    const double entries = static_cast<double>(compact_->entries.size()) * pace * margin;
    if (entries < static_cast<double>(Array<IndexEntry>::MaxSize())) {
      (void)compact_->entries.Reserve(static_cast<std::size_t>(entries));
    }
    const double scale = pace * 1.125;
    StringTable* tables[] = {&compact_->directories, &compact_->stems};
    for (StringTable* table : tables) {
      const double expected = static_cast<double>(table->Count()) * scale;
      if (expected < 1024) continue;
      const std::size_t strings = expected < 65536 ? static_cast<std::size_t>(expected) : 65536;
      if (!table->ReserveIndex(strings)) return false;
      const std::size_t perString = (table->TextBytes() + table->Count() - 1) / table->Count();
      if (!table->Reserve(strings, perString * strings)) return false;
    }
    return true;
  }

  CompactIndex* compact_;
  SectionEncoder encoder_;
  Array<FrameRef> frameBlock_;
  unsigned long failed_ = DAI_OK;
  bool noMemory_ = false;
  std::size_t framesSoFar_ = 0;
  bool projected_ = false;
};

// The end of a conversion whose sections sink encoded into compact, once
// out is open for outputPath: the first failure of the encoding (out then
// aborts and the target stays as it was), else the write.
unsigned long FinishConversion(WriterOutput& out, const CompactIndex& compact,
                               const char* outputPath, const EncodeSink& sink) {
  if (sink.failed() != DAI_OK) return sink.failed();
  return WriteConversionIndex(out, compact, outputPath, sink.frameBlock());
}

}  // namespace

unsigned long ReadAniTextAndWriteDai(CIndexFile* file, const char* aniPath, const char* daiPath) {
  // The text, read whole.
  file->Clear();
  if (aniPath == nullptr) return DAI_E_MISSING_ARGUMENT;
  std::unique_ptr<File> input;
  unsigned long code = OpenPlainFile(aniPath, &input);
  if (code != DAI_OK) return code;
  Array<char> text;
  std::size_t length = 0;
  code = ReadTextFile(input.get(), &text, &length);
  input.reset();
  if (code != DAI_OK) return code;

  // The scan, each section encoded once read. The index is made first;
  // whether that worked is told after the scan, in the order of reading
  // first and writing after.
  // Running out of memory gives 2 at once, whatever the text holds.
  Owned<CompactIndex> compact;
  const unsigned long made = NewConversionIndex(&compact);
  if (made != DAI_OK) return made;
  EncodeSink sink(compact.get());
  TextScanner scanner(text.data(), text.data() + length, true);
  std::int64_t count = 0;
  code = ScanPlainSections(scanner, sink, &count);
  if (sink.noMemory()) {
    // Only the encoding allocates during the scan: a failure of the writing
    // part, which names no line.
    file->Clear();
    file->errorLine = 0;
    return DAI_E_GENERAL;
  }
  if (code != DAI_OK) {
    file->Clear();
    file->errorLine = CountForErrorLine(count);
    return code;
  }

  // The writing from here: the output is opened before a failure of the
  // encoding is reported.
  if (daiPath == nullptr) return DAI_E_MISSING_ARGUMENT;
  file->conversionIndex = std::move(compact);
  WriterOutput out;
  code = out.Open(daiPath);
  if (code != DAI_OK) return code;
  return FinishConversion(out, *file->conversionIndex, daiPath, sink);
}

}  // namespace dai
