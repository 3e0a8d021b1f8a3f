/*
 * Checks how a path is cut into drive, directory, stem and extension, once as copies and once as
 * spans inside the path itself. One table of cases drives both splitters, and a seeded run of
 * generated paths then compares the spans with a simple loop. The active code page is state shared
 * between tests, because it decides which bytes are lead bytes. Tests that force a page therefore
 * do so before splitting and set -1 when done. The last tests cover that override and the ASCII
 * case changers.
 */
#include "platform/path_split.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/ascii_case.h"
#include "platform/codepage.h"
#include "support/test_support.h"

namespace dai {
namespace {

struct SplitCase {
  // The page forced for the case; under 0 no byte in the table acts as a lead byte, so every
  // backslash separates.
  int codePage;
  std::string path;
  const char* drive;
  const char* dir;
  const char* stem;
  const char* ext;
};

class PathSplit : public ::testing::TestWithParam<SplitCase> {
 protected:
  // Runs even when an assertion ends the test early, so a forced page cannot leak into later
  // tests.
  void TearDown() override { SetCodePageOverride(-1); }
};

TEST_P(PathSplit, Splits) {
  const SplitCase& c = GetParam();
  ASSERT_TRUE(SetCodePageOverride(c.codePage));
  PathParts p;
  SplitPath(c.path.c_str(), &p);
  EXPECT_STREQ(p.drive, c.drive);
  EXPECT_STREQ(p.dir, c.dir);
  EXPECT_STREQ(p.stem, c.stem);
  EXPECT_STREQ(p.ext, c.ext);
}

// The in-place splitter finds the same parts, where they lie in the path.
TEST_P(PathSplit, SpansLieWhereThePartsAre) {
  const SplitCase& c = GetParam();
  ASSERT_TRUE(SetCodePageOverride(c.codePage));
  const char* path = c.path.c_str();
  PathSpans s;
  FindPathSpans(path, &s);
  // The drive is a bare length, since it can only start at the path's first byte; the other parts
  // have a pointer and a length.
  EXPECT_EQ(std::string(path, s.drive), c.drive);
  EXPECT_EQ(std::string(s.dir, s.dirLength), c.dir);
  EXPECT_EQ(std::string(s.stem, s.stemLength), c.stem);
  EXPECT_EQ(std::string(s.ext, s.extLength), c.ext);
  EXPECT_EQ(s.whole, c.path.size());
  // The parts must touch, with empty ones still pointing at their place: "C:\art\Hero.ani" gives 2
  // + 5 + 4 + 4 = 15, the whole length.
  EXPECT_EQ(s.dir, path + s.drive);
  EXPECT_EQ(s.stem, s.dir + s.dirLength);
  EXPECT_EQ(s.ext, s.stem + s.stemLength);
}

// "\x95\x5C" is one double-byte character in 932 and 936 whose trail byte is
// a backslash.
INSTANTIATE_TEST_SUITE_P(
    Table, PathSplit,
    ::testing::Values(SplitCase{0, "C:\\art\\Hero.ani", "C:", "\\art\\", "Hero", ".ani"},
                      SplitCase{0, "art.old\\hero", "", "art.old\\", "hero", ""},
                      SplitCase{0, "hero.ani.bak", "", "", "hero.ani", ".bak"},
                      SplitCase{0, "data/ani/hero.ani", "", "data/ani/", "hero", ".ani"},
                      SplitCase{0, "data/ani\\sub/hero.INX", "", "data/ani\\sub/", "hero", ".INX"},
                      SplitCase{0, "", "", "", "", ""}, SplitCase{0, "C:", "C:", "", "", ""},
                      SplitCase{0, "dir\\", "", "dir\\", "", ""},
                      SplitCase{0, ".mpq", "", "", "", ".mpq"},
                      SplitCase{0, "a.b\\c.d.e", "", "a.b\\", "c.d", ".e"},
                      SplitCase{0, "\\\\server\\share\\f.x", "", "\\\\server\\share\\", "f", ".x"},
                      SplitCase{932, "art\\\x95\x5Cname.ani", "", "art\\", "\x95\x5Cname", ".ani"},
                      SplitCase{936, "art\\\x95\x5Cname.ani", "", "art\\", "\x95\x5Cname", ".ani"},
                      SplitCase{0, "art\\\x95\x5Cname.ani", "", "art\\\x95\x5C", "name", ".ani"},
                      SplitCase{932, "a\\\x81.b", "", "a\\", "\x81.b", ""},  // dot as trail byte
                      SplitCase{0, "a\\\x81.b", "", "a\\", "\x81", ".b"},
                      SplitCase{932, "a\\x\x81", "", "a\\", "x\x81",
                                ""},  // lead byte at the very end
                      SplitCase{949, "\xB0\x5C.k", "", "", "\xB0\x5C", ".k"},
                      SplitCase{950, "\xA4\x5C\\f", "", "\xA4\x5C\\", "f", ""}),
    [](const ::testing::TestParamInfo<SplitCase>& info) {
      // The page is part of the name because the same bytes appear under several pages.
      return dai_test::CaseName(info.index,
                                "cp" + std::to_string(info.param.codePage) + " " + info.param.path);
    });

TEST(PathSplitLimits, PartsAreCutTo255Characters) {
  const std::string longDir(300, 'd');
  const std::string longStem(300, 's');
  const std::string longExt(300, 'e');
  PathParts p;
  SplitPath((longDir + "\\" + longStem + "." + longExt).c_str(), &p);
  // The directory is 301 characters with its backslash, so the cut copy loses the separator.
  EXPECT_EQ(std::string(p.dir), std::string(255, 'd'));
  EXPECT_EQ(std::string(p.stem), std::string(255, 's'));
  // The dot counts towards the 255, which leaves room for 254 letters.
  EXPECT_EQ(std::string(p.ext), "." + std::string(254, 'e'));

  // The spans keep the full lengths; only the copies are cut.
  const std::string path = "C:" + longDir + "\\" + longStem + "." + longExt;
  PathSpans s;
  FindPathSpans(path.c_str(), &s);
  EXPECT_EQ(s.drive, 2u);
  EXPECT_EQ(s.dirLength, 301u);
  EXPECT_EQ(s.stemLength, 300u);
  EXPECT_EQ(s.extLength, 301u);
  EXPECT_EQ(s.whole, path.size());
}

// Paths of up to 20 characters over a small alphabet, the separators, dots
// and lead bytes at every offset within the eight-byte steps of the splitter,
// against a plain byte-by-byte reading. In 932, 0x81 is a lead byte: the byte
// after it is never a separator or a dot, wherever in the path it stands.
TEST(PathSplitLimits, SpansMatchAPlainReadingAtEveryPosition) {
  // The lead byte stands last, so that drawing from the first four entries leaves it out.
  const char alphabet[] = {'a', '.', '\\', '/', '\x81'};
  // A fixed seed makes failures repeatable; it runs on across both pages, so they get different
  // paths.
  unsigned seed = 12345;
  for (const int codePage : {0, 932}) {
    ASSERT_TRUE(SetCodePageOverride(codePage));
    for (int n = 0; n < 4000; ++n) {
      std::string path;
      const int length = n % 21;
      for (int i = 0; i < length; ++i) {
        // Unsigned overflow wraps here by definition. The draw takes higher bits because the low
        // bits of such a generator repeat quickly.
        seed = seed * 1103515245u + 12345u;
        // One path in four carries lead bytes.
        path += alphabet[(seed >> 16) % ((n % 4 == 0) ? 5 : 4)];
      }
      std::size_t nameAt = 0;
      std::size_t lastDot = std::string::npos;
      for (std::size_t i = 0; i < path.size(); ++i) {
        // A lead byte with nothing after it has no trail byte to skip and counts as an ordinary
        // character.
        if (codePage == 932 && path[i] == '\x81' && i + 1 < path.size()) {
          ++i;
        } else if (path[i] == '\\' || path[i] == '/') {
          nameAt = i + 1;
        } else if (path[i] == '.') {
          lastDot = i;
        }
      }
      // A dot before the last separator belongs to the directory: in "a.b\c" the dot is at 1 and
      // the name at 4, so dotAt is 5 and the extension is empty.
      const std::size_t dotAt =
          (lastDot != std::string::npos && lastDot >= nameAt) ? lastDot : path.size();
      PathSpans s;
      FindPathSpans(path.c_str(), &s);
      EXPECT_EQ(s.drive, 0u) << path;
      EXPECT_EQ(s.dirLength, nameAt) << codePage << " " << path;
      EXPECT_EQ(s.stemLength, dotAt - nameAt) << codePage << " " << path;
      EXPECT_EQ(s.extLength, path.size() - dotAt) << codePage << " " << path;
    }
  }
  // A plain TEST has no fixture to reset the page.
  SetCodePageOverride(-1);
}

TEST(PathSplitLimits, NullGivesEmptyParts) {
  PathParts p;
  SplitPath(nullptr, &p);
  EXPECT_STREQ(p.drive, "");
  EXPECT_STREQ(p.dir, "");
  EXPECT_STREQ(p.stem, "");
  EXPECT_STREQ(p.ext, "");
}

TEST(CodePage, OverrideAcceptsOnlyKnownPages) {
  EXPECT_FALSE(SetCodePageOverride(1252));
  EXPECT_TRUE(SetCodePageOverride(932));
  EXPECT_EQ(ActiveCodePage(), 932);
  EXPECT_TRUE(IsLeadByte(0x81));
  EXPECT_FALSE(IsLeadByte(0xA0));  // half-width katakana, single byte in 932
  // The same byte 0x81 stops being a lead byte as soon as the page changes.
  EXPECT_TRUE(SetCodePageOverride(0));
  EXPECT_FALSE(IsLeadByte(0x81));
  EXPECT_TRUE(SetCodePageOverride(-1));
}

TEST(AsciiCase, ChangesOnlyAsciiLetters) {
  // 0xE9 and 0xC9 are a lower and upper case pair in Latin-1, so a locale-aware conversion could
  // change them; the brackets and backslash directly follow 'Z' in ASCII.
  char text[] = "abc XYZ \xE9\xC9 0-9 [\\]";
  AsciiUpper(text);
  EXPECT_STREQ(text, "ABC XYZ \xE9\xC9 0-9 [\\]");
  AsciiLower(text);
  EXPECT_STREQ(text, "abc xyz \xE9\xC9 0-9 [\\]");
  // Returning without a crash is the whole check.
  AsciiUpper(nullptr);
}

}  // namespace
}  // namespace dai
