// Member paths extract may write, by the rules of both systems, and the
// refusals in a real extract (under Wine, the Windows ones).
#include "member_path.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_harness.h"

namespace dai_tool_test {
namespace {

TEST(CheckMemberPath, NormalisedComponentByComponent) {
  const struct {
    const char* member;
    const char* posix;    // relative path, or "!" + the start of the reason
    const char* windows;  // the same under Windows rules
  } cases[] = {
      {"ani\\hero.ani", "ani/hero.ani", "ani/hero.ani"},
      {"./a//b/./c.txt", "a/b/c.txt", "a/b/c.txt"},
      {"a/../b.txt", "b.txt", "b.txt"},
      {"..\\escape.txt", "!its '..' would leave", "!its '..' would leave"},
      {"a/../../x", "!its '..' would leave", "!its '..' would leave"},
      {"\\abs.txt", "!it is an absolute path", "!it is an absolute path"},
      {"\\\\server\\share\\x", "!it is an absolute path", "!it is an absolute path"},
      {"C:x18", "!it names a drive", "!it names a drive"},
      {"./C:x15", "!it names a drive", "!it names a drive"},
      {"a/../C:x16", "!it names a drive", "!it names a drive"},
      {"a\\..\\C:x17", "!it names a drive", "!it names a drive"},
      {"d/C:x", "d/C:x", "!component 'C:x' names a drive or a data stream"},
      {"file.txt:stream", "file.txt:stream", "!component 'file.txt:stream' names a drive"},
      {"NUL", "NUL", "!component 'NUL' is a reserved device name"},
      {"art\\con.bmp", "art/con.bmp", "!component 'con.bmp' is a reserved device name"},
      {"Com7", "Com7", "!component 'Com7' is a reserved device name"},
      {"lpt1 .txt", "lpt1 .txt", "!component 'lpt1 .txt' is a reserved device name"},
      {"COM0", "COM0", "COM0"},
      {"console.txt", "console.txt", "console.txt"},
      {"dir./x", "dir./x", "!component 'dir.' ends in a dot or a space"},
      {"name ", "name ", "!component 'name ' ends in a dot or a space"},
      {"a?b", "a?b", "!component 'a?b' holds a character Windows does not allow"},
      {".", "!it names no file", "!it names no file"},
      {"", "!it names no file", "!it names no file"},
  };
  for (const auto& c : cases) {
    // The rules are an argument, not a property of the build, so both sets are tested on every
    // system.
    for (bool windows : {false, true}) {
      const std::string want = windows ? c.windows : c.posix;
      std::string relative;
      const std::string problem = daitool::CheckMemberPath(c.member, windows, &relative);
      if (want[0] == '!') {
        // Only the start of the reason is compared: '!it names a drive' has 17 characters, so the
        // first 16 of problem must equal the text after the '!'.
        EXPECT_EQ(problem.substr(0, want.size() - 1), want.substr(1))
            << c.member << (windows ? " (Windows)" : "");
        EXPECT_EQ(relative, "");
      } else {
        EXPECT_EQ(problem, "") << c.member << (windows ? " (Windows)" : "");
        EXPECT_EQ(relative, want) << c.member;
      }
    }
  }
}

// In a real extract a refused member writes nothing and makes no folder.
TEST(CheckMemberPath, RefusedMembersMakeNoFolders) {
  TempDir dir;
  RawPack pack;
  pack.hostName = "p.mpq";
  std::vector<std::string> refused = {"new1\\..\\..\\x", "./C:x15", "a/../C:x16", "a\\..\\C:x17"};
  // These are refused under Windows rules only; elsewhere extract would write them and the checks
  // below would fail. Each starts with an acceptable folder, which would be left in out if folders
  // were made before the whole path was checked.
  if (daitool::kWindowsRules) {
    for (const char* name : {"new2\\NUL", "new3\\aux.txt", "new4\\dir.\\x", "new5\\C:x"}) {
      refused.push_back(name);
    }
  }
  for (const std::string& member : refused) pack.members.push_back({member, "bytes"});
  pack.Build();
  pack.Write(dir.File("p.mpq"), dir.File("p.idx"));
  // Made beforehand because is_empty throws on a path that does not exist.
  std::filesystem::create_directory(dir.File("out"));
  // One run per member, so that each refusal has to set the exit status by itself.
  for (const std::string& member : refused) {
    const ToolRun run = Daitool({"extract", "p.mpq", member, "-o", "out"}, dir.path());
    EXPECT_EQ(run.status, 1) << member;
    EXPECT_CONTAINS(run.err, "is not written: ");
  }
  EXPECT_TRUE(std::filesystem::is_empty(dir.File("out")));
  // From out, new1\..\..\x would land here, beside the pack.
  EXPECT_FALSE(FileExists(dir.File("x")));
  EXPECT_FALSE(FileExists(dir.File("x15")));
}

}  // namespace
}  // namespace dai_tool_test
