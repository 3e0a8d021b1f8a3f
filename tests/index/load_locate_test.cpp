// One index file's Load (choice of loader by extension, identity fields) and
// Locate (frames of one section into any frame set).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/frame_set.h"
#include "dai/DaiResult.h"
#include "index/index_file.h"
#include "pack/pack_cache.h"
#include "pack/pack_writer.h"
#include "support/test_support.h"

namespace dai {
namespace {

using dai_test::Backslashed;
using Strings = std::vector<std::string>;

std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Three sections, each for one Locate case: two frames whose order can be checked, a name with a
// backslash, and a section that exists but has no frames.
const char kText[] =
    "; sections with names the hash folds\n"
    "[WALK]\nFrameAmount=2\nFrame0=w\\1.bmp\nFrame1=w\\2.bmp\n\n"
    "[A\\B]\nFrameAmount=1\nFrame0=ab.bmp\n\n"
    "[Empty]\nFrameAmount=0\n";

// Copies the paths into strings of its own, so a result stays valid when the set is filled again.
Strings Frames(IFrameSet& set) {
  Strings out;
  for (unsigned long i = 0; i < set.GetFrameAmount(); ++i) {
    out.push_back(set.GetFrameByIndex(static_cast<int>(i)));
  }
  return out;
}

class LoadLocate : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pack cache outlives a single test, so it is emptied here and again in TearDown; no test
    // then starts with a pack left by another one.
    testing::ResetPackCache();
    pack_ = Backslashed(dir_.File("anim.mpq"));
    // One text member under every name the extension cases need (the case
    // forms of art\hero.ani share one member: their hashes are equal).
    std::vector<PackMember> members;
    // The names without a usable extension are real members too. A refusal of them must therefore
    // come from the extension test and not from a member that is not there.
    for (const char* name : {"art\\hero.ani", "art\\hero", "art\\hero.ani.bak", "art.old\\hero",
                             "C:\\art\\Hero.ani"}) {
      members.push_back({name, Bytes(kText)});
    }
    PackWriteResult r = WritePack(pack_, members);
    ASSERT_TRUE(r.ok) << r.error;
  }
  // Runs before dir_ is destroyed, so the cache is reset while the pack file still exists.
  void TearDown() override { testing::ResetPackCache(); }

  dai_test::TempDir dir_;
  std::string pack_;
};

// What counts is the text after the last dot of the file name, in any case. "hero.ani.bak"
// therefore has the extension .bak, and the dot in "art.old\hero" belongs to the directory, which
// leaves no extension at all.
TEST_F(LoadLocate, ExtensionPicksTheLoader) {
  struct Case {
    const char* path;
    unsigned long code;
  } cases[] = {
      {"art\\hero.ani", DAI_OK},
      {"art\\hero.Ani", DAI_OK},
      {"art\\hero.ANI", DAI_OK},
      // The binary loader runs: the member does not exist in the pack.
      {"art\\hero.inx", DAI_E_CANNOT_OPEN},
      {"art\\hero", DAI_E_UNSUPPORTED_KIND},
      {"art\\hero.ani.bak", DAI_E_UNSUPPORTED_KIND},
      {"art.old\\hero", DAI_E_UNSUPPORTED_KIND},
  };
  for (const Case& c : cases) {
    CIndexFile f;
    EXPECT_EQ(f.Load(c.path, pack_.c_str()), c.code) << c.path;
    // A refused or failed load must not leave a text table behind.
    EXPECT_EQ(static_cast<bool>(f.aniTable), c.code == DAI_OK) << c.path;
    EXPECT_FALSE(f.lookupIndex) << c.path;
  }
  CIndexFile f;
  EXPECT_EQ(f.Load(nullptr, pack_.c_str()), DAI_E_MISSING_ARGUMENT);
}

// Only "C:" is dropped. The backslash after it stays, so "C:\art\Hero.ani" gives the directory
// "\ART\" and the stem "HERO".
TEST_F(LoadLocate, LoadSetsUpperCaseDirectoryAndStemWithoutDrive) {
  CIndexFile f;
  ASSERT_EQ(f.Load("C:\\art\\Hero.ani", pack_.c_str()), DAI_OK);
  EXPECT_STREQ(f.directory, "\\ART\\");
  EXPECT_STREQ(f.stem, "HERO");
  // Set before the extension is tested, so also after a 4.
  CIndexFile g;
  EXPECT_EQ(g.Load("art.old\\hero", pack_.c_str()), DAI_E_UNSUPPORTED_KIND);
  EXPECT_STREQ(g.directory, "ART.OLD\\");
  EXPECT_STREQ(g.stem, "HERO");
}

TEST_F(LoadLocate, LocateFoldsNamesAndReplacesTheSetsContents) {
  CIndexFile f;
  ASSERT_EQ(f.Load("art\\hero.ani", pack_.c_str()), DAI_OK);
  CFrameSet set;
  // A frame already in the set shows that Locate replaces the contents and does not append to
  // them.
  set.InsertFrame("old");
  EXPECT_EQ(f.Locate("Walk", &set), DAI_OK);
  EXPECT_EQ(Frames(set), (Strings{"w\\1.bmp", "w\\2.bmp"}));
  // Case and slash direction both fold: "a/b" finds the section written as [A\B].
  EXPECT_EQ(f.Locate("a/b", &set), DAI_OK);
  EXPECT_EQ(Frames(set), (Strings{"ab.bmp"}));
  EXPECT_EQ(f.Locate("EMPTY", &set), DAI_OK);
  EXPECT_TRUE(Frames(set).empty());
  // The set is empty after the section without frames, so it needs a frame again to show that a
  // name not found also empties it.
  set.InsertFrame("old");
  EXPECT_EQ(f.Locate("run", &set), DAI_E_NOT_FOUND);
  EXPECT_TRUE(Frames(set).empty());
  EXPECT_EQ(f.Locate(nullptr, &set), DAI_E_MISSING_ARGUMENT);
  EXPECT_EQ(f.Locate("walk", nullptr), DAI_E_MISSING_ARGUMENT);
}

// Unlike a name that is not found, which empties the set, a search with no table loaded fails
// before the set is touched.
TEST_F(LoadLocate, LocateOnNothingLoadedLeavesTheSet) {
  CIndexFile f;
  CFrameSet set;
  set.InsertFrame("kept");
  EXPECT_EQ(f.Locate("walk", &set), DAI_E_GENERAL);
  EXPECT_EQ(Frames(set), (Strings{"kept"}));
}

}  // namespace
}  // namespace dai
