// EncodeName and EncodeFramePath against the tables of an index being built.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "dai/DaiResult.h"
#include "index/binary_format.h"
#include "index/name_codec.h"
#include "platform/alloc_testing.h"

namespace dai {
namespace {

struct EncodedName {
  unsigned long code;
  std::uint16_t stemIndex;
  char firstTail;
  char secondTail;
};

// Output variables start at a marker, so a failure that writes them shows.
EncodedName Encode(CompactIndex& compact, const char* name) {
  EncodedName e{0, 0x1234, '#', '#'};
  e.code = EncodeName(&compact, name, &e.stemIndex, &e.firstTail, &e.secondTail);
  return e;
}

TEST(EncodeName, FormsByLength) {
  struct Case {
    const char* name;
    std::uint16_t stemIndex;
    char firstTail;
    char secondTail;
    const char* stemAdded;  // null: the stem table stays empty
  };
  const Case cases[] = {
      {"a", kOneCharName, 'a', '\0', nullptr},
      {"ab", kTwoCharName, 'a', 'b', nullptr},
      {"abc", 0, 'b', 'c', "a"},
      {"walk0001", 0, '0', '1', "walk00"},
      {"\xC4\x80x", 0, '\x80', 'x', "\xC4"},  // bytes as they are, 0x80 and up too
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CompactIndex compact;
    const EncodedName e = Encode(compact, c.name);
    ASSERT_EQ(e.code, DAI_OK);
    EXPECT_EQ(e.stemIndex, c.stemIndex);
    EXPECT_EQ(e.firstTail, c.firstTail);
    EXPECT_EQ(e.secondTail, c.secondTail);
    if (c.stemAdded == nullptr) {
      EXPECT_EQ(compact.stems.Count(), 0u);
    } else {
      ASSERT_EQ(compact.stems.Count(), 1u);
      EXPECT_STREQ(compact.stems.Get(0), c.stemAdded);
    }
  }
}

TEST(EncodeName, StemsSharedInFirstMetOrderAndCaseKept) {
  CompactIndex compact;
  compact.stems.EnableIndex();
  const char* names[] = {"walk0001", "run01", "walk0002", "walk00xy", "WALK0001", "run02"};
  const std::uint16_t expected[] = {0, 1, 0, 0, 2, 1};
  for (std::size_t i = 0; i < 6; ++i) {
    const EncodedName e = Encode(compact, names[i]);
    ASSERT_EQ(e.code, DAI_OK) << names[i];
    EXPECT_EQ(e.stemIndex, expected[i]) << names[i];
  }
  ASSERT_EQ(compact.stems.Count(), 3u);
  EXPECT_STREQ(compact.stems.Get(0), "walk00");
  EXPECT_STREQ(compact.stems.Get(1), "run");
  EXPECT_STREQ(compact.stems.Get(2), "WALK00");
}

TEST(EncodeName, RefusesWhatCannotBeReadBack) {
  const std::string longest(259, 'n');
  const std::string tooLong(260, 'n');
  CompactIndex compact;
  const EncodedName empty = Encode(compact, "");
  EXPECT_EQ(empty.code, DAI_E_BAD_STEM);
  EXPECT_EQ(empty.stemIndex, 0x1234);  // outputs untouched
  EXPECT_EQ(empty.firstTail, '#');
  EXPECT_EQ(Encode(compact, tooLong.c_str()).code, DAI_E_BAD_STEM);
  EXPECT_EQ(compact.stems.Count(), 0u);
  const EncodedName null = Encode(compact, nullptr);
  EXPECT_EQ(null.code, DAI_E_GENERAL);
  EXPECT_EQ(null.stemIndex, 0x1234);

  const EncodedName e = Encode(compact, longest.c_str());
  ASSERT_EQ(e.code, DAI_OK);
  EXPECT_EQ(compact.stems.Length(e.stemIndex), 257u);
}

TEST(EncodeName, FullStemTableRefusesOnlyNewStems) {
  CompactIndex compact;
  char text[16];
  for (std::size_t i = 0; i < kMaxStems; ++i) {
    std::snprintf(text, sizeof text, "s%zu", i);
    compact.stems.Append(text, std::strlen(text));
  }
  compact.stems.EnableIndex();
  EXPECT_EQ(Encode(compact, "newstemxy").code, DAI_E_BAD_STEM);
  EXPECT_EQ(compact.stems.Count(), kMaxStems);
  const EncodedName last = Encode(compact, "s65532ab");  // the last stem, present
  ASSERT_EQ(last.code, DAI_OK);
  EXPECT_EQ(last.stemIndex, 65532);
  EXPECT_EQ(Encode(compact, "ab").code, DAI_OK);  // short forms need no stem
}

TEST(EncodeName, AllocationFailureGives2AndLeavesTableUsable) {
  CompactIndex compact;
  compact.stems.EnableIndex();
  unsigned long code = DAI_E_GENERAL;
  for (long k = 1; code != DAI_OK && k < 50; ++k) {
    testing::FailAllocationAt(k);
    code = Encode(compact, "walk0001").code;
    testing::ResetAllocationFailure();
    if (code != DAI_OK) {
      EXPECT_EQ(code, DAI_E_GENERAL);
      EXPECT_EQ(compact.stems.Count(), 0u);
    }
  }
  ASSERT_EQ(code, DAI_OK);
  EXPECT_EQ(Encode(compact, "walk0002").stemIndex, 0);
}

struct EncodedPath {
  unsigned long code;
  FrameRef ref;
};

EncodedPath EncodePath(CompactIndex& compact, const char* path) {
  EncodedPath e{0, {0x4444, 0x55, 0x66, 0x7777, '#', '#'}};
  e.code = EncodeFramePath(&compact, path, &e.ref);
  return e;
}

TEST(EncodeFramePath, SplitsDropsDriveAndLeavesReservedByte) {
  CompactIndex compact;
  const EncodedPath e = EncodePath(compact, "C:\\art\\hero\\walk0001.bmp");
  ASSERT_EQ(e.code, DAI_OK);
  EXPECT_EQ(e.ref.directoryIndex, 0);
  EXPECT_EQ(e.ref.extensionIndex, 0);
  EXPECT_EQ(e.ref.reserved, 0x66);
  EXPECT_EQ(e.ref.stemIndex, 0);
  EXPECT_EQ(e.ref.firstTail, '0');
  EXPECT_EQ(e.ref.secondTail, '1');
  EXPECT_STREQ(compact.directories.Get(0), "\\art\\hero\\");
  EXPECT_STREQ(compact.extensions.Get(0), ".bmp");
  EXPECT_STREQ(compact.stems.Get(0), "walk00");

  const EncodedPath bare = EncodePath(compact, "x");  // no directory, no extension
  ASSERT_EQ(bare.code, DAI_OK);
  EXPECT_EQ(bare.ref.directoryIndex, 1);
  EXPECT_EQ(bare.ref.extensionIndex, 1);
  EXPECT_STREQ(compact.directories.Get(1), "");
  EXPECT_STREQ(compact.extensions.Get(1), "");
  EXPECT_EQ(bare.ref.stemIndex, kOneCharName);
  EXPECT_EQ(bare.ref.firstTail, 'x');
  EXPECT_EQ(bare.ref.secondTail, '\0');
}

TEST(EncodeFramePath, SharedPartsFoundAndCaseOrSeparatorKeptApart) {
  CompactIndex compact;
  struct Case {
    const char* path;
    std::uint16_t dir;
    std::uint8_t ext;
  };
  const Case cases[] = {
      {"art\\walk0001.bmp", 0, 0}, {"art\\walk0002.bmp", 0, 0},   {"Art\\walk0003.BMP", 1, 1},
      {"art/walk0004.bmp", 2, 0},  {"D:art\\walk0005.bmp", 0, 0},
  };
  for (const Case& c : cases) {
    const EncodedPath e = EncodePath(compact, c.path);
    ASSERT_EQ(e.code, DAI_OK) << c.path;
    EXPECT_EQ(e.ref.directoryIndex, c.dir) << c.path;
    EXPECT_EQ(e.ref.extensionIndex, c.ext) << c.path;
    EXPECT_EQ(e.ref.stemIndex, 0) << c.path;
  }
  EXPECT_EQ(compact.directories.Count(), 3u);
  EXPECT_EQ(compact.extensions.Count(), 2u);
  EXPECT_EQ(compact.stems.Count(), 1u);
}

TEST(EncodeFramePath, Refusals) {
  const std::string dir256 = std::string(255, 'd') + "\\";
  const std::string dir255 = std::string(254, 'd') + "\\";
  struct Case {
    const char* what;
    std::string path;
    unsigned long code;
  };
  const Case cases[] = {
      {"no file name", "art\\", DAI_E_BAD_STEM},
      {"only an extension", "art\\.bmp", DAI_E_BAD_STEM},
      {"directory cut by the splitter", dir256 + "ab", DAI_E_BAD_DIRECTORY},
      {"extension cut by the splitter", "a." + std::string(300, 'e'), DAI_E_BAD_EXTENSION},
      {"stem cut by the splitter", std::string(300, 's') + ".bmp", DAI_E_BAD_STEM},
      // When a part was cut, the first part at the 255-character cut length is
      // the one reported, cut or not.
      {"stem cut, directory of 255", dir255 + std::string(300, 's'), DAI_E_BAD_DIRECTORY},
      {"stem cut, extension of 255", std::string(300, 's') + "." + std::string(254, 'e'),
       DAI_E_BAD_EXTENSION},
  };
  for (const Case& c : cases) {
    CompactIndex compact;
    EXPECT_EQ(EncodePath(compact, c.path.c_str()).code, c.code) << c.what;
  }
  CompactIndex compact;
  EXPECT_EQ(EncodePath(compact, nullptr).code, DAI_E_GENERAL);
  // A directory of exactly 255 characters is not cut.
  EXPECT_EQ(EncodePath(compact, (dir255 + "ab").c_str()).code, DAI_OK);
  EXPECT_EQ(compact.directories.Length(0), 255u);
}

TEST(EncodeFramePath, FullTablesRefuseOnlyNewStrings) {
  CompactIndex compact;
  char text[16];
  for (std::size_t i = 0; i < kMaxDirectories; ++i) {
    std::snprintf(text, sizeof text, "%zu\\", i);
    compact.directories.Append(text, std::strlen(text));
  }
  for (std::size_t i = 0; i < kMaxExtensions; ++i) {
    std::snprintf(text, sizeof text, ".%zu", i);
    compact.extensions.Append(text, std::strlen(text));
  }
  compact.directories.EnableIndex();
  compact.extensions.EnableIndex();

  EXPECT_EQ(EncodePath(compact, "new\\ab.0").code, DAI_E_BAD_DIRECTORY);
  EXPECT_EQ(EncodePath(compact, "7\\ab.new").code, DAI_E_BAD_EXTENSION);
  // A new directory is refused before the extension is looked at.
  EXPECT_EQ(EncodePath(compact, "new\\ab.new").code, DAI_E_BAD_DIRECTORY);
  const EncodedPath e = EncodePath(compact, "65534\\ab.254");
  ASSERT_EQ(e.code, DAI_OK);
  EXPECT_EQ(e.ref.directoryIndex, 65534);
  EXPECT_EQ(e.ref.extensionIndex, 254);
  EXPECT_EQ(compact.directories.Count(), kMaxDirectories);
  EXPECT_EQ(compact.extensions.Count(), kMaxExtensions);
}

// The encoders with the hash index must give exactly what a plain linear
// search from index 0 gives: the first equal string, byte for byte.
TEST(EncodeFramePath, HashedLookUpMatchesLinearSearch) {
  struct Model {
    std::vector<std::string> dirs, exts, stems;
    static std::size_t FindOrAdd(std::vector<std::string>& table, const std::string& s) {
      for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i] == s) return i;
      }
      table.push_back(s);
      return table.size() - 1;
    }
  } model;

  CompactIndex hashed;
  hashed.directories.EnableIndex();
  hashed.extensions.EnableIndex();
  hashed.stems.EnableIndex();

  // Pseudo-random paths with many repeats and near-repeats (case, separator).
  std::uint32_t seed = 12345;
  auto next = [&seed](std::uint32_t range) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  const char* dirForms[] = {"art\\d%u\\", "Art\\d%u\\", "art/d%u/", "art\\D%u\\"};
  const char* extForms[] = {".bmp", ".BMP", ".png", ".p%u", ""};
  for (int i = 0; i < 6000; ++i) {
    char dir[64], ext[16], name[64], path[160];
    std::snprintf(dir, sizeof dir, dirForms[next(4)], next(1000));
    std::snprintf(ext, sizeof ext, extForms[next(5)], next(40));
    std::snprintf(name, sizeof name, "%c%u%02u", "wWr"[next(3)], next(1500), next(100));
    std::snprintf(path, sizeof path, "%s%s%s", dir, name, ext);
    const std::string sname(name);

    FrameRef ref{};
    ASSERT_EQ(EncodeFramePath(&hashed, path, &ref), DAI_OK) << path;
    ASSERT_EQ(ref.directoryIndex, Model::FindOrAdd(model.dirs, dir)) << path;
    ASSERT_EQ(ref.extensionIndex, Model::FindOrAdd(model.exts, ext)) << path;
    ASSERT_EQ(ref.stemIndex, Model::FindOrAdd(model.stems, sname.substr(0, sname.size() - 2)))
        << path;
  }
  ASSERT_EQ(hashed.directories.Count(), model.dirs.size());
  ASSERT_EQ(hashed.stems.Count(), model.stems.size());
  for (std::size_t i = 0; i < model.dirs.size(); ++i) {
    ASSERT_EQ(model.dirs[i], hashed.directories.Get(i));
  }
  EXPECT_GT(model.dirs.size(), 2000u);  // the input really is large
}

}  // namespace
}  // namespace dai
