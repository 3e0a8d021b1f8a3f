// convert: both directions through the library's manager, and every failure
// reported with its meaning and its place in the input.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_harness.h"

namespace dai_tool_test {
namespace {

TEST(Convert, TextToBinaryAndBack) {
  TempDir dir;
  const std::string sample = ExamplesDir() + "/ani/hero.ani";
  ToolRun run = Daitool({"convert", Native(sample), "hero.inx"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, Native(sample) + " -> hero.inx: 3 animations, binary form\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(ReadFile(dir.File("hero.inx")).substr(0, 12),
            std::string("KTFILE\0\0\xD6\x07\0\0", 12));

  run = Daitool({"convert", "hero.inx", "back.ani"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "hero.inx -> back.ani: 3 animations, text form\n");
  EXPECT_EQ(
      ReadFile(dir.File("back.ani")),
      AniText({{"Walk",
                {"art\\hero\\walk0001.bmp", "art\\hero\\walk0002.bmp", "art\\hero\\walk0003.bmp",
                 "art\\hero\\walk0004.bmp"}},
               {"Idle", {"art\\hero\\idle0001.bmp", "art\\hero\\idle0002.bmp"}},
               {"Attack",
                {"art\\hero\\attack01.bmp", "art\\hero\\attack02.bmp", "art\\hero\\attack03.bmp"}}})
          .substr(std::string("; animations for the daitool tests\n").size()));

  // The direction can be given for any names; .dai reads as binary.
  WriteFile(dir.File("hero.dai"), ReadFile(dir.File("hero.inx")));
  run = Daitool({"convert", "hero.dai", "again.txt"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("again.txt")), ReadFile(dir.File("back.ani")));
  run = Daitool({"convert", "again.txt", "HERO.bin", "--to-binary"}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir.File("HERO.bin")), ReadFile(dir.File("hero.inx")));
}

// The summary counts the sections written, from the binary side's header:
// past string tables longer than the blocks they are read in (350 distinct
// directories of 200 characters and more), a count of more than one byte.
TEST(Convert, SummaryCountsEverySection) {
  TempDir dir;
  const std::string longDir(200, 'd');
  std::string text;
  for (int i = 0; i < 701; ++i) {
    const std::string path =
        i % 2 == 0 ? longDir + std::to_string(i) + "\\a" + std::to_string(i) + ".bmp" : "x";
    text += "[S" + std::to_string(i) + "]\nFrameAmount=1\nFrame0=" + path + "\n\n";
  }
  WriteFile(dir.File("many.ani"), text);
  ToolRun run = Daitool({"convert", "many.ani", "many.inx"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "many.ani -> many.inx: 701 animations, binary form\n");
  run = Daitool({"convert", "many.inx", "back.ani"}, dir.path());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "many.inx -> back.ani: 701 animations, text form\n");
}

// A failing text file: the result code's meaning at the line of the failing
// section's header (the word count the conversion reports, mapped to its
// line), and a note where the reader stopped. Nothing is written.
TEST(Convert, TextFailuresNameTheLine) {
  const std::string head = "; comment words here\n[Walk]\nFrameAmount=1\nFrame0=a.bmp\n\n";
  std::string many = "; many frames here\n[Many]\nFrameAmount=255\n";
  for (int k = 0; k < 255; ++k) many += "Frame" + std::to_string(k) + "=f.bmp\n";
  const struct {
    std::string text;
    std::vector<std::string> messages;
  } cases[] = {
      {head + "[Run\nFrameAmount=1\n",
       {"x.ani:6: error: header '[Run': bad section header (no ']' or name too long) (code 6)"}},
      {head + "[Run]\nFrameAmount=2\nFrame0=a.bmp\nFrame2=c.bmp\n",
       {"x.ani:6: error: section 'Run': frame line missing or out of order (expected "
        "Frame<k>=<path>) (code 9)",
        "x.ani:9: note: expected 'Frame1=PATH', found 'Frame2=c.bmp'"}},
      {"; comment words here\n[Run] Frames=2\n",
       {"x.ani:2: error: section 'Run': frame count missing (expected FrameAmount=N) (code 7)",
        "x.ani:2: note: expected 'FrameAmount=N', found 'Frames=2'"}},
      {"; comment words here\n[Run]\nFrameAmount=300\n",
       {"x.ani:2: error: section 'Run': too many frames (or a negative frame count) (code 8)",
        "x.ani:3: note: expected a frame count from 0 to 255, found 'FrameAmount=300'"}},
      {"; comment words here\n[A]\nFrameAmount=2\nFrame0=a.bmp\n",
       {"x.ani:2: error: section 'A': frame line missing or out of order (expected "
        "Frame<k>=<path>) (code 9)",
        "x.ani:4: note: expected 'Frame1=PATH', found the end of the file"}},
      // The writer's limits, after the text was read.
      {many,
       {"x.ani:3: error: section 'Many' has 255 frames; the binary form holds at most 254: too "
        "many frames (or a negative frame count) (code 8)"}},
      {"; comment words here\n[Walk]\nFrameAmount=0\n[]\nFrameAmount=0\n",
       {"x.ani:4: error: section '[]' has an empty name: bad stem (index out of range, or table "
        "full) (code 15)"}},
      {"; comment words here\n[A]\nFrameAmount=1\nFrame0=art\\\n",
       {"x.ani:4: error: frame path 'art\\' has no file name: bad stem (index out of range, or "
        "table full) (code 15)"}},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir.File("x.ani"), c.text);
    WriteFile(dir.File("old.inx"), "keep");
    const ToolRun run = Daitool({"convert", "x.ani", "old.inx"}, dir.path());
    EXPECT_EQ(run.status, 1) << c.text;
    EXPECT_EQ(run.out, "") << c.text;
    for (const std::string& m : c.messages) EXPECT_CONTAINS(run.err, m + "\n") << c.text;
    EXPECT_EQ(Lines(run.err).size(), c.messages.size()) << run.err;
    EXPECT_EQ(ReadFile(dir.File("old.inx")), "keep");
  }
}

TEST(Convert, BinaryFailuresNameTheOffset) {
  auto tables = [](BinaryIndexBytes& b) {
    b.Table({"art\\"});
    b.Table({".bmp"}, true);
    b.Table({"wal"});
  };
  BinaryIndexBytes version("X", 2005);
  tables(version);
  version.EntryCount(0);

  BinaryIndexBytes badDirectory("X");
  tables(badDirectory);
  badDirectory.EntryCount(2);
  badDirectory.Entry(0, 0, 'k', 's', {{0, 0, 0, 'k', '1'}});
  badDirectory.Entry(1, 0xFFFE, 'I', 'd', {{0, 0, 0xFFFF, 'i', 0}, {7, 0, 0, 'k', '2'}});
  // header 12, tables 2+7 + 1+7 + 2+6 = 25, count 4 -> entry 0 at 41 (13 bytes),
  // entry 1 at 54, its frames at 59 and 67.

  // The same place, frame 1 of entry 1 at 67, with its extension (69) or
  // its stem (71) out of range instead.
  BinaryIndexBytes badExtension("X");
  tables(badExtension);
  badExtension.EntryCount(2);
  badExtension.Entry(0, 0, 'k', 's', {{0, 0, 0, 'k', '1'}});
  badExtension.Entry(1, 0xFFFE, 'I', 'd', {{0, 0, 0xFFFF, 'i', 0}, {0, 3, 0, 'k', '2'}});
  BinaryIndexBytes badStem("X");
  tables(badStem);
  badStem.EntryCount(2);
  badStem.Entry(0, 0, 'k', 's', {{0, 0, 0, 'k', '1'}});
  badStem.Entry(1, 0xFFFE, 'I', 'd', {{0, 0, 0xFFFF, 'i', 0}, {0, 0, 9, 'k', '2'}});

  BinaryIndexBytes badEntryName("X");
  tables(badEntryName);
  badEntryName.EntryCount(1);
  badEntryName.Entry(0, 5, 'k', 's', {});

  BinaryIndexBytes cut("X");
  tables(cut);
  cut.EntryCount(3);
  cut.Entry(0, 0, 'k', 's', {{0, 0, 0, 'k', '1'}});

  const struct {
    std::string bytes;
    std::string message;
  } cases[] = {
      {version.bytes(),
       "x.inx: offset 8: error: version 2005: wrong version (binary index files must be version "
       "2006) (code 11)"},
      {badDirectory.bytes(),
       "x.inx: offset 67: error: entry 1 ('Id'), frame 1: directory index 7 is outside the "
       "directory table (1 strings): bad directory (index out of range, or table full) (code "
       "13)"},
      {badExtension.bytes(),
       "x.inx: offset 69: error: entry 1 ('Id'), frame 1: extension index 3 is outside the "
       "extension table (1 strings): bad extension (index out of range, or table full) (code "
       "14)"},
      {badStem.bytes(),
       "x.inx: offset 71: error: entry 1 ('Id'), frame 1: stem index 9 is outside the stem "
       "table (1 strings): bad stem (index out of range, or table full) (code 15)"},
      {badEntryName.bytes(),
       "x.inx: offset 42: error: entry 0: stem index 5 is outside the stem table (1 strings): "
       "bad entry name (stem index out of range) (code 12)"},
      {cut.bytes(), "x.inx: offset 54: error: the file ends inside entry 1: general failure"},
  };
  for (const auto& c : cases) {
    TempDir dir;
    WriteFile(dir.File("x.inx"), c.bytes);
    const ToolRun run = Daitool({"convert", "x.inx", "x.ani"}, dir.path());
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_EQ(run.out, "");
    EXPECT_CONTAINS(run.err, c.message);
    EXPECT_FALSE(FileExists(dir.File("x.ani")));
  }
}

TEST(Convert, FilesThatCannotBeReadOrWritten) {
  TempDir dir;
  ToolRun run = Daitool({"convert", "missing.ani", "x.inx"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "missing.ani: error: cannot read the file: no such file\n");

  // A folder as IN, and IN in a folder that is not there.
  dai_test::WriteFile(dir.File("folder/x"), "x");
  run = Daitool({"convert", "folder", "x.inx", "--to-binary"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "folder: error: cannot read the file: it is a folder, not a file\n");
  run = Daitool({"convert", Native("gone/x.ani"), "x.inx"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.err, "error: cannot read the file: no such folder 'gone'\n");

#if !defined(_WIN32)
  // Other reasons are the system's: a loop of links, a file that may not be
  // read (which root may read all the same).
  std::error_code ec;
  std::filesystem::create_symlink("loop.ani", dir.File("loop.ani"), ec);
  if (!ec) {
    run = Daitool({"convert", "loop.ani", "x.inx"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "loop.ani: error: cannot read the file: too many levels of symbolic links\n");
  }
  WriteFile(dir.File("secret.ani"), AniText({{"A", {"a.bmp"}}}));
  std::filesystem::permissions(dir.File("secret.ani"), std::filesystem::perms::none, ec);
  if (std::FILE* f = std::fopen(dir.File("secret.ani").c_str(), "rb")) {
    std::fclose(f);  // the permission does not hold for this user
  } else {
    run = Daitool({"convert", "secret.ani", "x.inx"}, dir.path());
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "secret.ani: error: cannot read the file: permission denied\n");
  }
#endif

  // OUT's missing folders are made, as pack makes the pack's.
  WriteFile(dir.File("ok.ani"), AniText({{"A", {"a.bmp"}}}));
  run = Daitool({"convert", "ok.ani", Native("no/such/dir/x.inx")}, dir.path());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(FileExists(dir.File("no/such/dir/x.inx")));

  // A folder that cannot be made, and a folder as OUT.
  run = Daitool({"convert", "ok.ani", Native("ok.ani/x.inx")}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_CONTAINS(run.err, "x.inx: error: cannot make its folder: 'ok.ani' is not a folder\n");
  run = Daitool({"convert", "ok.ani", "folder", "--force"}, dir.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.err,
                  "folder: error: cannot write the file: it is a folder, not a file (cannot "
                  "open, read or write the file or pack member (code 5))");

  run = Daitool({"convert", "ok.ani", "ok.ani"}, dir.path());
  EXPECT_EQ(run.status, 2);
  EXPECT_CONTAINS(run.err, "IN and OUT are the same file");
  EXPECT_EQ(ReadFile(dir.File("ok.ani")), AniText({{"A", {"a.bmp"}}}));
}

}  // namespace
}  // namespace dai_tool_test
