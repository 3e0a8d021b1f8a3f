// The binary index file the text-to-binary conversion writes: its tables,
// frame counts, limits and output file. (The exact bytes of a few small
// conversions are pinned in golden_bytes_test.cpp.)
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dai/DaiResult.h"
#include "index/binary_format.h"
#include "index/index_file.h"
#include "index/plain_conversion.h"
#include "index/writer_output.h"
#include "support/conversion_oracle.h"
#include "support/counting_allocator.h"
#include "support/fault_env.h"
#include "support/fault_loop.h"
#include "support/test_support.h"

namespace dai {
namespace {

using dai_test::DirNames;
using dai_test::OracleSection;
using dai_test::ReadFile;
using dai_test::TempDir;
using dai_test::WriteFile;

// count frames spread over sections named "s" of at most 254 frames each;
// frame i's path is made by pattern with i.
std::vector<OracleSection> Generated(std::size_t count, const char* pattern) {
  std::vector<OracleSection> sections;
  char path[64];
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 254 == 0) sections.push_back({"s", {}});
    std::snprintf(path, sizeof path, pattern, static_cast<unsigned>(i));
    sections.back().frames.push_back(path);
  }
  return sections;
}

unsigned Scrambled(unsigned n, char keyChar) {
  return (n ^ static_cast<unsigned char>(keyChar) ^ kFrameCountConstant) & 0xFF;
}

class WriteDaiTest : public ::testing::Test {
 protected:
  void TearDown() override {
    dai_test::ResetIoFaults();
    dai_test::ResetAllocationFailure();
  }
  // Writes sections as a text index file (in a directory of its own) and
  // converts it into out with f.
  unsigned long Convert(CIndexFile& f, const std::vector<OracleSection>& sections,
                        const std::string& out) {
    WriteFile(input_.File("in.ani"), dai_test::OracleText(sections));
    return ReadAniTextAndWriteDai(&f, input_.File("in.ani").c_str(), out.c_str());
  }
  std::string Input() const { return input_.File("in.ani"); }

  TempDir dir;

 private:
  TempDir input_;
};

TEST_F(WriteDaiTest, KeepsTheIndexItBuilt) {
  CIndexFile f;
  ASSERT_EQ(Convert(f, {{"walk", {"C:\\art\\walk0001.bmp", "\\art\\walk0002.bmp"}}, {"ab", {}}},
                    dir.File("hero.dai")),
            DAI_OK);
  ASSERT_TRUE(f.conversionIndex);
  EXPECT_EQ(f.conversionIndex->entries.size(), 2u);
  EXPECT_EQ(f.conversionIndex->directories.Count(), 1u);
  EXPECT_FALSE(f.aniTable);
  EXPECT_FALSE(f.lookupIndex);
  EXPECT_EQ(DirNames(dir.path()), std::vector<std::string>{"hero.dai"});
}

TEST_F(WriteDaiTest, KeyIsTheUpperCasedOutputStem) {
  CIndexFile f;
  const std::vector<OracleSection> sections = {
      {"a", {"x.bmp"}}, {"b", {"y.bmp", "z.bmp"}}, {"c", {}}, {"d", {}}, {"e", {"w"}}};
  ASSERT_EQ(Convert(f, sections, dir.File("hero.dai")), DAI_OK);
  // Neither the directory, nor the extension, nor the stem's case changes it.
  std::filesystem::create_directory(dir.File("other"));
  ASSERT_EQ(Convert(f, sections, dir.File("other/HERO.bin")), DAI_OK);
  const std::string hero = ReadFile(dir.File("hero.dai"));
  EXPECT_EQ(ReadFile(dir.File("other/HERO.bin")), hero);
  ASSERT_EQ(Convert(f, sections, dir.File("hera.dai")), DAI_OK);
  const std::string hera = ReadFile(dir.File("hera.dai"));
  ASSERT_EQ(hera.size(), hero.size());
  EXPECT_NE(hera, hero);

  // An output path without a stem: the key is the single byte 0.
  ASSERT_EQ(Convert(f, sections, dir.File(".dai")), DAI_OK);
  const std::string noKey = ReadFile(dir.File(".dai"));
  ASSERT_EQ(noKey.size(), hero.size());
  // Entry offsets: header, tables ("" dir, .bmp and "" ext, no stems), count.
  std::size_t at = 12 + 2 + 3 + 1 + 7 + 3 + 2 + 4;
  const unsigned counts[] = {1, 2, 0, 0, 1};
  const char key[] = "HEROH";
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(static_cast<unsigned char>(hero[at]), Scrambled(counts[i], key[i]));
    EXPECT_EQ(static_cast<unsigned char>(noKey[at]), Scrambled(counts[i], '\0'));
    // "HERA" differs from "HERO" at key position 3 only.
    const char heraKey = (i % 4 == 3) ? 'A' : key[i];
    EXPECT_EQ(static_cast<unsigned char>(hera[at]), Scrambled(counts[i], heraKey));
    at += 5 + 8 * counts[i];
  }
  EXPECT_EQ(at, hero.size());
}

TEST_F(WriteDaiTest, FrameCounts) {
  struct Case {
    std::size_t frames;
    unsigned long code;
  };
  // 255 frames are read but refused by the encoding; more are refused by the
  // reading already.
  const Case cases[] = {{0, DAI_OK}, {254, DAI_OK}, {255, 8}, {256, 8}, {300, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    CIndexFile f;
    const std::string out = dir.File("count.dai");
    WriteFile(out, "old");
    ASSERT_EQ(Convert(f, {{"s", std::vector<std::string>(c.frames, "f")}}, out), c.code);
    EXPECT_EQ(f.errorLine, c.frames > 255 ? 1 : 0);
    const std::string bytes = ReadFile(out);
    if (c.code != DAI_OK) {
      EXPECT_EQ(bytes, "old");
      continue;
    }
    // A frame adds the directory "" and the extension "" to the tables.
    const std::size_t entry = c.frames == 0 ? 21 : 27;
    ASSERT_EQ(bytes.size(), entry + 5 + 8 * c.frames);
    EXPECT_EQ(static_cast<unsigned char>(bytes[entry]), Scrambled(c.frames, 'C'));
    EXPECT_EQ(f.conversionIndex->entries[0].frameCount, c.frames);
    CIndexFile back;
    ASSERT_EQ(back.ReadDai(out.c_str()), DAI_OK);
    EXPECT_EQ(back.conversionIndex->entries[0].frames.size(), c.frames);
  }
  EXPECT_EQ(DirNames(dir.path()), std::vector<std::string>{"count.dai"});
}

TEST_F(WriteDaiTest, TablesHoldEachStringOnceInFirstMetOrder) {
  CIndexFile f;
  ASSERT_EQ(Convert(f,
                    {{"run01", {"art\\walk0001.bmp", "art\\walk0002.bmp"}},
                     {"walk00zz", {"Art\\walk0003.bmp", "art/walk0004.bmp", "D:art\\run02.BMP"}},
                     {"walk00zz", {}}},
                    dir.File("t.dai")),
            DAI_OK);
  const CompactIndex& c = *f.conversionIndex;
  ASSERT_EQ(c.directories.Count(), 3u);
  EXPECT_STREQ(c.directories.Get(0), "art\\");
  EXPECT_STREQ(c.directories.Get(1), "Art\\");
  EXPECT_STREQ(c.directories.Get(2), "art/");
  ASSERT_EQ(c.extensions.Count(), 2u);
  EXPECT_STREQ(c.extensions.Get(1), ".BMP");
  ASSERT_EQ(c.stems.Count(), 2u);
  EXPECT_STREQ(c.stems.Get(0), "run");  // the section name comes before its frames
  EXPECT_STREQ(c.stems.Get(1), "walk00");

  // Two sections with one name: two entries, in section order.
  ASSERT_EQ(c.entries.size(), 3u);
  EXPECT_EQ(c.entries[1].stemIndex, 1);
  EXPECT_EQ(c.entries[2].stemIndex, 1);
  EXPECT_EQ(c.entries[1].frameCount, 3);
  EXPECT_EQ(c.entries[2].frameCount, 0);
  // The frame records as written.
  CIndexFile back;
  ASSERT_EQ(back.ReadDai(dir.File("t.dai").c_str()), DAI_OK);
  ASSERT_EQ(back.conversionIndex->entries.size(), 3u);
  ASSERT_EQ(back.conversionIndex->entries[1].frames.size(), 3u);
  const FrameRef& run02 = back.conversionIndex->entries[1].frames[2];
  EXPECT_EQ(run02.directoryIndex, 0);  // drive dropped: the same directory
  EXPECT_EQ(run02.stemIndex, 0);
  EXPECT_EQ(run02.firstTail, '0');
  EXPECT_EQ(run02.secondTail, '2');
}

TEST_F(WriteDaiTest, TableLimits) {
  struct Case {
    const char* what;
    std::size_t count;
    const char* pattern;
    unsigned long code;
  };
  const Case cases[] = {
      {"directories", 65535, "d%u\\f", DAI_OK}, {"directories", 65536, "d%u\\f", 13},
      {"extensions", 255, "f.e%u", DAI_OK},     {"extensions", 256, "f.e%u", 14},
      {"stems", 65533, "%05uzz", DAI_OK},       {"stems", 65534, "%05uzz", 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + std::to_string(c.count));
    CIndexFile f;
    const std::string out = dir.File("limit.dai");
    ASSERT_EQ(Convert(f, Generated(c.count, c.pattern), out), c.code);
    EXPECT_EQ(dai_test::FileExists(out), c.code == DAI_OK);
    if (c.code != DAI_OK) continue;
    const CompactIndex& index = *f.conversionIndex;
    const std::size_t tableCount = c.what[0] == 'd'   ? index.directories.Count()
                                   : c.what[0] == 'e' ? index.extensions.Count()
                                                      : index.stems.Count();
    EXPECT_EQ(tableCount, c.count);
    const std::string bytes = ReadFile(out);
    ASSERT_GT(bytes.size(), 14u);
    if (c.what[0] == 'd') {
      EXPECT_EQ(static_cast<unsigned char>(bytes[12]), 0xFF);  // count 65535
      EXPECT_EQ(static_cast<unsigned char>(bytes[13]), 0xFF);
    }
    std::remove(out.c_str());
  }
}

TEST_F(WriteDaiTest, NamesTheEncodingCannotHoldGive15) {
  const std::vector<std::vector<OracleSection>> inputs = {
      {{"ok", {"a.bmp"}}, {"", {"b.bmp"}}},        // a section named by an empty header
      {{"ok", {"a.bmp", "art\\"}}},                // a frame path without a file name
      {{"", std::vector<std::string>(255, "f")}},  // the name is looked at first
  };
  for (const auto& input : inputs) {
    CIndexFile f;
    const std::string out = dir.File("bad.dai");
    WriteFile(out, "old");
    EXPECT_EQ(Convert(f, input, out), DAI_E_BAD_STEM);
    EXPECT_EQ(f.errorLine, 0);  // the text itself is fine
    EXPECT_EQ(ReadFile(out), "old");
  }
  EXPECT_EQ(DirNames(dir.path()), std::vector<std::string>{"bad.dai"});
}

TEST_F(WriteDaiTest, OutputIsCheckedBeforeTheEncoding) {
  CIndexFile f;
  WriteFile(Input(), dai_test::OracleText({{"s", {"f"}}}));
  EXPECT_EQ(ReadAniTextAndWriteDai(&f, Input().c_str(), nullptr), DAI_E_MISSING_ARGUMENT);

  // A section that fails with 8, but the output cannot be created.
  const std::vector<OracleSection> tooMany = {{"s", std::vector<std::string>(255, "f")}};
  EXPECT_EQ(Convert(f, tooMany, dir.File("missing/a.dai")), DAI_E_CANNOT_OPEN);
  EXPECT_EQ(Convert(f, tooMany, dir.path()), DAI_E_CANNOT_OPEN);  // a directory
  EXPECT_EQ(Convert(f, tooMany, dir.File("a.dai")), DAI_E_TOO_MANY_FRAMES);
  EXPECT_TRUE(DirNames(dir.path()).empty());
}

// A failing write or close, at every position, gives 5 and leaves the target
// as it was; nothing else is left in the directory. The output spans several
// of the blocks the writer stores at once, so the faults hit the first block,
// blocks after stored ones, the last part and the close.
TEST_F(WriteDaiTest, FailedWritesGive5AndKeepTheTarget) {
  CIndexFile f;
  std::vector<OracleSection> sections = {{"walk", {"art\\walk0001.bmp", "art\\walk0002.bmp"}},
                                         {"run", {"art\\run.png"}}};
  for (int i = 0; i < 3000; ++i) {
    sections.push_back({"s" + std::to_string(i), {}});
    for (int j = 0; j < 10; ++j) {
      sections.back().frames.push_back("art\\d" + std::to_string(i % 40) + "\\w" +
                                       std::to_string(i % 97) + "f" + std::to_string(j) + ".bmp");
    }
  }
  const std::string out = dir.File("hero.dai");
  ASSERT_EQ(Convert(f, sections, out), DAI_OK);
  const std::string good = ReadFile(out);
  ASSERT_GT(good.size(), 3 * kWriterBlockSize);
  // The reading of the text closes its file, which counts as a write call;
  // the faults start after it, so every one of them hits the output.
  dai_test::ResetIoFaults();
  ASSERT_EQ(ReadAniTextAndWriteDai(&f, Input().c_str(), nullptr), DAI_E_MISSING_ARGUMENT);
  const long readWrites = dai_test::WriteCallCount();
  for (bool shortWrites : {false, true}) {
    const long faulted = dai_test::ForEachFault(
        dai_test::IoFaultOn(true, shortWrites), [] {},
        [&] {
          WriteFile(out, "old");
          return ReadAniTextAndWriteDai(&f, Input().c_str(), out.c_str());
        },
        [&](bool reached, unsigned long code) {
          if (!reached) {
            EXPECT_EQ(code, DAI_OK);
            return;
          }
          ASSERT_EQ(code, DAI_E_CANNOT_OPEN);
          ASSERT_EQ(ReadFile(out), "old");
          ASSERT_EQ(DirNames(dir.path()), std::vector<std::string>{"hero.dai"});
        },
        readWrites + 1);
    EXPECT_GE(faulted, 5);  // three full blocks, the rest, the close
    EXPECT_EQ(ReadFile(out), good);
  }
}

TEST_F(WriteDaiTest, AllocationFailureAtEveryStepGives2) {
  CIndexFile f;
  const std::string out = dir.File("hero.dai");
  ASSERT_EQ(
      Convert(f, {{"walk", {"C:\\art\\walk0001.bmp", "art\\walk0002.bmp"}}, {"x", {"a/b.png"}}},
              out),
      DAI_OK);
  const std::string good = ReadFile(out);
  f.Clear();
  const long long before = dai_test::LiveBytes();
  const long failed = dai_test::ForEachFault(
      dai_test::Fault::kAllocation, [&] { WriteFile(out, "old"); },
      [&] { return ReadAniTextAndWriteDai(&f, Input().c_str(), out.c_str()); },
      [&](bool reached, unsigned long code) {
        if (!reached) {
          EXPECT_EQ(code, DAI_OK);
          return;
        }
        ASSERT_EQ(code, DAI_E_GENERAL);
        ASSERT_EQ(ReadFile(out), "old");
        ASSERT_EQ(DirNames(dir.path()), std::vector<std::string>{"hero.dai"});
        f.Clear();
        ASSERT_EQ(dai_test::LiveBytes(), before);
      });
  EXPECT_GT(failed, 4);
  EXPECT_EQ(ReadFile(out), good);
}

}  // namespace
}  // namespace dai
