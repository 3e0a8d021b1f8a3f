// dump: a binary index's tables and entries, a text index's sections as
// each reader sees them, and the problems both can have.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_harness.h"

namespace dai_tool_test {
namespace {

// Runs 'daitool dump' on small index files and compares its listing, JSON and diagnostics with
// literal text. The fixture writes this text as d.ani and converts it to d.inx before each test,
// so both forms of the same content are at hand; other inputs are written by the test that needs
// them. Line numbers and byte offsets of this content are spelled out in the expectations, so
// adding a line or changing the length of a path here shifts them. Where an index has problems,
// dump still prints what it could read and exits with 1.
const char kSmall[] =
    "; dump test index here\n[Walk]\nFrameAmount=2\nFrame0=art\\w01.bmp\nFrame1=art\\w02.bmp\n"
    "[Go]\nFrameAmount=1\nFrame0=x.tga\n";

// GoogleTest builds a new fixture object for each test, so every test gets its own folder and may
// reuse file names.
class Dump : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_.File("d.ani"), kSmall);
    // A fatal failure in SetUp keeps the test body from running, so no test dumps a d.inx that was
    // not made.
    ASSERT_EQ(Tool({"convert", "d.ani", "d.inx"}).status, 0);
  }
  // Runs in the temporary folder, which lets tests pass bare names and expect the same bare names
  // in the messages.
  ToolRun Tool(const std::vector<std::string>& args) { return Daitool(args, dir_.path()); }
  TempDir dir_;
};

TEST_F(Dump, BinaryIndex) {
  const ToolRun run = Tool({"dump", "d.inx"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The offsets follow from the layout: 12 header bytes, then tables of 12, 15 and 11 bytes (each
  // string costs its length plus 3), then a 4-byte entry count, which puts entry 0 at 54. An entry
  // takes 5 bytes plus 8 per frame, so entry 1 starts at 54 + 5 + 16 = 75. A name is a stem plus
  // two tail characters: 'Wa' + 'l' 'k' is Walk, and 'w' + '0' '1' is w01.
  EXPECT_EQ(run.out,
            "d.inx: binary index, version 2006, frame counts keyed by 'D'\n"
            "directories (2):\n"
            "      0  'art\\'\n"
            "      1  ''\n"
            "extensions (2):\n"
            "      0  '.bmp'\n"
            "      1  '.tga'\n"
            "stems (2):\n"
            "      0  'Wa'\n"
            "      1  'w'\n"
            "entries (2):\n"
            "      0  [Walk]  2 frames  (offset 54; stem 0 + 'l' 'k')\n"
            "           0  art\\w01.bmp\n"
            "           1  art\\w02.bmp\n"
            "      1  [Go]  1 frame  (offset 75; two-character name)\n"
            "           0  x.tga\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(Dump, BinaryIndexAsJson) {
  WriteFile(dir_.File("g.ani"), "; one small section\n[Go]\nFrameAmount=1\nFrame0=x.tga\n");
  ASSERT_EQ(Tool({"convert", "g.ani", "g.inx"}).status, 0);
  const ToolRun run = Tool({"dump", "g.inx", "--json"});
  EXPECT_EQ(run.status, 0);
  // Names too short for a stem use reserved stem indexes: 65534 marks the two-character name Go
  // (tails 71 and 111 are 'G' and 'o'), and 65535 the one-character x, whose second tail is 0.
  // That leaves the stem table empty. The entry starts at 31 and its frame 5 bytes later, at 36.
  EXPECT_EQ(run.out,
            "{\n"
            "  \"file\": \"g.inx\",\n"
            "  \"kind\": \"binary\",\n"
            "  \"version\": 2006,\n"
            "  \"frameCountKey\": \"G\",\n"
            "  \"directories\": [\n"
            "    {\n"
            "      \"text\": \"\",\n"
            "      \"offset\": 14\n"
            "    }\n"
            "  ],\n"
            "  \"extensions\": [\n"
            "    {\n"
            "      \"text\": \".tga\",\n"
            "      \"offset\": 18\n"
            "    }\n"
            "  ],\n"
            "  \"stems\": [],\n"
            "  \"entryCount\": 1,\n"
            "  \"entries\": [\n"
            "    {\n"
            "      \"offset\": 31,\n"
            "      \"name\": \"Go\",\n"
            "      \"stemIndex\": 65534,\n"
            "      \"firstTail\": 71,\n"
            "      \"secondTail\": 111,\n"
            "      \"frameCount\": 1,\n"
            "      \"replacedBy\": null,\n"
            "      \"frames\": [\n"
            "        {\n"
            "          \"path\": \"x.tga\",\n"
            "          \"offset\": 36,\n"
            "          \"directory\": 0,\n"
            "          \"extension\": 0,\n"
            "          \"stemIndex\": 65535,\n"
            "          \"firstTail\": 120,\n"
            "          \"secondTail\": 0\n"
            "        }\n"
            "      ]\n"
            "    }\n"
            "  ],\n"
            "  \"trailingBytes\": 0\n"
            "}\n");
}

// A binary index keys its frame counts by its stem: renamed, it reads wrong
// until the original stem is given.
TEST_F(Dump, RenamedBinaryIndex) {
  WriteFile(dir_.File("renamed.inx"), ReadFile(dir_.File("d.inx")));
  ToolRun run = Tool({"dump", "renamed.inx"});
  EXPECT_EQ(run.status, 1);
  // With the wrong key, entry 0 no longer reads as 2 frames. Its frames start at 59 and take 8
  // bytes each, so the fourth would start at 83, but the file ends at 88.
  EXPECT_CONTAINS(run.err, "renamed.inx: offset 83: error: the file ends inside entry 0");
  EXPECT_CONTAINS(run.err, "give its original stem with --key");
  // The lower-case stem works although the listing shows the key as 'D', so the case of --key does
  // not matter.
  run = Tool({"dump", "renamed.inx", "--key", "d"});
  EXPECT_EQ(run.status, 0);
  EXPECT_CONTAINS(run.out, "[Go]  1 frame");
  // Without an extension the kind comes from the contents.
  WriteFile(dir_.File("D"), ReadFile(dir_.File("d.inx")));
  // The file name is again the right key here, so no --key is needed.
  run = Tool({"dump", "D"});
  EXPECT_EQ(run.status, 0);
  EXPECT_CONTAINS(run.out, "D: binary index");
}

TEST_F(Dump, BinaryProblems) {
  // Built by hand to get indexes that point outside their tables. The constructor argument must
  // match the stem of the file name written below, since the frame counts are keyed by it.
  BinaryIndexBytes bad("BAD");
  bad.Table({"art\\"});
  bad.Table({".bmp"}, true);
  bad.Table({"wal"});
  bad.EntryCount(3);
  // Stem index 9 is outside a table of one string. The entry has no frames and so takes 5 bytes,
  // 41 to 45.
  bad.Entry(0, 9, 'k', 'x', {});                                          // at 41
  // Frame 1 has extension index 4 in a table of one. Entries 1 and 2 both decode to walks ('wal' +
  // 'k' 's'), which also sets up the repeated-name note.
  bad.Entry(1, 0, 'k', 's', {{0, 0, 0, 'k', '1'}, {0, 4, 0, 'k', '2'}});  // at 46
  bad.Entry(2, 0, 'k', 's', {{0, 0, 0, 'k', '3'}});                       // at 67
  // Entry 2 ends at 67 + 5 + 8 = 80, so the two added bytes are what the trailing-bytes warning
  // must report at offset 80.
  WriteFile(dir_.File("bad.inx"), bad.bytes() + "xy");
  const ToolRun run = Tool({"dump", "bad.inx"});
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.out,
                  "      0  <name: bad stem (index out of range, or table full) (code "
                  "15)>  0 frames");
  EXPECT_CONTAINS(run.out, "      1  [walks]  2 frames");
  // A path that cannot be decoded is shown with its raw indexes, and the dump goes on to the next
  // entry.
  EXPECT_CONTAINS(run.out,
                  "           1  <bad extension (index out of range, or table full) "
                  "(code 14); directory 0, extension 4, stem 0>\n");
  EXPECT_CONTAINS(run.out,
                  "      1  [walks]  2 frames  (offset 46; stem 0 + 'k' 's') (look-ups "
                  "find entry 2)\n");
  EXPECT_CONTAINS(run.out, "      2  [walks]  1 frame  (offset 67; stem 0 + 'k' 's')\n");
  // The name error points at the stem index, one byte into the entry at 41, just after the frame
  // count.
  EXPECT_CONTAINS(run.err,
                  "bad.inx: offset 42: error: entry 0: the name cannot be decoded, so a "
                  "load out of a pack fails: bad stem");
  // Frame 1 of entry 1 starts at 46 + 5 + 8 = 59; dump reports the start of the frame and not the
  // position of the bad index within it.
  EXPECT_CONTAINS(run.err,
                  "bad.inx: offset 59: error: entry 1, frame 1: a look-up cannot decode "
                  "the path: bad extension");
  EXPECT_CONTAINS(run.err,
                  "bad.inx: offset 80: warning: 2 bytes after the last entry are never "
                  "read");

  // Three empty tables and no entries leave the version as the only thing to complain about.
  BinaryIndexBytes old("OLD", 1999);
  old.Table({});
  old.Table({}, true);
  old.Table({});
  old.EntryCount(0);
  WriteFile(dir_.File("old.inx"), old.bytes());
  const ToolRun oldRun = Tool({"dump", "old.inx"});
  EXPECT_EQ(oldRun.status, 1);
  // The header line is still printed for a version the readers refuse, and the refusal goes to
  // standard error.
  EXPECT_CONTAINS(oldRun.out, "old.inx: binary index, version 1999");
  EXPECT_CONTAINS(oldRun.err, "old.inx: offset 8: error: version 1999: readers refuse it");
}

TEST_F(Dump, TextIndexSeenAlikeByBothReaders) {
  const ToolRun run = Tool({"dump", "d.ani"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "d.ani: text index\n"
            "as both readers see it (a load out of a pack, and conversion):\n"
            "  [Walk]  line 2, 2 frames\n"
            "      0  art\\w01.bmp  (line 4)\n"
            "      1  art\\w02.bmp  (line 5)\n"
            "  [Go]  line 6, 1 frame\n"
            "      0  x.tga  (line 8)\n");
}

TEST_F(Dump, TextIndexSeenDifferently) {
  WriteFile(dir_.File("t.ani"),
            "; the readers differ here\n  [Run]\nFrameAmount=1\nFrame0=r.bmp\n[A]\nFrameAmount=1\n"
            "Frame0=a.bmp\n[a]\nFrameAmount=1\nFrame0=b.bmp\n[Bad\n");
  const ToolRun run = Tool({"dump", "t.ani"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "t.ani: text index\n"
            "as a load out of a pack sees it:\n"
            "  [A]  line 5, 1 frame (look-ups find the section at line 8)\n"
            "      0  a.bmp  (line 7)\n"
            "  [a]  line 8, 1 frame\n"
            "      0  b.bmp  (line 10)\n"
            "  fails at line 11: bad section header (no ']' or name too long) (code 6)\n"
            "as conversion sees it:\n"
            "  [Run]  line 2, 1 frame\n"
            "      0  r.bmp  (line 4)\n"
            "  [A]  line 5, 1 frame (look-ups find the section at line 8)\n"
            "      0  a.bmp  (line 7)\n"
            "  [a]  line 8, 1 frame\n"
            "      0  b.bmp  (line 10)\n"
            "  fails at line 11: bad section header (no ']' or name too long) (code 6)\n"
            "the readers differ: run 'daitool check t.ani'\n");
  // Each reader's failure gets its own error line, even when the line number and the code are the
  // same.
  EXPECT_EQ(run.err,
            "t.ani:11: error: a load out of a pack fails: bad section header (no ']' or name too "
            "long) (code 6)\n"
            "t.ani:11: error: conversion fails: bad section header (no ']' or name too long) (code "
            "6)\n");
}

TEST_F(Dump, RepeatedNamesInABinaryIndex) {
  // A, a and A again are one name to look-ups, with B between them to show that an unrelated entry
  // is not marked.
  WriteFile(dir_.File("r.ani"),
            "; repeated names in binary\n[A]\nFrameAmount=1\nFrame0=a.bmp\n[B]\nFrameAmount=1\n"
            "Frame0=b.bmp\n[a]\nFrameAmount=1\nFrame0=c.bmp\n[A]\nFrameAmount=1\nFrame0=d.bmp\n");
  ASSERT_EQ(Tool({"convert", "r.ani", "r.inx"}).status, 0);
  const ToolRun run = Tool({"dump", "r.inx"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The note names the next entry of the same name, not the last: entry 0 points to 2, and 2
  // points to 3. Each entry has one frame and takes 13 bytes, hence 31, 44, 57 and 70. Repeated
  // names alone leave the exit status at 0.
  EXPECT_CONTAINS(run.out,
                  "entries (4):\n"
                  "      0  [A]  1 frame  (offset 31; one-character name) (look-ups find entry 2)\n"
                  "           0  a.bmp\n"
                  "      1  [B]  1 frame  (offset 44; one-character name)\n"
                  "           0  b.bmp\n"
                  "      2  [a]  1 frame  (offset 57; one-character name) (look-ups find entry 3)\n"
                  "           0  c.bmp\n"
                  "      3  [A]  1 frame  (offset 70; one-character name)\n"
                  "           0  d.bmp\n");
  const ToolRun json = Tool({"dump", "r.inx", "--json"});
  EXPECT_EQ(json.status, 0) << json.err;
  // Keeps just the replacedBy lines, in entry order, with the JSON indentation still on them. An
  // entry that no later one replaces has null.
  std::vector<std::string> replaced;
  for (const std::string& line : Lines(json.out)) {
    if (line.find("\"replacedBy\"") != std::string::npos) replaced.push_back(line);
  }
  EXPECT_EQ(replaced,
            (std::vector<std::string>{"      \"replacedBy\": 2,", "      \"replacedBy\": null,",
                                      "      \"replacedBy\": 3,", "      \"replacedBy\": null,"}));
}

TEST_F(Dump, TextIndexCutShortInItsLastSection) {
  // The last [A] announces two frames but the file ends after Frame0, so the failure falls in a
  // section that also replaces an earlier one.
  WriteFile(dir_.File("c.ani"),
            "; a section cut short at the end\n[A]\nFrameAmount=1\nFrame0=a.bmp\n[B]\n"
            "FrameAmount=1\nFrame0=b.bmp\n[a]\nFrameAmount=1\nFrame0=c.bmp\n[A]\nFrameAmount=2\n"
            "Frame0=d.bmp\n");
  const ToolRun run = Tool({"dump", "c.ani"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "c.ani: text index\n"
            "as both readers see it (a load out of a pack, and conversion):\n"
            "  [A]  line 2, 1 frame (look-ups find the section at line 8)\n"
            "      0  a.bmp  (line 4)\n"
            "  [B]  line 5, 1 frame\n"
            "      0  b.bmp  (line 7)\n"
            "  [a]  line 8, 1 frame (look-ups find the section at line 11)\n"
            "      0  c.bmp  (line 10)\n"
            "  [A]  line 11, 1 frame (incomplete)\n"
            "      0  d.bmp  (line 13)\n"
            "  fails at line 11: frame line missing or out of order (expected Frame<k>=<path>) "
            "(code 9)\n");
  const ToolRun json = Tool({"dump", "c.ani", "--json"});
  EXPECT_EQ(json.status, 1);
  // Per reader, the sections in order: only the last is incomplete.
  std::vector<std::string> marks;
  for (const std::string& line : Lines(json.out)) {
    if (line.find("\"complete\"") != std::string::npos ||
        line.find("\"replacedBy\"") != std::string::npos) {
      // Cutting at the first quote drops the indentation, so the comparison does not depend on
      // nesting depth.
      marks.push_back(line.substr(line.find('"')));
    }
  }
  // Four sections with two marks each. In a text index replacedBy holds the line of the replacing
  // header (8, then 11), where a binary index gives an entry number.
  const std::vector<std::string> reader = {"\"complete\": true,",  "\"replacedBy\": 8,",
                                           "\"complete\": true,",  "\"replacedBy\": null,",
                                           "\"complete\": true,",  "\"replacedBy\": 11,",
                                           "\"complete\": false,", "\"replacedBy\": null,"};
  // The JSON carries both readings in full even when they agree, so the same eight marks must
  // appear twice.
  std::vector<std::string> both = reader;
  both.insert(both.end(), reader.begin(), reader.end());
  EXPECT_EQ(marks, both);
}

TEST_F(Dump, TextIndexAsJson) {
  WriteFile(dir_.File("j.ani"), "; json dump of text\n[Go]\nFrameAmount=1\nFrame0=x.tga\n");
  const ToolRun run = Tool({"dump", "j.ani", "--json"});
  EXPECT_EQ(run.status, 0);
  // One reader's object, starting without indentation because it follows a key on the same line. A
  // result of 0 means the reader reached the end without an error.
  const std::string reading =
      "{\n"
      "    \"result\": 0,\n"
      "    \"sections\": [\n"
      "      {\n"
      "        \"name\": \"Go\",\n"
      "        \"line\": 2,\n"
      "        \"frameCount\": 1,\n"
      "        \"complete\": true,\n"
      "        \"replacedBy\": null,\n"
      "        \"frames\": [\n"
      "          {\n"
      "            \"path\": \"x.tga\",\n"
      "            \"line\": 4\n"
      "          }\n"
      "        ]\n"
      "      }\n"
      "    ]\n"
      "  }";
  // The same reading is expected under packLoad and conversion, which is what readersAgree being
  // true promises.
  EXPECT_EQ(run.out,
            "{\n"
            "  \"file\": \"j.ani\",\n"
            "  \"kind\": \"text\",\n"
            "  \"readersAgree\": true,\n"
            "  \"packLoad\": " +
                reading +
                ",\n"
                "  \"conversion\": " +
                reading +
                "\n"
                "}\n");
}

}  // namespace
}  // namespace dai_tool_test
