// WriteDai: sections written as a binary index file.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "dai/DaiResult.h"
#include "index/binary_format.h"
#include "index/index_file.h"
#include "index/writer_output.h"
#include "support/counting_allocator.h"
#include "support/fault_env.h"
#include "support/fault_loop.h"
#include "support/test_support.h"

namespace dai {
namespace {

using dai_test::DirNames;
using dai_test::ReadFile;
using dai_test::TempDir;
using dai_test::WriteFile;

struct Section {
  std::string name;
  std::vector<std::string> frames;
};

void Fill(CIndexFile& f, const std::vector<Section>& sections) {
  f.sectionList = MakeOwned<AniSectionList>();
  ASSERT_TRUE(f.sectionList);
  for (const Section& s : sections) {
    ASSERT_TRUE(f.sectionList->PushBack(AniSection()));
    ASSERT_TRUE(f.sectionList->back().name.Assign(s.name.c_str()));
    for (const std::string& path : s.frames) {
      ASSERT_TRUE(f.sectionList->back().frames.Append(path.c_str()));
    }
  }
}

// count frames spread over sections named "s" of at most 254 frames each;
// frame i's path is made by pattern with i.
std::vector<Section> Generated(std::size_t count, const char* pattern) {
  std::vector<Section> sections;
  char path[64];
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 254 == 0) sections.push_back({"s", {}});
    std::snprintf(path, sizeof path, pattern, static_cast<unsigned>(i));
    sections.back().frames.push_back(path);
  }
  return sections;
}

// Builds the expected bytes of a binary index file field by field.
struct Bytes {
  std::string s;
  Bytes& u8(unsigned v) {
    s.push_back(static_cast<char>(v));
    return *this;
  }
  Bytes& u16(unsigned v) { return u8(v & 0xFF).u8(v >> 8); }
  Bytes& u32(unsigned long v) { return u16(v & 0xFFFF).u16(v >> 16); }
  Bytes& str(const std::string& text) {
    u16(static_cast<unsigned>(text.size() + 1));
    s += text;
    return u8(0);
  }
  Bytes& ref(unsigned dir, unsigned ext, unsigned stem, char first, char second) {
    return u16(dir)
        .u8(ext)
        .u8(0)
        .u16(stem)
        .u8(static_cast<unsigned char>(first))
        .u8(static_cast<unsigned char>(second));
  }
};

unsigned Scrambled(unsigned n, char keyChar) {
  return (n ^ static_cast<unsigned char>(keyChar) ^ kFrameCountConstant) & 0xFF;
}

class WriteDaiTest : public ::testing::Test {
 protected:
  void TearDown() override {
    dai_test::ResetIoFaults();
    dai_test::ResetAllocationFailure();
  }
  TempDir dir;
};

TEST_F(WriteDaiTest, WritesTheExactLayout) {
  CIndexFile f;
  Fill(
      f,
      {{"walk", {"C:\\art\\walk0001.bmp", "\\art\\walk0002.bmp"}}, {"ab", {}}, {"x", {"a/B.png"}}});
  const std::string out = dai_test::Backslashed(dir.File("hero.dai"));
  ASSERT_EQ(f.WriteDai(out.c_str()), DAI_OK);

  Bytes expected;
  expected.s.append("KTFILE\0\0", 8);
  expected.u32(2006);
  expected.u16(2).str("\\art\\").str("a/");
  expected.u8(2).str(".bmp").str(".png");
  expected.u16(2).str("wa").str("walk00");
  expected.u32(3);
  expected.u8(Scrambled(2, 'H')).u16(0).u8('l').u8('k');
  expected.ref(0, 0, 1, '0', '1').ref(0, 0, 1, '0', '2');
  expected.u8(Scrambled(0, 'E')).u16(0xFFFE).u8('a').u8('b');
  expected.u8(Scrambled(1, 'R')).u16(0xFFFF).u8('x').u8(0);
  expected.ref(1, 1, 0xFFFF, 'B', 0);
  EXPECT_EQ(ReadFile(dir.File("hero.dai")), expected.s);

  // The index stays in the object; the sections are left as they were.
  ASSERT_TRUE(f.conversionIndex);
  EXPECT_EQ(f.conversionIndex->entries.size(), 3u);
  ASSERT_TRUE(f.sectionList);
  EXPECT_EQ(f.sectionList->size(), 3u);
  EXPECT_EQ(DirNames(dir.path()), std::vector<std::string>{"hero.dai"});
}

TEST_F(WriteDaiTest, KeyIsTheUpperCasedOutputStem) {
  CIndexFile f;
  Fill(f, {{"a", {"x.bmp"}}, {"b", {"y.bmp", "z.bmp"}}, {"c", {}}, {"d", {}}, {"e", {"w"}}});
  ASSERT_EQ(f.WriteDai(dir.File("hero.dai").c_str()), DAI_OK);
  // Neither the directory, nor the extension, nor the stem's case changes it.
  std::filesystem::create_directory(dir.File("other"));
  ASSERT_EQ(f.WriteDai(dir.File("other/HERO.bin").c_str()), DAI_OK);
  const std::string hero = ReadFile(dir.File("hero.dai"));
  EXPECT_EQ(ReadFile(dir.File("other/HERO.bin")), hero);
  ASSERT_EQ(f.WriteDai(dir.File("hera.dai").c_str()), DAI_OK);
  const std::string hera = ReadFile(dir.File("hera.dai"));
  ASSERT_EQ(hera.size(), hero.size());
  EXPECT_NE(hera, hero);

  // An output path without a stem: the key is the single byte 0.
  ASSERT_EQ(f.WriteDai(dir.File(".dai").c_str()), DAI_OK);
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
  const Case cases[] = {{0, DAI_OK}, {254, DAI_OK}, {255, 8}, {256, 8}, {300, 8}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    CIndexFile f;
    Fill(f, {{"s", std::vector<std::string>(c.frames, "f")}});
    const std::string out = dir.File("count.dai");
    WriteFile(out, "old");
    ASSERT_EQ(f.WriteDai(out.c_str()), c.code);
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
  Fill(f, {{"run01", {"art\\walk0001.bmp", "art\\walk0002.bmp"}},
           {"walk00zz", {"Art\\walk0003.bmp", "art/walk0004.bmp", "D:art\\run02.BMP"}},
           {"walk00zz", {}}});
  ASSERT_EQ(f.WriteDai(dir.File("t.dai").c_str()), DAI_OK);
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
    Fill(f, Generated(c.count, c.pattern));
    const std::string out = dir.File("limit.dai");
    ASSERT_EQ(f.WriteDai(out.c_str()), c.code);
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
  const std::vector<std::vector<Section>> inputs = {
      {{"ok", {"a.bmp"}}, {"", {"b.bmp"}}},        // a section named by an empty header
      {{"ok", {"a.bmp", "art\\"}}},                // a frame path without a file name
      {{std::string(260, 'n'), {}}},               // a name no reader can take back
      {{"", std::vector<std::string>(300, "f")}},  // the name is looked at first
  };
  for (const auto& input : inputs) {
    CIndexFile f;
    Fill(f, input);
    const std::string out = dir.File("bad.dai");
    WriteFile(out, "old");
    EXPECT_EQ(f.WriteDai(out.c_str()), DAI_E_BAD_STEM);
    EXPECT_EQ(ReadFile(out), "old");
  }
  EXPECT_EQ(DirNames(dir.path()), std::vector<std::string>{"bad.dai"});
}

TEST_F(WriteDaiTest, ArgumentsAndOutputAreCheckedFirst) {
  CIndexFile f;
  EXPECT_EQ(f.WriteDai(nullptr), DAI_E_MISSING_ARGUMENT);
  EXPECT_EQ(f.WriteDai(dir.File("a.dai").c_str()), DAI_E_GENERAL);  // no sections
  EXPECT_FALSE(f.conversionIndex);

  // A section that would fail with 8, but the output cannot be created.
  Fill(f, {{"s", std::vector<std::string>(300, "f")}});
  f.conversionIndex = MakeOwned<CompactIndex>();
  EXPECT_TRUE(f.conversionIndex->stems.Append("old", 3));
  EXPECT_EQ(f.WriteDai(dir.File("missing/a.dai").c_str()), DAI_E_CANNOT_OPEN);
  ASSERT_TRUE(f.conversionIndex);  // replaced by a new, empty one
  EXPECT_EQ(f.conversionIndex->stems.Count(), 0u);
  EXPECT_EQ(f.WriteDai(dir.path().c_str()), DAI_E_CANNOT_OPEN);  // a directory
  EXPECT_TRUE(DirNames(dir.path()).empty());
}

// A failing write or close, at every position, gives 5 and leaves the target
// as it was; nothing else is left in the directory. The output spans several
// of the blocks the writer stores at once, so the faults hit the first block,
// blocks after stored ones, the last part and the close.
TEST_F(WriteDaiTest, FailedWritesGive5AndKeepTheTarget) {
  CIndexFile f;
  std::vector<Section> sections = {{"walk", {"art\\walk0001.bmp", "art\\walk0002.bmp"}},
                                   {"run", {"art\\run.png"}}};
  for (int i = 0; i < 3000; ++i) {
    sections.push_back({"s" + std::to_string(i), {}});
    for (int j = 0; j < 10; ++j) {
      sections.back().frames.push_back("art\\d" + std::to_string(i % 40) + "\\w" +
                                       std::to_string(i % 97) + "f" + std::to_string(j) + ".bmp");
    }
  }
  Fill(f, sections);
  const std::string out = dir.File("hero.dai");
  ASSERT_EQ(f.WriteDai(out.c_str()), DAI_OK);
  const std::string good = ReadFile(out);
  ASSERT_GT(good.size(), 3 * kWriterBlockSize);
  for (bool shortWrites : {false, true}) {
    const long faulted = dai_test::ForEachFault(
        dai_test::IoFaultOn(true, shortWrites), [] {},
        [&] {
          WriteFile(out, "old");
          return f.WriteDai(out.c_str());
        },
        [&](bool reached, unsigned long code) {
          if (!reached) {
            EXPECT_EQ(code, DAI_OK);
            return;
          }
          ASSERT_EQ(code, DAI_E_CANNOT_OPEN);
          ASSERT_EQ(ReadFile(out), "old");
          ASSERT_EQ(DirNames(dir.path()), std::vector<std::string>{"hero.dai"});
        });
    EXPECT_GE(faulted, 5);  // three full blocks, the rest, the close
    EXPECT_EQ(ReadFile(out), good);
  }
}

TEST_F(WriteDaiTest, AllocationFailureAtEveryStepGives2) {
  CIndexFile f;
  Fill(f, {{"walk", {"C:\\art\\walk0001.bmp", "art\\walk0002.bmp"}}, {"x", {"a/b.png"}}});
  const std::string out = dir.File("hero.dai");
  ASSERT_EQ(f.WriteDai(out.c_str()), DAI_OK);
  const std::string good = ReadFile(out);
  f.conversionIndex.reset();
  const long long before = dai_test::LiveBytes();
  const long failed = dai_test::ForEachFault(
      dai_test::Fault::kAllocation, [&] { WriteFile(out, "old"); },
      [&] { return f.WriteDai(out.c_str()); },
      [&](bool reached, unsigned long code) {
        if (!reached) {
          EXPECT_EQ(code, DAI_OK);
          return;
        }
        ASSERT_EQ(code, DAI_E_GENERAL);
        ASSERT_EQ(ReadFile(out), "old");
        ASSERT_EQ(DirNames(dir.path()), std::vector<std::string>{"hero.dai"});
        f.conversionIndex.reset();
        ASSERT_EQ(dai_test::LiveBytes(), before);
        ASSERT_EQ(f.sectionList->size(), 2u);
      });
  EXPECT_GT(failed, 4);
  EXPECT_EQ(ReadFile(out), good);
}

}  // namespace
}  // namespace dai
