// Faults the fuzzers found, each shown here on the smallest case; the inputs
// that showed them are kept in fuzz/corpus/ (regress-*).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dai/IDai.h"
#include "index/index_file.h"
#include "index/plain_conversion.h"
#include "pack/pack_writer.h"
#include "robustness_support.h"
#include "support/counting_allocator.h"
#include "support/fault_loop.h"

namespace dai_robustness {
namespace {

class FuzzRegression : public RobustnessTest {};

// A directory named as an index file: on POSIX it opened for reading, its
// size read as huge, and the text reader asked for that much memory.
TEST_F(FuzzRegression, ADirectoryIsNoIndexFile) {
  const std::string dir = Path("sub.ani");
  dai_test::WriteFile(Path("sub.ani/placeholder"), "x");
  dai::CIndexFile file;
  const std::string out = Path("out.dai");
  EXPECT_EQ(dai::ReadAniTextAndWriteDai(&file, dir.c_str(), out.c_str()), DAI_E_CANNOT_OPEN);
  EXPECT_EQ(file.ReadDai(dir.c_str()), DAI_E_CANNOT_OPEN);
  EXPECT_EQ(dai::ReadAniTextAndWriteDai(&file, (Dir() + "/").c_str(), out.c_str()),
            DAI_E_CANNOT_OPEN);
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  unsigned long line = 7;
  EXPECT_EQ(manager->Ani2Dai(dir.c_str(), Path("out.dai").c_str(), line), DAI_E_CANNOT_OPEN);
  EXPECT_EQ(line, 0u);
  EXPECT_EQ(manager->Dai2Ani(dir.c_str(), Path("out.ani").c_str(), line), DAI_E_CANNOT_OPEN);
  EXPECT_FALSE(dai_test::FileExists(Path("out.dai")));
  EXPECT_FALSE(dai_test::FileExists(Path("out.ani")));
}

// A binary index whose entries have no frames at all: the look-up of such an
// entry found no frame block and reported 2 instead of an empty animation.
TEST_F(FuzzRegression, AnIndexWithoutAnyFramesLooksUpEmptyAnimations) {
  const std::string text = Path("hero.ani");
  // One entry: its five bytes leave no room for a frame, so no frame block is
  // made at all.
  dai_test::WriteFile(text, "[Idle]\nFrameAmount=0\n");
  const std::string binary = Path("hero.dai");
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  unsigned long line = 0;
  ASSERT_EQ(manager->Ani2Dai(text.c_str(), binary.c_str(), line), DAI_OK);
  const std::string bytes = dai_test::ReadFile(binary);
  const std::string pack = Path("p.mpq");
  ASSERT_TRUE(dai::WritePack(pack, {{"anim\\hero.inx",
                                     std::vector<unsigned char>(bytes.begin(), bytes.end())}})
                  .ok);
  ASSERT_EQ(manager->Load("anim\\hero.inx", 0, pack.c_str()), DAI_OK);
  std::unique_ptr<IFrameSet> set(IFrameSet::CreateNew());
  set->InsertFrame("stale");
  EXPECT_EQ(manager->Locate("anim\\hero.inx", "idle", set.get()), DAI_OK);
  EXPECT_EQ(set->GetFrameAmount(), 0u);
  EXPECT_EQ(manager->Locate("anim\\hero.inx", "walk", set.get()), DAI_E_NOT_FOUND);
}

// A text with an error further on, converted while memory ran out: the
// conversion, which encodes each section as it reads it, kept the failure
// of the encoding for later and reported the text's error instead of 2.
TEST_F(FuzzRegression, RunningOutOfMemoryBeforeATextErrorGivesTwo) {
  const std::string in = Path("in.ani");
  dai_test::WriteFile(in,
                      "[Walk]\r\nFrameAmount=2\r\nFrame0=a/b/w01.bmp\r\nFrame1=a/b/w02.bmp\r\n"
                      "[x]\r\nFrameAmount=1\r\nFrame0=x.y\r\n[y]\r\nFrameAmount=1\r\n");
  const std::string out = Path("out.dai");
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  unsigned long line = 0;
  const unsigned long reference = manager->Ani2Dai(in.c_str(), out.c_str(), line);
  ASSERT_NE(reference, DAI_OK);
  ASSERT_NE(reference, DAI_E_GENERAL);
  ASSERT_NE(line, 0u);
  const long reached = ForEachFault(
      Fault::kAllocation, [&] { dai_test::WriteFile(out, "keep"); },
      [&] { return manager->Ani2Dai(in.c_str(), out.c_str(), line); },
      [&](bool failed, unsigned long code) {
        if (!failed) {
          EXPECT_EQ(code, reference);
          return;
        }
        EXPECT_EQ(code, DAI_E_GENERAL);
        EXPECT_EQ(dai_test::ReadFile(out), "keep");
      });
  EXPECT_GT(reached, 2);
}

// A binary index whose extension holds a 0x1A byte: its text form carries
// the byte as it is, and there the byte is the end-of-text mark, so the text
// read back ends inside the section. The round trip of the fuzzer took such a
// path for one that survives the text form.
TEST_F(FuzzRegression, AnEndOfTextMarkInABinaryNameEndsItsTextForm) {
  const std::string text = Path("hero.ani");
  dai_test::WriteFile(text, "[Walk]\nFrameAmount=2\nFrame0=a\\walk.bmp\nFrame1=a\\walk2.png\n");
  const std::string binary = Path("hero.dai");
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  unsigned long line = 0;
  ASSERT_EQ(manager->Ani2Dai(text.c_str(), binary.c_str(), line), DAI_OK);
  std::string bytes = dai_test::ReadFile(binary);
  const std::size_t ext = bytes.find(".bmp");
  ASSERT_NE(ext, std::string::npos);
  bytes[ext + 2] = '\x1A';
  dai_test::WriteFile(binary, bytes);

  const std::string back = Path("back.ani");
  ASSERT_EQ(manager->Dai2Ani(binary.c_str(), back.c_str(), line), DAI_OK);
  const std::string written = dai_test::ReadFile(back);
  EXPECT_NE(written.find("Frame0=a\\walk.b\x1Ap"), std::string::npos) << written;
  dai::CIndexFile file;
  EXPECT_EQ(dai::ReadAniTextAndWriteDai(&file, back.c_str(), Path("again.dai").c_str()),
            DAI_E_NO_FRAME_LINE);
}

}  // namespace
}  // namespace dai_robustness
