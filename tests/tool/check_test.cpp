// check: one file per kind of finding, each reported at its line with its
// severity and reason; errors give exit status 1. A few findings are then
// confirmed with the library itself: what check says a pack load or a
// conversion does, locate and convert show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_harness.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace dai_tool_test {
namespace {

// A first line long enough that the scrambled bytes of a pack leave it alone.
const std::string kHead = "; animations for the check tests\n";

struct Finding {
  std::string where;  // "LINE: severity"
  std::string reason;
};

struct CheckCase {
  const char* what;
  std::string text;
  std::vector<Finding> findings;
  std::vector<std::string> extra = {};
};

std::string ManyFrames(int n) {
  std::string text = kHead + "[Many]\nFrameAmount=" + std::to_string(n) + "\n";
  for (int k = 0; k < n; ++k) text += "Frame" + std::to_string(k) + "=f.bmp\n";
  return text;
}

TEST(Check, EachFindingAtItsLine) {
  const CheckCase cases[] = {
      {"clean file", ReadFile(ExamplesDir() + "/ani/hero.ani"), {}},
      {"CR LF empty line inside a section",
       kHead + "[A]\r\nFrameAmount=2\r\nFrame0=a.bmp\r\n\r\nFrame1=b.bmp\r\n",
       {}},
      {"header preceded by blanks",
       kHead + "  [Run]\nFrameAmount=1\nFrame0=r.bmp\n",
       {{"2: warning", "header '[Run]' is preceded by blanks: a pack load does not see it"}}},
      {"header inside a comment",
       kHead + "; [Old] was here\n[New]\nFrameAmount=0\n",
       {{"2: error",
         "'[Old]' stands in a comment: conversion takes it for the header of section "
         "'Old', a pack load skips comment lines; conversion fails: frame count "
         "missing"}}},
      {"LF empty line inside a section",
       kHead + "[A]\nFrameAmount=2\nFrame0=a.bmp\n\nFrame1=b.bmp\n",
       {{"5: error",
         "empty line inside section 'A' (line 2): a pack load needs 'Frame1=PATH' "
         "here"}}},
      {"text after the last path",
       kHead + "[A]\nFrameAmount=1\nFrame0=a.bmp ; old\n",
       {{"4: warning",
         "text after the path 'a.bmp': a pack load ignores '; old', conversion "
         "reads it as further words"}}},
      {"text after a path before the next entry",
       kHead + "[A]\nFrameAmount=2\nFrame0=a.bmp ; old\nFrame1=b.bmp\n",
       {{"4: error", "text after the path 'a.bmp'"}}},
      {"path with a blank",
       kHead + "[A]\nFrameAmount=1\nFrame0=my walk.bmp\n",
       {{"4: warning", "frame path 'my walk.bmp' contains a blank: both readers take only 'my'"}}},
      {"nothing after = in a frame entry",
       kHead + "[A]\nFrameAmount=2\nFrame0=\nFrame1=b.bmp\n",
       {{"4: error",
         "nothing after '=' in the entry for frame 0 of section 'A': conversion takes "
         "the next word, 'Frame1=b.bmp' (line 5), as its path; a pack load fails"}}},
      {"nothing after = in the frame count",
       kHead + "[A]\nFrameAmount=\n0\n",
       {{"3: error", "nothing after '=' in 'FrameAmount=' of section 'A'; a pack load fails"}}},
      {"frame count on the header's line",
       kHead + "[A] FrameAmount=1\nFrame0=a.bmp\n",
       {{"3: error", "the frame count stands on the header's line (line 2)"}}},
      {"indented frame count",
       kHead + "[A]\n  FrameAmount=1\nFrame0=a.bmp\n",
       {{"3: error", "line is indented: a pack load needs 'FrameAmount=N' at the very start"}}},
      {"blank after [",
       kHead + "[ Swim]\nFrameAmount=0\n",
       {{"2: warning", "header '[ Swim]' has a blank after '[': conversion does not take it"}}},
      {"short first line",
       "[Walk]\nFrameAmount=1\nFrame0=a.bmp\n",
       {{"1: error",
         "line 1 is shorter than 8 characters: in a pack the first eight bytes are "
         "stored scrambled, so a pack load does not see its line end and reads lines "
         "1 to 2 as one line"}}},
      {"short first comment hides a section",
       "; many\n[A]\nFrameAmount=0\n",
       {{"1: warning", "a pack load therefore misses section 'A' (line 2)"}}},
      {"header without ]",
       kHead + "[A\nFrameAmount=1\n",
       {{"2: error", "header '[A' has no ']'; both readers fail: bad section header"}}},
      {"an entry numbered wrong",
       kHead + "[A]\nFrameAmount=2\nFrame0=a.bmp\nFrame2=b.bmp\n",
       {{"5: error",
         "section 'A' (line 2) needs 'Frame1=PATH' here, not 'Frame2=b.bmp'; both "
         "readers fail"}}},
      {"repeated section name",
       kHead + "[Walk]\nFrameAmount=0\n[WALK]\nFrameAmount=0\n",
       {{"4: warning", "section 'WALK' repeats the name of section 'Walk' (line 2"}}},
      {"a name three times",
       kHead + "[Walk]\nFrameAmount=0\n[walk]\nFrameAmount=0\n[WALK]\nFrameAmount=0\n",
       {{"4: warning", "section 'walk' repeats the name of section 'Walk' (line 2"},
        {"6: warning", "section 'WALK' repeats the name of section 'Walk' (line 2"}}},
      {"a name with other separators",
       kHead + "[art\\\\walk]\nFrameAmount=0\n[ART/Walk]\nFrameAmount=0\n",
       {{"4: warning", "section 'ART/Walk' repeats the name of section 'art\\\\walk' (line 2"}}},
      // The name hash reads the first 256 characters: look-ups take these for one name.
      {"names alike in their first 256 characters",
       kHead + "[" + std::string(256, 'w') + "x]\nFrameAmount=0\n[" + std::string(256, 'W') +
           "y]\nFrameAmount=0\n",
       {{"4: warning", "y' repeats the name of section 'www"}}},
      // Two names whose hashes are equal.
      {"names of one hash",
       kHead + "[s14368]\nFrameAmount=0\n[s21283]\nFrameAmount=0\n",
       {{"4: warning",
         "section 's21283' has the same name hash as section 's14368' (line 2), though the "
         "names differ: look-ups go by the hash and find only this later one"}}},
      // Conversion reads up to an end-of-text mark (0x1A), a pack load reads on.
      {"end-of-text mark in a path",
       kHead + "[A]\nFrameAmount=1\nFrame0=a.b\x1A"
               "mp\n",
       {{"2: warning",
         "section 'A' reads differently: frame 0 is 'a.b\\x1Amp' in a pack load, 'a.b' in "
         "conversion"}}},
      {"end-of-text mark before a bad header",
       kHead + "[A]\nFrameAmount=0\n\x1A\n[B\n",
       {{"5: error", "header '[B' has no ']'; it fails: bad section header"}}},
      {"255 frames",
       ManyFrames(255),
       {{"3: error", "section 'Many' has 255 frames; the binary form holds at most 254"}}},
      {"254 frames", ManyFrames(254), {}},
      {"empty name",
       kHead + "[]\nFrameAmount=0\n",
       {{"2: error", "section '[]' has an empty name, which the binary form cannot hold"}}},
      {"paths without a file name",
       kHead + "[A]\nFrameAmount=2\nFrame0=art\\\nFrame1=.bmp\n",
       {{"4: error", "frame path 'art\\' has no file name"},
        {"5: error", "frame path '.bmp' has no file name"}}},
      {"drive letter",
       kHead + "[A]\nFrameAmount=1\nFrame0=C:\\art\\a.bmp\n",
       {{"4: warning",
         "frame path 'C:\\art\\a.bmp' has a drive letter, which the binary form "
         "drops: it reads back as '\\art\\a.bmp'"}}},
      // --text-only leaves out what only the binary form cannot hold.
      {"--text-only",
       ManyFrames(255) + "[]\nFrameAmount=1\nFrame0=C:\\a.bmp\n",
       {},
       {"--text-only"}},
  };
  for (const CheckCase& c : cases) {
    TempDir dir;
    WriteFile(dir.File("x.ani"), c.text);
    std::vector<std::string> args = {"check", "x.ani"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const ToolRun run = Daitool(args, dir.path());
    const std::vector<std::string> lines = Lines(run.out);
    bool error = false;
    ASSERT_EQ(lines.size(), c.findings.size()) << c.what << "\n" << run.out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
      EXPECT_EQ(lines[i].find("x.ani:" + c.findings[i].where + ": "), 0u) << c.what << "\n"
                                                                          << lines[i];
      EXPECT_CONTAINS(lines[i], c.findings[i].reason) << c.what;
      if (c.findings[i].where.find("error") != std::string::npos) error = true;
    }
    EXPECT_EQ(run.status, error ? 1 : 0) << c.what;
    EXPECT_EQ(run.err, "") << c.what;
  }
}

// Findings far apart in a file of many sections: each at its line, in line
// order, the repeat naming the section it repeats.
TEST(Check, FindingsFarApartInALargeFile) {
  std::string text = kHead;
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i);
    text +=
        "[walk" + n + "]\nFrameAmount=1\nFrame0=" + (i == 9000 ? "C:" : "") + "w" + n + ".bmp\n";
  }
  text += "[WALK0]\nFrameAmount=1\nFrame0=again.bmp\n";
  TempDir dir;
  WriteFile(dir.File("x.ani"), text);
  const ToolRun run = Daitool({"check", "x.ani"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> findings;
  for (const std::string& line : Lines(run.out)) {
    if (line.find("same name hash") == std::string::npos) findings.push_back(line);
  }
  ASSERT_EQ(findings.size(), 2u) << run.out;
  EXPECT_EQ(findings[0],
            "x.ani:" + std::to_string(2 + 9000 * 3 + 2) +
                ": warning: frame path 'C:w9000.bmp' has a drive letter, which the binary "
                "form drops: it reads back as 'w9000.bmp'");
  EXPECT_EQ(findings[1], "x.ani:" + std::to_string(2 + 20000 * 3) +
                             ": warning: section 'WALK0' repeats the name of section 'walk0' "
                             "(line 2; names match without regard to letter case): look-ups "
                             "find only this later one");
}

#if defined(__linux__)
// Findings are kept in temporary files while the file is walked; where none
// can be made (here: no file descriptor left for them) they are kept in
// memory, and told the same.
TEST(Check, SameFindingsWithoutTemporaryFiles) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's runtime needs file descriptors of its own";
#endif
  TempDir dir;
  // Findings of both walks, a section that reads differently, and a failure.
  WriteFile(dir.File("x.ani"), kHead +
                                   "[Walk]\nFrameAmount=2\nFrame0=C:\\a.bmp\nFrame1=b.bmp ; old\n"
                                   "[walk]\nFrameAmount=0\n[Run]\nFrameAmount=1\nFrame0=c.b\x1A"
                                   "mp\n[A] 0 [a] 0\n");
  const ToolRun run = Daitool({"check", "x.ani"}, dir.path());
  EXPECT_EQ(run.status, 1) << run.err;
  std::vector<std::string> where;
  for (const std::string& line : Lines(run.out)) where.push_back(line.substr(0, line.find(": ")));
  EXPECT_EQ(where,
            (std::vector<std::string>{"x.ani:4", "x.ani:5", "x.ani:6", "x.ani:8", "x.ani:11"}))
      << run.out;

  // The same with room for the input file and one temporary file at most.
  const std::string out = dir.File("limited.txt");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || dup2(fd, 1) < 0 || chdir(dir.path().c_str()) != 0) _exit(127);
    for (int k = 3; k < 1024; ++k) close(k);
    struct rlimit limit {};
    limit.rlim_cur = limit.rlim_max = 4;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(127);
    char* argv[] = {const_cast<char*>(DAITOOL_PATH), const_cast<char*>("check"),
                    const_cast<char*>("x.ani"), nullptr};
    execv(DAITOOL_PATH, argv);
    _exit(127);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(ReadFile(out), run.out);
}
#endif

// What check says about a pack load and a conversion is what they do.
TEST(Check, FindingsHoldForTheLibrary) {
  TempDir dir;
  WriteFile(dir.File("ani/x.ani"),
            kHead +
                "  [Run]\nFrameAmount=1\nFrame0=r.bmp\n[ Swim]\nFrameAmount=1\nFrame0=s.bmp\n"
                "[Walk]\nFrameAmount=1\nFrame0=w1.bmp\n[walk]\nFrameAmount=1\nFrame0=w2.bmp\n");
  ToolRun run = Daitool({"check", "ani/x.ani"}, dir.path());
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(Lines(run.out).size(), 3u) << run.out;
  ASSERT_EQ(Daitool({"convert", "ani/x.ani", "ani/x.inx"}, dir.path()).status, 0);
  ASSERT_EQ(Daitool({"pack", "p.mpq", "ani"}, dir.path()).status, 0);

  // Run: only conversion has it. Swim: only a pack load has it.
  EXPECT_EQ(Daitool({"locate", "p.mpq", "ani\\x.ani", "Run"}, dir.path()).status, 1);
  EXPECT_EQ(Daitool({"locate", "p.mpq", "ani\\x.inx", "Run"}, dir.path()).out, "r.bmp\n");
  EXPECT_EQ(Daitool({"locate", "p.mpq", "ani\\x.ani", "Swim"}, dir.path()).out, "s.bmp\n");
  EXPECT_EQ(Daitool({"locate", "p.mpq", "ani\\x.inx", "Swim"}, dir.path()).status, 1);
  // The later of two sections of one name is the one found, in both forms.
  EXPECT_EQ(Daitool({"locate", "p.mpq", "ani\\x.ani", "WALK"}, dir.path()).out, "w2.bmp\n");
  EXPECT_EQ(Daitool({"locate", "p.mpq", "ani\\x.inx", "WALK"}, dir.path()).out, "w2.bmp\n");

  // A short first line: check says a pack load fails, and so it does.
  WriteFile(dir.File("short/s.ani"), "[Walk]\nFrameAmount=1\nFrame0=a.bmp\n");
  run = Daitool({"check", "short/s.ani"}, dir.path());
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(Daitool({"pack", "s.mpq", "short"}, dir.path()).status, 0);
  run = Daitool({"locate", "s.mpq", "short\\s.ani", "Walk"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.err, "frame count missing");
}

// The sample the documentation walks through shows what it says it shows.
TEST(Check, LegacySample) {
  const ToolRun run = Daitool({"check", Native(ExamplesDir() + "/lint/legacy.ani")});
  EXPECT_EQ(run.status, 1);
  std::vector<std::string> where;
  for (const std::string& line : Lines(run.out)) {
    const std::size_t at = line.find("legacy.ani:");
    ASSERT_NE(at, std::string::npos) << line;
    const std::string rest = line.substr(at + std::string("legacy.ani:").size());
    where.push_back(rest.substr(0, rest.find(':', rest.find(':') + 1)));  // "LINE: severity"
  }
  EXPECT_EQ(where, (std::vector<std::string>{"2: warning", "8: error", "9: warning", "11: warning",
                                             "18: error"}));
}

TEST(Check, SeveralFilesAndOneMissing) {
  TempDir dir;
  WriteFile(dir.File("a.ani"), kHead + "[A]\nFrameAmount=1\nFrame0=C:\\a.bmp\n");
  WriteFile(dir.File("b.ani"), kHead + "[B]\nFrameAmount=0\n");
  const ToolRun run = Daitool({"check", "a.ani", "missing.ani", "b.ani"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Lines(run.out).size(), 1u);
  EXPECT_CONTAINS(run.out, "a.ani:4: warning:");
  EXPECT_EQ(run.err, "missing.ani: error: cannot read the file: no such file\n");
}

// In code page 932 the byte after a lead byte is no separator, even when it
// is '\' (0x5C): --codepage decides whether a frame path has a file name.
TEST(Check, CodePageDecidesWherePathsSplit) {
  TempDir dir;
  WriteFile(dir.File("x.ani"), kHead + "[A]\nFrameAmount=1\nFrame0=art\\\x83\x5C\n");
  ToolRun run = Daitool({"check", "x.ani"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.out, "x.ani:4: error: frame path 'art\\\x83\\' has no file name");
  run = Daitool({"check", "x.ani", "--codepage", "932"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.out;
  EXPECT_EQ(run.out, "");
  // Conversion splits the same way.
  EXPECT_EQ(Daitool({"convert", "x.ani", "x.inx"}, dir.path()).status, 1);
  run = Daitool({"convert", "x.ani", "x.inx", "--codepage", "932"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  run = Daitool({"dump", "x.inx"}, dir.path());
  EXPECT_CONTAINS(run.out, "directories (1):\n      0  'art\\'\n");
}

}  // namespace
}  // namespace dai_tool_test
