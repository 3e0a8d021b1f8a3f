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

#include "format_config.h"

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

// ---------------------------------------------------------------------------
// The plain file, word by word.

class WordStream {
 public:
  explicit WordStream(const std::string& bytes) : bytes_(bytes), lines_(bytes) {}

  bool AtEnd() const { return pos_ >= bytes_.size(); }
  long LineAt(std::size_t at) const { return lines_.LineOf(at); }
  std::size_t Pos() const { return pos_; }
  int Peek() const { return AtEnd() ? -1 : static_cast<unsigned char>(bytes_[pos_]); }
  void Advance() { ++pos_; }
  void SkipBlanks() {
    while (!AtEnd() && IsBlank(static_cast<unsigned char>(bytes_[pos_]))) ++pos_;
  }
  bool Literal(const std::string& text) {
    for (char c : text) {
      if (AtEnd() || bytes_[pos_] != c) return false;
      ++pos_;
    }
    return true;
  }
  // "%s": skips whitespace, takes the run after it. *tooLong when the run
  // exceeds limit characters (the reader refuses it).
  bool Word(std::size_t limit, std::string* out, std::size_t* at, bool* tooLong) {
    SkipBlanks();
    if (AtEnd()) return false;
    *at = pos_;
    const std::size_t start = pos_;
    while (!AtEnd() && !IsBlank(static_cast<unsigned char>(bytes_[pos_]))) ++pos_;
    out->assign(bytes_, start, pos_ - start);
    *tooLong = out->size() > limit;
    return true;
  }
  // The rest of the line from the current position, for messages.
  std::string RestOfLine() const {
    std::size_t end = bytes_.find('\n', pos_);
    if (end == std::string::npos) end = bytes_.size();
    return Trimmed(bytes_.substr(pos_, end - pos_));
  }

 private:
  const std::string& bytes_;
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

ModelReading ModelPlainReader(const std::string& file) {
  ModelReading r;
  // As the library: a 0x1A byte (end of text) ends the text.
  const std::string bytes = file.substr(0, file.find('\x1A'));
  WordStream in(bytes);
  long count = 0;
  for (;;) {
    std::string word;
    std::size_t at = 0;
    bool tooLong = false;
    if (!in.Word(kModelWordLimit, &word, &at, &tooLong)) return r;
    in.SkipBlanks();
    ++count;
    const long wordLine = in.LineAt(at);
    r.countedWordLines.push_back(wordLine);
    // A word longer than the word buffer is scanned as its first 1023
    // characters; if those make a good header, the rest of the word stands
    // where the frame count is due.
    const std::string cword(word.substr(0, kModelWordLimit).c_str());  // as a C string
    if (cword.size() < 2 || cword[0] != '[') continue;
    std::string name = cword.substr(1);
    const std::size_t close = name.find(']');
    if (close == std::string::npos || close > kModelNameLimit) {
      Fail(&r, 6, count, wordLine, cword, wordLine);
      return r;
    }
    name.resize(close);
    ModelSection section;
    section.name = name;
    section.headerText = cword;
    section.headerLine = wordLine;
    section.lastLine = wordLine;
    if (tooLong) {
      r.sections.push_back(section);
      Fail(&r, 7, count, wordLine, word.substr(cword.size(), 40) + "...", wordLine);
      return r;
    }

    const long countAt = in.AtEnd() ? 0 : in.LineAt(in.Pos());
    const std::string countText = in.RestOfLine();
    long n = 0;
    const bool counted =
        in.Literal("FrameAmount=") &&
        (in.SkipBlanks(), ScanNumber([&] { return in.Peek(); }, [&] { in.Advance(); }, &n));
    section.countLine = countAt;
    if (!counted) {
      r.sections.push_back(section);
      Fail(&r, 7, count, countAt, countText, wordLine);
      return r;
    }
    section.lastLine = in.LineAt(in.Pos() - 1);
    in.SkipBlanks();
    section.declared = n;
    if (n < 0 || n > 255) {
      r.sections.push_back(section);
      Fail(&r, 8, count, countAt, countText, wordLine);
      return r;
    }
    for (long k = 0; k < n; ++k) {
      const long entryAt = in.AtEnd() ? 0 : in.LineAt(in.Pos());
      const std::string entryText = in.RestOfLine();
      std::string path;
      std::size_t pathAt = 0;
      bool pathTooLong = false;
      if (!in.Literal("Frame" + std::to_string(k) + "=") ||
          !in.Word(kModelNameLimit, &path, &pathAt, &pathTooLong) || pathTooLong) {
        r.sections.push_back(section);
        Fail(&r, 9, count, entryAt, entryText, wordLine);
        return r;
      }
      in.SkipBlanks();
      ModelFrame frame;
      frame.path = path.c_str();
      frame.entryLine = entryAt;
      frame.pathLine = in.LineAt(pathAt);
      section.frames.push_back(frame);
      section.lastLine = in.LineAt(pathAt + path.size() - 1);
    }
    r.sections.push_back(section);
  }
}

}  // namespace daitool
