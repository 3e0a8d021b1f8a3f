#include "support/conversion_oracle.h"

#include <cstddef>
#include <map>
#include <memory>

#include "dai/DaiResult.h"
#include "format_config.h"
#include "platform/atomic_output.h"
#include "platform/codepage.h"
#include "platform/file.h"

namespace dai_test {

bool operator==(const OracleSection& a, const OracleSection& b) {
  return a.name == b.name && a.frames == b.frames;
}

namespace {

bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The text of a plain file, walked as the formatted scans walk it.
class Cursor {
 public:
  explicit Cursor(const std::string& text) : text_(text) {}

  void SkipSpace() {
    while (pos_ < text_.size() && IsSpace(text_[pos_])) ++pos_;
  }
  // The literal, right here (no whitespace skipped before it).
  bool Literal(const std::string& literal) {
    if (text_.compare(pos_, literal.size(), literal) != 0) return false;
    pos_ += literal.size();
    return true;
  }
  // "%s": whitespace skipped, then the run of other characters; false when
  // the text ends first.
  bool Run(std::string* run) {
    SkipSpace();
    if (pos_ == text_.size()) return false;
    const std::size_t start = pos_;
    while (pos_ < text_.size() && !IsSpace(text_[pos_])) ++pos_;
    *run = text_.substr(start, pos_ - start);
    return true;
  }
  enum class Number { kNone, kFits, kTooBig };
  // "%d": whitespace skipped, an optional sign, then at least one digit; the
  // value must fit a signed 32-bit number.
  Number Int(long long* value) {
    SkipSpace();
    bool negative = false;
    if (pos_ < text_.size() && (text_[pos_] == '+' || text_[pos_] == '-')) {
      negative = text_[pos_] == '-';
      ++pos_;
    }
    if (pos_ == text_.size() || text_[pos_] < '0' || text_[pos_] > '9') return Number::kNone;
    const long long limit = negative ? 2147483648LL : 2147483647LL;
    long long magnitude = 0;
    bool fits = true;
    for (; pos_ < text_.size() && text_[pos_] >= '0' && text_[pos_] <= '9'; ++pos_) {
      if (fits) magnitude = magnitude * 10 + (text_[pos_] - '0');
      if (magnitude > limit) fits = false;
    }
    if (!fits) return Number::kTooBig;
    *value = negative ? -magnitude : magnitude;
    return Number::kFits;
  }

 private:
  const std::string& text_;
  std::size_t pos_ = 0;
};

// The word buffer of the header scan holds 1023 characters; a section name
// is at most 259 characters, so its ']' must stand within the first 260
// characters after the '['.
constexpr std::size_t kWordCharacters = 1023;
constexpr std::size_t kNameWithBracket = 260;
constexpr std::size_t kPathCharacters = 259;
constexpr long long kMostFramesRead = 255;

std::string BeforeNul(const std::string& s) { return s.substr(0, s.find('\0')); }

}  // namespace

OracleRead OracleReadText(const std::string& fileBytes) {
  // A 0x1A byte is the end-of-text mark: nothing after it is text.
  const std::string text = fileBytes.substr(0, fileBytes.find('\x1A'));
  OracleRead read;
  Cursor cursor(text);
  std::int32_t count = 0;
  auto fail = [&](unsigned long code) {
    read.code = code;
    read.errorLine = count;
    read.sections.clear();
    return read;
  };
  for (;;) {
    // "%s\n": the next word and the whitespace after it.
    std::string word;
    if (!cursor.Run(&word)) return read;
    cursor.SkipSpace();
    ++count;
    // What the word buffer holds of it, as a string: up to a NUL.
    const std::string held = BeforeNul(word.substr(0, kWordCharacters));
    // "[%s" needs a '[' and at least one character after it.
    if (held.size() < 2 || held[0] != '[') continue;
    const std::size_t close = held.find(']', 1);
    if (close == std::string::npos || close > kNameWithBracket) return fail(DAI_E_BAD_HEADER);
    OracleSection section;
    section.name = held.substr(1, close - 1);
    // The rest of a word too long for the buffer stands where the count is
    // due.
    if (word.size() > kWordCharacters) return fail(DAI_E_NO_FRAME_COUNT);

    // "FrameAmount=%d\n".
    if (!cursor.Literal("FrameAmount=")) return fail(DAI_E_NO_FRAME_COUNT);
    long long frames = 0;
    switch (cursor.Int(&frames)) {
      case Cursor::Number::kNone:
        return fail(DAI_E_NO_FRAME_COUNT);
      case Cursor::Number::kTooBig:
        return fail(DAI_E_TOO_MANY_FRAMES);
      case Cursor::Number::kFits:
        break;
    }
    cursor.SkipSpace();
    if (frames < 0 || frames > kMostFramesRead) return fail(DAI_E_TOO_MANY_FRAMES);

    // "Frame<k>=%s\n" for each k in turn.
    for (long long k = 0; k < frames; ++k) {
      std::string path;
      if (!cursor.Literal("Frame" + std::to_string(k) + "=") || !cursor.Run(&path) ||
          path.size() > kPathCharacters) {
        return fail(DAI_E_NO_FRAME_LINE);
      }
      cursor.SkipSpace();
      section.frames.push_back(BeforeNul(path));
    }
    read.sections.push_back(section);
  }
}

namespace {

// A table of the binary form: each string once, at the index where it was
// first met.
class Table {
 public:
  explicit Table(std::size_t most) : most_(most) {}
  // The string's index; false when it is new and the table is full.
  bool Index(const std::string& s, std::size_t* index) {
    const auto found = indices_.find(s);
    if (found != indices_.end()) {
      *index = found->second;
      return true;
    }
    if (strings_.size() == most_) return false;
    *index = strings_.size();
    indices_[s] = *index;
    strings_.push_back(s);
    return true;
  }
  const std::vector<std::string>& strings() const { return strings_; }

 private:
  std::size_t most_;
  std::vector<std::string> strings_;
  std::map<std::string, std::size_t> indices_;
};

struct Name {
  unsigned stem = 0;
  unsigned char first = 0;
  unsigned char second = 0;
};

struct Ref {
  unsigned directory = 0;
  unsigned extension = 0;
  Name name;
};

struct Entry {
  Name name;
  std::vector<Ref> frames;
};

constexpr std::size_t kMostDirectories = 65535;
constexpr std::size_t kMostExtensions = 255;
constexpr std::size_t kMostStems = 65533;
constexpr std::size_t kMostFramesWritten = 254;
constexpr std::size_t kMostNameCharacters = 259;
constexpr std::size_t kMostPartCharacters = 255;

// Stem index and tails of a name: one character 0xFFFF, two 0xFFFE, else
// the stem (all but the last two characters) in the stem table. An empty
// name has no form; nor has one no reader could take back.
unsigned long EncodeName(Table& stems, const std::string& name, Name* out) {
  if (name.empty() || name.size() > kMostNameCharacters) return DAI_E_BAD_STEM;
  const std::size_t n = name.size();
  if (n == 1) {
    *out = {0xFFFF, static_cast<unsigned char>(name[0]), 0};
    return DAI_OK;
  }
  if (n == 2) {
    *out = {0xFFFE, static_cast<unsigned char>(name[0]), static_cast<unsigned char>(name[1])};
    return DAI_OK;
  }
  std::size_t index = 0;
  if (!stems.Index(name.substr(0, n - 2), &index)) return DAI_E_BAD_STEM;
  *out = {static_cast<unsigned>(index), static_cast<unsigned char>(name[n - 2]),
          static_cast<unsigned char>(name[n - 1])};
  return DAI_OK;
}

struct Parts {
  std::string directory, stem, extension;  // the drive is dropped
};

// The path splitter: a drive of two characters when the second is ':', the
// directory up to the last '\' or '/', the extension from the last '.' of
// the file name. The byte after a lead byte of the code page is neither a
// separator nor a dot.
Parts Split(const std::string& path) {
  const std::size_t begin = path.size() >= 2 && path[0] != '\0' && path[1] == ':' ? 2 : 0;
  std::size_t nameStart = begin;
  std::size_t dot = std::string::npos;
  for (std::size_t i = begin; i < path.size();) {
    const unsigned char c = static_cast<unsigned char>(path[i]);
    if (dai::IsLeadByte(c) && i + 1 < path.size()) {
      i += 2;
      continue;
    }
    if (c == '\\' || c == '/') {
      nameStart = i + 1;
      dot = std::string::npos;
    } else if (c == '.') {
      dot = i;
    }
    ++i;
  }
  Parts parts;
  parts.directory = path.substr(begin, nameStart - begin);
  if (dot == std::string::npos) {
    parts.stem = path.substr(nameStart);
  } else {
    parts.stem = path.substr(nameStart, dot - nameStart);
    parts.extension = path.substr(dot);
  }
  return parts;
}

unsigned long EncodePath(Table& directories, Table& extensions, Table& stems,
                         const std::string& path, Ref* out) {
  const Parts parts = Split(path);
  // A part longer than the splitter keeps would read back as another path.
  // The one named is the first that reaches that length.
  if (parts.directory.size() > kMostPartCharacters ||
      parts.extension.size() > kMostPartCharacters || parts.stem.size() > kMostPartCharacters) {
    if (parts.directory.size() >= kMostPartCharacters) return DAI_E_BAD_DIRECTORY;
    if (parts.extension.size() >= kMostPartCharacters) return DAI_E_BAD_EXTENSION;
    return DAI_E_BAD_STEM;
  }
  std::size_t index = 0;
  if (!directories.Index(parts.directory, &index)) return DAI_E_BAD_DIRECTORY;
  out->directory = static_cast<unsigned>(index);
  if (!extensions.Index(parts.extension, &index)) return DAI_E_BAD_EXTENSION;
  out->extension = static_cast<unsigned>(index);
  return EncodeName(stems, parts.stem, &out->name);
}

void Put8(std::string& out, unsigned v) { out.push_back(static_cast<char>(v & 0xFF)); }
void Put16(std::string& out, unsigned v) {
  Put8(out, v);
  Put8(out, v >> 8);
}
void Put32(std::string& out, unsigned long v) {
  Put16(out, static_cast<unsigned>(v & 0xFFFF));
  Put16(out, static_cast<unsigned>(v >> 16));
}
void PutStrings(std::string& out, const std::vector<std::string>& strings) {
  for (const std::string& s : strings) {
    Put16(out, static_cast<unsigned>(s.size() + 1));
    out += s;
    Put8(out, 0);
  }
}

}  // namespace

OracleEncoding OracleEncode(const std::vector<OracleSection>& sections,
                            const std::string& outputPath) {
  Table directories(kMostDirectories);
  Table extensions(kMostExtensions);
  Table stems(kMostStems);
  std::vector<Entry> entries;
  OracleEncoding result;
  for (const OracleSection& section : sections) {
    Entry entry;
    result.code = EncodeName(stems, section.name, &entry.name);
    if (result.code != DAI_OK) return result;
    if (section.frames.size() > kMostFramesWritten) {
      result.code = DAI_E_TOO_MANY_FRAMES;
      return result;
    }
    for (const std::string& path : section.frames) {
      entry.frames.emplace_back();
      result.code = EncodePath(directories, extensions, stems, path, &entry.frames.back());
      if (result.code != DAI_OK) return result;
    }
    entries.push_back(entry);
  }

  // The frame-count key: the output's file-name stem as the splitter keeps
  // it (255 characters), upper-cased (ASCII letters only); empty stands for
  // the single byte 0.
  std::string key = Split(outputPath).stem.substr(0, kMostPartCharacters);
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (key.empty()) key.assign(1, '\0');

  std::string& out = result.bytes;
  out.assign("KTFILE\0\0", 8);
  Put32(out, 2006);
  Put16(out, static_cast<unsigned>(directories.strings().size()));
  PutStrings(out, directories.strings());
  Put8(out, static_cast<unsigned>(extensions.strings().size()));
  PutStrings(out, extensions.strings());
  Put16(out, static_cast<unsigned>(stems.strings().size()));
  PutStrings(out, stems.strings());
  Put32(out, static_cast<unsigned long>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const Entry& entry = entries[i];
    const unsigned keyByte = static_cast<unsigned char>(key[i % key.size()]);
    Put8(out, static_cast<unsigned>(entry.frames.size()) ^ keyByte ^ dai::kFrameCountConstant);
    Put16(out, entry.name.stem);
    Put8(out, entry.name.first);
    Put8(out, entry.name.second);
    for (const Ref& ref : entry.frames) {
      Put16(out, ref.directory);
      Put8(out, ref.extension);
      Put8(out, 0);  // reserved
      Put16(out, ref.name.stem);
      Put8(out, ref.name.first);
      Put8(out, ref.name.second);
    }
  }
  return result;
}

OracleConversion OracleConvert(const char* aniPath, const char* daiPath) {
  OracleConversion result;
  auto code = [&result](unsigned long c) {
    result.code = c;
    return result;
  };
  if (aniPath == nullptr) return code(DAI_E_MISSING_ARGUMENT);
  unsigned long why = DAI_OK;
  std::unique_ptr<dai::File> input(dai::File::Open(aniPath, dai::File::Mode::kRead, &why));
  if (!input) return code(why);
  const std::int64_t size = input->Size();
  if (size < 0) return code(DAI_E_CANNOT_OPEN);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  for (std::size_t have = 0; have < bytes.size();) {
    const std::size_t got = input->Read(&bytes[have], bytes.size() - have);
    if (got == 0) return code(DAI_E_CANNOT_OPEN);
    have += got;
  }
  input.reset();

  const OracleRead read = OracleReadText(bytes);
  if (read.code != DAI_OK) {
    result.setsErrorLine = true;
    result.errorLine = read.errorLine;
    return code(read.code);
  }
  if (daiPath == nullptr) return code(DAI_E_MISSING_ARGUMENT);
  // The output is opened before the encoding is judged, and replaced only
  // once it is complete.
  dai::AtomicOutput output;
  if (!output.Open(daiPath, &why)) return code(why);
  const OracleEncoding encoded = OracleEncode(read.sections, daiPath);
  if (encoded.code != DAI_OK) return code(encoded.code);
  if (!output.file()->Write(encoded.bytes.data(), encoded.bytes.size()) || !output.Commit()) {
    return code(DAI_E_CANNOT_OPEN);
  }
  return code(DAI_OK);
}

std::string OracleText(const std::vector<OracleSection>& sections) {
  std::string text;
  for (const OracleSection& s : sections) {
    text += "[" + s.name + "]\nFrameAmount=" + std::to_string(s.frames.size()) + "\n";
    for (std::size_t k = 0; k < s.frames.size(); ++k) {
      text += "Frame" + std::to_string(k) + "=" + s.frames[k] + "\n";
    }
    text += "\n";
  }
  return text;
}

}  // namespace dai_test
