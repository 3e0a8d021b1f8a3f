// Ani2Dai and Dai2Ani: text to binary and back through the manager.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "api/frame_set.h"
#include "api/manager.h"
#include "dai/DaiResult.h"
#include "format_config.h"
#include "index/index_file.h"
#include "index/plain_conversion.h"
#include "index/writer_output.h"
#include "pack/pack_cache.h"
#include "pack/pack_writer.h"
#include "support/conversion_oracle.h"
#include "support/counting_allocator.h"
#include "support/fault_env.h"
#include "support/fault_loop.h"
#include "support/memory_env.h"
#include "support/test_support.h"

namespace dai {
namespace {

using dai_test::DirNames;
using dai_test::ReadFile;
using dai_test::TempDir;
using dai_test::WriteFile;

// Converts text and binary indexes through a CDai in a temporary directory and checks output
// bytes, return codes and the error line. Put stores an input, Ani2Dai or Dai2Ani converts it, and
// the result is compared with literal text, an independent reading or a second conversion. Later
// tests load converted files from packs, repeat the work in memory and inject write and allocation
// faults. The pack cache and fault settings live outside the fixture, so it resets them around a
// test. errorLine starts at kUntouched, which tells a call that leaves it alone from one that sets
// it to 0.
constexpr unsigned long kUntouched = 77;

// Copies the frame paths into strings of their own, in index order, so a test can compare a whole
// set at once. An empty set gives an empty vector.
std::vector<std::string> Frames(IFrameSet& set) {
  std::vector<std::string> out;
  for (unsigned long i = 0; i < set.GetFrameAmount(); ++i) {
    out.push_back(set.GetFrameByIndex(static_cast<int>(i)));
  }
  return out;
}

// The sections of a text index file as the reference reading sees them, one
// string per section: "name:frame,frame,...".
std::vector<std::string> Sections(const std::string& path) {
  const dai_test::OracleRead read = dai_test::OracleReadText(ReadFile(path));
  // A non-fatal check, because gtest's ASSERT macros need a function returning void. On a failed
  // reading the sections found so far are still returned.
  EXPECT_EQ(read.code, DAI_OK) << path;
  std::vector<std::string> out;
  for (const dai_test::OracleSection& s : read.sections) {
    std::string item = s.name + ":";
    // The comma goes before every frame but the first, so a section without frames ends at the
    // colon: "ab:".
    for (std::size_t i = 0; i < s.frames.size(); ++i) item += (i > 0 ? "," : "") + s.frames[i];
    out.push_back(item);
  }
  return out;
}

class ConversionTest : public ::testing::Test {
 protected:
  // Starts with an empty pack cache, so a pack opened by an earlier test cannot affect what this
  // one loads or counts.
  void SetUp() override { testing::ResetPackCache(); }
  // Runs even when an ASSERT ended the test early. Faults are switched off first so that they
  // cannot hit the clean-up, and the pack cache is emptied while dir still exists, because the
  // cache holds pack files open.
  void TearDown() override {
    dai_test::ResetIoFaults();
    dai_test::ResetAllocationFailure();
    testing::ResetPackCache();
  }
  // Writes the bytes as they are, embedded zeros included, and returns the full path. Using a name
  // again replaces the earlier content, which the case loops rely on.
  std::string Put(const std::string& name, const std::string& bytes) {
    WriteFile(dir.File(name), bytes);
    return dir.File(name);
  }

  TempDir dir;
  CDai dai;
  unsigned long errorLine = kUntouched;
};

// Whitespace of every kind, a drive, one- and two-character names, a repeated
// name and a section without frames.
const char kText[] =
    "[walk] FrameAmount=3\r\n"
    "Frame0=C:\\art\\hero\\walk0001.bmp\tFrame1=\\art\\hero\\walk0002.bmp\n\n"
    "   Frame2=art/hero/WALK0003.BMP\n"
    "ignored words [ab]\nFrameAmount= 0\n"
    "[x]\nFrameAmount=1\nFrame0=D:x\n"
    "[walk]\nFrameAmount=1\nFrame0=walk0001.bmp\n";

TEST_F(ConversionTest, TextToBinaryToText) {
  const std::string ani = Put("hero.ani", kText);
  const std::string dai_ = dir.File("hero.dai");
  ASSERT_EQ(dai.Ani2Dai(ani.c_str(), dai_.c_str(), errorLine), DAI_OK);
  EXPECT_EQ(errorLine, 0u);
  errorLine = kUntouched;
  const std::string back = dir.File("back.ani");
  ASSERT_EQ(dai.Dai2Ani(dai_.c_str(), back.c_str(), errorLine), DAI_OK);
  EXPECT_EQ(errorLine, 0u);

  // The output is normalised: LF line ends, one entry per line, a blank line after each section
  // and no drive, so "D:x" comes back as "x". Stray words are dropped, while case and slash
  // direction in paths are kept. The two [walk] sections stay separate and in order.
  EXPECT_EQ(ReadFile(back),
            "[walk]\nFrameAmount=3\nFrame0=\\art\\hero\\walk0001.bmp\n"
            "Frame1=\\art\\hero\\walk0002.bmp\nFrame2=art/hero/WALK0003.BMP\n\n"
            "[ab]\nFrameAmount=0\n\n"
            "[x]\nFrameAmount=1\nFrame0=x\n\n"
            "[walk]\nFrameAmount=1\nFrame0=walk0001.bmp\n\n");
  // The same sections as the text read back in, paths without their drive.
  std::vector<std::string> expected = Sections(ani);
  ASSERT_EQ(expected.size(), 4u);
  // The reference reading keeps the drive, so the two sections with drives, 0 and 2, are replaced
  // by hand. Sections 1 and 3 are compared as they were read.
  expected[0] = "walk:\\art\\hero\\walk0001.bmp,\\art\\hero\\walk0002.bmp,art/hero/WALK0003.BMP";
  expected[2] = "x:x";
  EXPECT_EQ(Sections(back), expected);
}

TEST_F(ConversionTest, BinaryToTextToBinaryKeepsTheBytes) {
  // A binary file made by the conversion, with many shared and distinct
  // strings.
  std::vector<dai_test::OracleSection> sections;
  char path[64];
  for (int s = 0; s < 40; ++s) {
    std::snprintf(path, sizeof path, "anim%02d", s);
    sections.push_back({path, {}});
    // Section s gets s * 6 frames: none for the first and 234 for the last, which stays below the
    // 255 that the conversion refuses.
    for (int j = 0; j < s * 6; ++j) {
      // The remainders make strings repeat across frames while the number varies. With s = 1 and j
      // = 8 the path is C:\d1\f0009.bmp. Odd sections carry a drive, which is already gone from
      // the first binary file and so cannot make the two files differ.
      std::snprintf(path, sizeof path, "%s\\d%d\\f%04d.%s", s % 2 ? "C:" : "", j % 7, j + s,
                    j % 3 ? "bmp" : "png");
      sections.back().frames.push_back(path);
    }
  }
  const std::string source = Put("source.ani", dai_test::OracleText(sections));
  const std::string original = dir.File("hero.dai");
  ASSERT_EQ(dai.Ani2Dai(source.c_str(), original.c_str(), errorLine), DAI_OK);

  const std::string text = dir.File("hero.ani");
  ASSERT_EQ(dai.Dai2Ani(original.c_str(), text.c_str(), errorLine), DAI_OK);
  // The copy needs its own directory, since on a file system that ignores case HERO.DAI would be
  // the same file as hero.dai.
  std::filesystem::create_directory(dir.File("copy"));
  // The frame counts are stored mixed with the letters of the file's stem, so equal bytes need an
  // equal stem. Case does not count: hero and HERO give the same key.
  const std::string copy = dir.File("copy/HERO.DAI");  // the same stem
  ASSERT_EQ(dai.Ani2Dai(text.c_str(), copy.c_str(), errorLine), DAI_OK);
  const std::string bytes = ReadFile(original);
  // Guards against a trivial pass: two empty or tiny files would also compare equal.
  EXPECT_GT(bytes.size(), 20000u);
  EXPECT_EQ(ReadFile(copy), bytes);
}

TEST_F(ConversionTest, ArgumentsAndErrorLine) {
  const std::string ani = Put("good.ani", "[a]\nFrameAmount=1\nFrame0=a.bmp\n");
  const std::string dai_ = dir.File("good.dai");
  ASSERT_EQ(dai.Ani2Dai(ani.c_str(), dai_.c_str(), errorLine), DAI_OK);
  const std::string out = dir.File("out.any");
  struct Case {
    const char* what;
    bool toBinary;
    const char* in;
    const char* out;
    unsigned long code;
    unsigned long errorLine;
  };
  // With both paths null the call returns before it touches errorLine, so 77 remains. With one
  // path null the code is still 3, but errorLine has been set to 0.
  const Case cases[] = {
      {"Ani2Dai, both null", true, nullptr, nullptr, 3, kUntouched},
      {"Dai2Ani, both null", false, nullptr, nullptr, 3, kUntouched},
      {"Ani2Dai, output null after a good read", true, ani.c_str(), nullptr, 3, 0},
      {"Ani2Dai, input null", true, nullptr, out.c_str(), 3, 0},
      {"Dai2Ani, output null after a good read", false, dai_.c_str(), nullptr, 3, 0},
      {"Dai2Ani, input null", false, nullptr, out.c_str(), 3, 0},
      {"Ani2Dai, no such input", true, "no/such.ani", out.c_str(), 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    errorLine = kUntouched;
    const unsigned long code =
        c.toBinary ? dai.Ani2Dai(c.in, c.out, errorLine) : dai.Dai2Ani(c.in, c.out, errorLine);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(errorLine, c.errorLine);
    // Checked after every case: neither a missing argument nor an input that cannot be opened may
    // create the output file.
    EXPECT_FALSE(dai_test::FileExists(out));
  }
}

TEST_F(ConversionTest, FailuresAndErrorLine) {
  // The bytes of a binary file of version 2005 and nothing else.
  std::string version2005("KTFILE\0\0\xD5\x07\0\0\0\0\0\0\0\0\0\0\0", 21);
  struct Case {
    const char* what;
    bool toBinary;
    std::string input;
    unsigned long code;
    unsigned long errorLine;
  };
  // errorLine is not a physical line number. The first input is a single line and reports 4; in
  // the second the wrong entry stands on the fourth line and 2 is reported. The cases that expect
  // 0 fail without a position in the text.
  const Case cases[] = {
      {"fourth word a header without ]", true, "[a] FrameAmount=0 x y [bad z", 6, 4},
      {"a frame entry missing", true, "w [a]\nFrameAmount=2\nFrame0=a\nFrame2=b\n", 9, 2},
      {"255 frames read but not written", true,
       [] {
         std::string t = "[many]\nFrameAmount=255\n";
         for (int i = 0; i < 255; ++i) t += "Frame" + std::to_string(i) + "=f\n";
         return t;
       }(),
       8, 0},
      {"an empty header", true, "[]\nFrameAmount=0\n", 15, 0},
      {"version 2005", false, version2005, 11, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string in = Put("in.file", c.input);
    // Rewritten for each case, so that "precious" afterwards shows that this conversion left the
    // target alone.
    const std::string out = Put("out.file", "precious");
    errorLine = kUntouched;
    const unsigned long code = c.toBinary ? dai.Ani2Dai(in.c_str(), out.c_str(), errorLine)
                                          : dai.Dai2Ani(in.c_str(), out.c_str(), errorLine);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(errorLine, c.errorLine);
    EXPECT_EQ(ReadFile(out), "precious");
    // The listing also shows that a failed conversion leaves no temporary file beside its target.
    EXPECT_EQ(DirNames(dir.path()), (std::vector<std::string>{"in.file", "out.file"}));
  }
}

TEST_F(ConversionTest, BadIndexInTheThirdEntryLeavesTheTarget) {
  // Three entries; the third's first frame names directory 1 of one.
  const char key[] = "BAD";
  std::string b("KTFILE\0\0\xD6\x07\0\0", 12);
  b += std::string(
      "\x01\x00\x03\x00"
      "d\\\0",
      7);  // directories: "d\"
  b += std::string(
      "\x01\x03\x00"
      ".e\0",
      6);                                           // extensions: ".e"
  b += std::string("\x00\x00\x03\x00\x00\x00", 6);  // no stems, three entries
  const std::string frame(
      "\x00\x00\x00\x00\xFF\xFF"
      "f\0",
      8);
  for (int i = 0; i < 3; ++i) {
    // Entry i stores its frame count of 1 mixed with key letter i: 'B' for the first, 'A' for the
    // second and 'D' for the third. After it come FF FF and the name itself, as the file has no
    // stem table to refer to.
    b += static_cast<char>(1 ^ key[i] ^ kFrameCountConstant);
    b += std::string("\xFF\xFF", 2) + static_cast<char>('a' + i) + '\0';
    b += i < 2 ? frame
               : std::string(
                     "\x01\x00\x00\x00\xFF\xFF"
                     "f\0",
                     8);
  }
  const std::string in = Put("bad.dai", b);
  const std::string out = Put("out.ani", "precious");
  // The first two entries are valid, so the error arises after part of the file has been accepted.
  // Even so, nothing of them may reach the target.
  ASSERT_EQ(dai.Dai2Ani(in.c_str(), out.c_str(), errorLine), DAI_E_BAD_DIRECTORY);
  EXPECT_EQ(errorLine, 0u);
  EXPECT_EQ(ReadFile(out), "precious");
  EXPECT_EQ(DirNames(dir.path()), (std::vector<std::string>{"bad.dai", "out.ani"}));

  // With the third frame mended the same file converts.
  b[b.size() - 8] = '\0';
  Put("bad.dai", b);
  ASSERT_EQ(dai.Dai2Ani(in.c_str(), out.c_str(), errorLine), DAI_OK);
  EXPECT_EQ(ReadFile(out),
            "[a]\nFrameAmount=1\nFrame0=d\\f.e\n\n[b]\nFrameAmount=1\nFrame0=d\\f.e\n\n"
            "[c]\nFrameAmount=1\nFrame0=d\\f.e\n\n");
}

// A binary file written as hero.dai loads out of a pack as anim\HERO.INX; under
// a stem that differs at key position 3 the fourth entry's count is wrong.
TEST_F(ConversionTest, LoadsFromAPackUnderTheStemItWasWrittenUnder) {
  std::string text;
  const char* names[] = {"a", "b", "c", "d"};
  // Four entries are needed to reach key position 3, where HERO and HERA first differ. The last
  // count is 15 so that it decodes to 1 under HERA, which is still a usable count.
  const int counts[] = {1, 2, 3, 15};
  for (int s = 0; s < 4; ++s) {
    text += std::string("[") + names[s] + "]\nFrameAmount=" + std::to_string(counts[s]) + "\n";
    for (int j = 0; j < counts[s]; ++j) {
      text += "Frame" + std::to_string(j) + "=anim\\f" + std::to_string(j) + ".bmp\n";
    }
  }
  const std::string ani = Put("hero.ani", text);
  const std::string written = dir.File("hero.dai");
  ASSERT_EQ(dai.Ani2Dai(ani.c_str(), written.c_str(), errorLine), DAI_OK);
  const std::string bytes = ReadFile(written);
  const std::vector<unsigned char> member(bytes.begin(), bytes.end());
  const std::string pack = dai_test::Backslashed(dir.File("data.mpq"));
  const PackWriteResult result =
      WritePack(pack, {{"anim\\HERO.INX", member}, {"x\\HERA.INX", member}});
  ASSERT_TRUE(result.ok) << result.error;

  struct Case {
    const char* member;
    int lastCount;  // the fourth entry: 15 ^ 'O' ^ 'A' = 1 under HERA
  };
  // The stem's case does not matter: anim\hero.inx is the same member.
  const Case cases[] = {{"anim\\HERO.INX", 15}, {"anim\\hero.inx", 15}, {"x\\HERA.INX", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.member);
    CIndexFile f;
    ASSERT_EQ(f.Load(c.member, pack.c_str()), DAI_OK);
    CFrameSet set;
    for (int s = 0; s < 4; ++s) {
      ASSERT_EQ(f.Locate(names[s], &set), DAI_OK) << names[s];
      // The first three counts agree because both stems begin with HER. Under HERA the fourth
      // entry yields 1 frame instead of 15, and the load still succeeds because no entry follows
      // that would be read from the wrong place.
      EXPECT_EQ(static_cast<int>(set.GetFrameAmount()), s < 3 ? counts[s] : c.lastCount);
    }
    EXPECT_EQ(Frames(set)[0], "anim\\f0.bmp");
  }
}

TEST_F(ConversionTest, LoadedFilesStayFindable) {
  const std::string ani =
      Put("hero.ani", "[walking]\nFrameAmount=2\nFrame0=w1.bmp\nFrame1=w2.bmp\n");
  const std::string written = dir.File("hero.dai");
  ASSERT_EQ(dai.Ani2Dai(ani.c_str(), written.c_str(), errorLine), DAI_OK);
  const std::string bytes = ReadFile(written);
  const std::string pack = dai_test::Backslashed(dir.File("data.mpq"));
  const std::string aniText = ReadFile(ani);
  ASSERT_TRUE(WritePack(pack, {{"text\\hero.ani", {aniText.begin(), aniText.end()}},
                               {"anim\\hero.inx", {bytes.begin(), bytes.end()}}})
                  .ok);
  ASSERT_EQ(dai.Load("anim\\hero.inx", 0, pack.c_str()), DAI_OK);
  ASSERT_EQ(dai.Load("text\\hero.ani", 0, pack.c_str()), DAI_OK);
  // Taken after both loads, as loading is what fills the cache. The conversions that follow must
  // leave the number as it is.
  const std::size_t cached = testing::PackCacheSize();

  ASSERT_EQ(dai.Dai2Ani(written.c_str(), dir.File("again.ani").c_str(), errorLine), DAI_OK);
  ASSERT_EQ(dai.Ani2Dai(ani.c_str(), dir.File("again.dai").c_str(), errorLine), DAI_OK);
  Put("bad.ani", "[bad\n");
  // A failing conversion belongs to the check too: it must not drop or replace the files already
  // loaded in the same manager.
  ASSERT_EQ(dai.Ani2Dai(dir.File("bad.ani").c_str(), dir.File("x.dai").c_str(), errorLine), 6u);

  EXPECT_EQ(dai.LoadedCount(), 2u);
  EXPECT_EQ(testing::PackCacheSize(), cached);  // the pack cache is not touched
  CFrameSet set;
  for (const char* file : {"anim\\hero.inx", "text\\hero.ani"}) {
    // The section was written as [walking], so this also shows that look-up ignores case, for the
    // binary and the text member alike.
    ASSERT_EQ(dai.Locate(file, "Walking", &set), DAI_OK) << file;
    EXPECT_EQ(Frames(set), (std::vector<std::string>{"w1.bmp", "w2.bmp"})) << file;
  }
}

// The conversions, the pack writer, loading and look-up reach files only
// through the installed Env: on an in-memory file system they make the bytes
// they make on disk, and find the same frames.
TEST_F(ConversionTest, EverythingRunsOnAnInMemoryFileSystem) {
  // The disk run comes first and supplies the reference bytes. The in-memory files use the same
  // stem, hero, without which the binary forms would differ.
  const std::string ani = Put("hero.ani", kText);
  ASSERT_EQ(dai.Ani2Dai(ani.c_str(), dir.File("hero.dai").c_str(), errorLine), DAI_OK);
  ASSERT_EQ(dai.Dai2Ani(dir.File("hero.dai").c_str(), dir.File("back.ani").c_str(), errorLine),
            DAI_OK);
  const std::string diskDai = ReadFile(dir.File("hero.dai"));
  const std::string diskBack = ReadFile(dir.File("back.ani"));

  dai_test::MemoryEnv memory;
  memory.files["src/hero.ani"] = kText;
  {
    // Declared before inMemory, so the manager is destroyed while the in-memory Env is still
    // installed. The MemoryEnv itself lives outside the block so that its files can be counted
    // afterwards.
    dai_test::ScopedEnv scoped(&memory);
    CDai inMemory;
    ASSERT_EQ(inMemory.Ani2Dai("src\\hero.ani", "out\\hero.dai", errorLine), DAI_OK);
    ASSERT_EQ(inMemory.Dai2Ani("out\\hero.dai", "out\\back.ani", errorLine), DAI_OK);
    EXPECT_EQ(memory.files["out/hero.dai"], diskDai);
    EXPECT_EQ(memory.files["out/back.ani"], diskBack);

    // (Its first line is longer than the eight bytes stored scrambled.)
    const std::string text = "; a member of the pack\n[x]\nFrameAmount=1\nFrame0=x\n";
    ASSERT_TRUE(WritePack("data\\Game.mpq", {{"t\\hero.ani", {text.begin(), text.end()}},
                                             {"b\\hero.inx", {diskDai.begin(), diskDai.end()}}})
                    .ok);
    EXPECT_EQ(memory.files.count("data/Game.mpq"), 1u);
    // WritePack makes two files, and the index beside the pack has its name in lower case:
    // Game.mpq gives game.idx.
    EXPECT_EQ(memory.files.count("data/game.idx"), 1u);
    ASSERT_EQ(inMemory.Load("t\\hero.ani", 0, "data\\Game.mpq"), DAI_OK);
    ASSERT_EQ(inMemory.Load("b\\hero.inx", 0, "data\\Game.mpq"), DAI_OK);
    for (const char* file : {"t\\hero.ani", "b\\hero.inx"}) {
      CFrameSet set;
      ASSERT_EQ(inMemory.Locate(file, "x", &set), DAI_OK) << file;
      EXPECT_EQ(Frames(set), std::vector<std::string>{"x"}) << file;
    }
    testing::ResetPackCache();  // closes the pack's files before the Env goes
  }
  // The five are the source text, the two conversion outputs, the pack and its index. Reading a
  // wrong name through operator[] above would have added an empty file and raised the count.
  EXPECT_EQ(memory.files.size(), 5u);  // no temporary file left behind
}

// A text index whose text and binary forms both span several of the blocks
// the writers store at once.
std::string ManyBlocksText() {
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    text += "[s" + std::to_string(i) + "]\nFrameAmount=10\n";
    for (int j = 0; j < 10; ++j) {
      text += "Frame" + std::to_string(j) + "=art\\d" + std::to_string(i % 40) + "\\w" +
              std::to_string(i % 97) + "f" + std::to_string(j) + ".bmp\n";
    }
  }
  return text;
}

// Write faults, injected at every write of either conversion: 5, no output
// left behind, an existing target as it was. The faults hit the first block,
// blocks after stored ones, the last part and the close.
TEST_F(ConversionTest, FailedWritesGive5AndLeaveNoFile) {
  const std::string ani = Put("hero.ani", ManyBlocksText());
  const std::string dai_ = dir.File("hero.dai");
  ASSERT_EQ(dai.Ani2Dai(ani.c_str(), dai_.c_str(), errorLine), DAI_OK);
  // Makes sure that the input is big enough for faults to land after blocks already stored. If the
  // block size grows, ManyBlocksText may have to grow with it.
  ASSERT_GT(ReadFile(dai_).size(), 3 * kWriterBlockSize);
  for (bool toBinary : {true, false}) {
    for (bool existing : {false, true}) {
      SCOPED_TRACE(std::string(toBinary ? "Ani2Dai" : "Dai2Ani") +
                   (existing ? " over an existing file" : ""));
      const std::string out = dir.File("out.file");
      // The reader's close counts as a write call too; the faults start after
      // the read step, so every one of them hits the writer.
      dai_test::ResetIoFaults();
      CIndexFile reader;
      if (toBinary) {
        // The conversion's reading alone: without an output path it stops
        // after the text.
        ASSERT_EQ(ReadAniTextAndWriteDai(&reader, ani.c_str(), nullptr), DAI_E_MISSING_ARGUMENT);
      } else {
        ASSERT_EQ(reader.ReadDai(dai_.c_str()), DAI_OK);
      }
      const long faulted = dai_test::ForEachFault(
          dai_test::Fault::kFailingWrite, [] {},
          [&] {
            // Restores the starting state inside every round, because the final round without a
            // fault succeeds and leaves a converted file for the next combination to find.
            std::filesystem::remove(out);
            if (existing) WriteFile(out, "precious");
            errorLine = kUntouched;
            return toBinary ? dai.Ani2Dai(ani.c_str(), out.c_str(), errorLine)
                            : dai.Dai2Ani(dai_.c_str(), out.c_str(), errorLine);
          },
          [&](bool reached, unsigned long code) {
            // The fault number has passed the last write, so the conversion runs undisturbed and
            // must succeed. This round ends the loop.
            if (!reached) {
              EXPECT_EQ(code, DAI_OK);
              return;
            }
            ASSERT_EQ(code, DAI_E_CANNOT_OPEN);
            ASSERT_EQ(errorLine, 0u);
            if (existing) {
              ASSERT_EQ(ReadFile(out), "precious");
            } else {
              ASSERT_FALSE(dai_test::FileExists(out));
            }
            // Two inputs, plus the target if it existed before. One more name would be a leftover
            // temporary file.
            ASSERT_EQ(DirNames(dir.path()).size(), existing ? 3u : 2u);
          },
          dai_test::WriteCallCount() + 1);
      EXPECT_GT(faulted, 4);  // three full blocks, the rest, the close
    }
  }
}

TEST_F(ConversionTest, AllocationFailureAtEveryStepGives2) {
  const std::string ani = Put("hero.ani", kText);
  const std::string dai_ = dir.File("hero.dai");
  ASSERT_EQ(dai.Ani2Dai(ani.c_str(), dai_.c_str(), errorLine), DAI_OK);
  // The expected outputs, written under the same file name elsewhere.
  TempDir other;
  // The binary form depends on the output's stem, so the expected files are also called out.file.
  // That name serves twice, hence goodText is read before the second conversion replaces it.
  ASSERT_EQ(dai.Dai2Ani(dai_.c_str(), other.File("out.file").c_str(), errorLine), DAI_OK);
  const std::string goodText = ReadFile(other.File("out.file"));
  ASSERT_EQ(dai.Ani2Dai(ani.c_str(), other.File("out.file").c_str(), errorLine), DAI_OK);
  const std::string good[] = {goodText, ReadFile(other.File("out.file"))};
  for (bool toBinary : {true, false}) {
    SCOPED_TRACE(toBinary ? "Ani2Dai" : "Dai2Ani");
    const std::string out = dir.File("out.file");
    // Taken after the path string is built, so its memory is part of the baseline and a difference
    // later is memory the conversion kept.
    const long long before = dai_test::LiveBytes();
    // Here the target is rewritten in the set-up step, apart from the conversion whose allocations
    // are made to fail.
    const long failed = dai_test::ForEachFault(
        dai_test::Fault::kAllocation, [&] { WriteFile(out, "precious"); },
        [&] {
          return toBinary ? dai.Ani2Dai(ani.c_str(), out.c_str(), errorLine)
                          : dai.Dai2Ani(dai_.c_str(), out.c_str(), errorLine);
        },
        [&](bool reached, unsigned long code) {
          // Checked before the outcome is looked at, so a failed and a successful conversion must
          // both give back all their memory.
          ASSERT_EQ(dai_test::LiveBytes(), before);
          if (!reached) {
            ASSERT_EQ(code, DAI_OK);
            return;
          }
          ASSERT_EQ(code, DAI_E_GENERAL);
          ASSERT_EQ(ReadFile(out), "precious");
          ASSERT_EQ(DirNames(dir.path()).size(), 3u);
        });
    EXPECT_GT(failed, 4);
    // The last round had no fault, so the target now holds a full conversion. good[0] is the text
    // form and good[1] the binary form.
    EXPECT_EQ(ReadFile(out), good[toBinary ? 1 : 0]);
  }
}

}  // namespace
}  // namespace dai
