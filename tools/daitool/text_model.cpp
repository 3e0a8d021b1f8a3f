// Replays of the two text-index readers (see text_model.h).
//
// The readers match text with formatted scans: an ordinary pattern character
// must equal the next input character (no blank is skipped before it); "%s"
// skips whitespace and takes the following run of non-whitespace; "%d" skips
// whitespace and takes an optional sign and digits; a line break in a
// pattern skips any whitespace. Whitespace is space, tab, CR, LF, vertical
// tab and form feed.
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

// Line numbers (from 1) of byte offsets in the plain file.
class LineMap {
 public:
  explicit LineMap(const std::string& bytes) {
    starts_.push_back(0);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] == '\n') starts_.push_back(i + 1);
    }
  }
  long LineOf(std::size_t offset) const {
    return static_cast<long>(std::upper_bound(starts_.begin(), starts_.end(), offset) -
                             starts_.begin());
  }

 private:
  std::vector<std::size_t> starts_;
};

// A scan over one C string (the in-pack loader scans delivered lines).
struct StringScan {
  const char* s;
  std::size_t i = 0;

  bool Literal(const std::string& text) {
    for (char c : text) {
      if (s[i] == '\0' || s[i] != c) return false;
      ++i;
    }
    return true;
  }
  void SkipBlanks() {
    while (s[i] != '\0' && IsBlank(static_cast<unsigned char>(s[i]))) ++i;
  }
  bool Word(std::string* out) {
    SkipBlanks();
    if (s[i] == '\0') return false;
    const std::size_t start = i;
    while (s[i] != '\0' && !IsBlank(static_cast<unsigned char>(s[i]))) ++i;
    out->assign(s + start, i - start);
    return true;
  }
};

// "%d": optional sign, digits; the value saturates outside the int range,
// which lies outside 0..255 either way.
template <typename Peek, typename Next>
bool ScanNumber(Peek peek, Next next, long* value) {
  bool negative = false;
  int c = peek();
  if (c == '+' || c == '-') {
    negative = c == '-';
    next();
    c = peek();
  }
  if (c < '0' || c > '9') return false;
  long long v = 0;
  while (c >= '0' && c <= '9') {
    if (v < static_cast<long long>(INT_MAX) + 1) v = v * 10 + (c - '0');
    next();
    c = peek();
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  *value = static_cast<long>(v);
  return true;
}

std::string Trimmed(const std::string& text) {
  std::size_t a = 0;
  std::size_t b = text.size();
  while (a < b && IsBlank(static_cast<unsigned char>(text[a]))) ++a;
  while (b > a && IsBlank(static_cast<unsigned char>(text[b - 1]))) --b;
  return text.substr(a, b - a);
}

// ---------------------------------------------------------------------------
// The member line read, over the member's bytes as a pack stores them.

struct Delivered {
  std::string text;   // descrambled, without a trailing CR LF
  long line = 0;      // file line of its first byte
  long lastLine = 0;  // file line of its last byte
};

class MemberLines {
 public:
  explicit MemberLines(const std::string& plain) : stored_(plain), lines_(plain) {
    for (std::size_t k = 0; k < 8 && k < stored_.size(); ++k) {
      stored_[k] = static_cast<char>(stored_[k] ^ dai::MemberKeyByte(static_cast<unsigned>(k)));
    }
  }

  // False at the end of the member (nothing more, or a line starting with NUL).
  bool Next(Delivered* out) {
    const std::size_t entry = pos_;
    std::size_t start = 0;
    std::string raw;
    for (;;) {
      if (pos_ >= stored_.size()) return false;
      start = pos_;
      // At most 1022 bytes, up to and including the first stored LF.
      std::size_t end = pos_;
      while (end < stored_.size() && end - pos_ < 1022) {
        if (stored_[end++] == '\n') break;
      }
      raw.assign(stored_, pos_, end - pos_);
      pos_ = end;
      if (raw.size() >= 2 && raw[0] == '\r' && raw[1] == '\n') continue;
      if (raw[0] == ';') continue;
      if (raw[0] == '\0') return false;
      break;
    }
    std::string text(raw.c_str());
    if (text.size() >= 2 && text[text.size() - 2] == '\r' && text.back() == '\n') {
      text.resize(text.size() - 2);
    }
    const std::size_t off = std::min<std::size_t>(entry, 8);
    const std::size_t n = std::min<std::size_t>(text.size(), 8 - off);
    for (std::size_t i = 0; i < n; ++i) {
      text[i] = static_cast<char>(text[i] ^ dai::MemberKeyByte(static_cast<unsigned>(entry + i)));
    }
    out->text = text;
    out->line = lines_.LineOf(start);
    out->lastLine = lines_.LineOf(start + raw.size() - 1);
    return true;
  }

 private:
  std::string stored_;
  LineMap lines_;
  std::size_t pos_ = 0;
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

ModelReading ModelPackLoader(const std::string& bytes) {
  ModelReading r;
  MemberLines lines(bytes);
  long count = 0;
  Delivered d;
  bool first = true;
  while (lines.Next(&d)) {
    if (first) {
      r.firstLine = d.text;
      r.firstLineLastLine = d.lastLine;
      first = false;
    }
    ++count;
    StringScan scan{d.text.c_str()};
    std::string name;
    if (!scan.Literal("[") || !scan.Word(&name)) continue;
    const std::size_t close = name.find(']');
    if (close == std::string::npos || close > kModelNameLimit) {
      Fail(&r, 6, count, d.line, d.text, d.line);
      return r;
    }
    name.resize(close);
    ModelSection section;
    section.name = name;
    section.headerText = d.text;
    section.headerLine = d.line;
    section.lastLine = d.lastLine;

    Delivered c;
    if (!lines.Next(&c)) {
      r.sections.push_back(section);
      Fail(&r, 7, count, 0, "", d.line);
      return r;
    }
    StringScan countScan{c.text.c_str()};
    long n = 0;
    const bool counted =
        countScan.Literal("FrameAmount=") &&
        (countScan.SkipBlanks(),
         ScanNumber([&] { return static_cast<unsigned char>(countScan.s[countScan.i]); },
                    [&] { ++countScan.i; }, &n));
    section.countLine = c.line;
    section.lastLine = c.lastLine;
    if (!counted) {
      r.sections.push_back(section);
      Fail(&r, 7, count, c.line, c.text, d.line);
      return r;
    }
    section.declared = n;
    if (n < 0 || n > 255) {
      r.sections.push_back(section);
      Fail(&r, 8, count, c.line, c.text, d.line);
      return r;
    }
    for (long k = 0; k < n; ++k) {
      Delivered f;
      if (!lines.Next(&f)) {
        r.sections.push_back(section);
        Fail(&r, 9, count, 0, "", d.line);
        return r;
      }
      StringScan frameScan{f.text.c_str()};
      std::string path;
      if (!frameScan.Literal("Frame" + std::to_string(k) + "=") || !frameScan.Word(&path) ||
          path.size() > kModelNameLimit) {
        r.sections.push_back(section);
        Fail(&r, 9, count, f.line, f.text, d.line);
        return r;
      }
      ModelFrame frame;
      frame.path = path;
      frame.entryLine = f.line;
      frame.pathLine = f.line;
      frame.rest = Trimmed(std::string(f.text.c_str() + frameScan.i));
      section.frames.push_back(frame);
      section.lastLine = f.lastLine;
    }
    r.sections.push_back(section);
  }
  return r;
}

namespace {

// Builds the plain reader's reading from the steps the library's own scan
// reports (text_scan_report.h), with lines and texts for messages.
class PlainCollector : public dai::PlainScanObserver {
 public:
  explicit PlainCollector(const std::string& bytes) : bytes_(bytes), lines_(bytes) {}

  void Word(std::size_t offset, std::size_t length) override {
    wordAt_ = offset;
    wordLength_ = length;
    wordLine_ = lines_.LineOf(offset);
    countStarted_ = false;
    r.countedWordLines.push_back(wordLine_);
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
    countText_ = RestOfLine(offset);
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
    entryText_ = RestOfLine(offset);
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
    r.sections.push_back(section_);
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
      r.sections.push_back(section);
      Fail(&r, code, n, wordLine_,
           std::string(bytes_, wordAt_, wordLength_).substr(cword.size(), 40) + "...", wordLine_);
      return;
    }
    if (open_) r.sections.push_back(section_);
    if (code == DAI_E_NO_FRAME_LINE) {
      Fail(&r, code, n, entryAt_, entryText_, wordLine_);
    } else {
      Fail(&r, code, n, countAt_, countText_, wordLine_);
    }
  }

  ModelReading r;

 private:
  // The header word as the reader's word buffer holds it: its first 1023
  // characters, up to a NUL.
  std::string HeaderWord() const {
    return std::string(bytes_, wordAt_, std::min(wordLength_, kModelWordLimit)).c_str();
  }
  long LineAt(std::size_t offset) const {
    return offset >= bytes_.size() ? 0 : lines_.LineOf(offset);
  }
  // The rest of the line from offset, trimmed, for messages.
  std::string RestOfLine(std::size_t offset) const {
    if (offset >= bytes_.size()) return "";
    std::size_t end = bytes_.find('\n', offset);
    if (end == std::string::npos) end = bytes_.size();
    return Trimmed(bytes_.substr(offset, end - offset));
  }

  const std::string& bytes_;
  LineMap lines_;
  std::size_t wordAt_ = 0;
  std::size_t wordLength_ = 0;
  long wordLine_ = 0;
  bool countStarted_ = false;
  bool open_ = false;
  long countAt_ = 0;
  std::string countText_;
  long entryAt_ = 0;
  std::string entryText_;
  ModelSection section_;
};

}  // namespace

ModelReading ModelPlainReader(const std::string& bytes) {
  PlainCollector collector(bytes);
  std::int64_t count = 0;
  const unsigned long code =
      dai::ScanPlainTextForReport(bytes.data(), bytes.size(), &collector, &count);
  if (code == DAI_E_GENERAL && count == 0) throw std::bad_alloc();
  collector.Finish(code, count);
  return collector.r;
}

}  // namespace daitool
