// Shared helpers of daitool (see tool.h).
#include "tool.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "dai/DaiResult.h"
#include "platform/ascii_case.h"
#include "platform/codepage.h"
#include "platform/file.h"
#include "platform/path_split.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#else
#include <unistd.h>
#endif

namespace daitool {

// CLI11 keeps a reference to the int behind value and writes it during parsing, so that int must
// outlive the parse. The preset -1 lies outside the accepted set, which lets ApplyCodePage tell
// "not given" from an explicit 0.
void AddCodePageOption(CLI::App* app, int* value) {
  *value = -1;
  app->add_option("--codepage", *value,
                  "Code page of the paths (0 single-byte, 932, 936, 949, 950): which "
                  "bytes start a double-byte character when paths are split")
      ->check(CLI::IsMember({0, 932, 936, 949, 950}))
      ->type_name("N");
}

void ApplyCodePage(int value) {
  if (value >= 0) dai::SetCodePageOverride(value);
}

void Report(const std::string& where, const char* severity, const std::string& message) {
  // Standard output is buffered, so it is flushed first; otherwise a message could appear ahead of
  // output printed before it when both streams share a terminal or file.
  std::fflush(stdout);
  std::fprintf(stderr, "%s: %s: %s\n", where.c_str(), severity, message.c_str());
}

std::string AtLine(const std::string& file, long line) {
  // A line of 0 or less means no line is known, and the bare file name is returned.
  return line > 0 ? file + ":" + std::to_string(line) : file;
}

std::string AtOffset(const std::string& file, std::uint64_t offset) {
  return file + ": offset " + std::to_string(offset);
}

std::string Hex32(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

std::string CodeText(unsigned long code) {
  return std::string(DaiResultText(code)) + " (code " + std::to_string(code) + ")";
}

std::string Quoted(const std::string& text) {
  std::string out = "'";
  // Reading bytes as unsigned keeps 0x80 to 0xFF out of the control-byte test, so double-byte
  // characters pass through unchanged. A tab becomes \x09.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "'";
}

bool HasPackExtension(const std::string& name) {
  // Guards the subtraction below, which would wrap around for names shorter than four characters.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = dai::AsciiLowerChar(c);
  return tail == ".mpq";
}

std::string UpperExtension(const std::string& path) {
  auto parts = std::make_unique<dai::PathParts>();
  dai::SplitPath(path.c_str(), parts.get());
  std::string ext = parts->ext;
  for (char& c : ext) c = dai::AsciiUpperChar(c);
  return ext;
}

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  // The cast gives the largest size_t, so the limit never cuts the file short.
  return ReadFileHead(path, static_cast<std::size_t>(-1), bytes);
}

bool ReadFileHead(const std::string& path, std::size_t limit, std::string* bytes) {
  std::unique_ptr<dai::File> file(dai::File::Open(path.c_str(), dai::File::Mode::kRead));
  if (!file) return false;
  bytes->clear();
  // Room for the whole file at once where its size is known, so the bytes are
  // not copied (and held twice) as they grow.
  const std::int64_t size = file->Size();
  if (size > 0 && static_cast<std::uint64_t>(size) < limit) {
    bytes->reserve(static_cast<std::size_t>(size));
  }
  char buffer[65536];
  while (bytes->size() < limit) {
    // Asks for no more than the limit still allows: with a limit of 100000 the first pass wants
    // 65536 bytes, the second 34464, and then the loop condition ends it.
    const std::size_t want = std::min(sizeof buffer, limit - bytes->size());
    const std::size_t n = file->Read(buffer, want);
    bytes->append(buffer, n);
    if (n < want) break;
  }
  return true;
}

bool StderrIsTerminal() {
#if defined(_WIN32)
  return _isatty(_fileno(stderr)) != 0;
#else
  return isatty(fileno(stderr)) != 0;
#endif
}

void SetStdoutBinary() {
#if defined(_WIN32)
  // Text already buffered has to leave under the old mode, before the switch changes how line ends
  // are written.
  std::fflush(stdout);
  _setmode(_fileno(stdout), _O_BINARY);
#endif
}

// ---------------------------------------------------------------------------
// Json

void Json::Spill() {
  // Without a sink nothing is ever dropped from out_, because Text() needs the whole document.
  if (sink_ != nullptr && out_.size() >= 65536) {
    std::fwrite(out_.data(), 1, out_.size(), sink_);
    out_.clear();
  }
}

// Needs a sink, and belongs after the outermost container is closed.
void Json::End() {
  out_ += '\n';
  std::fwrite(out_.data(), 1, out_.size(), sink_);
  out_.clear();
}

void Json::Indent() {
  out_ += '\n';
  out_.append(2 * hasItems_.size(), ' ');
}

// Places the separator for whatever comes next. A value right after a key gets none; otherwise the
// item gets a comma if its container already has one, then a new line. At top level nothing is
// added. For [1, 2], the 1 only sets the flag and indents, while the 2 also gets the comma.
void Json::BeforeValue() {
  if (afterKey_) {
    afterKey_ = false;
    return;
  }
  if (!hasItems_.empty()) {
    if (hasItems_.back()) out_ += ',';
    hasItems_.back() = true;
    Indent();
  }
}

Json& Json::BeginObject() {
  BeforeValue();
  out_ += '{';
  hasItems_.push_back(false);
  return *this;
}

Json& Json::EndObject() { return Close('}'); }

Json& Json::Close(char bracket) {
  const bool items = hasItems_.back();
  // Popped before indenting, so the bracket lines up with the line that opened the container. An
  // empty container skips the indent and stays on one line, as {} or [].
  hasItems_.pop_back();
  if (items) Indent();
  out_ += bracket;
  Spill();
  return *this;
}

Json& Json::BeginArray() {
  BeforeValue();
  out_ += '[';
  hasItems_.push_back(false);
  return *this;
}

Json& Json::EndArray() { return Close(']'); }

Json& Json::Key(const std::string& key) {
  // The key takes the comma and indent as the object's item; setting afterKey_ below then keeps
  // its value on the same line.
  BeforeValue();
  WriteString(key);
  out_ += ": ";
  afterKey_ = true;
  return *this;
}

Json& Json::String(const std::string& value) {
  BeforeValue();
  WriteString(value);
  Spill();
  return *this;
}

void Json::WriteString(const std::string& value) {
  out_ += '"';
  for (unsigned char c : value) {
    switch (c) {
      case '"':
        out_ += "\\\"";
        break;
      case '\\':
        out_ += "\\\\";
        break;
      case '\n':
        out_ += "\\n";
        break;
      case '\r':
        out_ += "\\r";
        break;
      case '\t':
        out_ += "\\t";
        break;
      default:
        if (c < 0x20 || c >= 0x7F) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04X", c);
          out_ += esc;
        } else {
          out_ += static_cast<char>(c);
        }
    }
  }
  out_ += '"';
}

Json& Json::Number(long long value) {
  BeforeValue();
  out_ += std::to_string(value);
  Spill();
  return *this;
}

Json& Json::Bool(bool value) {
  BeforeValue();
  out_ += value ? "true" : "false";
  Spill();
  return *this;
}

Json& Json::Null() {
  BeforeValue();
  out_ += "null";
  Spill();
  return *this;
}

}  // namespace daitool
