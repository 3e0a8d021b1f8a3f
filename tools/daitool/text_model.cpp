// The readings of the two text readers (see text_model.h), built from the
// steps the library's own scans report (index/text_scan_report.h): the tool
// adds lines and the texts its messages quote, and scans nothing itself.
#include "text_model.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

#include "dai/DaiResult.h"
#include "format_config.h"
#include "index/text_scan_report.h"

namespace daitool {
namespace {

bool IsBlank(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Line numbers (from 1) of byte offsets in the plain file. The scans ask in
// file order, so a cursor that counts the line ends between one offset and
// the next answers in time linear in the file and keeps nothing per line.
class LineMap {
 public:
  explicit LineMap(std::string_view bytes) : bytes_(bytes) {}
  // 1 + the line ends before offset (offsets past the end count them all).
  long LineOf(std::size_t offset) const {
    if (offset > bytes_.size()) offset = bytes_.size();
    const char* data = bytes_.data();
    while (pos_ < offset) {
      const void* end = std::memchr(data + pos_, '\n', offset - pos_);
      if (end == nullptr) {
        pos_ = offset;
        break;
      }
      ++line_;
      pos_ = static_cast<std::size_t>(static_cast<const char*>(end) - data) + 1;
    }
    while (pos_ > offset) {
      --pos_;
      if (data[pos_] == '\n') --line_;
    }
    return line_;
  }

 private:
  std::string_view bytes_;
  mutable std::size_t pos_ = 0;  // line_ is 1 + the line ends before pos_
  mutable long line_ = 1;
};

std::string Trimmed(std::string_view text) {
  std::size_t a = 0;
  std::size_t b = text.size();
  while (a < b && IsBlank(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && IsBlank(static_cast<unsigned char>(text[b - 1]))) --b;
  return std::string(text.substr(a, b - a));
}

// ---------------------------------------------------------------------------
// The member line read, over the member's bytes as a pack stores them.

struct Delivered {
  std::string text;   // descrambled, without a trailing CR LF
  long line = 0;      // file line of its first byte
  long lastLine = 0;  // file line of its last byte
};

void Fail(ModelReading* r, unsigned long code, long count, long line, const std::string& text,
          long headerLine) {
  r->code = code;
  r->lastIncomplete = code != 6;
  r->errorLine = count;
  r->failLine = line;
  r->failText = text;
  r->failHeaderLine = headerLine;
}

// Where a collector's sections go: into the reading, or out to a sink one
// section late, since whether the last one failed is known only at the end.
class Sections {
 public:
  Sections(ModelReading* r, const ModelSectionSink* each) : r_(r), each_(each) {}
  void Add(const ModelSection& section) {
    if (each_ == nullptr || !*each_) {
      r_->sections.push_back(section);
      return;
    }
    if (pending_) (*each_)(held_, false);
    held_ = section;
    pending_ = true;
  }
  // Once the reading is complete.
  void Finish() {
    if (pending_) (*each_)(held_, r_->lastIncomplete);
    pending_ = false;
  }
  bool Streaming() const { return each_ != nullptr && *each_; }

 private:
  ModelReading* r_;
  const ModelSectionSink* each_;
  ModelSection held_;
  bool pending_ = false;
};

}  // namespace

std::vector<std::string> SplitLines(const std::string& bytes) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string::npos) end = bytes.size();
    std::string line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

namespace {

// Builds the in-pack loader's reading from the steps the library's own scan
// reports (text_scan_report.h), with lines for messages.
class MemberCollector : public dai::MemberScanObserver {
 public:
  MemberCollector(std::string_view bytes, const ModelSectionSink* each)
      : out_(&r, each), lines_(bytes) {}

  void Line(const char* text, std::size_t length, std::size_t offset, std::size_t end) override {
    last_.text.assign(text, length);
    last_.line = lines_.LineOf(offset);
    last_.lastLine = lines_.LineOf(end - 1);
    if (first_) {
      r.firstLine = last_.text;
      r.firstLineLastLine = last_.lastLine;
      first_ = false;
    }
    fresh_ = true;
  }
  void Header(const char* name) override {
    header_ = last_;
    section_ = ModelSection();
    section_.name = name;
    section_.headerText = last_.text;
    section_.headerLine = last_.line;
    section_.lastLine = last_.lastLine;
    open_ = true;
    fresh_ = false;
  }
  void CountRead(unsigned long code, std::int32_t value) override {
    countLine_ = fresh_;
    if (fresh_) {
      section_.countLine = last_.line;
      section_.lastLine = last_.lastLine;
    }
    if (code != DAI_E_NO_FRAME_COUNT) section_.declared = value;
    fresh_ = false;
  }
  void Frame(std::int32_t, std::size_t pathOffset, std::size_t length) override {
    ModelFrame frame;
    frame.path = last_.text.substr(pathOffset, length);
    frame.entryLine = last_.line;
    frame.pathLine = last_.line;
    frame.rest = Trimmed(last_.text.substr(pathOffset + length));
    section_.frames.push_back(frame);
    section_.lastLine = last_.lastLine;
    fresh_ = false;
  }
  void EndSection() override {
    out_.Add(section_);
    open_ = false;
  }

  // The reading once the scan returned code, count lines counted.
  void Finish(unsigned long code, std::int64_t count) {
    if (code == DAI_OK) return;
    const long n = count > LONG_MAX ? LONG_MAX : static_cast<long>(count);
    if (code == DAI_E_BAD_HEADER) {
      Fail(&r, code, n, last_.line, last_.text, last_.line);
      return;
    }
    if (open_) out_.Add(section_);
    // The failing item's line, unless the member ended before it.
    const bool delivered = code == DAI_E_NO_FRAME_LINE ? fresh_ : countLine_;
    Fail(&r, code, n, delivered ? last_.line : 0, delivered ? last_.text : "", header_.line);
  }

  ModelReading r;
  Sections out_;

 private:
  LineMap lines_;
  Delivered last_;
  Delivered header_;
  bool first_ = true;
  bool fresh_ = false;      // a line came since the last step
  bool countLine_ = false;  // the count had a line of its own
  bool open_ = false;
  ModelSection section_;
};

}  // namespace

ModelReading ModelPackLoader(std::string_view bytes) { return ModelPackLoader(bytes, nullptr); }

ModelReading ModelPackLoader(std::string_view bytes, const ModelSectionSink& each) {
  MemberCollector collector(bytes, &each);
  std::int64_t count = 0;
  const unsigned long code =
      dai::ScanMemberTextForReport(bytes.data(), bytes.size(), &collector, &count);
  if (code == DAI_E_GENERAL && count == 0) throw std::bad_alloc();
  collector.Finish(code, count);
  collector.out_.Finish();
  return collector.r;
}

namespace {

// Builds the plain reader's reading from the steps the library's own scan
// reports (text_scan_report.h), with lines and texts for messages.
class PlainCollector : public dai::PlainScanObserver {
 public:
  PlainCollector(std::string_view bytes, const ModelSectionSink* each)
      : out_(&r, each), bytes_(bytes), lines_(bytes) {}

  void Text(std::size_t length) override { end_ = length; }

  void Word(std::size_t offset, std::size_t length) override {
    wordAt_ = offset;
    wordLength_ = length;
    wordLine_ = lines_.LineOf(offset);
    countStarted_ = false;
    if (!out_.Streaming()) r.countedWordLines.push_back(wordLine_);
  }
  void CountAt(std::size_t offset) override {
    countStarted_ = true;
    section_ = ModelSection();
    section_.name = HeaderWord();
    section_.name = section_.name.substr(1, section_.name.find(']') - 1);
    section_.headerText = HeaderWord();
    section_.headerLine = wordLine_;
    section_.lastLine = wordLine_;
    countAt_ = LineAt(offset);
    countOffset_ = offset;
    section_.countLine = countAt_;
    open_ = true;
  }
  void CountRead(unsigned long code, std::int32_t value, std::size_t end) override {
    if (code == DAI_E_NO_FRAME_COUNT) return;
    // The count's last digit: the scan also took the whitespace after it.
    std::size_t last = end;
    while (last > 0 && IsBlank(static_cast<unsigned char>(bytes_[last - 1]))) --last;
    section_.lastLine = lines_.LineOf(last - 1);
    section_.declared = value;
  }
  void EntryAt(std::int32_t, std::size_t offset) override {
    entryAt_ = LineAt(offset);
    entryOffset_ = offset;
  }
  void Frame(std::int32_t, std::size_t offset, std::size_t length) override {
    ModelFrame frame;
    frame.path = std::string(bytes_, offset, length).c_str();
    frame.entryLine = entryAt_;
    frame.pathLine = lines_.LineOf(offset);
    section_.frames.push_back(frame);
    section_.lastLine = lines_.LineOf(offset + length - 1);
  }
  void EndSection() override {
    out_.Add(section_);
    open_ = false;
  }

  // The reading once the scan returned code, count words counted.
  void Finish(unsigned long code, std::int64_t count) {
    if (code == DAI_OK) return;
    const long n = count > LONG_MAX ? LONG_MAX : static_cast<long>(count);
    if (code == DAI_E_BAD_HEADER) {
      Fail(&r, code, n, wordLine_, HeaderWord(), wordLine_);
      return;
    }
    if (code == DAI_E_NO_FRAME_COUNT && !countStarted_) {
      // A header word longer than the word buffer: the rest of the word
      // stands where the count is due.
      ModelSection section;
      const std::string cword = HeaderWord();
      section.name = cword.substr(1, cword.find(']') - 1);
      section.headerText = cword;
      section.headerLine = wordLine_;
      section.lastLine = wordLine_;
      out_.Add(section);
      Fail(&r, code, n, wordLine_,
           std::string(bytes_, wordAt_, wordLength_).substr(cword.size(), 40) + "...", wordLine_);
      return;
    }
    if (open_) out_.Add(section_);
    if (code == DAI_E_NO_FRAME_LINE) {
      Fail(&r, code, n, entryAt_, RestOfLine(entryOffset_), wordLine_);
    } else {
      Fail(&r, code, n, countAt_, RestOfLine(countOffset_), wordLine_);
    }
  }

  ModelReading r;
  Sections out_;

 private:
  // The header word as the reader's word buffer holds it: its first 1023
  // characters, up to a NUL.
  std::string HeaderWord() const {
    return std::string(bytes_, wordAt_, std::min(wordLength_, kModelWordLimit)).c_str();
  }
  long LineAt(std::size_t offset) const { return offset >= end_ ? 0 : lines_.LineOf(offset); }
  // The rest of the line from offset, trimmed, for messages.
  std::string RestOfLine(std::size_t offset) const {
    if (offset >= end_) return "";
    std::size_t end = bytes_.find('\n', offset);
    if (end == std::string::npos || end > end_) end = end_;
    return Trimmed(bytes_.substr(offset, end - offset));
  }

  std::string_view bytes_;
  std::size_t end_ = 0;  // where the text the scan reads ends
  LineMap lines_;
  std::size_t wordAt_ = 0;
  std::size_t wordLength_ = 0;
  long wordLine_ = 0;
  bool countStarted_ = false;
  bool open_ = false;
  // Where the last count and entry scans started: the rest of their line is
  // copied only for a failure, not for every section (a text of one long
  // line would be copied once per section).
  long countAt_ = 0;
  std::size_t countOffset_ = 0;
  long entryAt_ = 0;
  std::size_t entryOffset_ = 0;
  ModelSection section_;
};

}  // namespace

ModelReading ModelPlainReader(std::string_view file) { return ModelPlainReader(file, nullptr); }

ModelReading ModelPlainReader(std::string_view file, const ModelSectionSink& each) {
  // The scan reads up to a 0x1A byte (end of text) and says so first (Text),
  // so the collector never looks past it: no cut copy of the text is made.
  const std::string_view bytes = file;
  PlainCollector collector(bytes, &each);
  std::int64_t count = 0;
  const unsigned long code =
      dai::ScanPlainTextForReport(bytes.data(), bytes.size(), &collector, &count);
  if (code == DAI_E_GENERAL && count == 0) throw std::bad_alloc();
  collector.Finish(code, count);
  collector.out_.Finish();
  return collector.r;
}

}  // namespace daitool
