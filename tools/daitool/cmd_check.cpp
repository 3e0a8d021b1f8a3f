// daitool check FILE.ani: a lint for text index files. It replays both
// readers (text_model.h) and reports, as FILE:LINE: warning|error: ..., where
// a load out of a pack and a conversion would read the file differently,
// what the binary form cannot hold, repeated section names and drive letters
// that the binary form drops. A reader that fails, or a section that cannot
// be converted, is an error; the exit status is 1 when there is one.
#include <algorithm>
#include <cassert>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dai/DaiResult.h"
#include "digest.h"
#include "hash/name_hash.h"
#include "inputs.h"
#include "names.h"
#include "platform/path_split.h"
#include "text_model.h"
#include "tool.h"

namespace daitool {
namespace {

constexpr int kExplainsPack = 1;
constexpr int kExplainsPlain = 2;

// The rules in the order their findings on one line are told.
enum Rule {
  kFirstLineRule,
  kPlainOnlyHeaderRule,
  kPackOnlyHeaderRule,
  kNothingAfterEqualsRule,
  kTextAfterPathRule,
  kCommonFailureRule,
  kPackFailureRule,
  kPlainFailureRule,
  kPackRepeatRule,
  kPlainRepeatRule,
  kPlainBinaryLimitRule,
  kPackBinaryLimitRule,
  kDifferenceRule,
};

struct Diagnostic {
  long line = 0;
  bool error = false;
  std::string message;
  int explains = 0;  // which reader's failure this diagnostic accounts for
  Rule rule = kFirstLineRule;
  std::size_t order = 0;  // when it was found
};

bool IsBlankChar(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

std::string Trim(const std::string& s) {
  std::size_t a = 0;
  std::size_t b = s.size();
  while (a < b && IsBlankChar(s[a])) ++a;
  while (b > a && IsBlankChar(s[b - 1])) --b;
  return s.substr(a, b - a);
}

std::string FirstWord(const std::string& s) {
  const std::string t = Trim(s);
  std::size_t end = 0;
  while (end < t.size() && !IsBlankChar(t[end])) ++end;
  return t.substr(0, end);
}

std::string_view TrimView(std::string_view s) {
  while (!s.empty() && IsBlankChar(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlankChar(s.back())) s.remove_suffix(1);
  return s;
}

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The lines of the file as the lint reads them (without CR LF or LF), asked
// for in ascending order: a cursor over the bytes, handing out views of
// them, so no line is copied (a long line may hold many sections).
class LineText {
 public:
  explicit LineText(std::string_view bytes) : bytes_(bytes) {}
  // Line n (from 1); empty past the end. n must not be below the last n asked
  // for, but for a new start from line 1.
  std::string_view Of(long n) {
    assert(n >= 1);
    if (n < line_) {
      line_ = 1;
      pos_ = 0;
    }
    while (line_ < n && pos_ < bytes_.size()) {
      const std::size_t end = bytes_.find('\n', pos_);
      pos_ = end == std::string::npos ? bytes_.size() : end + 1;
      ++line_;
    }
    if (line_ != n || pos_ >= bytes_.size()) return std::string_view();
    std::size_t end = bytes_.find('\n', pos_);
    if (end == std::string::npos) end = bytes_.size();
    std::string_view line = bytes_.substr(pos_, end - pos_);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
  }

 private:
  std::string_view bytes_;
  long line_ = 1;
  std::size_t pos_ = 0;  // where line_ starts
};

// The count of lines the file holds (a last line without its line end is one).
long LineCount(std::string_view bytes) {
  const long ends = static_cast<long>(std::count(bytes.begin(), bytes.end(), '\n'));
  return !bytes.empty() && bytes.back() != '\n' ? ends + 1 : ends;
}

// A name as the name hash reads it: its normal form, of which the hash
// takes the first 256 characters. Two names of one form are one name.
std::string HashedForm(const std::string& name) {
  constexpr std::size_t kHashedCharacters = 256;
  return NormalisedName(name).substr(0, kHashedCharacters);
}

// What the reader needed where it failed; last is its last section, if any.
std::string Expected(const ModelReading& r, const ModelSection* last) {
  if (r.code == DAI_E_BAD_HEADER) return "a ']' closing the section name";
  if (r.code == DAI_E_NO_FRAME_COUNT) return "'FrameAmount=N'";
  if (r.code == DAI_E_TOO_MANY_FRAMES) return "a frame count from 0 to 255";
  if (r.code == DAI_E_NO_FRAME_LINE && last != nullptr) {
    return "'Frame" + std::to_string(last->frames.size()) + "=PATH'";
  }
  return "more text";
}

// A section's name and frame paths in 64 bits, so the sections of two
// readings compare without either being kept.
std::uint64_t ContentOf(const ModelSection& s) {
  Digest d;
  d.Text(s.name);
  d.Number(s.frames.size());
  for (const ModelFrame& f : s.frames) d.Text(f.path);
  return d.Folded();
}

// The order findings are told in: by line, on one line by rule, and then in
// the order they were found.
bool Before(const Diagnostic& a, const Diagnostic& b) {
  if (a.line != b.line) return a.line < b.line;
  if (a.rule != b.rule) return a.rule < b.rule;
  return a.order < b.order;
}

// Findings in the order they are told, appended in that order and read back
// once, from a temporary file where one can be made (so that a file with a
// finding on every line is not held in memory as text several times its
// size), else in memory.
class FindingRun {
 public:
  FindingRun() : file_(std::tmpfile()) {}
  ~FindingRun() {
    if (file_ != nullptr) std::fclose(file_);
  }
  FindingRun(const FindingRun&) = delete;
  FindingRun& operator=(const FindingRun&) = delete;

  // Whether d may be appended: it is not told before the last one.
  bool Takes(const Diagnostic& d) const { return count_ == 0 || !Before(d, last_); }
  // Requires Takes(d).
  void Append(const Diagnostic& d) {
    assert(Takes(d));
    last_.line = d.line;
    last_.rule = d.rule;
    last_.order = d.order;
    ++count_;
    // Once a write failed, the rest stays in memory, after what the file holds.
    if (file_ != nullptr && kept_.empty() && Write(d)) {
      ++inFile_;
      return;
    }
    kept_.push_back(d);
  }
  // After the last Append.
  void Rewind() {
    if (file_ != nullptr) std::rewind(file_);
    read_ = 0;
  }
  // The next finding, false at the end; *failed is set when the file could
  // not be read back.
  bool Next(Diagnostic* d, bool* failed) {
    if (read_ < inFile_) {
      ++read_;
      if (Read(d)) return true;
      *failed = true;
      read_ = inFile_;
    }
    const std::size_t k = read_ - inFile_;
    if (k >= kept_.size()) return false;
    *d = std::move(kept_[k]);
    ++read_;
    return true;
  }

 private:
  // A record: line, order and message length as 64-bit little-endian
  // numbers, rule, severity and what it explains as bytes, then the message.
  bool Write(const Diagnostic& d) {
    unsigned char head[27];
    PutNumber(head, static_cast<std::uint64_t>(d.line));
    PutNumber(head + 8, d.order);
    PutNumber(head + 16, d.message.size());
    head[24] = static_cast<unsigned char>(d.rule);
    head[25] = d.error ? 1 : 0;
    head[26] = static_cast<unsigned char>(d.explains);
    return std::fwrite(head, 1, sizeof head, file_) == sizeof head &&
           std::fwrite(d.message.data(), 1, d.message.size(), file_) == d.message.size();
  }
  bool Read(Diagnostic* d) {
    unsigned char head[27];
    if (std::fread(head, 1, sizeof head, file_) != sizeof head) return false;
    d->line = static_cast<long>(static_cast<std::int64_t>(GetNumber(head)));
    d->order = static_cast<std::size_t>(GetNumber(head + 8));
    d->message.resize(static_cast<std::size_t>(GetNumber(head + 16)));
    d->rule = static_cast<Rule>(head[24]);
    d->error = head[25] != 0;
    d->explains = head[26];
    return d->message.empty() ||
           std::fread(&d->message[0], 1, d->message.size(), file_) == d->message.size();
  }
  static void PutNumber(unsigned char* at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) at[i] = static_cast<unsigned char>(v >> (8 * i));
  }
  static std::uint64_t GetNumber(const unsigned char* at) {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v |= static_cast<std::uint64_t>(at[i]) << (8 * i);
    return v;
  }

  std::FILE* file_;
  Diagnostic last_;  // the key of the last one appended
  std::size_t count_ = 0;
  std::size_t inFile_ = 0;  // the first inFile_ are in the file, the rest in kept_
  std::vector<Diagnostic> kept_;
  std::size_t read_ = 0;
};

// Sections whose name hash an earlier section of the same reading has
// (look-ups find the later one). Found from the hashes alone after a first
// walk, linear but for a sort; the names of the earlier sections, needed
// for the message, are kept in a second walk, and only for the repeats.
class Repeats {
 public:
  // First walk: the name hash of section i, i = 0, 1, ... in order, up to
  // (without) a failing section.
  void Add(std::uint32_t hash) { hashes_.push_back(hash); }
  // After the first walk.
  void Finish() {
    std::vector<std::uint32_t> order(hashes_.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint32_t>(i);
    std::sort(order.begin(), order.end(), [this](std::uint32_t a, std::uint32_t b) {
      return hashes_[a] != hashes_[b] ? hashes_[a] < hashes_[b] : a < b;
    });
    std::size_t first = 0;  // where the run of order[k]'s hash starts
    for (std::size_t k = 1; k < order.size(); ++k) {
      if (hashes_[order[k]] != hashes_[order[first]]) {
        first = k;
        continue;
      }
      later_.push_back({order[k], order[first]});
      if (k == first + 1) earlier_.push_back(order[first]);
    }
    std::sort(later_.begin(), later_.end());
    std::sort(earlier_.begin(), earlier_.end());
    earlier_.erase(std::unique(earlier_.begin(), earlier_.end()), earlier_.end());
    std::deque<std::uint32_t>().swap(hashes_);
  }
  // Whether section i repeats an earlier section's name hash.
  bool IsRepeat(std::size_t i) const {
    const auto it = std::lower_bound(later_.begin(), later_.end(),
                                     std::make_pair(static_cast<std::uint32_t>(i), 0u));
    return it != later_.end() && it->first == i;
  }
  // Second walk: section i (in order, as in the first). Returns the earlier
  // section whose name hash section i repeats, or null.
  const ModelSection* Walk(std::size_t i, const ModelSection& s) {
    if (std::binary_search(earlier_.begin(), earlier_.end(), i)) {
      ModelSection& kept = names_[i];
      kept.name = s.name;
      kept.headerLine = s.headerLine;
    }
    const auto it = std::lower_bound(later_.begin(), later_.end(),
                                     std::make_pair(static_cast<std::uint32_t>(i), 0u));
    if (it == later_.end() || it->first != i) return nullptr;
    return &names_[it->second];
  }

 private:
  std::deque<std::uint32_t> hashes_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> later_;  // (repeat, first), by repeat
  std::vector<std::uint32_t> earlier_;                          // the firsts, ascending
  std::map<std::size_t, ModelSection> names_;                   // the firsts' names and lines
};

// What one walk over a reading keeps of it for the rules that look at both
// readings: the reading without its sections, the header line of each
// section, and the last section whole.
struct ReadingTable {
  ModelReading reading;
  // Ascending; a line may hold several (conversion's). Lines fit 32 bits: a
  // pack load refuses a text of more than 2^32 bytes before any is read.
  std::deque<std::uint32_t> headers;
  ModelSection last;
  std::size_t count = 0;

  static bool FitsHeaders(long line) {
    return line >= 0 && static_cast<unsigned long long>(line) <= 0xFFFFFFFFull;
  }
  // The first section whose header stands on line, or count.
  std::size_t At(long line) const {
    if (!FitsHeaders(line)) return count;
    const auto it =
        std::lower_bound(headers.begin(), headers.end(), static_cast<std::uint32_t>(line));
    return it != headers.end() && *it == static_cast<std::uint32_t>(line)
               ? static_cast<std::size_t>(it - headers.begin())
               : count;
  }
  bool Has(long line) const { return At(line) != count; }
  bool Failing(std::size_t i) const { return reading.lastIncomplete && i + 1 == count; }
  const ModelSection* Last() const { return count != 0 ? &last : nullptr; }
  const ModelSection* LastIncomplete() const {
    return reading.lastIncomplete && count != 0 ? &last : nullptr;
  }
  void Add(const ModelSection& s) {
    assert(FitsHeaders(s.headerLine));
    headers.push_back(static_cast<std::uint32_t>(s.headerLine));
    last = s;
    ++count;
  }
};

// The rules walk each reading twice: once to learn what the other reading's
// rules ask of it (header lines, name hashes, section digests, the last
// section), once to apply the rules to each section as it comes. What is
// kept per section is a few numbers; the findings are sorted by line at the
// end.
class Lint {
 public:
  Lint(std::string_view bytes, bool textOnly) : bytes_(bytes), lines_(bytes), textOnly_(textOnly) {}

  // Tells each finding in line order; false when findings were lost (the
  // temporary file they were kept in could not be read back).
  bool Run(const std::function<void(const LintFinding&)>& each) {
    LearnPack();
    LearnPlain();
    PrepareFirstLine();
    WalkPack();
    WalkPlain();
    FirstLine();
    NothingAfterEqualsInFailure();
    CommonFailure();
    PackFailure();
    PlainFailure();
    return Tell(each);
  }

 private:
  // A finding of the section being walked, or of the rules run after the
  // walks. The reference holds until the next Add.
  Diagnostic& Add(Rule rule, long line, bool error, const std::string& message, int explains = 0) {
    explained_ |= explains;
    std::vector<Diagnostic>& to = walking_ ? section_ : after_;
    to.push_back(Diagnostic{line, error, message, explains, rule, found_++});
    return to.back();
  }
  bool Explained(int reader) const { return (explained_ & reader) != 0; }
  // The findings of the section just walked go to run, in order; the few
  // that would be told before what run already holds (conversion can put
  // several sections on one line) are kept aside.
  void EndSection(FindingRun* run) {
    std::sort(section_.begin(), section_.end(), Before);
    for (Diagnostic& d : section_) {
      if (run->Takes(d)) {
        run->Append(d);
      } else {
        aside_.push_back(std::move(d));
      }
    }
    section_.clear();
  }
  // The reader's failure as an error suffix.
  static std::string Consequence(const char* who, const ModelReading& r) {
    return std::string(who) + " fails: " + CodeText(r.code);
  }
  // Marks the diagnostic as the explanation of a reader's failure: it becomes
  // an error and says what the failure is.
  void Explain(Diagnostic* d, int reader) {
    d->explains |= reader;
    explained_ |= reader;
    d->error = true;
    if (reader == kExplainsPack) d->message += "; " + Consequence("a pack load", pack().reading);
    if (reader == kExplainsPlain) d->message += "; " + Consequence("conversion", plain().reading);
  }
  const ReadingTable& pack() const { return pack_; }
  const ReadingTable& plain() const { return plain_; }
  bool PackFailsAt(long line) const {
    return pack_.reading.code != 0 && pack_.reading.failLine == line;
  }
  bool PlainFailsAt(long line) const {
    return plain_.reading.code != 0 && plain_.reading.failLine == line;
  }
  bool InFirstLine(long line) const {
    return firstLineReported_ && line <= pack_.reading.firstLineLastLine;
  }

  // ---- first walks

  void LearnPack() {
    pack_.reading = ModelPackLoader(bytes_, [this](const ModelSection& s, bool failing) {
      if (!failing) packRepeats_.Add(dai::NameHash(s.name.c_str()));
      pack_.Add(s);
    });
    packRepeats_.Finish();
  }

  void LearnPlain() {
    const ModelSection* packFailing = pack_.LastIncomplete();
    const long packFailingHeader = packFailing != nullptr ? packFailing->headerLine : 0;
    bool atPackFailure = false;  // conversion's first section at that header was seen
    plain_.reading = ModelPlainReader(bytes_, [&](const ModelSection& s, bool failing) {
      if (!failing) plainRepeats_.Add(dai::NameHash(s.name.c_str()));
      plainDigests_.push_back(ContentOf(s));
      if (packFailingHeader != 0 && s.headerLine == packFailingHeader && !atPackFailure) {
        plainCountLineAtPackFailure_ = s.countLine;
        atPackFailure = true;
      }
      plain_.Add(s);
    });
    plainRepeats_.Finish();
  }

  // ---- the first line

  // The first eight bytes of a member are stored scrambled, and the line
  // read looks for line ends in the stored bytes.
  void PrepareFirstLine() {
    const ModelReading& r = pack_.reading;
    if (bytes_.empty() || r.firstLineLastLine == 0) return;
    std::string delivered = r.firstLine;
    if (delivered.size() >= 2 && delivered.compare(delivered.size() - 2, 2, "\r\n") == 0) {
      delivered.resize(delivered.size() - 2);
    } else if (!delivered.empty() && delivered.back() == '\n') {
      delivered.pop_back();
    }
    if (!delivered.empty() && delivered.back() == '\r') delivered.pop_back();
    if (r.firstLineLastLine == 1 && delivered == LineText(bytes_).Of(1)) return;
    firstLineDelivered_ = delivered;
    firstLineReported_ = true;
  }

  void FirstLine() {
    if (!firstLineReported_) return;
    const ModelReading& r = pack_.reading;
    std::string message;
    if (r.firstLineLastLine > 1) {
      message =
          "line 1 is shorter than 8 characters: in a pack the first eight bytes are "
          "stored scrambled, so a pack load does not see its line end and reads lines 1 "
          "to " +
          std::to_string(r.firstLineLastLine) + " as one line";
    } else {
      message =
          "in a pack the first eight bytes are stored scrambled, and one of them is "
          "stored as a line end: a pack load reads line 1 as " +
          Quoted(firstLineDelivered_) + "; change the first eight characters";
    }
    message += firstLineMisses_;
    if (r.firstLineLastLine > 1)
      message += "; make line 1 at least 8 characters long (a comment will do)";
    Diagnostic& d = Add(kFirstLineRule, 1, false, message);
    if (r.code != 0 &&
        (r.failHeaderLine <= r.firstLineLastLine || r.failLine <= r.firstLineLastLine + 1)) {
      Explain(&d, kExplainsPack);
    }
  }

  // ---- the pack load's sections, with what conversion made of the text

  void WalkPack() {
    std::size_t i = 0;
    bool stopped = false;  // at the failing section
    walking_ = true;
    ModelPackLoader(bytes_, [&](const ModelSection& s, bool failing) {
      PackOnlyHeader(s);
      TextAfterPaths(s);
      if (failing) stopped = true;
      if (!stopped) {
        const ModelSection* earlier = packRepeats_.Walk(i, s);
        if (earlier != nullptr) Repeat(kPackRepeatRule, *earlier, s);
        if (!textOnly_ && plain_.reading.code != 0 && !PlainHasComplete(s.headerLine) &&
            s.headerLine >= plain_.reading.failHeaderLine) {
          BinaryLimits(kPackBinaryLimitRule, s);
        }
        NoteDifference(s);
      }
      EndSection(&packFindings_);
      ++i;
    });
    walking_ = false;
  }

  // Conversion has a complete section whose header stands on line.
  bool PlainHasComplete(long line) const {
    const std::size_t at = plain_.At(line);
    return at != plain_.count && !plain_.Failing(at);
  }

  // Headers that only a pack load takes.
  void PackOnlyHeader(const ModelSection& s) {
    if (plain_.Has(s.headerLine) || InFirstLine(s.headerLine)) return;
    const ModelReading& other = plain_.reading;
    if (other.code != 0 && other.failLine != 0 && s.headerLine >= other.failLine) return;
    std::string message;
    if (s.headerText.size() > 1 && IsBlankChar(s.headerText[1])) {
      message = "header " + Quoted(Trim(s.headerText)) +
                " has a blank after '[': "
                "conversion does not take it for a header (section " +
                Quoted(s.name) + " is missing there), a pack load does";
    } else {
      message = "only a pack load takes " + Quoted(Trim(s.headerText)) +
                " for a section header; conversion reads it as part of another item";
    }
    Diagnostic& d = Add(kPackOnlyHeaderRule, s.headerLine, false, message);
    if (pack_.reading.code != 0 && pack_.reading.failHeaderLine == s.headerLine)
      Explain(&d, kExplainsPack);
  }

  // Text after a frame path on its line, and paths with blanks in them.
  void TextAfterPaths(const ModelSection& s) {
    for (const ModelFrame& f : s.frames) {
      if (f.rest.empty()) continue;
      // A header after the path is reported as a header conversion alone takes.
      if (plain_.Has(f.entryLine)) continue;
      std::string message;
      const std::string lastWord = f.rest.substr(
          f.rest.find_last_of(" \t") == std::string::npos ? 0 : f.rest.find_last_of(" \t") + 1);
      const bool pathHasDot = f.path.find('.') != std::string::npos;
      if (!pathHasDot && lastWord.find('.') != std::string::npos && f.rest[0] != ';') {
        message = "frame path " + Quoted(f.path + " " + f.rest) +
                  " contains a blank: both readers take only " + Quoted(f.path) +
                  ", and conversion reads the rest as further words";
      } else {
        message = "text after the path " + Quoted(f.path) + ": a pack load ignores " +
                  Quoted(f.rest) + ", conversion reads it as further words";
      }
      Diagnostic& d = Add(kTextAfterPathRule, f.entryLine, false, message);
      if (PlainFailsAt(f.entryLine)) Explain(&d, kExplainsPlain);
    }
  }

  // A complete section of the pack load that conversion reads with another
  // name or other paths (its digest differs) is kept until conversion's walk
  // reaches its counterpart.
  void NoteDifference(const ModelSection& a) {
    const std::size_t b = plain_.At(a.headerLine);
    if (b == plain_.count || plain_.Failing(b)) return;
    if (ContentOf(a) == plainDigests_[b]) return;
    packDiffering_.emplace(b, a);
  }

  // ---- conversion's sections, with what the pack load made of the text

  void WalkPlain() {
    std::size_t i = 0;
    bool stopped = false;
    walking_ = true;
    ModelPlainReader(bytes_, [&](const ModelSection& s, bool failing) {
      if (firstLineReported_ && s.headerLine <= pack_.reading.firstLineLastLine &&
          !pack_.Has(s.headerLine)) {
        firstLineMisses_ += "; a pack load therefore misses section " + Quoted(s.name) + " (line " +
                            std::to_string(s.headerLine) + ")";
      }
      PlainOnlyHeader(s);
      NothingAfterEquals(s);
      if (failing) stopped = true;
      if (!stopped) {
        const ModelSection* earlier = plainRepeats_.Walk(i, s);
        if (earlier != nullptr) Repeat(kPlainRepeatRule, *earlier, s);
        if (!textOnly_) BinaryLimits(kPlainBinaryLimitRule, s);
      }
      const auto differing = packDiffering_.find(i);
      if (differing != packDiffering_.end()) {
        Difference(differing->second, s);
        packDiffering_.erase(differing);
      }
      EndSection(&plainFindings_);
      ++i;
    });
    walking_ = false;
  }

  // Headers that only conversion takes.
  void PlainOnlyHeader(const ModelSection& s) {
    if (pack_.Has(s.headerLine) || InFirstLine(s.headerLine)) return;
    const ModelReading& other = pack_.reading;
    if (other.code != 0 && other.failLine != 0 && s.headerLine >= other.failLine) return;
    const std::string_view line = lines_.Of(s.headerLine);
    const std::string header = Quoted(s.headerText);
    std::string message;
    if (!line.empty() && line[0] == ';') {
      message = header +
                " stands in a comment: conversion takes it for the header of "
                "section " +
                Quoted(s.name) + ", a pack load skips comment lines";
    } else if (!line.empty() && IsBlankChar(line[0]) && StartsWith(TrimView(line), s.headerText)) {
      message = "header " + header +
                " is preceded by blanks: a pack load does not see it "
                "(section " +
                Quoted(s.name) + " is missing there), conversion does";
    } else if (!StartsWith(line, s.headerText)) {
      message = "header " + header +
                " does not start its line: only conversion takes it "
                "for a section header";
    } else {
      message = "only conversion takes " + header +
                " for a section header; a pack load "
                "reads this line as part of another item";
    }
    Diagnostic& d = Add(kPlainOnlyHeaderRule, s.headerLine, false, message);
    if (plain_.reading.code != 0 && plain_.reading.failHeaderLine == s.headerLine)
      Explain(&d, kExplainsPlain);
  }

  // "Frame<k>=" with nothing after it on the line.
  void NothingAfterEquals(const ModelSection& s) {
    for (std::size_t k = 0; k < s.frames.size(); ++k) {
      const ModelFrame& f = s.frames[k];
      if (f.pathLine == f.entryLine || InFirstLine(f.entryLine)) continue;
      Diagnostic& d =
          Add(kNothingAfterEqualsRule, f.entryLine, false,
              "nothing after '=' in the entry for frame " + std::to_string(k) + " of section " +
                  Quoted(s.name) + ": conversion takes the next word, " + Quoted(f.path) +
                  " (line " + std::to_string(f.pathLine) + "), as its path");
      if (PackFailsAt(f.entryLine)) Explain(&d, kExplainsPack);
      if (plain_.reading.code != 0 && plain_.reading.failHeaderLine == s.headerLine)
        Explain(&d, kExplainsPlain);
    }
  }

  // ---- rules on either reading

  void Repeat(Rule rule, const ModelSection& earlier, const ModelSection& later) {
    // One finding a line: a repeat the pack load's walk told, or conversion's
    // on the same line, is not told again.
    if (rule == kPlainRepeatRule) {
      const std::size_t atPack = pack_.At(later.headerLine);
      if (atPack != pack_.count && packRepeats_.IsRepeat(atPack)) return;
      if (later.headerLine == lastPlainRepeatLine_) return;
      lastPlainRepeatLine_ = later.headerLine;
    }
    // Look-ups go by the hash: two other names with one hash hide each other
    // all the same.
    if (HashedForm(later.name) != HashedForm(earlier.name)) {
      Add(rule, later.headerLine, false,
          "section " + Quoted(later.name) + " has the same name hash as section " +
              Quoted(earlier.name) + " (line " + std::to_string(earlier.headerLine) +
              "), though the names differ: look-ups go by the hash and find only this later "
              "one");
      return;
    }
    Add(rule, later.headerLine, false,
        "section " + Quoted(later.name) + " repeats the name of section " + Quoted(earlier.name) +
            " (line " + std::to_string(earlier.headerLine) +
            "; names match without regard to letter case): look-ups find only this "
            "later one");
  }

  // Conversion runs the plain-file reader and then writes the binary form.
  // Sections the plain-file reader never reached (it failed before them) are
  // checked as a pack load reads them, so one run reports them all.
  void BinaryLimits(Rule rule, const ModelSection& s) {
    if (s.name.empty()) {
      Add(rule, s.headerLine, true,
          "section " + Quoted(s.headerText) +
              " has an empty name, which the binary form "
              "cannot hold (conversion fails: " +
              CodeText(DAI_E_BAD_STEM) + ")");
    }
    if (s.frames.size() >= 255) {
      Add(rule, s.countLine, true,
          "section " + Quoted(s.name) + " has " + std::to_string(s.frames.size()) +
              " frames; the binary form holds at most 254 (conversion fails: " +
              CodeText(DAI_E_TOO_MANY_FRAMES) + ")");
    }
    for (const ModelFrame& f : s.frames) {
      dai::SplitPath(f.path.c_str(), parts_.get());
      if (parts_->stem[0] == '\0') {
        Add(rule, f.pathLine, true,
            "frame path " + Quoted(f.path) +
                " has no file name, which the binary form "
                "cannot hold (conversion fails: " +
                CodeText(DAI_E_BAD_STEM) + ")");
      }
      if (parts_->drive[0] != '\0') {
        Add(rule, f.pathLine, false,
            "frame path " + Quoted(f.path) +
                " has a drive letter, which the binary form "
                "drops: it reads back as " +
                Quoted(f.path.substr(2)));
      } else if (f.path.size() > 255) {
        Add(rule, f.pathLine, false,
            "frame path is " + std::to_string(f.path.size()) +
                " characters long: look-ups "
                "in the binary form refuse paths over 255 characters (" +
                CodeText(DAI_E_BUFFER_TOO_SMALL) + ")");
      }
    }
  }

  // What a pack load (a) and conversion (b) read differently in the section
  // whose header stands on a's line; told at the end unless another finding
  // stands on the lines the section covers.
  void Difference(const ModelSection& a, const ModelSection& b) {
    std::vector<std::string> pa;
    std::vector<std::string> pb;
    for (const ModelFrame& f : a.frames) pa.push_back(f.path);
    for (const ModelFrame& f : b.frames) pb.push_back(f.path);
    if (a.name == b.name && pa == pb) return;
    std::string message = "section " + Quoted(a.name) + " reads differently: ";
    if (a.name != b.name) {
      message += "a pack load names it " + Quoted(a.name) + ", conversion " + Quoted(b.name);
    } else {
      std::size_t k = 0;
      while (k < pa.size() && k < pb.size() && pa[k] == pb[k]) ++k;
      message += "frame " + std::to_string(k) + " is " +
                 (k < pa.size() ? Quoted(pa[k]) : std::string("missing")) + " in a pack load, " +
                 (k < pb.size() ? Quoted(pb[k]) : std::string("missing")) + " in conversion";
    }
    differences_.push_back(
        PendingDifference{a.headerLine, std::max(a.lastLine, b.lastLine), std::move(message)});
  }

  // Merges the findings of the walks, those kept aside and those of the
  // rules after the walks, in line order. A section that reads differently
  // is told only when no other finding stands on the lines it covers.
  bool Tell(const std::function<void(const LintFinding&)>& each) {
    std::sort(aside_.begin(), aside_.end(), Before);
    std::sort(after_.begin(), after_.end(), Before);
    std::sort(
        differences_.begin(), differences_.end(),
        [](const PendingDifference& x, const PendingDifference& y) { return x.line < y.line; });
    packFindings_.Rewind();
    plainFindings_.Rewind();
    bool failed = false;
    Diagnostic heads[4];
    bool has[4];
    std::size_t asideAt = 0;
    std::size_t afterAt = 0;
    auto next = [&](int k) {
      if (k == 0) return packFindings_.Next(&heads[0], &failed);
      if (k == 1) return plainFindings_.Next(&heads[1], &failed);
      std::vector<Diagnostic>& held = k == 2 ? aside_ : after_;
      std::size_t& at = k == 2 ? asideAt : afterAt;
      if (at >= held.size()) return false;
      heads[k] = std::move(held[at++]);
      return true;
    };
    for (int k = 0; k < 4; ++k) has[k] = next(k);
    std::size_t pending = 0;
    for (;;) {
      int first = -1;
      for (int k = 0; k < 4; ++k) {
        if (has[k] && (first < 0 || Before(heads[k], heads[first]))) first = k;
      }
      const long line = first >= 0 ? heads[first].line : LONG_MAX;
      for (; pending < differences_.size(); ++pending) {
        const PendingDifference& d = differences_[pending];
        if (line < d.line) break;
        if (line <= d.lastLine) continue;  // another finding covers it
        each(LintFinding{d.line, false, d.message});
      }
      if (first < 0) break;
      each(LintFinding{heads[first].line, heads[first].error, heads[first].message});
      has[first] = next(first);
    }
    return !failed;
  }

  // ---- the readers' failures

  // "Frame<k>=" or "FrameAmount=" with nothing after it where a pack load
  // fails, unless a finding already explains the failure.
  void NothingAfterEqualsInFailure() {
    const ModelReading& r = pack_.reading;
    const ModelSection* last = pack_.Last();
    if (r.code == 0 || Explained(kExplainsPack) || r.failLine == 0 || last == nullptr) return;
    const std::string text = Trim(r.failText);
    const bool entry = r.code == DAI_E_NO_FRAME_LINE &&
                       text == "Frame" + std::to_string(last->frames.size()) + "=";
    const bool count = r.code == DAI_E_NO_FRAME_COUNT && text == "FrameAmount=";
    if (entry || count) {
      Diagnostic& d =
          Add(kNothingAfterEqualsRule, r.failLine, false,
              "nothing after '=' in " + Quoted(text) + " of section " + Quoted(last->name));
      Explain(&d, kExplainsPack);
    }
  }

  // Both readers stop at the same item for the same reason: one message.
  void CommonFailure() {
    const ModelReading& r = pack_.reading;
    if (r.code == 0 || r.code != plain_.reading.code || r.failLine != plain_.reading.failLine ||
        r.failLine == 0 || Explained(kExplainsPack) || Explained(kExplainsPlain)) {
      return;
    }
    const ModelSection* s = pack_.LastIncomplete();
    std::string message;
    if (r.code == DAI_E_BAD_HEADER) {
      message = "header " + Quoted(Trim(r.failText)) + " has no ']'";
    } else {
      message = (s != nullptr ? "section " + Quoted(s->name) + " (line " +
                                    std::to_string(s->headerLine) + ") needs "
                              : std::string("needs ")) +
                Expected(r, pack_.Last()) + " here, not " + Quoted(Trim(r.failText));
    }
    Add(kCommonFailureRule, r.failLine, true, message + "; both readers fail: " + CodeText(r.code),
        kExplainsPack | kExplainsPlain);
  }

  void PackFailure() {
    const ModelReading& r = pack_.reading;
    if (r.code == 0 || Explained(kExplainsPack)) return;
    const ModelSection* s = pack_.LastIncomplete();
    const std::string expected = Expected(r, pack_.Last());
    const std::string section = s != nullptr ? "section " + Quoted(s->name) + " (line " +
                                                   std::to_string(s->headerLine) + ")"
                                             : "the header";
    const std::string text = r.failText;
    std::string message;
    if (r.failLine == 0) {
      message = "the text ends inside " + section + ": a pack load needs " + expected;
      Add(kPackFailureRule, std::max(LineCount(bytes_), 1L), true,
          message + "; " + Consequence("it", r), kExplainsPack);
      return;
    }
    if (r.code == DAI_E_BAD_HEADER) {
      message = "header " + Quoted(Trim(text)) + " has no ']'";
    } else if (Trim(text).empty()) {
      message = "empty line inside " + section + ": a pack load needs " + expected +
                " here (lines that are only CR LF are skipped, a line ending in LF alone is "
                "not)";
    } else if (IsBlankChar(text[0])) {
      message = "line is indented: a pack load needs " + expected +
                " at the very start of the line, in " + section;
    } else if (r.code == DAI_E_NO_FRAME_COUNT && s != nullptr) {
      if (plainCountLineAtPackFailure_ == s->headerLine) {
        message = "the frame count stands on the header's line (line " +
                  std::to_string(s->headerLine) +
                  "): a pack load reads it only from the next "
                  "line, and finds " +
                  Quoted(Trim(text)) + " there";
      }
    }
    if (message.empty()) {
      message = "a pack load needs " + expected + " in " + section + ", not " + Quoted(Trim(text));
    }
    Add(kPackFailureRule, r.failLine, true, message + "; " + Consequence("it", r), kExplainsPack);
  }

  void PlainFailure() {
    const ModelReading& r = plain_.reading;
    if (r.code == 0 || Explained(kExplainsPlain)) return;
    const ModelSection* s = plain_.LastIncomplete();
    const std::string expected = Expected(r, plain_.Last());
    const std::string section = s != nullptr ? "section " + Quoted(s->name) + " (line " +
                                                   std::to_string(s->headerLine) + ")"
                                             : "the header";
    std::string message;
    long line = r.failLine;
    if (line == 0) {
      message = "the text ends inside " + section + ": conversion needs " + expected;
      line = std::max(LineCount(bytes_), 1L);
    } else if (r.code == DAI_E_BAD_HEADER) {
      message = "header " + Quoted(r.failText) + " has no ']'";
    } else if (s != nullptr && r.code == DAI_E_NO_FRAME_COUNT && line == s->headerLine) {
      message = "text after the header " + Quoted(s->headerText) +
                " on its line: conversion reads it as the frame count";
    } else if (s != nullptr && r.code == DAI_E_NO_FRAME_LINE &&
               line == (s->frames.empty() ? s->countLine : s->frames.back().pathLine)) {
      message = "text after the previous item on line " + std::to_string(line) +
                ": conversion reads " + Quoted(FirstWord(r.failText)) + " as the next entry";
    } else {
      message = "conversion needs " + expected + " in " + section + ", not " +
                Quoted(FirstWord(r.failText));
    }
    Add(kPlainFailureRule, line, true, message + "; " + Consequence("it", r), kExplainsPlain);
  }

  struct PendingDifference {
    long line;
    long lastLine;
    std::string message;
  };

  std::string_view bytes_;
  LineText lines_;
  bool textOnly_;
  ReadingTable pack_;
  ReadingTable plain_;
  Repeats packRepeats_;
  Repeats plainRepeats_;
  std::deque<std::uint64_t> plainDigests_;  // by conversion's section
  // Where conversion read the frame count of the section a pack load fails in.
  long plainCountLineAtPackFailure_ = 0;
  bool firstLineReported_ = false;
  std::string firstLineDelivered_;
  std::string firstLineMisses_;  // the sections a pack load misses in its first line
  std::map<std::size_t, ModelSection> packDiffering_;  // by conversion's section
  std::vector<PendingDifference> differences_;
  long lastPlainRepeatLine_ = 0;  // where conversion's walk last told a repeat
  std::unique_ptr<dai::PathParts> parts_ = std::make_unique<dai::PathParts>();
  bool walking_ = false;             // findings go to section_, else to after_
  std::vector<Diagnostic> section_;  // of the section being walked
  FindingRun packFindings_;          // of the pack load's walk
  FindingRun plainFindings_;         // of conversion's walk
  std::vector<Diagnostic> aside_;    // of either walk, out of order
  std::vector<Diagnostic> after_;    // of the rules after the walks
  std::size_t found_ = 0;            // findings so far
  int explained_ = 0;                // the readers whose failure a finding explains
};

}  // namespace

bool LintText(std::string_view bytes, bool textOnly,
              const std::function<void(const LintFinding&)>& each) {
  return Lint(bytes, textOnly).Run(each);
}

Command AddCheckCommand(CLI::App& tool) {
  struct Options {
    std::vector<std::string> files;
    bool textOnly = false;
    int codePage = -1;
  };
  auto o = std::make_shared<Options>();
  CLI::App* app = tool.add_subcommand(
      "check",
      "Lint text index files: where a load out of a pack and a conversion read them "
      "differently, and what the binary form cannot hold");
  app->add_option("FILE", o->files, "Text index files (.ani)")->required();
  app->add_flag("--text-only", o->textOnly,
                "The file is never converted: leave out what only the binary form cannot hold "
                "(255 frames or more, empty names, paths without a file name, drive letters)");
  AddCodePageOption(app, &o->codePage);
  app->footer(
      "Reports FILE:LINE: warning|error: MESSAGE on standard output. Errors are places where\n"
      "a reader fails or the binary form cannot hold the file; the exit status is then 1.\n"
      "Example:\n"
      "  daitool check examples/data/lint/legacy.ani");
  return Command{app, [o] {
                   ApplyCodePage(o->codePage);
                   int status = kExitOk;
                   for (const std::string& file : o->files) {
                     std::string bytes;
                     if (!ReadWholeFile(file, &bytes)) {
                       Error(file, "cannot read the file: " + WhyCannotRead(file));
                       status = kExitFailed;
                       continue;
                     }
                     const FileKind kind = KindOfBytes(bytes);
                     if (kind != FileKind::kText) {
                       Error(file, "this is " + KindText(kind) + ", not a text index" +
                                       (kind == FileKind::kBinaryIndex
                                            ? std::string(": 'daitool dump' shows it")
                                            : std::string()));
                       status = kExitFailed;
                       continue;
                     }
                     const bool told = LintText(bytes, o->textOnly, [&](const LintFinding& d) {
                       std::printf("%s: %s: %s\n", AtLine(file, d.line).c_str(),
                                   d.error ? "error" : "warning", d.message.c_str());
                       if (d.error) status = kExitFailed;
                     });
                     if (!told) {
                       Error(file,
                             "some findings were lost: the temporary file they were kept "
                             "in could not be read back");
                       status = kExitFailed;
                     }
                   }
                   return status;
                 }};
}

}  // namespace daitool
