/*
 * Runs the command-line tool as a child process and prepares inputs for it. Daitool quotes the
 * arguments, lets the system shell redirect both output streams to files, then reads these back
 * with line ends evened out, so tests compare the same text on either platform. RawPack builds a
 * pack's data and index in memory, where single records can be overwritten before Write stores
 * them: Build comes first, as it replaces both buffers. The remaining helpers split, decode or
 * compose the text that tests compare or feed in.
 */
#include "tool_harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "format_config.h"
#include "hash/name_hash.h"
#include "pack/pack_format.h"
#include "pack/pack_writer.h"
#include "support/test_support.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace fs = std::filesystem;

namespace dai_tool_test {
namespace {

#if defined(_WIN32)
// Under Wine the build tree's POSIX paths are reached through drive Z:.
std::string WindowsPath(std::string path) {
  if (!path.empty() && path[0] == '/') path = "Z:" + path;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}
#endif

std::string ToolPath() {
#if defined(_WIN32)
  return WindowsPath(DAITOOL_PATH);
#else
  return DAITOOL_PATH;
#endif
}

// One argument, quoted for the shell that std::system runs.
std::string Quote(const std::string& arg) {
#if defined(_WIN32)
  // The rules of the C runtime's command-line parser: backslashes are
  // literal except before a quote, where they are doubled.
  std::string out = "\"";
  // Backslashes are held back here until the next character shows whether they must be doubled.
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') {
      // Doubles the pending backslashes and adds one to escape the quote itself: one backslash
      // before a quote becomes three.
      out.append(2 * backslashes + 1, '\\');
    } else {
      out.append(backslashes, '\\');
    }
    backslashes = 0;
    out += c;
  }
  // Trailing backslashes would otherwise escape the closing quote.
  out.append(2 * backslashes, '\\');
  return out + "\"";
#else
  std::string out = "'";
  for (char c : arg) {
    if (c == '\'') {
      // Nothing can be escaped inside single quotes, so the string is closed, an escaped quote
      // added and the string reopened: it's becomes 'it'\''s'.
      out += "'\\''";
    } else {
      out += c;
    }
  }
  return out + "'";
#endif
}

std::string Normalised(std::string text) {
#if defined(_WIN32)
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only a carriage return directly before a newline is dropped; a lone one, as in progress
    // output, stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i];
  }
  return out;
#else
  return text;
#endif
}

std::string Slurp(const std::string& path) {
  return dai_test::FileExists(path) ? dai_test::ReadFile(path) : std::string();
}

}  // namespace

::testing::AssertionResult Contains(const char* textExpr, const char* partExpr,
                                    const std::string& text, const std::string& part) {
  if (text.find(part) != std::string::npos) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << textExpr << " does not contain " << partExpr
                                       << "\n  text: " << text << "\n  part: " << part;
}

std::string Native(const std::string& path) {
#if defined(_WIN32)
  std::string out = path;
  for (char& c : out) {
    if (c == '/') c = '\\';
  }
  return out;
#else
  return path;
#endif
}

std::string ExamplesDir() {
#if defined(_WIN32)
  return WindowsPath(DAI_EXAMPLES_DIR);
#else
  return DAI_EXAMPLES_DIR;
#endif
}

ToolRun Daitool(const std::vector<std::string>& args, const std::string& cwd) {
  // One directory serves every call and each run overwrites the same two files, so runs must not
  // overlap. The paths are used inside cwd and again after it is restored, so they must not be
  // relative.
  static dai_test::TempDir io;
  const std::string outPath = io.File("stdout.txt");
  const std::string errPath = io.File("stderr.txt");
  std::string command = Quote(ToolPath());
  for (const std::string& a : args) command += " " + Quote(a);
  command += " >" + Quote(Native(outPath)) + " 2>" + Quote(Native(errPath));
#if defined(_WIN32)
  // cmd /c drops the first and the last quote of a line that starts with one.
  command = "\"" + command + "\"";
#endif
  fs::path before;
  if (!cwd.empty()) {
    // The working directory belongs to the whole process: the child inherits it, and it is put
    // back once the command ends.
    before = fs::current_path();
    fs::current_path(cwd);
  }
  std::fflush(nullptr);
  const int raw = std::system(command.c_str());
  if (!cwd.empty()) fs::current_path(before);

  ToolRun run;
#if defined(_WIN32)
  run.status = raw;
#else
  // On POSIX the exit code is packed into a wait status; -1 marks a command that did not exit
  // normally.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
  run.out = Normalised(Slurp(outPath));
  run.err = Normalised(Slurp(errPath));
  return run;
}

// A final newline adds no empty line, but blank lines inside count: "a\n\nb" gives three entries,
// and empty text gives none.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::string Base64Decode(const std::string& text) {
  std::string out;
  std::uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v = -1;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    if (c >= '0' && c <= '9') v = c - '0' + 52;
    if (c == '+') v = 62;
    if (c == '/') v = 63;
    // Skips padding and anything else outside the alphabet. "TQ==" leaves 12 bits, 1232; shifting
    // right by 4 gives 77, 'M', and the last 4 bits are dropped.
    if (v < 0) continue;
    bits = bits << 6 | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<char>(bits >> count & 0xFF));
    }
  }
  return out;
}

void RawPack::Build() {
  unsigned char header[dai::kPackHeaderSize];
  dai::PackHeader h{};
  // Seven written characters plus the literal's own terminator make the eight bytes copied.
  std::memcpy(h.magic, "pack.m\0", 8);
  h.companionHash = dai::NameHash(dai::IndexFileNameFor(hostName).c_str());
  h.version = dai::kPackVersion;
  dai::EncodePackHeader(h, header);
  data.assign(reinterpret_cast<const char*>(header), sizeof header);

  std::string records;
  for (const Member& m : members) {
    dai::PackIndexRecord r{};
    // data.size() is the offset where this member will start, so the record must be encoded before
    // the bytes are appended.
    EXPECT_TRUE(
        dai::EncodeMemberRecord(dai::NameHash(m.path.c_str()), m.bytes.size(), data.size(), &r));
    unsigned char record[dai::kPackRecordSize];
    dai::EncodePackRecord(r, record);
    records.append(reinterpret_cast<const char*>(record), sizeof record);
    std::string stored = m.bytes;
    // Only the first eight bytes are XORed, or all of a shorter member; the copy leaves m.bytes
    // unchanged.
    for (std::size_t k = 0; k < 8 && k < stored.size(); ++k) {
      stored[k] = static_cast<char>(stored[k] ^ dai::MemberKeyByte(static_cast<unsigned>(k)));
    }
    data += stored;
  }
  std::memcpy(h.magic, "pack.i\0", 8);
  // Each header carries the hash of the other file's name; the member count is set only now, for
  // the index.
  h.companionHash = dai::NameHash(hostName.c_str());
  h.memberCount = static_cast<std::int32_t>(members.size());
  dai::EncodePackHeader(h, header);
  index.assign(reinterpret_cast<const char*>(header), sizeof header);
  index += records;
}

// Stores the codes exactly as given, bypassing EncodeMemberRecord, and keeps the index length.
// Call it after Build, which would discard the change.
void RawPack::SetRecord(std::size_t i, std::uint32_t hash, std::uint32_t sizeCode,
                        std::uint32_t offsetCode) {
  unsigned char record[dai::kPackRecordSize];
  dai::EncodePackRecord(dai::PackIndexRecord{hash, sizeCode, offsetCode}, record);
  index.replace(RecordOffset(i), sizeof record, reinterpret_cast<const char*>(record),
                sizeof record);
}

void RawPack::Write(const std::string& dataPath, const std::string& indexPath) const {
  dai_test::WriteFile(dataPath, data);
  dai_test::WriteFile(indexPath, index);
}

// Frames are numbered from 0 and the count comes from the list: {"Walk", {"a.bmp"}} gives [Walk],
// FrameAmount=1, Frame0=a.bmp, then a blank line.
std::string AniText(const std::vector<std::pair<std::string, std::vector<std::string>>>& sections,
                    const std::string& lineEnd) {
  std::string text = "; animations for the daitool tests" + lineEnd;
  for (const auto& s : sections) {
    text += "[" + s.first + "]" + lineEnd;
    text += "FrameAmount=" + std::to_string(s.second.size()) + lineEnd;
    for (std::size_t k = 0; k < s.second.size(); ++k) {
      text += "Frame" + std::to_string(k) + "=" + s.second[k] + lineEnd;
    }
    text += lineEnd;
  }
  return text;
}

std::string Hash(const std::string& name) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(dai::NameHash(name.c_str())));
  return text;
}

}  // namespace dai_tool_test
