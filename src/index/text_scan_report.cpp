/*
 * Runs the two index scans of text_scan.h over text held in memory and reports their steps to an
 * observer, with places in the text given as offsets. Each entry point copies the text into the
 * form its scan reads, a padded block or a pack member's stored bytes, and hands the scan a sink
 * that forwards to the observer. The sinks decide nothing about the text, so the code returned and
 * the count are those of the shared scan templates.
 */
#include "index/text_scan_report.h"

#include <cassert>
#include <cstring>

#include "dai/DaiResult.h"
#include "format_config.h"
#include "index/text_scan.h"
#include "index/text_scanner.h"
#include "pack/pack_format.h"
#include "platform/array.h"

namespace dai {
namespace {

// Passes the steps on as offsets into the text; keeps no sections.
class ReportSink {
 public:
  ReportSink(const char* text, PlainScanObserver* observer) : text_(text), observer_(observer) {}

  void Word(const char* word, std::size_t length) { observer_->Word(At(word), length); }
  void CountAt(const char* at) { observer_->CountAt(At(at)); }
  // After a failed match, end is the character that differed: for "FrameAmout=3" the literal
  // "FrameAmount=" matches nine characters, so end lies 9 past the offset given to CountAt.
  void CountRead(unsigned long code, std::int32_t value, const char* end) {
    observer_->CountRead(code, value, At(end));
  }
  void EntryAt(std::int32_t k, const char* at) { observer_->EntryAt(k, At(at)); }
  bool Section(const char*, std::int32_t) { return true; }
  // Declining each entry keeps the scan on its own path through ScanFrame, so that EntryAt and
  // Frame are told for it.
  bool TakeEntry(TextScanner&, const char*, std::size_t) { return false; }
  bool Frame(std::int32_t k, std::int32_t, const char* path, std::size_t length, bool) {
    observer_->Frame(k, At(path), length);
    return true;
  }
  bool EndSection(const TextScanner&) {
    observer_->EndSection();
    return true;
  }

 private:
  // p must point into the block the scanner runs over, not into the caller's text; the block is a
  // byte-for-byte copy, so the offset holds for both.
  std::size_t At(const char* p) const { return static_cast<std::size_t>(p - text_); }

  const char* text_;
  PlainScanObserver* observer_;
};

// A member's bytes as a pack stores them, read as a File.
class StoredBytes final : public File {
 public:
  StoredBytes(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
  std::size_t Read(void* buffer, std::size_t size) override {
    // Testing pos_ first keeps size_ - pos_ from wrapping after a Seek past the end. With 10
    // bytes, pos_ 8 and size 5, n is 2; at the end it is 0.
    const std::size_t n = pos_ < size_ ? (size < size_ - pos_ ? size : size_ - pos_) : 0;
    if (n != 0) std::memcpy(buffer, bytes_ + pos_, n);
    pos_ += n;
    return n;
  }
  // As fgets: at most limit - 1 bytes, up to and including the first LF.
  bool ReadLine(char* buffer, int limit, std::size_t* length) override {
    if (limit <= 0) return false;
    const std::size_t room = static_cast<std::size_t>(limit) - 1;
    // With limit 1 there is room for the NUL only, and the call succeeds with an empty string even
    // at the end.
    if (pos_ >= size_ && room != 0) return false;
    std::size_t n = 0;
    while (n < room && pos_ < size_) {
      const char c = static_cast<char>(bytes_[pos_++]);
      buffer[n++] = c;
      if (c == '\n') break;
    }
    buffer[n] = '\0';
    if (length != nullptr) *length = n;
    return true;
  }
  bool Write(const void*, std::size_t) override { return false; }
  bool Seek(std::int64_t offset) override {
    if (offset < 0) return false;
    pos_ = static_cast<std::size_t>(offset);
    return true;
  }
  std::int64_t Tell() override { return static_cast<std::int64_t>(pos_); }
  std::int64_t Size() override { return static_cast<std::int64_t>(size_); }
  bool Close() override { return true; }

 private:
  const unsigned char* bytes_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// Passes LoadAni's steps on; keeps no table.
class MemberReportSink {
 public:
  explicit MemberReportSink(MemberScanObserver* observer) : observer_(observer) {}
  void Line(const char* text, std::size_t length, std::uint32_t start, const MemberStream& member) {
    // Tell must be asked here, before the next line is read, while the stream stands where reading
    // this line left it.
    const std::int64_t end = member.stream->Tell() - member.start;
    observer_->Line(text, length, start, end > 0 ? static_cast<std::size_t>(end) : 0);
  }
  // name lies in the scan's own buffer, which the next header overwrites: an observer that keeps
  // it must copy it.
  void Header(const char* name) { observer_->Header(name); }
  void CountRead(unsigned long code, std::int32_t value) { observer_->CountRead(code, value); }
  bool Section(const char*) { return true; }
  bool Frame(std::int32_t k, std::int32_t, const char* path, std::size_t length, const char* text) {
    observer_->Frame(k, static_cast<std::size_t>(path - text), length);
    return true;
  }
  void EndSection() { observer_->EndSection(); }

 private:
  MemberScanObserver* observer_;
};

}  // namespace

unsigned long ScanMemberTextForReport(const char* text, std::size_t length,
                                      MemberScanObserver* observer, std::int64_t* count) {
  assert(observer != nullptr && count != nullptr);
  *count = 0;
  // member.size has 32 bits; a greater length would be cut by the cast below.
  if (length > UINT32_MAX) return DAI_E_GENERAL;
  Array<unsigned char> stored;
  if (!stored.Resize(length)) return DAI_E_GENERAL;
  if (length != 0) std::memcpy(stored.data(), text, length);
  // XOR undoes itself, so applying the key bytes here gives the stored form that the member reader
  // turns back into text.
  for (std::size_t i = 0; i < length && i < kScrambledBytes; ++i) {
    stored.data()[i] ^= MemberKeyByte(static_cast<unsigned>(i));
  }
  // StoredBytes only borrows the block, so stored must outlive file, and file the scan.
  StoredBytes file(stored.data(), length);
  MemberStream member;
  member.stream = &file;
  member.start = 0;
  member.size = static_cast<std::uint32_t>(length);
  MemberReportSink sink(observer);
  bool readFailed = false;
  return ScanMemberLines(member, sink, count, &readFailed);
}

unsigned long ScanPlainTextForReport(const char* text, std::size_t length,
                                     PlainScanObserver* observer, std::int64_t* count) {
  assert(observer != nullptr && count != nullptr);
  *count = 0;
  // Cut before anything is told or copied: a 0x1A at offset 2 of 5 bytes leaves a length of 2, and
  // the padding then follows directly.
  length = TextLength(text, length);
  observer->Text(length);
  // The scan reads whole blocks up to the padding after the text.
  Array<char> copy;
  if (!PadText(text, length, &copy)) return DAI_E_GENERAL;
  TextScanner scanner(copy.data(), copy.data() + length, true);
  // Built on the copy, since the scan's pointers lie there.
  ReportSink sink(copy.data(), observer);
  return ScanPlainSections(scanner, sink, count);
}

}  // namespace dai
