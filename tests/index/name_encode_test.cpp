// EncodeName and EncodeFramePath against the tables of an index being built.
#include "index/name_encode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "dai/DaiResult.h"
#include "index/binary_format.h"
#include "index/section_encoder.h"
#include "platform/codepage.h"
#include "support/counting_allocator.h"
#include "support/fault_loop.h"

namespace dai {
namespace {

// A section as the conversion encodes it: its name and frame paths.
struct Section {
  String name;
  FrameList frames;
};
using SectionList = Array<Section>;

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
  EXPECT_TRUE(compact.stems.EnableIndex());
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
    EXPECT_TRUE(compact.stems.Append(text, std::strlen(text)));
  }
  EXPECT_TRUE(compact.stems.EnableIndex());
  EXPECT_EQ(Encode(compact, "newstemxy").code, DAI_E_BAD_STEM);
  EXPECT_EQ(compact.stems.Count(), kMaxStems);
  const EncodedName last = Encode(compact, "s65532ab");  // the last stem, present
  ASSERT_EQ(last.code, DAI_OK);
  EXPECT_EQ(last.stemIndex, 65532);
  EXPECT_EQ(Encode(compact, "ab").code, DAI_OK);  // short forms need no stem
}

TEST(EncodeName, AllocationFailureGives2AndLeavesTableUsable) {
  CompactIndex compact;
  EXPECT_TRUE(compact.stems.EnableIndex());
  const long failed = dai_test::ForEachFault(
      dai_test::Fault::kAllocation, [] {}, [&] { return Encode(compact, "walk0001").code; },
      [&](bool reached, unsigned long code) {
        if (!reached) {
          ASSERT_EQ(code, DAI_OK);
          return;
        }
        EXPECT_EQ(code, DAI_E_GENERAL);
        EXPECT_EQ(compact.stems.Count(), 0u);
      });
  EXPECT_GT(failed, 0);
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
    EXPECT_TRUE(compact.directories.Append(text, std::strlen(text)));
  }
  for (std::size_t i = 0; i < kMaxExtensions; ++i) {
    std::snprintf(text, sizeof text, ".%zu", i);
    EXPECT_TRUE(compact.extensions.Append(text, std::strlen(text)));
  }
  EXPECT_TRUE(compact.directories.EnableIndex());
  EXPECT_TRUE(compact.extensions.EnableIndex());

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
  EXPECT_TRUE(hashed.directories.EnableIndex());
  EXPECT_TRUE(hashed.extensions.EnableIndex());
  EXPECT_TRUE(hashed.stems.EnableIndex());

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

// n frame records, all bytes zero (so that entries compare whole).
bool ZeroedFrames(Array<FrameRef>* frames, std::size_t n) {
  if (!frames->Resize(n)) return false;
  if (n != 0) std::memset(frames->data(), 0, n * sizeof(FrameRef));
  return true;
}

// The sections of a list encoded with a SectionEncoder, as the conversion
// encodes them: one IndexEntry per section, its name, then (for at most 254
// frames) its frames; 8 after the name for more. 0, or the first failure.
unsigned long EncodeSections(const SectionList& sections, CompactIndex* compact) {
  SectionEncoder encoder(compact);
  for (const Section& section : sections) {
    const char* name = section.name.c_str();
    const FrameList& frames = section.frames;
    const std::size_t frameCount = frames.Count();
    encoder.BeginSection(name, std::strlen(name));
    for (std::size_t j = 0; j < frameCount; ++j) encoder.AddFrame(frames.Get(j), frames.Length(j));
    if (!compact->entries.PushBack(IndexEntry())) return DAI_E_GENERAL;
    IndexEntry& entry = compact->entries.back();
    unsigned long code = encoder.EncodeName(&entry);
    if (code != DAI_OK) return code;
    if (frameCount > static_cast<std::size_t>(kMaxWrittenFrames)) return DAI_E_TOO_MANY_FRAMES;
    entry.frameCount = static_cast<std::uint8_t>(frameCount);
    if (!ZeroedFrames(&entry.frames, frameCount)) return DAI_E_GENERAL;
    code = encoder.EncodeFrames(entry.frames.data());
    if (code != DAI_OK) return code;
  }
  return DAI_OK;
}

// EncodeSections against the encoders called one name and path at a time, in
// the order the conversion encodes them: the same code, the same tables and the
// same entries (a failing frame's record as far as its encoder got).
unsigned long EncodeOneByOne(const SectionList& sections, CompactIndex* compact) {
  for (const Section& section : sections) {
    if (!compact->entries.PushBack(IndexEntry())) return DAI_E_GENERAL;
    IndexEntry& entry = compact->entries.back();
    unsigned long code = EncodeName(compact, section.name.c_str(), &entry.stemIndex,
                                    &entry.firstTail, &entry.secondTail);
    if (code != DAI_OK) return code;
    const std::size_t n = section.frames.Count();
    if (n > static_cast<std::size_t>(kMaxWrittenFrames)) return DAI_E_TOO_MANY_FRAMES;
    entry.frameCount = static_cast<std::uint8_t>(n);
    if (!ZeroedFrames(&entry.frames, n)) return DAI_E_GENERAL;
    for (std::size_t j = 0; j < n; ++j) {
      code = EncodeFramePath(compact, section.frames.Get(j), &entry.frames[j]);
      if (code != DAI_OK) return code;
    }
  }
  return DAI_OK;
}

std::string Printable(const char* s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "<%02X>", c);
      out += hex;
    }
  }
  return out;
}

// Everything an encoding leaves in compact, one line per string and entry.
std::string Dump(const CompactIndex& compact) {
  std::string out;
  const StringTable* tables[] = {&compact.directories, &compact.extensions, &compact.stems};
  const char* names[] = {"dir", "ext", "stem"};
  for (int t = 0; t < 3; ++t) {
    for (std::size_t i = 0; i < tables[t]->Count(); ++i) {
      out += std::string(names[t]) + " " + std::to_string(i) + " " +
             Printable(tables[t]->Get(i), tables[t]->Length(i)) + "\n";
    }
  }
  char line[64];
  for (const IndexEntry& e : compact.entries) {
    std::snprintf(line, sizeof line, "entry %u %u %02X %02X:", e.frameCount, e.stemIndex,
                  static_cast<unsigned char>(e.firstTail),
                  static_cast<unsigned char>(e.secondTail));
    out += line;
    for (const FrameRef& r : e.frames) {
      std::snprintf(line, sizeof line, " %u/%u/%u/%u/%02X%02X", r.directoryIndex, r.extensionIndex,
                    r.reserved, r.stemIndex, static_cast<unsigned char>(r.firstTail),
                    static_cast<unsigned char>(r.secondTail));
      out += line;
    }
    out += "\n";
  }
  return out;
}

SectionList MakeSections(const std::vector<std::pair<std::string, std::vector<std::string>>>& in) {
  SectionList list;
  for (const auto& s : in) {
    EXPECT_TRUE(list.PushBack(Section()));
    EXPECT_TRUE(list.back().name.Assign(s.first.c_str()));
    for (const std::string& path : s.second) {
      EXPECT_TRUE(list.back().frames.Append(path.data(), path.size()));
    }
  }
  return list;
}

void ExpectSameAsOneByOne(const SectionList& sections, const std::string& what) {
  CompactIndex fast;
  CompactIndex reference;
  for (CompactIndex* c : {&fast, &reference}) {
    EXPECT_TRUE(c->directories.EnableIndex());
    EXPECT_TRUE(c->extensions.EnableIndex());
    EXPECT_TRUE(c->stems.EnableIndex());
  }
  const unsigned long fastCode = EncodeSections(sections, &fast);
  const unsigned long referenceCode = EncodeOneByOne(sections, &reference);
  EXPECT_EQ(fastCode, referenceCode) << what;
  EXPECT_EQ(Dump(fast), Dump(reference)) << what;
}

// Paths drawn so that neighbours are mostly alike: the frame before with a
// character or two changed (often near the end, often to one that decides a
// split: a separator, a dot, a drive's colon, a possible lead byte), now and
// then one built anew, of lengths on both sides of 16 and 64.
class PathSource {
 public:
  explicit PathSource(std::uint32_t seed) : random_(seed) {}

  std::string Next() {
    const unsigned mode = Below(10);
    if (mode < 6 && !previous_.empty()) {
      std::string path = previous_;
      const unsigned changes = Below(4) == 0 ? 2 : 1;
      for (unsigned i = 0; i < changes; ++i) {
        const std::size_t back = Below(3) == 0 ? Below(static_cast<unsigned>(path.size()))
                                               : Below(std::min<unsigned>(12, path.size()));
        path[path.size() - 1 - back] = Character();
      }
      if (Below(8) == 0) path += Character();
      if (Below(8) == 0 && path.size() > 1)
        path.erase(Below(static_cast<unsigned>(path.size())), 1);
      previous_ = path;
    } else if (mode < 9) {
      static const char* const drives[] = {"", "", "", "C:", "x:", ":"};
      static const char* const exts[] = {".bmp", ".tga", "", ".", ".a.b", ".BMP", ".p\x81"};
      std::string path = drives[Below(6)];
      const unsigned dirs = Below(5);
      for (unsigned d = 0; d < dirs; ++d) {
        path += Word(1 + Below(d == 0 && Below(6) == 0 ? 40 : 9));
        path += Below(3) == 0 ? '/' : '\\';
      }
      path += Word(Below(12));
      path += exts[Below(7)];
      previous_ = path;
    } else {
      std::string path;
      const unsigned n = Below(90);
      for (unsigned i = 0; i < n; ++i) path += Character();
      previous_ = path;
    }
    if (previous_.empty()) previous_ = "x";
    return previous_;
  }
  unsigned Below(unsigned n) { return n == 0 ? 0 : static_cast<unsigned>(random_() % n); }

 private:
  char Character() {
    static const char kPool[] = "aZ09_-.\\/:\x81\xE0\xA5 .\\";
    return kPool[Below(sizeof kPool - 1)];
  }
  std::string Word(unsigned n) {
    std::string w;
    for (unsigned i = 0; i < n; ++i) w += "abcdefgh0123."[Below(13)];
    return w;
  }

  std::mt19937 random_;
  std::string previous_;
};

// Under a single-byte code page and a double-byte one, where a lead byte
// hides the separator or dot after it.
class EncodeSectionsTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { ASSERT_TRUE(SetCodePageOverride(GetParam())); }
  void TearDown() override { SetCodePageOverride(-1); }
};

TEST_P(EncodeSectionsTest, AgreesWithTheEncodersOneByOne) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    PathSource source(seed);
    std::vector<std::pair<std::string, std::vector<std::string>>> in;
    const unsigned sections = 5 + source.Below(20);
    for (unsigned s = 0; s < sections; ++s) {
      in.push_back({"sec" + std::to_string(source.Below(30)), {}});
      const unsigned frames = source.Below(60);
      for (unsigned f = 0; f < frames; ++f) in.back().second.push_back(source.Next());
    }
    ExpectSameAsOneByOne(MakeSections(in), "seed " + std::to_string(seed));
  }
}

// The failures, each after sections that encode, and the state they leave.
TEST_P(EncodeSectionsTest, FailuresAgreeWithTheEncodersOneByOne) {
  const std::string dir256(256, 'd');
  const std::vector<std::string> good = {"art\\hero\\walk0001.bmp", "art\\hero\\walk0002.bmp"};
  const std::vector<std::string> frames254(254, "a\\b\\c000.bmp");
  std::vector<std::string> frames255(255, "a\\b\\c000.bmp");
  std::vector<std::string> manyExtensions;
  for (int i = 0; i < 260; ++i) manyExtensions.push_back("a\\walk." + std::to_string(i));
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::vector<std::string>>> sections;
  };
  const Case cases[] = {
      {"254 frames then 255", {{"walk", good}, {"many", frames254}, {"more", frames255}}},
      {"empty name", {{"walk", good}, {"", good}}},
      {"name of 260 characters", {{"walk", good}, {std::string(260, 'n'), good}}},
      {"directory of 256 characters",
       {{"walk", good}, {"run", {"art\\run01.bmp", dir256 + "\\run02.bmp"}}}},
      {"directory of 255 characters, then one of 256",
       {{"walk",
         {dir256.substr(1) + "\\a.bmp", dir256.substr(1) + "\\b.bmp", dir256 + "\\c.bmp"}}}},
      {"extension of 256 characters", {{"walk", {"a\\b.bmp", "a\\b." + std::string(255, 'e')}}}},
      {"stem of 256 characters",
       {{"walk",
         {"a\\" + std::string(256, 's') + ".bmp", "a\\" + std::string(256, 't') + ".bmp"}}}},
      {"no file name", {{"walk", {"a\\b\\c01.bmp", "a\\b\\.bmp"}}}},
      {"path that is all separators", {{"walk", {"a\\b", "a\\\\"}}}},
      {"more extensions than the table holds", {{"walk", manyExtensions}}},
  };
  for (const Case& c : cases) ExpectSameAsOneByOne(MakeSections(c.sections), c.what);
}

INSTANTIATE_TEST_SUITE_P(CodePages, EncodeSectionsTest, ::testing::Values(0, 932),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "CodePage" + std::to_string(info.param);
                         });

// Appends base and then changed as two frames of a "walk" section, opening
// a new one before a section would hold more than 250.
void AddPair(SectionList* list, const std::string& base, const std::string& changed) {
  if (list->empty() || list->back().frames.Count() >= 250) {
    EXPECT_TRUE(list->PushBack(Section()));
    EXPECT_TRUE(list->back().name.Assign("walk"));
  }
  EXPECT_TRUE(list->back().frames.Append(base.data(), base.size()));
  EXPECT_TRUE(list->back().frames.Append(changed.data(), changed.size()));
}

// Frames as long as the one before that differ from it in one character,
// each kind of character in each place: the split must follow.
TEST_P(EncodeSectionsTest, OneCharacterChangesAnywhere) {
  // Lengths about the 16-byte blocks the encoder reads (15 to 65), drives
  // (one whose first character is a separator), dots in directories.
  auto sized = [](std::string path, std::size_t n) {
    while (path.size() < n) path.insert(path.size() - 4, "_");
    return path;
  };
  const std::string bases[] = {
      "data\\art\\actor000\\walk\\walk_a0000.bmp",
      "C:\\a\\b.c\\walk0001.bmp",
      "\\:a\\walk0001.bmp",
      "x\\walk0001.bmp",
      sized("a\\walk01.bmp", 16),
      sized("a\\walk01.bmp", 17),
      sized("ab\\cd\\walk01.bmp", 32),
      sized("ab\\cd\\walk01.bmp", 33),
      sized("ab\\cd\\walk01.bmp", 48),
      sized("d:walk\\b\\walk01.tga", 63),
      sized("d:walk\\b\\walk01.tga", 64),
      sized("d:walk\\b\\walk01.tga", 65),
  };
  const char replacements[] = {'1', '\\', '/', '.', ':', '\x81', ' '};
  for (const std::string& base : bases) {
    SectionList list;
    for (std::size_t at = 0; at < base.size(); ++at) {
      for (const char r : replacements) {
        std::string changed = base;
        changed[at] = r;
        AddPair(&list, base, changed);
      }
    }
    ExpectSameAsOneByOne(list, base);
  }
}

// Frames as long as the one before that differ from it in two characters at
// once, in two parts or in one (a new directory and stem of the same shape,
// a separator or dot moved or kept): the split must follow. Each base is
// followed by one such change that encodes.
TEST_P(EncodeSectionsTest, TwoCharacterChangesInAnyTwoPlaces) {
  const std::string bases[] = {
      "clips\\set000\\clip000001\\clip000001_00.tga",
      "C:\\a.b\\walk0001.bmp",
      "ab\\cd\\walk.0001.x",
  };
  const char replacements[] = {'7', '\\', '.', ':', '\x81'};
  for (const std::string& base : bases) {
    SectionList list;
    for (std::size_t i = 0; i < base.size(); ++i) {
      for (std::size_t j = i + 1; j < base.size(); ++j) {
        for (const char a : replacements) {
          for (const char b : {'7', '\\', '.'}) {
            std::string changed = base;
            changed[i] = a;
            changed[j] = b;
            // Only paths that encode: the first failure would end the
            // comparison.
            CompactIndex scratch;
            FrameRef ref;
            if (EncodeFramePath(&scratch, changed.c_str(), &ref) != DAI_OK) continue;
            AddPair(&list, base, changed);
          }
        }
      }
    }
    ExpectSameAsOneByOne(list, base);
  }
}

}  // namespace
}  // namespace dai
