// WriteAni: a binary index (filled by hand here) written as a text index file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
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

void AddStrings(StringTable& table, std::initializer_list<std::string> strings) {
  for (const std::string& s : strings) EXPECT_TRUE(table.Append(s.data(), s.size()));
}

// The number of frames is narrowed to one byte: 255 fits, while 256 would be stored as 0 with all
// the records still appended. A test that wants a count at odds with the records changes the entry
// afterwards, as the Truncate case below does.
IndexEntry& AddEntry(CompactIndex& c, std::uint16_t stemIndex, char first, char second,
                     std::vector<FrameRef> frames) {
  EXPECT_TRUE(c.entries.PushBack(IndexEntry()));
  IndexEntry& e = c.entries.back();
  e.stemIndex = stemIndex;
  e.firstTail = first;
  e.secondTail = second;
  e.frameCount = static_cast<std::uint8_t>(frames.size());
  EXPECT_TRUE(e.frames.Append(frames.data(), frames.size()));
  return e;
}

// The reserved byte comes last here so that it can default to 0, but it is the third field of
// FrameRef, and the initializer has to follow the order of the fields.
FrameRef Ref(std::uint16_t dir, std::uint8_t ext, std::uint16_t stem, char first, char second,
             std::uint8_t reserved = 0) {
  return FrameRef{dir, ext, reserved, stem, first, second};
}

class WriteAniTest : public ::testing::Test {
 protected:
  void TearDown() override {
    dai_test::ResetIoFaults();
    dai_test::ResetAllocationFailure();
  }
  // Replaces whatever index the object holds, so a reference from an earlier call is dead after
  // the next one. Tests that write in rounds call it again each time, because a write that fails
  // on a bad entry or a file error clears conversionIndex.
  CompactIndex& Index() {
    file.conversionIndex = MakeOwned<CompactIndex>();
    return *file.conversionIndex;
  }
  TempDir dir;
  CIndexFile file;
};

TEST_F(WriteAniTest, WritesTheExactLines) {
  CompactIndex& c = Index();
  AddStrings(c.directories, {"\\art\\", "a/"});
  AddStrings(c.extensions, {".bmp", ""});
  AddStrings(c.stems, {"wa", "walk00"});
  // One-character names ignore the second tail; the reserved byte is ignored.
  AddEntry(c, 0, 'l', 'k', {Ref(0, 0, 1, '0', '1'), Ref(1, 1, kOneCharName, 'B', 'Z', 0xAB)});
  AddEntry(c, kTwoCharName, 'a', 'b', {});
  AddEntry(c, kOneCharName, 'x', 'q', {Ref(0, 1, kTwoCharName, 'n', 'o')});
  const std::string out = dai_test::Backslashed(dir.File("out.ani"));
  WriteFile(dir.File("out.ani"), "an older, longer file that is replaced entirely\n");
  ASSERT_EQ(file.WriteAni(out.c_str()), DAI_OK);
  EXPECT_EQ(ReadFile(dir.File("out.ani")),
            "[walk]\nFrameAmount=2\nFrame0=\\art\\walk0001.bmp\nFrame1=a/B\n\n"
            "[ab]\nFrameAmount=0\n\n"
            "[x]\nFrameAmount=1\nFrame0=\\art\\no\n\n");
  EXPECT_TRUE(file.conversionIndex);  // stays attached
  EXPECT_EQ(DirNames(dir.path()), std::vector<std::string>{"out.ani"});
}

// An index without entries is a success, not an error: the old contents go and a file of zero
// bytes remains.
TEST_F(WriteAniTest, EmptyIndexGivesEmptyFile) {
  Index();
  WriteFile(dir.File("e.ani"), "old");
  ASSERT_EQ(file.WriteAni(dir.File("e.ani").c_str()), DAI_OK);
  EXPECT_EQ(ReadFile(dir.File("e.ani")), "");
}

// These are large values that still pass: a name of 257 + 2 = 259 characters, a path of 508 + 1 +
// 2 = 511, and 255 frames, the most a one-byte count can hold. A name of 260 characters is refused
// in the next test.
TEST_F(WriteAniTest, LongestNameAndPathAnd255Frames) {
  CompactIndex& c = Index();
  const std::string stem(257, 'n');
  const std::string longDir = std::string(508, 'd') + "/";
  AddStrings(c.directories, {longDir});
  AddStrings(c.extensions, {""});
  AddStrings(c.stems, {stem});
  AddEntry(c, 0, 'y', 'z', std::vector<FrameRef>(255, Ref(0, 0, kTwoCharName, 'x', 'y')));
  ASSERT_EQ(file.WriteAni(dir.File("l.ani").c_str()), DAI_OK);
  const std::string text = ReadFile(dir.File("l.ani"));
  const std::string path = longDir + "xy";  // 511 characters
  // The first line takes 1 + 259 + 2 = 262 characters with its brackets and line end, and
  // FrameAmount=255 with its line end takes 16.
  EXPECT_EQ(text.substr(0, 262 + 16), "[" + stem + "yz]\nFrameAmount=255\n");
  EXPECT_NE(text.find("\nFrame0=" + path + "\nFrame1="), std::string::npos);
  // Frames count from 0, so the last of 255 is Frame254. The 11 is the nine characters of
  // Frame254= plus the two closing line ends.
  EXPECT_EQ(text.substr(text.size() - 11 - path.size()), "Frame254=" + path + "\n\n");
}

// Crafted indexes that fail: each is three good entries with one fault put in.
// Each defect gives its code, and the writer says where it stopped: the
// entry and the frame (-1: the entry's name or count).
TEST_F(WriteAniTest, BadIndicesAndSizesGiveTheirCodesAndWhere) {
  // The function spoil puts the defect into a fresh, valid index. Its three tables start with a
  // single string each, so index 1 is the first one out of range. In the case with too few records
  // frameCount still says 2, and the mismatch is reported with frame -1, before a single frame of
  // that entry is blamed.
  struct Case {
    const char* what;
    std::function<void(CompactIndex&)> spoil;
    unsigned long code;
    std::size_t entry;
    int frame;
  };
  const Case cases[] = {
      {"entry stem index at the table's count", [](CompactIndex& c) { c.entries[2].stemIndex = 1; },
       DAI_E_BAD_ENTRY_NAME, 2, -1},
      {"entry stem index 0xFFFD", [](CompactIndex& c) { c.entries[2].stemIndex = 0xFFFD; },
       DAI_E_BAD_ENTRY_NAME, 2, -1},
      {"third entry, first frame: directory index at the table's count",
       [](CompactIndex& c) { c.entries[2].frames[0].directoryIndex = 1; }, DAI_E_BAD_DIRECTORY, 2,
       0},
      {"directory and extension both out of range: directory first",
       [](CompactIndex& c) {
         c.entries[2].frames[1].directoryIndex = 7;
         c.entries[2].frames[1].extensionIndex = 7;
       },
       DAI_E_BAD_DIRECTORY, 2, 1},
      {"extension index at the table's count",
       [](CompactIndex& c) { c.entries[1].frames[0].extensionIndex = 1; }, DAI_E_BAD_EXTENSION, 1,
       0},
      {"extension index 255 of 255",
       [](CompactIndex& c) {
         // One extension is in the table already, so 254 more make 255. Their indexes run from 0
         // to 254, which leaves 255 as a value that fits the byte yet names nothing.
         for (int i = 1; i < 255; ++i) EXPECT_TRUE(c.extensions.Append(".x", 2));
         c.entries[2].frames[0].extensionIndex = 255;
       },
       DAI_E_BAD_EXTENSION, 2, 0},
      {"frame stem index 0xFFFD",
       [](CompactIndex& c) { c.entries[2].frames[1].stemIndex = 0xFFFD; }, DAI_E_BAD_STEM, 2, 1},
      {"frame stem index at the table's count",
       [](CompactIndex& c) { c.entries[0].frames[0].stemIndex = 1; }, DAI_E_BAD_STEM, 0, 0},
      {"name of 260 characters",
       [](CompactIndex& c) {
         const std::string stem(258, 'n');
         EXPECT_TRUE(c.stems.Append(stem.data(), stem.size()));
         c.entries[2].stemIndex = 1;
       },
       DAI_E_BUFFER_TOO_SMALL, 2, -1},
      {"path of 512 characters",
       [](CompactIndex& c) {
         const std::string longDir = std::string(509, 'd') + "/";
         EXPECT_TRUE(c.directories.Append(longDir.data(), longDir.size()));
         c.entries[2].frames[1].directoryIndex = 1;
         c.entries[2].frames[1].stemIndex = kTwoCharName;
       },
       DAI_E_BUFFER_TOO_SMALL, 2, 1},
      {"fewer frame records than the frame count",
       [](CompactIndex& c) { c.entries[2].frames.Truncate(1); }, DAI_E_GENERAL, 2, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CompactIndex& index = Index();
    AddStrings(index.directories, {"d\\"});
    AddStrings(index.extensions, {".e"});
    AddStrings(index.stems, {"st"});
    AddEntry(index, 0, 'a', '1', {Ref(0, 0, 0, 'x', 'y')});
    AddEntry(index, kOneCharName, 'b', 0, {Ref(0, 0, kTwoCharName, 'x', 'y')});
    AddEntry(index, kTwoCharName, 'c', '3', {Ref(0, 0, 0, 'x', 'y'), Ref(0, 0, 0, 'z', 'z')});
    c.spoil(index);
    const std::string out = dir.File("out.ani");
    WriteFile(out, "old");
    TextWriteStop stop;
    // There is no entry 99 in this index, so a place the writer failed to fill in would show.
    stop.entry = 99;
    EXPECT_EQ(file.WriteAni(out.c_str(), &stop), c.code);
    EXPECT_TRUE(stop.found);
    EXPECT_EQ(stop.entry, c.entry);
    EXPECT_EQ(stop.frame, c.frame);
    EXPECT_FALSE(file.conversionIndex);  // the object is cleared
    EXPECT_EQ(ReadFile(out), "old");     // the target stays as it was
    EXPECT_EQ(DirNames(dir.path()), std::vector<std::string>{"out.ani"});
  }
}

TEST_F(WriteAniTest, FailuresBeforeTheFileIsOpenKeepTheObject) {
  EXPECT_EQ(file.WriteAni(dir.File("a.ani").c_str()), DAI_E_GENERAL);  // no index
  CompactIndex& c = Index();
  AddEntry(c, kOneCharName, 'a', 0, {});
  EXPECT_EQ(file.WriteAni(nullptr), DAI_E_MISSING_ARGUMENT);
  EXPECT_EQ(file.WriteAni(dir.File("missing/a.ani").c_str()), DAI_E_CANNOT_OPEN);
  EXPECT_EQ(file.WriteAni(dir.path().c_str()), DAI_E_CANNOT_OPEN);
  TextWriteStop stop;
  // A caller may reuse the struct, so found has to be cleared even when the call fails before it
  // looks at the entries.
  stop.found = true;  // from an earlier call
  EXPECT_EQ(file.WriteAni(dir.File("missing/a.ani").c_str(), &stop), DAI_E_CANNOT_OPEN);
  EXPECT_FALSE(stop.found);  // no place in the index is at fault
  ASSERT_TRUE(file.conversionIndex);
  EXPECT_EQ(file.conversionIndex->entries.size(), 1u);
  EXPECT_TRUE(DirNames(dir.path()).empty());
}

// The output spans several of the blocks the writer stores at once, so the
// faults hit the first block, blocks after stored ones, the last part and the
// close.
TEST_F(WriteAniTest, FailedWritesGive5ClearAndKeepTheTarget) {
  const std::string out = dir.File("out.ani");
  // A pair of entries takes 32 + 34 = 66 bytes of text. Dividing by 60 gives more pairs than
  // needed, so the output exceeds three blocks whatever the block size is.
  const int pairs = static_cast<int>(3 * kWriterBlockSize / 60 + 1);
  std::string expected;
  for (int i = 0; i < pairs; ++i) {
    const char a = static_cast<char>('a' + i % 26);
    expected += std::string("[") + a + "]\nFrameAmount=1\nFrame0=d\\f.e\n\n[bc]\nFrameAmount=1\n" +
                "Frame0=d\\g" + a + ".e\n\n";
  }
  ASSERT_GT(expected.size(), 3 * kWriterBlockSize);
  for (bool shortWrites : {false, true}) {
    // The fault moves further along with each run, until a run finishes without meeting one. The
    // index is built inside the run because the failed write before it has cleared the object.
    const long faulted = dai_test::ForEachFault(
        dai_test::IoFaultOn(true, shortWrites), [] {},
        [&] {
          CompactIndex& c = Index();
          AddStrings(c.directories, {"d\\"});
          AddStrings(c.extensions, {".e"});
          for (int i = 0; i < pairs; ++i) {
            const char a = static_cast<char>('a' + i % 26);
            AddEntry(c, kOneCharName, a, 0, {Ref(0, 0, kOneCharName, 'f', 0)});
            AddEntry(c, kTwoCharName, 'b', 'c', {Ref(0, 0, kTwoCharName, 'g', a)});
          }
          WriteFile(out, "old");
          return file.WriteAni(out.c_str());
        },
        [&](bool reached, unsigned long code) {
          // This is the run with no fault left to hit; its complete output is what the check
          // against expected reads after the loop.
          if (!reached) {
            EXPECT_EQ(code, DAI_OK);
            return;
          }
          ASSERT_EQ(code, DAI_E_CANNOT_OPEN);
          ASSERT_FALSE(file.conversionIndex);
          ASSERT_EQ(ReadFile(out), "old");
          ASSERT_EQ(DirNames(dir.path()), std::vector<std::string>{"out.ani"});
        });
    EXPECT_GE(faulted, 5);  // three full blocks, the rest, the close
    EXPECT_EQ(ReadFile(out), expected);
  }
}

TEST_F(WriteAniTest, AllocationFailureGives2AndLeavesNothing) {
  const std::string out = dir.File("out.ani");
  long long before = 0;
  const long failed = dai_test::ForEachFault(
      dai_test::Fault::kAllocation,
      [&] {
        CompactIndex& c = Index();
        AddEntry(c, kOneCharName, 'a', 0, {});
        WriteFile(out, "old");
        // Measured once the index and the old file exist, so an equal figure after the failed
        // write means that it gave back what it took and that the index is still held.
        before = dai_test::LiveBytes();
      },
      [&] { return file.WriteAni(out.c_str()); },
      [&](bool reached, unsigned long code) {
        if (!reached) {
          EXPECT_EQ(code, DAI_OK);
          return;
        }
        ASSERT_EQ(code, DAI_E_GENERAL);
        ASSERT_EQ(ReadFile(out), "old");
        ASSERT_EQ(DirNames(dir.path()), std::vector<std::string>{"out.ani"});
        // Only opening the output allocates, so the object is left as it was.
        ASSERT_TRUE(file.conversionIndex);
        ASSERT_EQ(dai_test::LiveBytes(), before);
      });
  // Without this the test would pass even if WriteAni made no allocation that could fail.
  EXPECT_GT(failed, 0);
  EXPECT_EQ(ReadFile(out), "[a]\nFrameAmount=0\n\n");
}

}  // namespace
}  // namespace dai
