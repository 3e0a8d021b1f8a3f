// Stress: the format's largest shapes and long runs of the main operations.
// Memory is measured through the allocation seam (LiveBytes); under the
// sanitizer build the leak checker watches the same runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "api/manager.h"
#include "dai/IDai.h"
#include "dai/IFrameSet.h"
#include "index/index_file.h"
#include "hash/name_hash.h"
#include "pack/member_read.h"
#include "pack/pack_cache.h"
#include "pack/pack_writer.h"
#include "robustness_support.h"
#include "support/counting_allocator.h"

namespace dai_robustness {
namespace {

using dai_test::LiveBytes;

std::vector<unsigned char> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

std::string Numbered(const char* format, int n) {
  char text[64];
  std::snprintf(text, sizeof text, format, n);
  return text;
}

class Stress : public RobustnessTest {};

TEST_F(Stress, PackWithAHundredThousandMembers) {
  const int count = 100000 / kScale;
  std::vector<dai::PackMember> members;
  members.reserve(static_cast<std::size_t>(count) + 1);
  // A pack holds one member per hash: names whose hash is taken are skipped
  // (among 100,000 names a collision or two is to be expected).
  std::set<std::uint32_t> hashes = {dai::NameHash("anim\\last.ani")};
  for (int n = 0; static_cast<int>(members.size()) < count; ++n) {
    std::string name = Numbered("m\\%06d.bin", n);
    if (!hashes.insert(dai::NameHash(name.c_str())).second) continue;
    members.push_back({name, Bytes(Numbered("member %06d", static_cast<int>(members.size())))});
  }
  members.push_back(
      {"anim\\last.ani", Bytes("; the last member\n[Last]\nFrameAmount=1\nFrame0=last.bmp\n")});
  const std::string pack = Path("big.mpq");
  const dai::PackWriteResult written = dai::WritePack(pack, members);
  ASSERT_TRUE(written.ok) << written.error;

  for (int i : {0, 1, count / 2, count - 1}) {
    SCOPED_TRACE("member " + std::to_string(i));
    std::uint32_t size = 0;
    dai::File* stream = dai::OpenMember(members[i].path.c_str(), pack.c_str(), &size);
    ASSERT_NE(stream, nullptr);
    ASSERT_EQ(size, 13u);
    const std::uint32_t start = static_cast<std::uint32_t>(stream->Tell());
    char bytes[32] = {};
    ASSERT_EQ(dai::ReadMember(bytes, 1, sizeof bytes, stream, start, size, true), 13u);
    EXPECT_EQ(std::string(bytes, 13), Numbered("member %06d", i));
  }
  std::uint32_t size = 0;
  EXPECT_EQ(dai::OpenMember("m\\no such member", pack.c_str(), &size), nullptr);

  // The last member, behind all the others, loads and is found.
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  std::unique_ptr<IFrameSet> set(IFrameSet::CreateNew());
  ASSERT_EQ(manager->Load("anim/last.ani", 0, pack.c_str()), DAI_OK);
  ASSERT_EQ(manager->Locate("anim/last.ani", "last", set.get()), DAI_OK);
  EXPECT_EQ(FramesOf(set.get()), std::vector<std::string>{"last.bmp"});
}

// The text of sections whose frames use directories d0\ to d<count-1>\, each
// once, 254 frames to a section, as the text writer writes it.
std::string DirectoriesText(int count) {
  std::string text;
  int section = 0;
  for (int first = 0; first < count; first += 254, ++section) {
    const int frames = count - first < 254 ? count - first : 254;
    text += "[s" + std::to_string(section) + "]\nFrameAmount=" + std::to_string(frames) + "\n";
    for (int k = 0; k < frames; ++k) {
      text += "Frame" + std::to_string(k) + "=d" + std::to_string(first + k) + "\\f.bmp\n";
    }
    text += "\n";
  }
  return text;
}

// The format's limit of 65535 directories, which the emulated build runs at
// full size too: it is the one place the limit shows.
TEST_F(Stress, IndexWithSixtyFiveThousandFiveHundredThirtyFiveDirectories) {
  const std::string text = Path("dirs.ani");
  dai_test::WriteFile(text, DirectoriesText(65535));
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  unsigned long line = 0;
  const std::string binary = Path("dirs.dai");
  ASSERT_EQ(manager->Ani2Dai(text.c_str(), binary.c_str(), line), DAI_OK);

  dai::CIndexFile read;
  ASSERT_EQ(read.ReadDai(binary.c_str()), DAI_OK);
  EXPECT_EQ(read.conversionIndex->directories.Count(), 65535u);
  EXPECT_EQ(read.conversionIndex->entries.size(), 259u);

  // Back to text: the same file, byte for byte.
  const std::string back = Path("back.ani");
  ASSERT_EQ(manager->Dai2Ani(binary.c_str(), back.c_str(), line), DAI_OK);
  EXPECT_TRUE(dai_test::ReadFile(back) == dai_test::ReadFile(text));

  // Out of a pack as a binary member: the last directory decodes.
  const std::string bytes = dai_test::ReadFile(binary);
  const std::string pack = Path("dirs.mpq");
  ASSERT_TRUE(dai::WritePack(pack, {{"anim\\dirs.inx", Bytes(bytes)}}).ok);
  std::unique_ptr<IFrameSet> set(IFrameSet::CreateNew());
  ASSERT_EQ(manager->Load("anim\\dirs.inx", 0, pack.c_str()), DAI_OK);
  ASSERT_EQ(manager->Locate("anim\\dirs.inx", "s258", set.get()), DAI_OK);
  ASSERT_EQ(set->GetFrameAmount(), 65535u - 258u * 254u);
  EXPECT_STREQ(set->GetFrameByIndex(static_cast<int>(set->GetFrameAmount()) - 1), "d65534\\f.bmp");

  // One directory more is refused, and leaves no output.
  dai_test::WriteFile(text, DirectoriesText(65536));
  const std::string refused = Path("refused.dai");
  EXPECT_EQ(manager->Ani2Dai(text.c_str(), refused.c_str(), line), DAI_E_BAD_DIRECTORY);
  EXPECT_FALSE(dai_test::FileExists(refused));
  EXPECT_TRUE(TemporaryFiles().empty());
}

// A thousand index files, half text and half binary, in one manager.
TEST_F(Stress, AThousandIndexFilesLoadedThenUnloaded) {
  const int count = 1000 / kScale;
  std::unique_ptr<IDai> converter(IDai::CreateNew());
  std::vector<dai::PackMember> members;
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) {
    const std::string text = "; file " + std::to_string(i) + "\n[Walk]\nFrameAmount=2\nFrame0=f" +
                             std::to_string(i) + "\\a.bmp\nFrame1=f" + std::to_string(i) +
                             "\\b.bmp\n";
    if (i % 2 == 0) {
      paths.push_back(Numbered("anim\\t%04d.ani", i));
      members.push_back({paths.back(), Bytes(text)});
    } else {
      const std::string ani = Path("source.ani");
      const std::string dai = Path(Numbered("b%04d.dai", i));
      dai_test::WriteFile(ani, text);
      unsigned long line = 0;
      ASSERT_EQ(converter->Ani2Dai(ani.c_str(), dai.c_str(), line), DAI_OK);
      paths.push_back(Numbered("anim\\b%04d.inx", i));
      members.push_back({paths.back(), Bytes(dai_test::ReadFile(dai))});
    }
  }
  const std::string pack = Path("files.mpq");
  ASSERT_TRUE(dai::WritePack(pack, members).ok);

  const long long baseline = LiveBytes();
  for (bool byClear : {false, true}) {
    SCOPED_TRACE(byClear ? "Clear" : "UnLoad");
    {
      std::unique_ptr<IDai> manager(IDai::CreateNew());
      auto* cdai = static_cast<dai::CDai*>(manager.get());
      std::unique_ptr<IFrameSet> set(IFrameSet::CreateNew());
      for (const std::string& path : paths) {
        ASSERT_EQ(manager->Load(path.c_str(), 0, pack.c_str()), DAI_OK) << path;
      }
      EXPECT_EQ(cdai->LoadedCount(), static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        ASSERT_EQ(manager->Locate(paths[i].c_str(), "walk", set.get()), DAI_OK) << paths[i];
        ASSERT_EQ(set->GetFrameAmount(), 2u);
        EXPECT_EQ(std::string(set->GetFrameByIndex(1)), "f" + std::to_string(i) + "\\b.bmp");
      }
      if (byClear) {
        manager->Clear();
      } else {
        // Newest first, then the rest: every other file stays findable.
        for (int i = count - 1; i >= 0; i -= 2) manager->UnLoad(paths[i].c_str());
        EXPECT_EQ(manager->Locate(paths[0].c_str(), "walk", set.get()), DAI_OK);
        for (int i = count - 2; i >= 0; i -= 2) manager->UnLoad(paths[i].c_str());
      }
      EXPECT_EQ(cdai->LoadedCount(), 0u);
      EXPECT_EQ(manager->Locate(paths[0].c_str(), "walk", set.get()), DAI_E_NOT_FOUND);
    }
    dai::testing::ResetPackCache();
    EXPECT_EQ(LiveBytes(), baseline);
  }
}

// Load, look-up, unload and both conversions, many times over: after the
// first round the memory in use and the pack cache stay exactly the same.
TEST_F(Stress, RepeatedCyclesDoNotGrow) {
  const std::string pack = WriteSamplePack();
  const std::string text = WriteSampleText();
  const std::string binary = WriteSampleBinary();
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  std::unique_ptr<IFrameSet> set(IFrameSet::CreateNew());
  const std::string outBinary = Path("cycle.dai");
  const std::string outText = Path("cycle.ani");
  const auto cycle = [&] {
    ASSERT_EQ(manager->Load(kTextMember, 0, pack.c_str()), DAI_OK);
    ASSERT_EQ(manager->Load(kBinaryMember, 0, pack.c_str()), DAI_OK);
    for (const Expected& section : SampleSections()) {
      ASSERT_EQ(manager->Locate(kTextMember, section.name, set.get()), DAI_OK);
      ASSERT_EQ(FramesOf(set.get()), section.textFrames);
      ASSERT_EQ(manager->Locate(kBinaryMember, section.name, set.get()), DAI_OK);
      ASSERT_EQ(FramesOf(set.get()), section.binaryFrames);
    }
    manager->UnLoad(kTextMember);
    manager->UnLoad(kBinaryMember);
    unsigned long line = 0;
    ASSERT_EQ(manager->Ani2Dai(text.c_str(), outBinary.c_str(), line), DAI_OK);
    ASSERT_EQ(manager->Dai2Ani(binary.c_str(), outText.c_str(), line), DAI_OK);
  };
  cycle();
  const long long live = LiveBytes();
  const std::size_t cached = dai::testing::PackCacheSize();
  dai_test::ResetPeakBytes();
  cycle();
  const long long peak = dai_test::PeakBytes();
  const int rounds = 2000 / kScale;
  for (int i = 0; i < rounds; ++i) {
    cycle();
    ASSERT_EQ(LiveBytes(), live) << "after round " << i;
    ASSERT_EQ(dai::testing::PackCacheSize(), cached);
  }
  EXPECT_EQ(dai_test::PeakBytes(), peak);
  EXPECT_TRUE(TemporaryFiles().empty());
}

}  // namespace
}  // namespace dai_robustness
