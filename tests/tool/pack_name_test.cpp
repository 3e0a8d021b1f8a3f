// Pack names: a pack opens only under the name hashed into its index. Every
// command that opens a pack takes that name with --name, and without it
// tries the spellings of the path a host might have used.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_harness.h"

namespace dai_tool_test {
namespace {

const char kIdle[] = "art\\hero\\idle0001.bmp\nart\\hero\\idle0002.bmp\n";

class PackNames : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_.File("data/ani/hero.ani"), ReadFile(ExamplesDir() + "/ani/hero.ani"));
    // Made in the folder where hosts open it as game.mpq.
    ASSERT_EQ(Tool({"pack", "game.mpq", "-C", "data", "ani"}).status, 0);
    WriteFile(dir_.File("sub/keep"), "");
  }
  ToolRun Tool(const std::vector<std::string>& args, const std::string& in = std::string()) {
    return Daitool(args, in.empty() ? dir_.path() : dir_.File(in));
  }
  std::string Absolute(const std::string& name) {
    return Native(std::filesystem::absolute(dir_.File(name)).lexically_normal().string());
  }

  TempDir dir_;
};

// Spellings of the path that reach the same file: the tool finds the one
// hashed into the index and says so.
TEST_F(PackNames, OtherSpellingsOfThePathOpenThePack) {
  const struct {
    std::string pack;
    std::string in;
  } cases[] = {
      {Native("./game.mpq"), ""},
      {Native("../game.mpq"), "sub"},
      {Absolute("game.mpq"), ""},
      {Absolute("game.mpq"), "sub"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pack + " from " + (c.in.empty() ? "." : c.in));
    ToolRun run = Tool({"locate", c.pack, "ani\\hero.ani", "Idle"}, c.in);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kIdle);
    EXPECT_CONTAINS(run.err, c.pack + ": note: the pack opens under the name 'game.mpq'");

    run = Tool({"verify", c.pack, "--names", Absolute("data")}, c.in);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, c.pack + ": ok, 1 member, 1 index member loaded\n");

    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", c.pack},
          std::vector<std::string>{"extract", c.pack, "ani\\hero.ani", "-o", "-"},
          std::vector<std::string>{"dump", c.pack, "ani\\hero.ani"}}) {
      run = Tool(args, c.in);
      EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
      EXPECT_EQ(run.err.find("warning"), std::string::npos) << args[0] << ": " << run.err;
    }
  }
}

// A pack made under the name hosts pass (data\anim.mpq from the game's
// folder) is opened from wherever the tool runs with --name.
TEST_F(PackNames, NameOptionOnEveryCommandThatOpensAPack) {
  ASSERT_EQ(
      Tool({"pack", Native("game/data/anim.mpq"), "--name", "data\\anim.mpq", "-C", "data", "ani"})
          .status,
      0);
  const std::string pack = Native("game/data/anim.mpq");
  ToolRun run = Tool({"locate", pack, "ani\\hero.ani", "Idle", "--name", "data\\anim.mpq"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kIdle);
  EXPECT_EQ(run.err, "");

  run = Tool({"verify", pack, "--names", "data", "--name", "data\\anim.mpq"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, pack + ": ok, 1 member, 1 index member loaded\n");

  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", pack, "--name", "data\\anim.mpq"},
        std::vector<std::string>{"extract", pack, "ani\\hero.ani", "-o", "-", "--name",
                                 "DATA/ANIM.MPQ"},
        std::vector<std::string>{"dump", pack, "ani\\hero.ani", "--name", "data\\anim.mpq"}}) {
    run = Tool(args);
    EXPECT_EQ(run.status, 0) << args[0] << ": " << run.err;
    EXPECT_EQ(run.err, "") << args[0];
  }

  // Without --name no spelling of the path is the name: each command says so.
  run = Tool({"locate", pack, "ani\\hero.ani", "Idle"});
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.err, "is not the hash of the pack name '" + pack + "'");
  EXPECT_CONTAINS(run.err, "give it with --name");
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"list", pack},
        std::vector<std::string>{"extract", pack, "ani\\hero.ani", "-o", "-"},
        std::vector<std::string>{"dump", pack, "ani\\hero.ani"}}) {
    run = Tool(args);
    EXPECT_EQ(run.status, 0) << args[0];
    EXPECT_CONTAINS(run.err, pack + ": warning: ") << args[0];
    EXPECT_CONTAINS(run.err, "made under another name (give the name hosts pass with --name")
        << args[0];
  }

  // A name that leads to the file from no folder cannot be loaded under.
  run = Tool({"locate", pack, "ani\\hero.ani", "Idle", "--name", "other\\anim.mpq"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_CONTAINS(run.err, pack +
                               ": error: the library opens a pack by its name, and "
                               "'other\\anim.mpq' does not lead to this file from any folder");
}

// verify of a binary member packed under another stem explains it as locate
// does; list of a corrupt header blames the header, not the name.
TEST_F(PackNames, MessagesNameTheCause) {
  ASSERT_EQ(Tool({"convert", Native("data/ani/hero.ani"), Native("other/ani/hero.inx")}).status, 0);
  WriteFile(dir_.File("other/ani/villain.inx"), ReadFile(dir_.File("other/ani/hero.inx")));
  ASSERT_EQ(Tool({"pack", "two.mpq", "-C", "other", "ani"}).status, 0);
  ToolRun run = Tool({"verify", "two.mpq", "--names", "other"});
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.err, "two.mpq:ani\\villain.inx: offset ");
  EXPECT_CONTAINS(run.err, "the member's stem: was the file renamed?");
  EXPECT_EQ(run.err.find("does not load"), std::string::npos) << run.err;

  std::string index = ReadFile(dir_.File("game.idx"));
  index[2] = 'X';
  WriteFile(dir_.File("game.idx"), index);
  run = Tool({"list", "game.mpq"});
  EXPECT_CONTAINS(run.err, "game.idx: offset 0: warning: the header is corrupt: magic is ");
  EXPECT_EQ(run.err.find("name"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace dai_tool_test
