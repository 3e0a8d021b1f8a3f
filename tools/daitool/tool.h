// Shared pieces of daitool: the subcommand registry, exit codes, messages,
// JSON output and small helpers every subcommand uses.
//
// Messages follow one shape so editors and scripts can jump to them:
//   FILE:LINE: error: ...          a position in a text file
//   FILE: offset N: error: ...     a position in a binary file
//   FILE: error: ...               a whole file
//   daitool: error: ...            nothing to do with one file
// Errors and warnings go to standard error; standard output carries only what
// the subcommand was asked for.
#ifndef DAITOOL_TOOL_H_
#define DAITOOL_TOOL_H_

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace daitool {

// Exit codes.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Thrown by a subcommand when its arguments make no sense together; main
// prints the message with a hint to --help and exits with kExitUsage.
struct UsageError {
  std::string message;
};

// One registered subcommand: its CLI11 parser and what runs it once parsed.
struct Command {
  CLI::App* app = nullptr;
  std::function<int()> run;
};

// Each subcommand's file defines one of these.
Command AddHashCommand(CLI::App& tool);
Command AddPackCommand(CLI::App& tool);
Command AddListCommand(CLI::App& tool);
Command AddExtractCommand(CLI::App& tool);
Command AddVerifyCommand(CLI::App& tool);
Command AddConvertCommand(CLI::App& tool);
Command AddLocateCommand(CLI::App& tool);
Command AddDumpCommand(CLI::App& tool);
Command AddCheckCommand(CLI::App& tool);
Command AddPreviewCommand(CLI::App& tool);
Command AddSheetCommand(CLI::App& tool);

// Adds --codepage N to a subcommand: the code page whose double-byte lead
// bytes path splitting honours (0, 932, 936, 949, 950). *value stays -1 when
// the option is not given.
void AddCodePageOption(CLI::App* app, int* value);
// Applies a value set by AddCodePageOption (nothing for -1).
void ApplyCodePage(int value);

// Diagnostics to standard error.
void Report(const std::string& where, const char* severity, const std::string& message);
inline void Error(const std::string& where, const std::string& message) {
  Report(where, "error", message);
}
inline void Warning(const std::string& where, const std::string& message) {
  Report(where, "warning", message);
}
inline void Note(const std::string& where, const std::string& message) {
  Report(where, "note", message);
}
std::string AtLine(const std::string& file, long line);               // "FILE:LINE"
std::string AtOffset(const std::string& file, std::uint64_t offset);  // "FILE: offset N"

// "0x1234ABCD".
std::string Hex32(std::uint32_t value);
// The result code with its meaning: "not found (code 17)".
std::string CodeText(unsigned long code);
// Text quoted for a message: 'text', with control bytes shown as \xNN.
std::string Quoted(const std::string& text);

// True when the name ends in ".mpq" in any letter case.
bool HasPackExtension(const std::string& name);
// The upper-cased extension of path (".ANI"), as the path splitter finds it.
std::string UpperExtension(const std::string& path);

// Whole-file reads; false when the file cannot be read. Paths are resolved as
// the library resolves host paths ('\' separators, letter case on POSIX).
bool ReadWholeFile(const std::string& path, std::string* bytes);
// The same for the file's first limit bytes at most.
bool ReadFileHead(const std::string& path, std::size_t limit, std::string* bytes);

// True when standard error is a terminal (for progress lines).
bool StderrIsTerminal();
// Switches standard output to binary mode (for raw member bytes on Windows).
void SetStdoutBinary();

// A small JSON writer: pretty-printed with two-space indents, keys in the
// order written. Strings are byte strings in the host's code page; bytes
// 0x80 to 0xFF are written as \u0080 to \u00FF so the output is valid JSON
// whatever the code page, and each maps back to its byte.
//
// Made with a sink, the writer streams: what is written goes out to the sink
// as it builds up, so a large document never stands whole in memory; End()
// then writes the rest and the final newline.
class Json {
 public:
  Json() = default;
  explicit Json(std::FILE* sink) : sink_(sink) {}
  Json& BeginObject();
  Json& EndObject();
  Json& BeginArray();
  Json& EndArray();
  Json& Key(const std::string& key);
  Json& String(const std::string& value);
  Json& Number(long long value);
  Json& Bool(bool value);
  Json& Null();
  // Key + value shorthands.
  Json& Field(const std::string& key, const std::string& value) { return Key(key).String(value); }
  Json& Field(const std::string& key, const char* value) { return Key(key).String(value); }
  Json& Field(const std::string& key, long long value) { return Key(key).Number(value); }
  Json& Field(const std::string& key, int value) { return Key(key).Number(value); }
  Json& Field(const std::string& key, unsigned value) { return Key(key).Number(value); }
  Json& Field(const std::string& key, long value) { return Key(key).Number(value); }
  Json& Field(const std::string& key, unsigned long value) {
    return Key(key).Number(static_cast<long long>(value));
  }
  Json& Field(const std::string& key, unsigned long long value) {
    return Key(key).Number(static_cast<long long>(value));
  }
  Json& Field(const std::string& key, bool value) { return Key(key).Bool(value); }
  // The document, with a final newline (without a sink).
  std::string Text() const { return out_ + "\n"; }
  // With a sink: writes what is left of the document and the final newline.
  void End();

 private:
  void BeforeValue();
  Json& Close(char bracket);
  void Spill();  // with a sink: writes out what has built up once it is large
  void WriteString(const std::string& value);
  void Indent();
  std::string out_;
  std::vector<bool> hasItems_;  // per open container: at least one item written
  bool afterKey_ = false;
  std::FILE* sink_ = nullptr;
};

}  // namespace daitool

#endif  // DAITOOL_TOOL_H_
