// Inputs told by their first bytes as well as their names, outputs whose
// extension names the other form, and pack's check of text index members.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_harness.h"

namespace dai_tool_test {
namespace {

class Inputs : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_.File("hero.ani"), ReadFile(ExamplesDir() + "/ani/hero.ani"));
    ASSERT_EQ(Tool({"convert", "hero.ani", "hero.inx"}).status, 0);
    ASSERT_EQ(Tool({"pack", "game.mpq", "hero.ani"}).status, 0);
    // A binary index under a text name, and text under a binary name.
    WriteFile(dir_.File("binary.ani"), ReadFile(dir_.File("hero.inx")));
    WriteFile(dir_.File("text.inx"), ReadFile(dir_.File("hero.ani")));
    // A binary index without its magic (readers never look at it).
    std::string bare = ReadFile(dir_.File("hero.inx"));
    bare.replace(0, 8, 8, '\0');
    WriteFile(dir_.File("bare/hero.bin"), bare);
  }
  ToolRun Tool(const std::vector<std::string>& args) { return Daitool(args, dir_.path()); }

  TempDir dir_;
};

// Each input that does not fit the command is refused with one line saying
// what the file is; nothing is printed on standard output.
TEST_F(Inputs, WhatDoesNotFitIsRefusedSayingWhatItIs) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"check", "hero.inx"},
       "hero.inx: error: this is a binary index file, not a text index: 'daitool dump' shows "
       "it\n"},
      {{"check", "game.mpq"}, "game.mpq: error: this is a pack's data file, not a text index\n"},
      {{"check", "game.idx"}, "game.idx: error: this is a pack's index file, not a text index\n"},
      {{"check", Native("bare/hero.bin")},
       "hero.bin: error: this is a binary index file, not a text index"},
      {{"dump", "game.mpq"},
       "game.mpq: error: this is a pack's data file, not an index file: give the member to dump "
       "after it ('daitool dump PACK.mpq MEMBER')\n"},
      {{"dump", "binary.ani"},
       "binary.ani: error: this is a binary index file, though its name says a text index file: "
       "give --binary to read it so\n"},
      {{"dump", "text.inx"},
       "text.inx: error: this is a text index file, though its name says a binary index file: "
       "give --text to read it so\n"},
      {{"convert", "game.mpq", "x.ani"},
       "game.mpq: error: this is a pack's data file, not an index file: 'daitool extract' "
       "writes its members out\n"},
      {{"convert", "binary.ani", "x.inx"},
       "binary.ani: error: this is a binary index file, though its name says a text index file: "
       "give --to-text to convert it so\n"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool(c.args);
    EXPECT_EQ(run.status, 1) << c.args[1];
    EXPECT_EQ(run.out, "") << c.args[1];
    EXPECT_CONTAINS(run.err, c.message) << c.args[1];
  }
  EXPECT_FALSE(FileExists(dir_.File("x.ani")));
  EXPECT_FALSE(FileExists(dir_.File("x.inx")));
}

// Forcing the kind reads the file as asked; a file whose name says nothing
// is taken by its bytes.
TEST_F(Inputs, ForcedOrUnnamedKindsAreRead) {
  ToolRun run = Tool({"dump", "binary.ani", "--binary", "--key", "hero"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_CONTAINS(run.out, "binary index, version 2006");
  run = Tool({"dump", Native("bare/hero.bin")});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_CONTAINS(run.out, "binary index, version 2006");
  run = Tool({"convert", Native("bare/hero.bin"), "bare.ani"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_CONTAINS(run.out, "text form");
  run = Tool({"dump", "game.mpq", "hero.ani"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_CONTAINS(run.out, "game.mpq:hero.ani: text index");
}

// convert refuses an OUT whose extension names the other form unless forced.
TEST_F(Inputs, OutputNamedAsTheOtherFormNeedsForce) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"convert", "hero.ani", "out1.ani"},
        std::vector<std::string>{"convert", "hero.ani", "out2.ANI"},
        std::vector<std::string>{"convert", "hero.inx", "out3.inx"},
        std::vector<std::string>{"convert", "hero.inx", "out4.dai"}}) {
    ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 2) << args[2];
    EXPECT_EQ(run.out, "") << args[2];
    EXPECT_CONTAINS(run.err, "daitool convert: error: OUT '" + args[2] + "' is named as ");
    EXPECT_CONTAINS(run.err, "give --force to write it all the same");
    EXPECT_FALSE(FileExists(dir_.File(args[2]))) << args[2];

    std::vector<std::string> forced = args;
    forced.push_back("--force");
    run = Tool(forced);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(FileExists(dir_.File(args[2]))) << args[2];
  }
}

// pack checks the text index members it packs as check does and warns;
// --strict makes a warning fail, and nothing is written.
TEST_F(Inputs, PackLintsTextIndexMembers) {
  WriteFile(dir_.File("lint/ani/short.ani"), "[Walk]\nFrameAmount=1\nFrame0=a.bmp\n");
  WriteFile(dir_.File("lint/ani/clean.ani"), ReadFile(dir_.File("hero.ani")));
  WriteFile(dir_.File("lint/ani/short.txt"), "[Walk]\n");  // not an index: not checked
  ToolRun run = Tool({"pack", "lint.mpq", "-C", "lint", "ani"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_CONTAINS(run.err, Native("lint/ani/short.ani") + ":1: warning: ");
  EXPECT_CONTAINS(run.err, "8");  // the first line's needed length
  EXPECT_EQ(Lines(run.err).size(), 1u) << run.err;
  EXPECT_CONTAINS(run.out, "lint.mpq: 3 members");

  WriteFile(dir_.File("strict/short.ani"), "[Walk]\nFrameAmount=1\nFrame0=a.bmp\n");
  run = Tool({"pack", "strict.mpq", "-C", "strict", ".", "--strict"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_CONTAINS(run.err, "daitool pack: error: 1 warning and --strict; nothing written\n");
  EXPECT_FALSE(FileExists(dir_.File("strict.mpq")));
  EXPECT_FALSE(FileExists(dir_.File("strict.idx")));

  run = Tool({"pack", "clean.mpq", "hero.ani", "--strict"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace dai_tool_test
