// Running daitool from the tests, and the fixtures the tests share.
#ifndef DAI_TESTS_TOOL_TOOL_HARNESS_H_
#define DAI_TESTS_TOOL_TOOL_HARNESS_H_

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/binary_index_bytes.h"
#include "support/test_support.h"

namespace dai_tool_test {

struct ToolRun {
  int status = -1;
  std::string out;  // standard output, line ends as LF
  std::string err;  // standard error, line ends as LF
};

// Runs daitool with args in directory cwd (empty: the test's own).
ToolRun Daitool(const std::vector<std::string>& args, const std::string& cwd = std::string());

// Passes when text contains part; shows both when it does not.
::testing::AssertionResult Contains(const char* textExpr, const char* partExpr,
                                    const std::string& text, const std::string& part);
#define EXPECT_CONTAINS(text, part) EXPECT_PRED_FORMAT2(::dai_tool_test::Contains, text, part)

// A path for the tool's command line: native separators.
std::string Native(const std::string& path);

// The sample files of examples/data.
std::string ExamplesDir();

// Lines of text (without their LF).
std::vector<std::string> Lines(const std::string& text);

// The bytes of base64 text; characters outside the alphabet (padding, line
// breaks) are passed over.
std::string Base64Decode(const std::string& text);

// A pack written byte by byte, for packs that the pack writer refuses to make.
struct RawPack {
  struct Member {
    std::string path;
    std::string bytes;  // plain; the first eight are scrambled on writing
  };
  std::string hostName;  // the name whose hash goes into the index header
  std::vector<Member> members;

  // Editable after Build, before Write.
  std::string index;
  std::string data;

  // Lays out the header and records and the members back to back.
  void Build();
  // The record of member i in index (offset of its 12 bytes).
  std::size_t RecordOffset(std::size_t i) const { return 20 + 12 * i; }
  void SetRecord(std::size_t i, std::uint32_t hash, std::uint32_t sizeCode,
                 std::uint32_t offsetCode);
  void Write(const std::string& dataPath, const std::string& indexPath) const;
};

using dai_test::BinaryIndexBytes;

// The file helpers every tool test works with.
using dai_test::DirNames;
using dai_test::FileExists;
using dai_test::ReadFile;
using dai_test::TempDir;
using dai_test::WriteFile;

// NameHash of name as daitool prints it: 0x and eight upper-case hex digits.
std::string Hash(const std::string& name);

// A text index holding one section per (name, frame paths), lines ending in
// lineEnd, after a first comment line long enough for pack loads.
std::string AniText(const std::vector<std::pair<std::string, std::vector<std::string>>>& sections,
                    const std::string& lineEnd = "\n");

}  // namespace dai_tool_test

#endif  // DAI_TESTS_TOOL_TOOL_HARNESS_H_
