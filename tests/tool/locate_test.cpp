// locate: an index loaded out of a pack through the library's manager, as a
// host loads it; pack, locate and extract round trips; every load failure
// explained.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "hash/name_hash.h"
#include "support/test_support.h"
#include "tool_harness.h"

namespace dai_tool_test {
namespace {

// Expected output when Walk is the only animation asked for: one path per line and no [Walk]
// heading. Headings appear once a command names two animations.
const char kWalk[] =
    "art\\hero\\walk0001.bmp\nart\\hero\\walk0002.bmp\nart\\hero\\walk0003.bmp\n"
    "art\\hero\\walk0004.bmp\n";

// The sample index in both forms, packed.
class Located : public ::testing::Test {
 protected:
  // Leaves both forms of one index side by side but packs nothing yet, so that a test can add
  // members of its own first.
  void SetUp() override {
    WriteFile(dir_.File("data/ani/hero.ani"), ReadFile(ExamplesDir() + "/ani/hero.ani"));
    ASSERT_EQ(Tool({"convert", "data/ani/hero.ani", "data/ani/hero.inx"}).status, 0);
  }
  ToolRun Tool(const std::vector<std::string>& args) { return Daitool(args, dir_.path()); }
  // Call it after the test has written its files, since the pack takes what data/ani holds at that
  // moment. A failed ASSERT_EQ returns from this helper only, so the test body would still run on.
  void Pack() { ASSERT_EQ(Tool({"pack", "game.mpq", "-C", "data", "ani"}).status, 0); }

  TempDir dir_;
};

TEST_F(Located, TextAndBinaryFormGiveTheSameFrames) {
  Pack();
  ToolRun run = Tool({"locate", "game.mpq", "ani\\hero.ani", "Walk"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, kWalk);
  EXPECT_EQ(run.err, "");
  // --inx asks for ani\hero.INX, as a host does with asInx; '/' and letter case do not matter.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"locate", "game.mpq", "ani/hero.ani", "WALK", "--inx"},
        std::vector<std::string>{"locate", "game.mpq", "ANI\\HERO.INX", "walk"}}) {
    run = Tool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, kWalk);
  }
  // With two names each list gets its heading, in the order of the arguments.
  run = Tool({"locate", "game.mpq", "ani\\hero.inx", "Idle", "Attack"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(
      run.out,
      "[Idle]\nart\\hero\\idle0001.bmp\nart\\hero\\idle0002.bmp\n"
      "[Attack]\nart\\hero\\attack01.bmp\nart\\hero\\attack02.bmp\nart\\hero\\attack03.bmp\n");
}

TEST_F(Located, PackLocateExtractRoundTrip) {
  // A frame path written with '/' and a drive comes back from the text form
  // as written and from the binary form without the drive.
  WriteFile(dir_.File("data/ani/odd.ani"),
            AniText({{"Fly", {"C:\\art\\fly01.bmp", "art/fly02.tga", "x"}}}));
  ASSERT_EQ(Tool({"convert", "data/ani/odd.ani", "data/ani/odd.inx"}).status, 0);
  Pack();
  ToolRun run = Tool({"locate", "game.mpq", "ani\\odd.ani", "fly"});
  EXPECT_EQ(run.out, "C:\\art\\fly01.bmp\nart/fly02.tga\nx\n");
  // The same .ani name with --inx reads odd.inx, so C:\art\fly01.bmp comes back as \art\fly01.bmp.
  // The bare x, with neither folder nor extension, survives both forms.
  run = Tool({"locate", "game.mpq", "ani\\odd.ani", "fly", "--inx"});
  EXPECT_EQ(run.out, "\\art\\fly01.bmp\nart/fly02.tga\nx\n");
  run = Tool({"extract", "game.mpq", "ani\\odd.ani", "ani\\odd.inx", "-o", "out"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(ReadFile(dir_.File("out/ani/odd.ani")), ReadFile(dir_.File("data/ani/odd.ani")));
  EXPECT_EQ(ReadFile(dir_.File("out/ani/odd.inx")), ReadFile(dir_.File("data/ani/odd.inx")));
}

TEST_F(Located, Json) {
  Pack();
  const ToolRun run = Tool({"locate", "game.mpq", "ani\\hero.ani", "idle", "--json"});
  EXPECT_EQ(run.status, 0);
  // The name repeats the argument as typed, in lower case. JSON doubles each backslash of a path
  // and the C++ literal doubles it again, hence four for one.
  EXPECT_EQ(run.out,
            "{\n"
            "  \"pack\": \"game.mpq\",\n"
            "  \"index\": \"ani\\\\hero.ani\",\n"
            "  \"animations\": [\n"
            "    {\n"
            "      \"name\": \"idle\",\n"
            "      \"frames\": [\n"
            "        \"art\\\\hero\\\\idle0001.bmp\",\n"
            "        \"art\\\\hero\\\\idle0002.bmp\"\n"
            "      ]\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

TEST_F(Located, MissingAnimationIsAnError) {
  Pack();
  // Fly comes first and is missing, yet Idle is still looked up and printed. Its heading stays
  // although only one list comes out, because two names were asked for.
  const ToolRun run = Tool({"locate", "game.mpq", "ani\\hero.ani", "Fly", "Idle"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "[Idle]\nart\\hero\\idle0001.bmp\nart\\hero\\idle0002.bmp\n");
  EXPECT_EQ(run.err,
            "game.mpq:ani\\hero.ani: error: no animation 'Fly' (hash " + Hash("Fly") + ")\n");
}

TEST_F(Located, LoadFailuresAreExplained) {
  // A member whose first line is too short for a pack: the scrambled line end
  // is not seen, so the loader reads lines 1 and 2 as one.
  WriteFile(dir_.File("data/ani/short.ani"), "[Walk]\nFrameAmount=1\nFrame0=a.bmp\n");
  WriteFile(dir_.File("data/ani/gap.ani"),
            "; a text index\n[A]\nFrameAmount=2\nFrame0=a.bmp\n\nFrame1=b.bmp\n");
  // No table or entry is added, as the load is expected to stop at the version, at offset 8.
  BinaryIndexBytes old("OLD", 2005);
  WriteFile(dir_.File("data/ani/old.inx"), old.bytes());
  WriteFile(dir_.File("data/ani/renamed.inx"), ReadFile(dir_.File("data/ani/hero.inx")));
  Pack();
  // Written as build/other.mpq, but its index records the hash of data\other.mpq, so opening the
  // pack by its path finds a companion hash that does not match.
  ASSERT_EQ(
      Tool({"pack", "build/other.mpq", "--name", "data\\other.mpq", "-C", "data", "ani"}).status,
      0);

  // Each args is a pack and an index name. The messages are looked for anywhere in the error
  // output, so their order is not checked.
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> messages;
  } cases[] = {
      {{"nothere.mpq", "ani\\hero.ani"},
       {"nothere.mpq: error: cannot open the pack: no such file"}},
      {{"game.zip", "ani\\hero.ani"}, {"game.zip: error: not a pack name: it must end in .mpq"}},
      {{"build/other.mpq", "ani\\hero.ani"},
       {"build/other.idx: offset 8: error: companion hash " + Hash("data\\other.mpq") +
        " is not the hash of the pack name 'build/other.mpq'"}},
      {{"game.mpq", "ani\\none.ani"},
       {"game.mpq: error: no member 'ani\\none.ani' (hash " + Hash("ani\\none.ani") +
        "); 'daitool list' shows the members"}},
      {{"game.mpq", "ani\\hero.txt"},
       {"ani\\hero.txt: error: not an index file: the extension must be .ani or .inx"}},
      {{"game.mpq", "ani\\short.ani"},
       {"game.mpq:ani\\short.ani:1: error: section 'Walk': frame count missing (expected "
        "FrameAmount=N) (code 7)",
        "game.mpq:ani\\short.ani:3: note: the loader stopped at 'Frame0=a.bmp'"}},
      {{"game.mpq", "ani\\gap.ani"},
       {"game.mpq:ani\\gap.ani:2: error: section 'A': frame line missing or out of order",
        "game.mpq:ani\\gap.ani:5: note: the loader stopped at an empty line"}},
      {{"game.mpq", "ani\\old.inx"},
       {"game.mpq:ani\\old.inx: offset 8: error: version 2005: wrong version"}},
      // Frame counts are keyed by the stem the file was written under.
      {{"game.mpq", "ani\\renamed.inx"},
       {"game.mpq:ani\\renamed.inx: offset ",
        "(frame counts are read with the key 'RENAMED', "
        "the member's stem: was the file renamed?)"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"locate"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // Any name would do, since loading fails before an animation is looked up: gap.ani has no Walk
    // and still reports its own fault.
    args.push_back("Walk");
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 1) << c.args[1];
    EXPECT_EQ(run.out, "") << c.args[1];
    for (const std::string& m : c.messages) EXPECT_CONTAINS(run.err, m) << c.args[1];
  }
}

TEST_F(Located, FrameThatCannotBeDecoded) {
  BinaryIndexBytes bad("BAD");
  bad.Table({"art\\"});
  bad.Table({".bmp"}, true);
  bad.Table({});
  bad.EntryCount(1);
  // The first number of a frame picks from the directory table, which has the single entry 0.
  // Frames 0 and 1 use it; the third asks for directory 3 and is reported as frame 2, counting
  // from 0.
  bad.Entry(0, 0xFFFE, 'G', 'o',
            {{0, 0, 0xFFFF, 'a', 0}, {0, 0, 0xFFFF, 'b', 0}, {3, 0, 0xFFFF, 'c', 0}});
  WriteFile(dir_.File("data/ani/bad.inx"), bad.bytes());
  Pack();
  const ToolRun run = Tool({"locate", "game.mpq", "ani\\bad.inx", "Go"});
  EXPECT_EQ(run.status, 1);
  // The two good frames are not printed either: an animation comes out whole or not at all.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "game.mpq:ani\\bad.inx: error: animation 'Go': frame 2 cannot be decoded: "
            "bad directory (index out of range, or table full) (code 13)\n");
}

}  // namespace
}  // namespace dai_tool_test
