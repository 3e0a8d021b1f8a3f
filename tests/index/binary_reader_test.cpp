// The two binary index readers: LoadInx (a pack member into the look-up form)
// and ReadDai (a plain file into the conversion form). Most behaviour is the
// same for both, so most tests run once per form.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "dai/DaiResult.h"
#include "dai/IFrameSet.h"
#include "format_config.h"
#include "hash/name_hash.h"
#include "index/index_file.h"
#include "index/name_decode.h"
#include "pack/pack_cache.h"
#include "pack/pack_writer.h"
#include "platform/endian.h"
#include "support/binary_index_bytes.h"
#include "support/counting_allocator.h"
#include "support/fault_env.h"
#include "support/fault_loop.h"
#include "support/lookup_entries.h"
#include "support/test_support.h"

namespace dai {
namespace {

using Bytes = dai_test::BinaryIndexBytes;
using Image = dai_test::BinaryIndexImage;
using dai_test::ScrambledCount;

std::string Build(const Image& image, const std::string& key) { return image.Build(key); }

Image Sample() { return dai_test::SampleBinaryIndex(); }

using Expected = std::vector<std::pair<std::string, std::vector<std::string>>>;

// What Sample() holds, in file order.
Expected SampleContents() {
  return {
      {"abc", {"art\\hero\\walk0001.bmp", "fx/fx.tga"}},
      {"z", {"k.bmp"}},
      {"hi", {}},
      {"runs", {"art\\hero\\walk0002.tga", "art\\hero\\walk0003.tga", "art\\hero\\walk0004.tga"}},
  };
}

// ---- reading them back ----

std::string Name(const CompactIndex& c, const IndexEntry& e) {
  char buf[600];
  if (DecodeName(&c, buf, sizeof buf, e.stemIndex, e.firstTail, e.secondTail) != DAI_OK) {
    return "<undecodable>";
  }
  return buf;
}

std::vector<std::string> Paths(const CompactIndex& c, const IndexEntry& e) {
  std::vector<std::string> paths;
  EXPECT_EQ(e.frames.size(), e.frameCount);
  for (const FrameRef& r : e.frames) {
    char buf[600];
    const unsigned long code = DecodeFramePath(&c, r, buf, sizeof buf);
    paths.push_back(code == DAI_OK ? std::string(buf) : "<code " + std::to_string(code) + ">");
  }
  return paths;
}

bool Cleared(const CIndexFile& f) { return !f.aniTable && !f.lookupIndex && !f.conversionIndex; }

std::string StemOf(const std::string& name) {
  const std::size_t slash = name.find_last_of('/');
  std::string file = slash == std::string::npos ? name : name.substr(slash + 1);
  const std::size_t dot = file.find_last_of('.');
  return dot == std::string::npos ? file : file.substr(0, dot);
}

enum class Form { kPlainFile, kPackMember };

void PrintTo(Form form, std::ostream* os) {
  *os << (form == Form::kPlainFile ? "plain file" : "pack member");
}

std::string FormName(const ::testing::TestParamInfo<Form>& info) {
  return info.param == Form::kPlainFile ? "ReadDai" : "LoadInx";
}

// Where a binary index was stored, and how to read it.
struct Stored {
  std::string path;  // plain file, or member path inside the pack
  std::string pack;  // empty for a plain file
  std::string stem;  // the key LoadInx is given (as the caller sets it)
};

class BinaryReader : public ::testing::TestWithParam<Form> {
 protected:
  void SetUp() override { testing::ResetPackCache(); }
  void TearDown() override {
    dai_test::ResetAllocationFailure();
    testing::ResetPackCache();
  }

  bool Member() const { return GetParam() == Form::kPackMember; }

  // Stores bytes under name (a relative path with '/', e.g. "anim/hero.dai"):
  // as a plain file in the scratch directory, or as the member of that path
  // in a fresh pack. In a pack, trailing lies right after the member in the
  // data file, stored so that it reads back as given: a reader that ran past
  // the member's end would find exactly those bytes.
  Stored Store(const std::string& bytes, const std::string& name = "anim/hero.dai",
               const std::string& trailing = std::string()) {
    Stored s;
    s.stem = StemOf(name);
    if (!Member()) {
      s.path = dir_.File("plain" + std::to_string(counter_++) + "/" + name);
      dai_test::WriteFile(s.path, bytes);
      return s;
    }
    testing::ResetPackCache();
    s.pack = dir_.File("pack" + std::to_string(counter_++) + ".mpq");
    s.path = dai_test::Backslashed(name);
    std::vector<PackMember> members = {{s.path, {bytes.begin(), bytes.end()}}};
    if (!trailing.empty()) {
      std::vector<unsigned char> next(trailing.begin(), trailing.end());
      for (std::size_t i = 0; i < next.size() && i < 8; ++i) next[i] ^= MemberKeyByte(i);
      members.push_back({"anim\\next.bin", next});
    }
    const PackWriteResult written = WritePack(s.pack, members);
    EXPECT_TRUE(written.ok) << written.error;
    return s;
  }

  unsigned long ReadStored(CIndexFile& f, const Stored& s) {
    if (!Member()) return f.ReadDai(s.path.c_str());
    std::strcpy(f.stem, s.stem.c_str());
    return f.LoadInx(s.path.c_str(), s.pack.c_str());
  }

  unsigned long Read(CIndexFile& f, const std::string& bytes,
                     const std::string& name = "anim/hero.dai") {
    return ReadStored(f, Store(bytes, name));
  }

  const CompactIndex* Index(const CIndexFile& f) const {
    return Member() ? f.lookupIndex.get() : f.conversionIndex.get();
  }

  // The entries the reader kept: in file order (conversion form) or in key
  // order (look-up form).
  std::vector<IndexEntry> Entries(const CIndexFile& f) const {
    std::vector<IndexEntry> out;
    const CompactIndex* c = Index(f);
    if (c == nullptr) return out;
    if (Member()) {
      EXPECT_TRUE(c->entries.empty());
      for (const LookupEntry& e : c->lookup) out.push_back(dai_test::ToIndexEntry(c->lookup, e));
    } else {
      EXPECT_TRUE(c->lookup.empty());
      for (const IndexEntry& e : c->entries) out.push_back(dai_test::CopyOf(e));
    }
    return out;
  }

  // Names with their frame paths; sorted by name for the look-up form, whose
  // order is not the file's.
  Expected Contents(const CIndexFile& f) const {
    Expected out;
    const CompactIndex* c = Index(f);
    if (c == nullptr) return out;
    for (const IndexEntry& e : Entries(f)) out.emplace_back(Name(*c, e), Paths(*c, e));
    if (Member()) std::sort(out.begin(), out.end());
    return out;
  }

  Expected InFormOrder(Expected e) const {
    if (Member()) std::sort(e.begin(), e.end());
    return e;
  }

  // The look-up form must find every entry by the hash of its name.
  void ExpectKeyedByName(const CIndexFile& f) const {
    if (!Member() || !f.lookupIndex) return;
    const LookupTable& table = f.lookupIndex->lookup;
    for (const LookupEntry& e : table) {
      EXPECT_EQ(e.hash, NameHash(Name(*f.lookupIndex, dai_test::ToIndexEntry(table, e)).c_str()));
      // One entry per hash, found by it.
      EXPECT_EQ(table.Find(e.hash), &e);
    }
  }

  dai_test::TempDir dir_;
  int counter_ = 0;
};

TEST_P(BinaryReader, ReadsEveryField) {
  CIndexFile f;
  f.aniTable = MakeOwned<AniTable>();  // whatever the object held goes first
  (Member() ? f.conversionIndex : f.lookupIndex) = MakeOwned<CompactIndex>();
  ASSERT_EQ(Read(f, Build(Sample(), "HERO")), DAI_OK);
  EXPECT_FALSE(f.aniTable);
  EXPECT_FALSE(Member() ? f.conversionIndex : f.lookupIndex);
  const CompactIndex* c = Index(f);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->directories.Count(), 3u);
  EXPECT_STREQ(c->directories.Get(1), "fx/");
  EXPECT_STREQ(c->directories.Get(2), "");
  ASSERT_EQ(c->extensions.Count(), 2u);
  EXPECT_STREQ(c->extensions.Get(1), ".tga");
  ASSERT_EQ(c->stems.Count(), 3u);
  EXPECT_STREQ(c->stems.Get(0), "walk00");
  EXPECT_EQ(Contents(f), InFormOrder(SampleContents()));
  ExpectKeyedByName(f);

  // The name fields are kept as stored, the unused second tail included.
  const std::vector<IndexEntry> entries = Entries(f);
  const auto one = std::find_if(entries.begin(), entries.end(),
                                [&](const IndexEntry& e) { return e.stemIndex == 0xFFFF; });
  ASSERT_NE(one, entries.end());
  EXPECT_EQ(one->firstTail, 'z');
  EXPECT_EQ(one->secondTail, 'Q');
  EXPECT_EQ(one->frames[0].reserved, 0x5A);
}

TEST_P(BinaryReader, MagicIsIgnoredVersionMustBe2006) {
  const struct {
    std::string magic;
    std::uint32_t version;
    unsigned long code;
  } cases[] = {
      {std::string("KTFILE\0\0", 8), 2006, DAI_OK},
      {"anything", 2006, DAI_OK},
      {std::string(8, '\xFF'), 2006, DAI_OK},
      {std::string(8, '\0'), 2006, DAI_OK},
      {std::string("KTFILE\0\0", 8), 2005, DAI_E_WRONG_VERSION},
      {std::string("KTFILE\0\0", 8), 2007, DAI_E_WRONG_VERSION},
      {std::string("KTFILE\0\0", 8), 0, DAI_E_WRONG_VERSION},
      {std::string("KTFILE\0\0", 8), 0xD6070000u, DAI_E_WRONG_VERSION},  // big-endian 2006
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.version);
    Image im = Sample();
    im.magic = t.magic;
    im.version = t.version;
    CIndexFile f;
    std::strcpy(f.directory, "OLD\\");
    if (!Member()) std::strcpy(f.stem, "OLD");
    ASSERT_EQ(Read(f, Build(im, "HERO")), t.code);
    const CompactIndex* c = Index(f);
    ASSERT_NE(c, nullptr);
    if (t.code == DAI_OK) {
      EXPECT_EQ(Contents(f), InFormOrder(SampleContents()));
      continue;
    }
    // The empty index stays attached; nothing after the version was read.
    EXPECT_EQ(c->directories.Count() + c->extensions.Count() + c->stems.Count(), 0u);
    EXPECT_TRUE(c->lookup.empty());
    EXPECT_TRUE(c->entries.empty());
    EXPECT_STREQ(f.directory, "OLD\\");
    if (!Member()) {
      EXPECT_STREQ(f.stem, "OLD");  // set only once the tables are read
    }
  }
}

TEST_P(BinaryReader, NoEntries) {
  Image im = Sample();
  im.entries.clear();
  CIndexFile f;
  ASSERT_EQ(Read(f, Build(im, "HERO")), DAI_OK);
  ASSERT_NE(Index(f), nullptr);
  EXPECT_EQ(Index(f)->directories.Count(), 3u);
  EXPECT_TRUE(Entries(f).empty());
  if (Member()) {
    IFrameSet set;
    EXPECT_EQ(f.Locate("abc", &set), DAI_E_NOT_FOUND);
  }
}

TEST_P(BinaryReader, EntryNamesAreValidatedOnlyWhenLoadedFromAPack) {
  // Stems 0 to 5; entry names decode into 256 bytes when loaded, so a stem of
  // 253 makes a name that fits and a stem of 254 one that does not.
  Image im = Sample();
  im.stems.push_back("x");
  im.stems.push_back(std::string(253, 's'));
  im.stems.push_back(std::string(254, 's'));
  const struct {
    const char* label;
    std::uint16_t stemIndex;
    unsigned long loadCode;
  } cases[] = {
      {"0xFFFD against 6 stems", 0xFFFD, DAI_E_BAD_STEM},
      {"first index past the table", 6, DAI_E_BAD_STEM},
      {"name of 255 characters", 4, DAI_OK},
      {"name of 256 characters", 5, DAI_E_BUFFER_TOO_SMALL},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.label);
    im.entries[1].stem = t.stemIndex;  // a later entry: earlier ones were already kept
    CIndexFile f;
    const unsigned long code = Read(f, Build(im, "HERO"));
    if (Member()) {
      EXPECT_EQ(code, t.loadCode);
      if (code != DAI_OK) {
        EXPECT_TRUE(Cleared(f));
      } else {
        EXPECT_EQ(Entries(f).size(), 4u);
      }
    } else {
      // The conversion form keeps names undecoded; the writer finds them.
      ASSERT_EQ(code, DAI_OK);
      ASSERT_EQ(Entries(f).size(), 4u);
      EXPECT_EQ(Entries(f)[1].stemIndex, t.stemIndex);
    }
  }
}

TEST_P(BinaryReader, TwoEntriesWithOneName) {
  Image im = Sample();
  im.entries[0] = {0xFFFE, 'h', 'i', {{0, 0, 0xFFFF, '1', 0}}};  // "hi", like entry 2
  im.entries[2].frames = {{0, 0, 0xFFFF, '2', 0}, {0, 0, 0xFFFF, '3', 0}};
  CIndexFile f;
  ASSERT_EQ(Read(f, Build(im, "HERO")), DAI_OK);
  const Expected::value_type first = {"hi", {"art\\hero\\1.bmp"}};
  const Expected::value_type later = {"hi", {"art\\hero\\2.bmp", "art\\hero\\3.bmp"}};
  const Expected contents = Contents(f);
  if (Member()) {
    // The later entry took the earlier one's place.
    ASSERT_EQ(contents.size(), 3u);
    EXPECT_EQ(std::count(contents.begin(), contents.end(), later), 1);
    EXPECT_EQ(std::count(contents.begin(), contents.end(), first), 0);
    ExpectKeyedByName(f);
  } else {
    ASSERT_EQ(contents.size(), 4u);
    EXPECT_EQ(contents[0], first);
    EXPECT_EQ(contents[2], later);
  }
}

TEST_P(BinaryReader, FrameCountKeyIsTheUpperCasedStem) {
  // One entry of three frames written under "HERO". Read under a stem whose
  // first character differs by one bit, the count comes back as 3 ^ 1 = 2;
  // the reader then stops after its one entry, so the load still succeeds.
  Image im = Sample();
  im.entries.resize(1);
  im.entries[0].frames.push_back({0, 0, 0xFFFF, 'q', 0});
  const std::string bytes = Build(im, "HERO");
  ASSERT_EQ('H' ^ 'I', 1);
  const struct {
    const char* name;
    std::size_t count;
  } cases[] = {
      {"anim/hero.dai", 3}, {"anim/HERO.dai", 3}, {"anim/HeRo.dai", 3}, {"other/place/hero.INX", 3},
      {"hero", 3},          {"anim/iero.dai", 2}, {"anim/IERO.dai", 2},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.name);
    CIndexFile f;
    ASSERT_EQ(Read(f, bytes, t.name), DAI_OK);
    ASSERT_EQ(Entries(f).size(), 1u);
    EXPECT_EQ(Entries(f)[0].frameCount, t.count);
    EXPECT_EQ(Entries(f)[0].frames.size(), t.count);
  }
}

TEST_P(BinaryReader, EmptyStemKeysWithTheByteZero) {
  // A path without a file-name stem: the key is the single byte 0 for every
  // entry.
  CIndexFile f;
  ASSERT_EQ(Read(f, Build(Sample(), ""), "anim/.dai"), DAI_OK);
  EXPECT_EQ(Contents(f), InFormOrder(SampleContents()));
}

TEST_P(BinaryReader, StringRecordsOfAnyShape) {
  // Length 0: the empty string. No NUL at the end: the bytes, terminated.
  // An embedded NUL ends the string. The record after each is read from its
  // own offset, so nothing beyond a record was taken.
  Bytes b;
  b.Raw(std::string("KTFILE\0\0", 8)).U32(2006).U16(4);
  b.U16(0);
  b.U16(3).Raw("d1/");
  b.U16(6).Raw(std::string("ab\0cd\0", 6));
  b.Str("last\\");
  b.U8(1).U16(2).Raw(".x");
  b.U16(1).U16(3).Raw("stm");
  b.U32(1).U8(ScrambledCount(1, 0, "HERO")).U16(0).Raw("yz");
  b.U16(1).U8(0).U8(0).U16(0).Raw("12");
  CIndexFile f;
  ASSERT_EQ(Read(f, b.bytes()), DAI_OK);
  const CompactIndex* c = Index(f);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(c->directories.Count(), 4u);
  EXPECT_STREQ(c->directories.Get(0), "");
  EXPECT_STREQ(c->directories.Get(1), "d1/");
  EXPECT_STREQ(c->directories.Get(2), "ab");
  EXPECT_STREQ(c->directories.Get(3), "last\\");
  EXPECT_EQ(c->directories.Length(1), 3u);
  EXPECT_EQ(c->directories.Length(2), 2u);
  EXPECT_EQ(c->directories.Length(3), 5u);
  EXPECT_STREQ(c->extensions.Get(0), ".x");
  EXPECT_STREQ(c->stems.Get(0), "stm");
  EXPECT_EQ(Contents(f), (Expected{{"stmyz", {"d1/stm12.x"}}}));
}

TEST_P(BinaryReader, TruncatedAtEveryOffset) {
  const std::string full = Build(Sample(), "HERO");
  for (std::size_t size = 0; size < full.size(); ++size) {
    SCOPED_TRACE(size);
    CIndexFile f;
    const Stored s = Store(full.substr(0, size), "anim/hero.dai", full.substr(size));
    EXPECT_EQ(ReadStored(f, s), DAI_E_GENERAL);
    EXPECT_TRUE(Cleared(f));
  }
  // Nothing missing, or more than needed: the reader stops after the last
  // entry.
  for (const std::string& bytes : {full, full + "junk"}) {
    CIndexFile f;
    ASSERT_EQ(Read(f, bytes), DAI_OK);
    EXPECT_EQ(Contents(f), InFormOrder(SampleContents()));
  }
}

// A read that stops short, wherever it stops (among the frame records of
// the last entry too, which the look-up form does not read until a look-up),
// fails with 5 and leaves nothing behind. The entry's 254 records make up
// most of the file, so a read that delivers half of it stops among them.
TEST_P(BinaryReader, ReadThatStopsShortFailsWith5) {
  Image im = Sample();
  im.entries.resize(1);
  im.entries[0].frames.clear();
  for (int k = 0; k < 254; ++k) im.entries[0].frames.push_back({0, 0, 0xFFFF, 'q', 0});
  const Stored s = Store(Build(im, "HERO"));
  CIndexFile f;
  const long reached = dai_test::ForEachFault(
      dai_test::Fault::kShortRead,
      [&] {
        f.Clear();
        testing::ResetPackCache();
      },
      [&] { return ReadStored(f, s); },
      [&](bool faulted, unsigned long code) {
        if (!faulted) {
          EXPECT_EQ(code, DAI_OK);
          ASSERT_EQ(Entries(f).size(), 1u);
          EXPECT_EQ(Entries(f)[0].frames.size(), 254u);
          return;
        }
        EXPECT_EQ(code, DAI_E_CANNOT_OPEN);
        EXPECT_TRUE(Cleared(f));
      });
  EXPECT_GE(reached, 1);
}

TEST_P(BinaryReader, HugeCountsInTinyFilesFailAtOnce) {
  Image tables = Sample();
  tables.entries.clear();
  const Bytes withTables = tables.Tables();
  const std::string head = std::string("KTFILE\0\0", 8) + Bytes().U32(2006).bytes();
  const struct {
    const char* label;
    std::string bytes;
  } cases[] = {
      {"65535 directories, none present", head + Bytes().U16(65535).bytes()},
      {"255 extensions, none present", head + Bytes().U16(0).U8(255).bytes()},
      {"65535 stems, one present", head + Bytes().U16(0).U8(0).U16(65535).Str("s").bytes()},
      {"string of 65535 bytes, 3 present", head + Bytes().U16(1).U16(65535).Raw("abc").bytes()},
      {"2^32 - 1 entries, none present", withTables.bytes() + Bytes().U32(0xFFFFFFFFu).bytes()},
      {"2^32 - 1 entries, one present",
       withTables.bytes() +
           Bytes().U32(0xFFFFFFFFu).U8(ScrambledCount(0, 0, "HERO")).U16(0xFFFE).Raw("ab").bytes()},
      {"255 frames, one present", withTables.bytes() + Bytes()
                                                           .U32(1)
                                                           .U8(ScrambledCount(255, 0, "HERO"))
                                                           .U16(0xFFFE)
                                                           .Raw("ab")
                                                           .U32(0)
                                                           .U32(0)
                                                           .bytes()},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.label);
    const Stored s = Store(t.bytes);
    CIndexFile f;
    const long long before = dai_test::LiveBytes();
    dai_test::ResetPeakBytes();
    EXPECT_EQ(ReadStored(f, s), DAI_E_GENERAL);
    EXPECT_TRUE(Cleared(f));
    // Nothing near the sizes the counts announce was allocated.
    EXPECT_LT(dai_test::PeakBytes() - before, 16 * 1024);
  }
}

TEST_P(BinaryReader, EveryAllocationFailureGivesCode2) {
  const Stored s = Store(Build(Sample(), "HERO"));
  {
    // Two loads open the pack into the cache and make its member table, so
    // the failures below hit the reader and not the pack layer.
    CIndexFile warm;
    ASSERT_EQ(ReadStored(warm, s), DAI_OK);
    ASSERT_EQ(ReadStored(warm, s), DAI_OK);
  }
  const long long before = dai_test::LiveBytes();
  bool opened = false;  // once a failure gives 2, the file was open
  CIndexFile f;
  const long failed = dai_test::ForEachFault(
      dai_test::Fault::kAllocation, [&] { f.Clear(); }, [&] { return ReadStored(f, s); },
      [&](bool reached, unsigned long code) {
        if (!reached) {
          EXPECT_EQ(code, DAI_OK);
          return;
        }
        // Opening the plain file may fail first (5); after that only 2.
        if (code == DAI_E_CANNOT_OPEN && !opened && !Member()) return;
        opened = true;
        ASSERT_EQ(code, DAI_E_GENERAL);
        EXPECT_TRUE(Cleared(f));
        // The object is usable: the same call succeeds.
        ASSERT_EQ(ReadStored(f, s), DAI_OK);
        EXPECT_EQ(Contents(f), InFormOrder(SampleContents()));
      });
  EXPECT_GT(failed, 2);  // the index, its strings and entries all allocate
  f.Clear();
  EXPECT_EQ(dai_test::LiveBytes(), before);
}

TEST_P(BinaryReader, MissingOrUnopenable) {
  CIndexFile f;
  f.aniTable = MakeOwned<AniTable>();
  if (Member()) {
    EXPECT_EQ(f.LoadInx(nullptr, "x.mpq"), DAI_E_MISSING_ARGUMENT);
    EXPECT_TRUE(Cleared(f));
    const Stored s = Store(Build(Sample(), "HERO"));
    std::strcpy(f.stem, "HERO");
    EXPECT_EQ(f.LoadInx("anim\\other.dai", s.pack.c_str()), DAI_E_CANNOT_OPEN);
    EXPECT_EQ(f.LoadInx(s.path.c_str(), dir_.File("none.mpq").c_str()), DAI_E_CANNOT_OPEN);
    EXPECT_EQ(f.LoadInx(s.path.c_str(), nullptr), DAI_E_CANNOT_OPEN);
  } else {
    EXPECT_EQ(f.ReadDai(nullptr), DAI_E_MISSING_ARGUMENT);
    EXPECT_TRUE(Cleared(f));
    EXPECT_EQ(f.ReadDai(dir_.File("none.dai").c_str()), DAI_E_CANNOT_OPEN);
  }
  EXPECT_TRUE(Cleared(f));
}

TEST(ReadDai, SetsIdentityFromThePath) {
  dai_test::TempDir dir;
  const std::string path = dir.File("Anim/Hero.dai");
  dai_test::WriteFile(path, Build(Sample(), "HERO"));
  CIndexFile f;
  ASSERT_EQ(f.ReadDai(path.c_str()), DAI_OK);
  std::string upperDir = path.substr(0, path.size() - std::strlen("Hero.dai"));
  if (upperDir.size() >= 2 && upperDir[1] == ':') upperDir.erase(0, 2);  // the drive is dropped
  std::transform(upperDir.begin(), upperDir.end(), upperDir.begin(),
                 [](char ch) { return (ch >= 'a' && ch <= 'z') ? ch - 'a' + 'A' : ch; });
  EXPECT_STREQ(f.stem, "HERO");
  EXPECT_STREQ(f.directory, upperDir.c_str());
}

INSTANTIATE_TEST_SUITE_P(Forms, BinaryReader,
                         ::testing::Values(Form::kPlainFile, Form::kPackMember), FormName);

}  // namespace
}  // namespace dai
