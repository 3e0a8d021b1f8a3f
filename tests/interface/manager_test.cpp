// The index manager end to end, through the shared library's exported classes
// only, on packs made by the pack writer.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dai/IDai.h"
#include "dai/IFrameSet.h"
#include "pack/pack_writer.h"
#include "support/binary_index_bytes.h"
#include "support/test_support.h"

namespace {

using dai_test::Backslashed;
using dai_test::TempDir;

std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

const char kHeroText[] =
    "; hero animations\r\n"
    "[Walk]\r\nFrameAmount=2\r\nFrame0=hero\\walk0001.bmp\r\nFrame1=hero\\walk0002.bmp\r\n\r\n"
    "[Idle]\r\nFrameAmount=1\r\nFrame0=hero\\idle.bmp\r\n";

// Starts with a line of eight characters or more: the line end of a shorter
// first line would lie in the member's scrambled bytes.
const char kOtherText[] = "; other animations\n[Walk]\nFrameAmount=1\nFrame0=other\\walk.bmp\n";

// Binary index for member stem HERO: sections "walk" (2 frames), "run" (3
// frames, the third with a bad directory index) and "jump" (0 frames).
std::vector<unsigned char> HeroBinary() {
  dai_test::BinaryIndexBytes b("HERO");
  b.Table({"bin\\"});
  b.Table({".bmp"}, true);
  b.Table({"wa", "walk00", "r", "ju"});
  b.EntryCount(3);
  b.Entry(0, 0, 'l', 'k', {{0, 0, 1, '0', '1'}, {0, 0, 1, '0', '2'}});
  b.Entry(1, 2, 'u', 'n',
          {{0, 0, 0xFFFF, 'a', 0}, {0, 0, 0xFFFE, 'b', 'c'}, {1, 0, 0xFFFF, 'x', 0}});
  b.Entry(2, 3, 'm', 'p', {});
  return Bytes(b.bytes());
}

// Records the calls the library makes on a host-made frame set.
class RecordingSet : public IFrameSet {
 public:
  void InsertFrame(const char* frame) override { calls.push_back(std::string("insert:") + frame); }
  void Clear() override { calls.push_back("clear"); }
  std::vector<std::string> calls;
};

std::vector<std::string> Frames(IFrameSet& set) {
  std::vector<std::string> out;
  for (unsigned long i = 0; i < set.GetFrameAmount(); ++i) {
    out.push_back(set.GetFrameByIndex(static_cast<int>(i)));
  }
  return out;
}

class Manager : public ::testing::Test {
 protected:
  void SetUp() override {
    dai_ = std::unique_ptr<IDai>(IDai::CreateNew());
    set_ = std::unique_ptr<IFrameSet>(IFrameSet::CreateNew());
    ASSERT_TRUE(dai_ && set_);
  }

  // Writes a pack in the scratch directory and returns its name as a host
  // would pass it (backslashes).
  std::string MakePack(const std::string& name, const std::vector<dai::PackMember>& members) {
    const std::string pack = Backslashed(dir_.File(name));
    dai::PackWriteResult r = dai::WritePack(pack, members);
    EXPECT_TRUE(r.ok) << r.error;
    return pack;
  }

  std::vector<std::string> LocateFrames(const char* file, const char* name,
                                        unsigned long expect = DAI_OK) {
    EXPECT_EQ(dai_->Locate(file, name, set_.get()), expect) << file << " " << name;
    return Frames(*set_);
  }

  TempDir dir_;
  std::unique_ptr<IDai> dai_;
  std::unique_ptr<IFrameSet> set_;
};

using Strings = std::vector<std::string>;

TEST_F(Manager, LoadsTextAndBinaryIndexesFromOnePack) {
  const std::string pack = MakePack("Anim.mpq", {{"data\\ani\\hero.ani", Bytes(kHeroText)},
                                                 {"data\\ani\\hero.inx", HeroBinary()}});
  ASSERT_EQ(dai_->Load("data\\ani\\hero.ani", 0, pack.c_str()), DAI_OK);
  EXPECT_EQ(LocateFrames("data\\ani\\hero.ani", "walk"),
            (Strings{"hero\\walk0001.bmp", "hero\\walk0002.bmp"}));
  EXPECT_EQ(LocateFrames("data\\ani\\hero.ani", "IDLE"), (Strings{"hero\\idle.bmp"}));

  // The binary index has the same identity, so it needs another manager.
  std::unique_ptr<IDai> other(IDai::CreateNew());
  ASSERT_EQ(other->Load("data\\ani\\hero.inx", 0, pack.c_str()), DAI_OK);
  EXPECT_EQ(other->Locate("data\\ani\\hero.inx", "Walk", set_.get()), DAI_OK);
  EXPECT_EQ(Frames(*set_), (Strings{"bin\\walk0001.bmp", "bin\\walk0002.bmp"}));
  EXPECT_EQ(other->Locate("data\\ani\\hero.inx", "jump", set_.get()), DAI_OK);
  EXPECT_EQ(set_->GetFrameAmount(), 0u);
  // The third frame of "run" names directory 1 of a one-directory table.
  EXPECT_EQ(other->Locate("data\\ani\\hero.inx", "run", set_.get()), DAI_E_BAD_DIRECTORY);
  EXPECT_EQ(Frames(*set_), (Strings{"bin\\a.bmp", "bin\\bc.bmp"}));
}

TEST_F(Manager, LoadsFromSeveralPacksAndSeveralManagersShareOnePack) {
  const std::string first = MakePack("first.mpq", {{"a\\hero.ani", Bytes(kHeroText)}});
  const std::string second = MakePack("second.MPQ", {{"b\\other.ani", Bytes(kOtherText)}});
  ASSERT_EQ(dai_->Load("a\\hero.ani", 0, first.c_str()), DAI_OK);
  ASSERT_EQ(dai_->Load("b/other.ani", 0, second.c_str()), DAI_OK);
  EXPECT_EQ(LocateFrames("a\\hero.ani", "walk").size(), 2u);
  EXPECT_EQ(LocateFrames("b\\other.ani", "walk"), (Strings{"other\\walk.bmp"}));

  std::unique_ptr<IDai> again(IDai::CreateNew());
  ASSERT_EQ(again->Load("b\\other.ani", 0, second.c_str()), DAI_OK);
  ASSERT_EQ(again->Load("a\\hero.ani", 0, first.c_str()), DAI_OK);
  EXPECT_EQ(again->Locate("a\\hero.ani", "idle", set_.get()), DAI_OK);
  EXPECT_EQ(Frames(*set_), (Strings{"hero\\idle.bmp"}));
}

TEST_F(Manager, IdentityIsUpperCaseDirectoryAndStem) {
  const std::string text = MakePack("text.mpq", {{"data\\ani\\hero.ani", Bytes(kHeroText)}});
  const std::string binary = MakePack("bin.mpq", {{"DATA\\ANI\\HERO.INX", HeroBinary()}});
  ASSERT_EQ(dai_->Load("data/ani/hero.ani", 0, text.c_str()), DAI_OK);
  // Same path again, and the binary file of the same identity from another
  // pack: both answer 0 and load nothing.
  EXPECT_EQ(dai_->Load("data/ani/hero.ani", 0, text.c_str()), DAI_OK);
  EXPECT_EQ(dai_->Load("DATA\\ANI\\HERO.INX", 0, binary.c_str()), DAI_OK);
  // Even with a pack that does not exist: the pack is not looked at.
  EXPECT_EQ(dai_->Load("Data\\Ani\\Hero.xyz", 0, nullptr), DAI_OK);
  EXPECT_EQ(LocateFrames("DATA\\ANI\\HERO.INX", "walk"),
            (Strings{"hero\\walk0001.bmp", "hero\\walk0002.bmp"}));
  // One file only: after one UnLoad nothing is found.
  dai_->UnLoad("data/ani/hero.ani");
  LocateFrames("data\\ani\\hero.ani", "walk", DAI_E_NOT_FOUND);
}

TEST_F(Manager, AsInxRewritesTheExtension) {
  const std::string pack = MakePack("anim.mpq", {{"data\\ani\\hero.INX", HeroBinary()}});
  ASSERT_EQ(dai_->Load("data/ani/hero.ani", 1, pack.c_str()), DAI_OK);
  EXPECT_EQ(LocateFrames("data\\ani\\hero.inx", "walk"),
            (Strings{"bin\\walk0001.bmp", "bin\\walk0002.bmp"}));
  // The identity is DATA\ANI\ + HERO whatever the extension.
  EXPECT_EQ(LocateFrames("DATA/ANI/HERO", "walk").size(), 2u);
}

TEST_F(Manager, LoadFailuresAddNothing) {
  const std::string pack = MakePack("anim.mpq", {{"data\\ani\\hero.ani", Bytes(kHeroText)}});
  const std::string longPath = "data\\" + std::string(260, 'x') + ".ani";
  struct Case {
    const char* path;
    int asInx;
    const char* pack;
    unsigned long code;
  } cases[] = {
      {nullptr, 0, pack.c_str(), DAI_E_MISSING_ARGUMENT},
      {"data\\ani\\hero.txt", 0, pack.c_str(), DAI_E_UNSUPPORTED_KIND},
      {"data\\ani\\hero", 0, pack.c_str(), DAI_E_UNSUPPORTED_KIND},
      {"data\\ani\\hero.ani.bak", 0, pack.c_str(), DAI_E_UNSUPPORTED_KIND},
      {"ab", 1, pack.c_str(), DAI_E_UNSUPPORTED_KIND},
      {"data\\ani\\hero.ani", 0, nullptr, DAI_E_CANNOT_OPEN},
      {"data\\ani\\hero.inx", 0, nullptr, DAI_E_CANNOT_OPEN},
      {"data\\ani\\missing.ani", 0, pack.c_str(), DAI_E_CANNOT_OPEN},
      {"data\\ani\\hero.ani", 0, "nowhere\\anim.mpq", DAI_E_CANNOT_OPEN},
      {longPath.c_str(), 0, pack.c_str(), DAI_E_CANNOT_OPEN},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(dai_->Load(c.path, c.asInx, c.pack), c.code) << (c.path ? c.path : "(null)");
  }
  // Nothing was added: the failed "hero" loads do not block a good one.
  LocateFrames("data\\ani\\hero.ani", "walk", DAI_E_NOT_FOUND);
  ASSERT_EQ(dai_->Load("data\\ani\\hero.ani", 0, pack.c_str()), DAI_OK);
  EXPECT_EQ(LocateFrames("data\\ani\\hero.ani", "walk").size(), 2u);
}

TEST_F(Manager, LocateCodesAndFrameSetStates) {
  const std::string pack = MakePack("anim.mpq", {{"data\\ani\\hero.ani", Bytes(kHeroText)}});
  ASSERT_EQ(dai_->Load("data\\ani\\hero.ani", 0, pack.c_str()), DAI_OK);
  set_->InsertFrame("previous");
  // Unknown file: 17, set untouched.
  LocateFrames("data\\ani\\villain.ani", "walk", DAI_E_NOT_FOUND);
  EXPECT_EQ(Frames(*set_), (Strings{"previous"}));
  // Too long a path can name no loaded file.
  LocateFrames(("data\\ani\\" + std::string(300, 'h') + ".ani").c_str(), "walk", DAI_E_NOT_FOUND);
  EXPECT_EQ(Frames(*set_), (Strings{"previous"}));
  // Unknown section: 17, set emptied.
  LocateFrames("data\\ani\\hero.ani", "run", DAI_E_NOT_FOUND);
  EXPECT_EQ(set_->GetFrameAmount(), 0u);
  // Case and separators of file and name do not matter.
  EXPECT_EQ(LocateFrames("Data/Ani/HERO.Ani", "wALk").size(), 2u);
  // Null arguments: 2.
  EXPECT_EQ(dai_->Locate(nullptr, "walk", set_.get()), DAI_E_GENERAL);
  EXPECT_EQ(dai_->Locate("data\\ani\\hero.ani", nullptr, set_.get()), DAI_E_GENERAL);
  EXPECT_EQ(dai_->Locate("data\\ani\\hero.ani", "walk", nullptr), DAI_E_GENERAL);
}

TEST_F(Manager, HostFrameSetSeesOneClearThenOneInsertPerFrame) {
  const std::string pack = MakePack("anim.mpq", {{"data\\ani\\hero.ani", Bytes(kHeroText)},
                                                 {"data\\bin\\hero.inx", HeroBinary()}});
  ASSERT_EQ(dai_->Load("data\\ani\\hero.ani", 0, pack.c_str()), DAI_OK);
  ASSERT_EQ(dai_->Load("data\\bin\\hero.inx", 0, pack.c_str()), DAI_OK);
  RecordingSet host;
  EXPECT_EQ(dai_->Locate("data\\ani\\hero.ani", "walk", &host), DAI_OK);
  EXPECT_EQ(host.calls,
            (Strings{"clear", "insert:hero\\walk0001.bmp", "insert:hero\\walk0002.bmp"}));
  host.calls.clear();
  EXPECT_EQ(dai_->Locate("data\\bin\\hero.inx", "walk", &host), DAI_OK);
  EXPECT_EQ(host.calls, (Strings{"clear", "insert:bin\\walk0001.bmp", "insert:bin\\walk0002.bmp"}));
  host.calls.clear();
  EXPECT_EQ(dai_->Locate("data\\ani\\nothing.ani", "walk", &host), DAI_E_NOT_FOUND);
  dai_->ClearBuffer(&host);
  dai_->ClearBuffer(nullptr);
  EXPECT_TRUE(host.calls.empty());
  dai_->Clear();
  EXPECT_EQ(dai_->Locate("data\\ani\\hero.ani", "walk", &host), DAI_E_NOT_FOUND);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(Manager, UnLoadTakesTheHostsOwnSpelling) {
  const std::string pack = MakePack("anim.mpq", {{"data\\ani\\hero.ani", Bytes(kHeroText)},
                                                 {"data\\ani\\other.ani", Bytes(kOtherText)},
                                                 {"data\\bin\\hero.inx", HeroBinary()}});
  ASSERT_EQ(dai_->Load("data/ani/hero.ani", 0, pack.c_str()), DAI_OK);
  ASSERT_EQ(dai_->Load("data/ani/other.ani", 0, pack.c_str()), DAI_OK);
  ASSERT_EQ(dai_->Load("data/bin/hero.inx", 0, pack.c_str()), DAI_OK);
  dai_->UnLoad("data/ani/nothing.ani");
  dai_->UnLoad(nullptr);
  dai_->UnLoad(("data/ani/" + std::string(300, 'o') + ".ani").c_str());
  EXPECT_EQ(LocateFrames("data\\ani\\hero.ani", "walk").size(), 2u);
  // The lower-case, slash spelling the host loaded with unloads the file...
  dai_->UnLoad("data/ani/hero.ani");
  LocateFrames("data\\ani\\hero.ani", "walk", DAI_E_NOT_FOUND);
  // ...and every other file stays findable.
  EXPECT_EQ(LocateFrames("data\\ani\\other.ani", "walk"), (Strings{"other\\walk.bmp"}));
  EXPECT_EQ(LocateFrames("data\\bin\\hero.inx", "walk").size(), 2u);
  // Any other spelling of the same identity works too.
  dai_->UnLoad("DATA\\BIN\\HERO.whatever");
  LocateFrames("data\\bin\\hero.inx", "walk", DAI_E_NOT_FOUND);
  EXPECT_EQ(LocateFrames("data\\ani\\other.ani", "walk").size(), 1u);
  // Unloaded files load again.
  ASSERT_EQ(dai_->Load("data/ani/hero.ani", 0, pack.c_str()), DAI_OK);
  EXPECT_EQ(LocateFrames("data\\ani\\hero.ani", "idle").size(), 1u);
}

TEST_F(Manager, ClearThenReload) {
  const std::string pack = MakePack("anim.mpq", {{"data\\ani\\hero.ani", Bytes(kHeroText)},
                                                 {"data\\ani\\other.ani", Bytes(kOtherText)}});
  ASSERT_EQ(dai_->Load("data\\ani\\hero.ani", 0, pack.c_str()), DAI_OK);
  ASSERT_EQ(dai_->Load("data\\ani\\other.ani", 0, pack.c_str()), DAI_OK);
  dai_->Clear();
  LocateFrames("data\\ani\\hero.ani", "walk", DAI_E_NOT_FOUND);
  LocateFrames("data\\ani\\other.ani", "walk", DAI_E_NOT_FOUND);
  dai_->Clear();
  ASSERT_EQ(dai_->Load("data\\ani\\other.ani", 0, pack.c_str()), DAI_OK);
  EXPECT_EQ(LocateFrames("data\\ani\\other.ani", "walk"), (Strings{"other\\walk.bmp"}));
}

TEST_F(Manager, ConversionLeavesLoadedFilesFindable) {
  const std::string pack = MakePack("anim.mpq", {{"data\\ani\\hero.ani", Bytes(kHeroText)}});
  ASSERT_EQ(dai_->Load("data\\ani\\hero.ani", 0, pack.c_str()), DAI_OK);
  dai_test::WriteFile(dir_.File("plain.ani"), kOtherText);
  unsigned long line = 99;
  EXPECT_EQ(dai_->Ani2Dai(Backslashed(dir_.File("plain.ani")).c_str(),
                          Backslashed(dir_.File("plain.dai")).c_str(), line),
            DAI_OK);
  EXPECT_EQ(line, 0u);
  EXPECT_EQ(dai_->Dai2Ani(Backslashed(dir_.File("plain.dai")).c_str(),
                          Backslashed(dir_.File("back.ani")).c_str(), line),
            DAI_OK);
  EXPECT_EQ(dai_test::ReadFile(dir_.File("back.ani")),
            "[Walk]\nFrameAmount=1\nFrame0=other\\walk.bmp\n\n");
  EXPECT_EQ(LocateFrames("data\\ani\\hero.ani", "walk").size(), 2u);
}

}  // namespace
