#include "pack/pack_cache.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "dai/DaiResult.h"
#include "hash/name_hash.h"
#include "pack/member_read.h"
#include "pack/member_table.h"
#include "pack/pack_test_support.h"
#include "pack/pack_writer.h"
#include "support/counting_allocator.h"
#include "support/fault_env.h"
#include "support/fault_loop.h"

#if !defined(_WIN32)
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace dai {
namespace {

using dai_test::FileExists;
using dai_test::WriteFile;
using pack_test::Bytes;
using pack_test::CurrentDirectory;
using pack_test::DataMagic;
using pack_test::HeaderBytes;
using pack_test::IndexMagic;
using pack_test::MemberRecordBytes;
using pack_test::PathWithHashBits;
using pack_test::RecordBytes;
using pack_test::Scrambled;

constexpr std::uint32_t kUntouched = 0xDEADBEEFu;

struct Member {
  std::string path;
  std::string plain;
};

// Pack files made byte by byte, for what the pack writer never produces.
struct HandPack {
  std::string indexHeader;
  std::string records;
  std::string dataHeader;
  std::string body;  // the data file after its header
};

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string LowerIndexName(const std::string& packName) {
  return Lower(packName).substr(0, packName.size() - 4) + ".idx";
}

// A well-formed pack named packName holding members one after another from
// the end of the data header on.
HandPack MakeHandPack(const std::string& packName, const std::vector<Member>& members) {
  HandPack pack;
  pack.indexHeader = HeaderBytes(IndexMagic(), NameHash(packName.c_str()), 1001,
                                 static_cast<std::int32_t>(members.size()));
  pack.dataHeader = HeaderBytes(DataMagic(), NameHash(LowerIndexName(packName).c_str()), 1001, 0);
  std::uint32_t offset = 20;
  for (const Member& m : members) {
    pack.records += MemberRecordBytes(NameHash(m.path.c_str()),
                                      static_cast<std::uint32_t>(m.plain.size()), offset);
    pack.body += Scrambled(m.plain);
    offset += static_cast<std::uint32_t>(m.plain.size());
  }
  return pack;
}

// The member's bytes from the stream's position on, descrambled.
std::string ReadWhole(File* stream, std::uint32_t size) {
  const std::uint32_t start = static_cast<std::uint32_t>(stream->Tell());
  std::string out(size, '\0');
  const std::uint32_t got = ReadMember(&out[0], 1, size, stream, start, size, true);
  out.resize(got);
  return out;
}

class PackCacheTest : public pack_test::PackFixture {
 protected:
  std::string PackName() const { return Host("Data/Anim.MPQ"); }

  void WriteHand(const HandPack& pack) {
    WriteFile(dir.File("Data/Anim.MPQ"), pack.dataHeader + pack.body);
    WriteFile(dir.File("Data/anim.idx"), pack.indexHeader + pack.records);
  }

  // Writes the pack PackName() with the pack writer.
  void WriteWithWriter(const std::vector<Member>& members) {
    std::vector<PackMember> list;
    for (const Member& m : members) list.push_back({m.path, Bytes(m.plain)});
    std::filesystem::create_directories(dir.File("Data"));
    const PackWriteResult result = WritePack(PackName(), list);
    ASSERT_TRUE(result.ok) << result.error;
  }
};

const std::vector<Member> kTwoMembers = {{"Ani\\Walk.ani", "walk: twelve frames\r\n"},
                                         {"Ani\\Run.inx", "RUN-BINARY"}};

TEST_F(PackCacheTest, NullArgumentsGiveNull) {
  WriteHand(MakeHandPack(PackName(), kTwoMembers));
  std::uint32_t size = kUntouched;
  EXPECT_EQ(OpenMember(nullptr, PackName().c_str(), &size), nullptr);
  EXPECT_EQ(OpenMember("Ani\\Walk.ani", nullptr, &size), nullptr);
  EXPECT_EQ(OpenMember("Ani\\Walk.ani", PackName().c_str(), nullptr), nullptr);
  EXPECT_EQ(size, kUntouched);
  EXPECT_EQ(testing::PackCacheSize(), 0u);
}

// Names that do not end in ".mpq" open nothing, even where files lie that an
// index name derived some other way would find.
TEST_F(PackCacheTest, NamesNotEndingInMpqOpenNothing) {
  struct Case {
    const char* packName;
    const char* decoyIndex;  // an index file a careless derivation would open
  } cases[] = {
      {"abc", "abc.idx"},       {"mpq", "mpq.idx"},        {"anim.mpq.bak", "anim.mpq.idx"},
      {"anim.pak", "anim.idx"}, {"anim.mpqx", "anim.idx"}, {"", ".idx"},
  };
  CurrentDirectory cwd(dir.path());
  for (const Case& c : cases) {
    const std::string packName = c.packName;
    HandPack pack = MakeHandPack("x.mpq", {{"m", "member"}});
    pack.indexHeader = HeaderBytes(IndexMagic(), NameHash(c.packName), 1001, 1);
    pack.dataHeader = HeaderBytes(DataMagic(), NameHash(c.decoyIndex), 1001, 0);
    if (!packName.empty()) WriteFile(dir.File(packName), pack.dataHeader + pack.body);
    WriteFile(dir.File(c.decoyIndex), pack.indexHeader + pack.records);

    std::uint32_t size = kUntouched;
    EXPECT_EQ(OpenMember("m", c.packName, &size), nullptr) << packName;
    EXPECT_EQ(size, kUntouched) << packName;
    EXPECT_EQ(testing::PackCacheSize(), 0u) << packName;
  }
}

// Relative pack names as hosts pass them: the index file is the lower-cased
// name with ".idx", the data file is opened under the name as given.
TEST_F(PackCacheTest, IndexFileIsTheLowerCasedNameWithIdx) {
  struct Case {
    const char* packName;
    const char* indexFile;  // where the writer put it
    const char* decoy;      // same name, other case: must not be opened
  } cases[] = {
      {"Data\\Anim.MPQ", "Data/anim.idx", "Data/Anim.idx"},
      {"Packs.old\\Anim.mpq", "Packs.old/anim.idx", "Packs.old/ANIM.IDX"},
      {"Packs.old\\Sub.Dir\\X.Mpq", "Packs.old/Sub.Dir/x.idx", "Packs.old/Sub.Dir/X.idx"},
      {".mpq", ".idx", nullptr},
  };
  CurrentDirectory cwd(dir.path());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packName);
    testing::ResetPackCache();
    std::filesystem::create_directories(std::filesystem::path(dir.File(c.indexFile)).parent_path());
    const PackWriteResult written =
        WritePack(c.packName, {{"Ani\\Hero.ani", Bytes("hero member bytes")}});
    ASSERT_TRUE(written.ok) << written.error;
    ASSERT_TRUE(FileExists(dir.File(c.indexFile)));
#if !defined(_WIN32)
    if (c.decoy != nullptr) WriteFile(dir.File(c.decoy), "not an index file at all");
#endif
    std::uint32_t size = 0;
    File* stream = OpenMember("ani/hero.ani", c.packName, &size);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(size, 17u);
    EXPECT_EQ(stream->Tell(), 20);
    EXPECT_EQ(ReadWhole(stream, size), "hero member bytes");
    EXPECT_EQ(testing::PackCacheSize(), 2u);
  }
}

// Forms of the pack name that hash alike share the pack's two entries and
// its one stream; a form that names the same file otherwise fails the header
// test, whose index holds the hash of the name the pack was made for.
TEST_F(PackCacheTest, NameFormsThatHashAlikeShareOnePairOfEntries) {
  const std::vector<Member> members = {
      {"a.ani", "first"}, {"b.ani", "second"}, {"c.ani", "third"}, {"d.ani", "fourth"}};
  WriteWithWriter(members);
  std::uint32_t size = 0;
  File* stream = OpenMember("a.ani", PackName().c_str(), &size);
  ASSERT_NE(stream, nullptr);

  std::string doubled = PackName();
  doubled.replace(doubled.rfind("\\Data\\"), 6, "\\Data\\\\");
  const std::string forms[] = {Lower(PackName()), dir.File("DATA/ANIM.mpq"), doubled};
  const char* members2[] = {"b.ani", "c.ani", "d.ani"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(forms[i]);
    EXPECT_EQ(OpenMember(members2[i], forms[i].c_str(), &size), stream);
    EXPECT_EQ(ReadWhole(stream, size), members[i + 1].plain);
    EXPECT_EQ(OpenMember("A.ANI", forms[i].c_str(), &size), stream);
    EXPECT_EQ(ReadWhole(stream, size), "first");
    EXPECT_EQ(testing::PackCacheSize(), 2u);
  }
  EXPECT_EQ(OpenMember("b.ani", dir.File("Data/./Anim.MPQ").c_str(), &size), nullptr);
  EXPECT_EQ(testing::PackCacheSize(), 2u);
}

TEST_F(PackCacheTest, PackOpensOnlyUnderTheNameItWasMadeFor) {
  CurrentDirectory cwd(dir.path());
  std::filesystem::create_directories(dir.File("Data"));
  ASSERT_TRUE(WritePack("Data\\Anim.MPQ", {{"m.ani", Bytes("member")}}).ok);
  const long closed = testing::PackStreamsClosed();
  std::uint32_t size = kUntouched;
  EXPECT_EQ(OpenMember("m.ani", PackName().c_str(), &size), nullptr);  // absolute path
  EXPECT_EQ(size, kUntouched);
  EXPECT_EQ(testing::PackCacheSize(), 0u);
  EXPECT_EQ(testing::PackStreamsClosed(), closed + 2);
  ASSERT_NE(OpenMember("m.ani", "Data\\Anim.MPQ", &size), nullptr);
  EXPECT_EQ(size, 6u);
}

// Each case spoils one thing of a well-formed pack; the header test must
// reject it (and close and forget both files), or accept it when the spoiled
// bytes are never examined.
TEST_F(PackCacheTest, HeaderTest) {
  using Spoil = std::function<void(HandPack&)>;
  auto at = [](std::string& s, std::size_t i, char c) { s[i] = c; };
  struct Case {
    const char* what;
    Spoil spoil;
    bool opens;
  } cases[] = {
      {"index magic", [&](HandPack& p) { at(p.indexHeader, 5, 'm'); }, false},
      {"index magic without NUL", [&](HandPack& p) { at(p.indexHeader, 6, 'x'); }, false},
      {"data magic", [&](HandPack& p) { at(p.dataHeader, 0, 'P'); }, false},
      {"data magic without NUL", [&](HandPack& p) { at(p.dataHeader, 6, ' '); }, false},
      {"data magic of an index", [&](HandPack& p) { at(p.dataHeader, 5, 'i'); }, false},
      {"index companion",
       [&](HandPack& p) { at(p.indexHeader, 8, static_cast<char>(p.indexHeader[8] ^ 1)); }, false},
      {"data companion",
       [&](HandPack& p) { at(p.dataHeader, 11, static_cast<char>(p.dataHeader[11] ^ 0x80)); },
       false},
      {"companions swapped",
       [&](HandPack& p) {
         std::string i = p.indexHeader.substr(8, 4);
         p.indexHeader.replace(8, 4, p.dataHeader.substr(8, 4));
         p.dataHeader.replace(8, 4, i);
       },
       false},
      {"index version 1000", [&](HandPack& p) { at(p.indexHeader, 12, static_cast<char>(0xE8)); },
       false},
      {"index version 1002", [&](HandPack& p) { at(p.indexHeader, 12, static_cast<char>(0xEA)); },
       false},
      {"data version 1000", [&](HandPack& p) { at(p.dataHeader, 12, static_cast<char>(0xE8)); },
       false},
      {"data version 1002", [&](HandPack& p) { at(p.dataHeader, 12, static_cast<char>(0xEA)); },
       false},
      {"data version high byte", [&](HandPack& p) { at(p.dataHeader, 13, 0x13); }, false},
      {"short index header",
       [&](HandPack& p) {
         p.indexHeader.resize(19);
         p.records.clear();
       },
       false},
      {"short data header",
       [&](HandPack& p) {
         p.dataHeader.resize(12);
         p.body.clear();
       },
       false},
      {"empty data file",
       [&](HandPack& p) {
         p.dataHeader.clear();
         p.body.clear();
       },
       false},
      {"offset 7 of both magics",
       [&](HandPack& p) {
         at(p.indexHeader, 7, 'Z');
         at(p.dataHeader, 7, static_cast<char>(0xFF));
       },
       true},
      {"reserved bytes",
       [&](HandPack& p) {
         at(p.indexHeader, 14, 0x55);
         at(p.indexHeader, 15, static_cast<char>(0xAA));
         at(p.dataHeader, 14, 0x01);
         at(p.dataHeader, 15, 0x02);
       },
       true},
      {"data member count", [&](HandPack& p) { p.dataHeader.replace(16, 4, "\xFF\xFF\xFF\x7F"); },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ResetPackCache();
    HandPack pack = MakeHandPack(PackName(), kTwoMembers);
    c.spoil(pack);
    WriteHand(pack);
    const long closed = testing::PackStreamsClosed();
    std::uint32_t size = kUntouched;
    File* stream = OpenMember("Ani\\Run.inx", PackName().c_str(), &size);
    if (c.opens) {
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(ReadWhole(stream, size), "RUN-BINARY");
      EXPECT_EQ(testing::PackCacheSize(), 2u);
    } else {
      EXPECT_EQ(stream, nullptr);
      EXPECT_EQ(size, kUntouched);
      EXPECT_EQ(testing::PackCacheSize(), 0u);
      EXPECT_EQ(testing::PackStreamsClosed(), closed + 2);
    }
  }
}

TEST_F(PackCacheTest, FailedHeaderTestIsRetriedWithFreshFiles) {
  HandPack bad = MakeHandPack(PackName(), kTwoMembers);
  bad.dataHeader[12] = static_cast<char>(0xEA);  // version 1002
  WriteHand(bad);
  const long closed = testing::PackStreamsClosed();
  std::uint32_t size = 0;
  EXPECT_EQ(OpenMember("Ani\\Walk.ani", PackName().c_str(), &size), nullptr);
  EXPECT_EQ(OpenMember("Ani\\Walk.ani", PackName().c_str(), &size), nullptr);
  EXPECT_EQ(testing::PackStreamsClosed(), closed + 4);
  EXPECT_EQ(testing::PackCacheSize(), 0u);

  // Mended on disk: the next open reads the new files, not the old streams.
  WriteHand(MakeHandPack(PackName(), kTwoMembers));
  File* stream = OpenMember("Ani\\Walk.ani", PackName().c_str(), &size);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadWhole(stream, size), kTwoMembers[0].plain);
  EXPECT_EQ(testing::PackCacheSize(), 2u);
  testing::ResetPackCache();
  EXPECT_EQ(testing::PackStreamsClosed(), closed + 6);
  testing::ResetPackCache();
  EXPECT_EQ(testing::PackStreamsClosed(), closed + 6);
}

TEST_F(PackCacheTest, ReadFaultsInHeadersAndRecords) {
  WriteHand(MakeHandPack(PackName(), kTwoMembers));
  struct Case {
    long readCall;
    dai_test::IoFault fault;
    std::size_t cacheAfter;  // 0: header test failed; 2: member not found
  } cases[] = {
      {1, dai_test::IoFault::kFail, 0},   // index header
      {1, dai_test::IoFault::kShort, 0},  // index header
      {2, dai_test::IoFault::kShort, 0},  // data header
      {3, dai_test::IoFault::kFail, 2},   // first record ends the search
      {3, dai_test::IoFault::kShort, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.readCall);
    testing::ResetPackCache();
    dai_test::FailReadAt(c.readCall, c.fault);
    std::uint32_t size = kUntouched;
    EXPECT_EQ(OpenMember("Ani\\Run.inx", PackName().c_str(), &size), nullptr);
    EXPECT_TRUE(dai_test::IoFaultReached());
    EXPECT_EQ(size, kUntouched);
    EXPECT_EQ(testing::PackCacheSize(), c.cacheAfter);
    dai_test::ResetIoFaults();
    File* stream = OpenMember("Ani\\Run.inx", PackName().c_str(), &size);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadWhole(stream, size), "RUN-BINARY");
  }
}

TEST_F(PackCacheTest, MemberCountBoundsTheSearchAndFirstRecordWins) {
  // Records: x at "first-x", y, then x again at "second-x".
  const std::string body = Scrambled("first-x") + Scrambled("yyy") + Scrambled("second-x");
  const std::uint32_t hx = NameHash("x.ani");
  const std::uint32_t hy = NameHash("y.ani");
  const std::string records =
      MemberRecordBytes(hx, 7, 20) + MemberRecordBytes(hy, 3, 27) + MemberRecordBytes(hx, 8, 30);
  struct Case {
    std::int32_t memberCount;
    const char* x;  // what x reads as; null: not found
    const char* y;
  } cases[] = {
      {0, nullptr, nullptr},    {-1, nullptr, nullptr}, {INT_MIN, nullptr, nullptr},
      {1, "first-x", nullptr},  {2, "first-x", "yyy"},  {3, "first-x", "yyy"},
      {1000, "first-x", "yyy"},  // more than the file holds: the search ends there
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.memberCount);
    testing::ResetPackCache();
    HandPack pack = MakeHandPack(PackName(), {});
    pack.indexHeader = HeaderBytes(IndexMagic(), NameHash(PackName().c_str()), 1001, c.memberCount);
    pack.records = records;
    pack.body = body;
    WriteHand(pack);
    const char* want[] = {c.x, c.y};
    const char* paths[] = {"x.ani", "y.ani"};
    for (int i = 0; i < 2; ++i) {
      std::uint32_t size = kUntouched;
      File* stream = OpenMember(paths[i], PackName().c_str(), &size);
      if (want[i] == nullptr) {
        EXPECT_EQ(stream, nullptr) << paths[i];
        EXPECT_EQ(size, kUntouched);
      } else {
        ASSERT_NE(stream, nullptr) << paths[i];
        EXPECT_EQ(ReadWhole(stream, size), want[i]);
      }
    }
    std::uint32_t size = 0;
    EXPECT_EQ(OpenMember("absent.ani", PackName().c_str(), &size), nullptr);
    EXPECT_EQ(testing::PackCacheSize(), 2u);  // a member not found keeps the files open
  }
}

// Records coded by hand for each of the four size shifts, and with offset
// and size codes that only decode right with the full arithmetic.
TEST_F(PackCacheTest, SizeAndOffsetDecoding) {
  struct Case {
    std::uint32_t mask, bits;   // of the member path's hash
    std::uint32_t sizeLowJunk;  // bits below the shift that decoding drops
  } cases[] = {
      {3, 0, 0}, {3, 1, 1}, {3, 2, 3}, {3, 3, 7}, {15, 0, 0}, {15, 15, 5},
  };
  std::string body = "gap..";  // members do not start right after the header
  std::string records;
  std::vector<std::string> paths;
  std::vector<std::string> contents;
  std::vector<std::uint32_t> offsets;
  for (const Case& c : cases) {
    const std::string path =
        PathWithHashBits("dir\\m" + std::to_string(paths.size()) + "-", c.mask, c.bits);
    const std::uint32_t h = NameHash(path.c_str());
    const std::string content = "content of " + path + std::string(paths.size() * 3, '+');
    const std::uint32_t size = static_cast<std::uint32_t>(content.size());
    const std::uint32_t offset = 20 + static_cast<std::uint32_t>(body.size());
    const std::uint32_t sizeCode = (size << (h & 3u)) | c.sizeLowJunk;
    records += RecordBytes(h, sizeCode, kOffsetAddend + (h & 15u) - sizeCode - offset);
    body += Scrambled(content) + "~";
    paths.push_back(path);
    contents.push_back(content);
    offsets.push_back(offset);
  }
  HandPack pack = MakeHandPack(PackName(), {});
  pack.indexHeader = HeaderBytes(IndexMagic(), NameHash(PackName().c_str()), 1001,
                                 static_cast<std::int32_t>(paths.size()));
  pack.records = records;
  pack.body = body;
  WriteHand(pack);
  for (std::size_t i = paths.size(); i-- > 0;) {
    SCOPED_TRACE(paths[i]);
    std::uint32_t size = 0;
    File* stream = OpenMember(paths[i].c_str(), PackName().c_str(), &size);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(size, contents[i].size());
    EXPECT_EQ(stream->Tell(), offsets[i]);
    EXPECT_EQ(ReadWhole(stream, size), contents[i]);
  }
}

// A size code with its top bit set decodes by a logical shift. The data file
// is made sparse to the member's end.
TEST_F(PackCacheTest, SizeCodeShiftsLogically) {
  const std::string path = PathWithHashBits("big", 3, 3);
  const std::uint32_t h = NameHash(path.c_str());
  const std::uint32_t sizeCode = 0x80000000u;
  const std::uint32_t size = sizeCode >> 3;
  HandPack pack = MakeHandPack(PackName(), {});
  pack.indexHeader = HeaderBytes(IndexMagic(), NameHash(PackName().c_str()), 1001, 1);
  pack.records = RecordBytes(h, sizeCode, kOffsetAddend + (h & 15u) - sizeCode - 20);
  pack.body = Scrambled("HEAD");
  WriteHand(pack);
  std::error_code ec;
  std::filesystem::resize_file(dir.File("Data/Anim.MPQ"), 20ull + size, ec);
  if (ec) GTEST_SKIP() << "cannot make a sparse file here: " << ec.message();
  std::uint32_t got = 0;
  File* stream = OpenMember(path.c_str(), PackName().c_str(), &got);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(got, size);
  char head[4];
  ASSERT_EQ(ReadMember(head, 1, 4, stream, 20, got, true), 4u);
  EXPECT_EQ(std::string(head, 4), "HEAD");
}

// A member must lie wholly inside the data file, at an offset that is not
// negative; otherwise it is not found.
TEST_F(PackCacheTest, MembersOutsideTheDataFileAreNotFound) {
  const std::string body = Scrambled("0123456789");  // data file: 30 bytes
  struct Case {
    std::uint32_t offset;
    std::uint32_t size;
    bool found;
  } cases[] = {
      {20, 10, true},          {30, 0, true},
      {26, 4, true},           {20, 0, true},
      {27, 4, false},          {31, 0, false},
      {20, 11, false},         {1000, 1, false},
      {0x80000000u, 0, false}, {0xFFFFFFF0u, 16, false},
      {0xFFFFFFFFu, 1, false}, {0x7FFFFFFFu, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " size " << c.size);
    testing::ResetPackCache();
    HandPack pack = MakeHandPack(PackName(), {});
    pack.indexHeader = HeaderBytes(IndexMagic(), NameHash(PackName().c_str()), 1001, 1);
    pack.records = MemberRecordBytes(NameHash("m"), c.size, c.offset);
    pack.body = body;
    WriteHand(pack);
    std::uint32_t size = kUntouched;
    File* stream = OpenMember("m", PackName().c_str(), &size);
    if (c.found) {
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(size, c.size);
      EXPECT_EQ(stream->Tell(), c.offset);
      // Opened again through the members already opened: the same place.
      stream->Seek(0);
      EXPECT_EQ(OpenMember("m", PackName().c_str(), &size), stream);
      EXPECT_EQ(stream->Tell(), c.offset);
    } else {
      EXPECT_EQ(stream, nullptr);
      EXPECT_EQ(size, kUntouched);
      EXPECT_EQ(OpenMember("m", PackName().c_str(), &size), nullptr);
    }
    EXPECT_EQ(testing::PackCacheSize(), 2u);
  }
}

// Every member shares the pack's one data stream, and each open positions it
// at its member.
TEST_F(PackCacheTest, MembersShareTheStreamAndEachOpenPositionsIt) {
  const std::vector<Member> members = {
      {"x.ani", "member x, the first"}, {"y.ani", "member y"}, {"z.ani", "and z"}};
  WriteWithWriter(members);
  const char* order[] = {"z.ani", "x.ani", "y.ani", "x.ani", "z.ani", "y.ani"};
  const int which[] = {2, 0, 1, 0, 2, 1};
  const std::uint32_t offsets[] = {20, 39, 47};
  File* shared = nullptr;
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(order[i]);
    std::uint32_t size = 0;
    File* stream = OpenMember(order[i], PackName().c_str(), &size);
    ASSERT_NE(stream, nullptr);
    if (shared == nullptr) shared = stream;
    EXPECT_EQ(stream, shared);
    EXPECT_EQ(stream->Tell(), offsets[which[i]]);
    EXPECT_EQ(size, members[which[i]].plain.size());
    EXPECT_EQ(ReadWhole(stream, size), members[which[i]].plain);
  }
  EXPECT_EQ(testing::PackCacheSize(), 2u);
}

TEST_F(PackCacheTest, MissingIndexFileCachesNothing) {
  WriteWithWriter(kTwoMembers);
  std::filesystem::remove(dir.File("Data/anim.idx"));
  std::uint32_t size = kUntouched;
  EXPECT_EQ(OpenMember("Ani\\Walk.ani", PackName().c_str(), &size), nullptr);
  EXPECT_EQ(size, kUntouched);
  EXPECT_EQ(testing::PackCacheSize(), 0u);
}

TEST_F(PackCacheTest, DataFilePutInPlaceLaterIsOpenedWithTheCachedIndex) {
  WriteWithWriter(kTwoMembers);
  std::filesystem::rename(dir.File("Data/Anim.MPQ"), dir.File("away"));
  const long closed = testing::PackStreamsClosed();
  std::uint32_t size = kUntouched;
  EXPECT_EQ(OpenMember("Ani\\Walk.ani", PackName().c_str(), &size), nullptr);
  EXPECT_EQ(OpenMember("Ani\\Walk.ani", PackName().c_str(), &size), nullptr);
  EXPECT_EQ(size, kUntouched);
  EXPECT_EQ(testing::PackCacheSize(), 1u);  // the index file alone
#if !defined(_WIN32)
  // The open index stream is the only copy left: it must be the one used.
  std::filesystem::remove(dir.File("Data/anim.idx"));
#endif
  std::filesystem::rename(dir.File("away"), dir.File("Data/Anim.MPQ"));
  File* stream = OpenMember("Ani\\Walk.ani", PackName().c_str(), &size);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadWhole(stream, size), kTwoMembers[0].plain);
  EXPECT_EQ(testing::PackCacheSize(), 2u);
  EXPECT_EQ(testing::PackStreamsClosed(), closed);
}

TEST_F(PackCacheTest, ResetClosesEveryStreamOnce) {
  WriteWithWriter(kTwoMembers);
  HandPack other = MakeHandPack(Host("Other.mpq"), kTwoMembers);
  WriteFile(dir.File("Other.mpq"), other.dataHeader + other.body);
  WriteFile(dir.File("other.idx"), other.indexHeader + other.records);
  std::uint32_t size = 0;
  ASSERT_NE(OpenMember("Ani\\Walk.ani", PackName().c_str(), &size), nullptr);
  ASSERT_NE(OpenMember("Ani\\Run.inx", Host("Other.mpq").c_str(), &size), nullptr);
  ASSERT_NE(OpenMember("Ani\\Run.inx", PackName().c_str(), &size), nullptr);
  EXPECT_EQ(testing::PackCacheSize(), 4u);
  const long closed = testing::PackStreamsClosed();
  testing::ResetPackCache();
  EXPECT_EQ(testing::PackStreamsClosed(), closed + 4);
  EXPECT_EQ(testing::PackCacheSize(), 0u);
  // The cache works again after the reset, opening the files afresh.
  File* stream = OpenMember("Ani\\Walk.ani", PackName().c_str(), &size);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadWhole(stream, size), kTwoMembers[0].plain);
}

// Every allocation an open makes may fail: the open then gives null, and the
// cache holds no broken record (the reset and a later open work).
TEST_F(PackCacheTest, AllocationFailuresGiveNullAndLeaveTheCacheUsable) {
  WriteWithWriter(kTwoMembers);
  long closed = 0;
  std::uint32_t size = kUntouched;
  File* stream = nullptr;
  const long failed = dai_test::ForEachFault(
      dai_test::Fault::kAllocation,
      [&] {
        testing::ResetPackCache();
        closed = testing::PackStreamsClosed();
        size = kUntouched;
      },
      [&] {
        stream = OpenMember("Ani\\Run.inx", PackName().c_str(), &size);
        return stream != nullptr ? DAI_OK : DAI_E_GENERAL;
      },
      [&](bool reached, unsigned long) {
        if (reached) {
          EXPECT_EQ(stream, nullptr);
          EXPECT_EQ(size, kUntouched);
        }
        stream = OpenMember("Ani\\Run.inx", PackName().c_str(), &size);
        ASSERT_NE(stream, nullptr);
        EXPECT_EQ(ReadWhole(stream, size), "RUN-BINARY");
        EXPECT_EQ(testing::PackCacheSize(), 2u);
        testing::ResetPackCache();
        // The two cached streams, and those a failed open could not keep.
        EXPECT_GE(testing::PackStreamsClosed() - closed, 2);
        EXPECT_LE(testing::PackStreamsClosed() - closed, 4);
      });
  EXPECT_GT(failed, 1);  // the cache record and the streams at least
}

// Every open, the first of a pack and each later one in any order, answers as
// the search of the index from its first record does: the first record with
// a hash wins, only the first memberCount records count, and a record cut off
// by the end of the index file ends the records. The expected answers come
// from that search over the index bytes as written.
TEST_F(PackCacheTest, LookUpsAgreeWithTheSearchOfTheIndex) {
  const std::vector<std::string> paths = {"x.ani", "y.ani", "z.ani", "absent.ani"};
  const std::uint32_t hx = NameHash("x.ani");
  const std::uint32_t hy = NameHash("y.ani");
  const std::uint32_t hz = NameHash("z.ani");
  // x twice (the second never counts), y, z last.
  const std::string body =
      Scrambled("first-x") + Scrambled("yyy") + Scrambled("second-x") + Scrambled("zz");
  const std::string records = MemberRecordBytes(hx, 7, 20) + MemberRecordBytes(hy, 3, 27) +
                              MemberRecordBytes(hx, 8, 30) + MemberRecordBytes(hz, 2, 38);
  struct Case {
    const char* what;
    std::int32_t memberCount;
    std::size_t recordBytes;  // of the index file after its header
  } cases[] = {
      {"all four", 4, 48},
      {"count larger than the file", 1000, 48},
      {"count of two", 2, 48},
      {"count of zero", 0, 48},
      {"count negative", -3, 48},
      {"cut in the last record", 4, 40},
      {"cut after three records", 4, 36},
      {"cut in the first record", 4, 11},
      {"no records", 4, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandPack pack = MakeHandPack(PackName(), {});
    pack.indexHeader = HeaderBytes(IndexMagic(), NameHash(PackName().c_str()), 1001, c.memberCount);
    pack.records = records.substr(0, c.recordBytes);
    pack.body = body;
    std::size_t counted = c.recordBytes / 12;
    if (c.memberCount < static_cast<std::int32_t>(counted)) {
      counted = c.memberCount > 0 ? static_cast<std::size_t>(c.memberCount) : 0;
    }
    const std::string all = pack.dataHeader + pack.body;
    for (const std::string& first : paths) {
      SCOPED_TRACE("opened first: " + first);
      testing::ResetPackCache();
      WriteHand(pack);
      std::vector<std::string> order = {first};
      for (const std::string& p : paths) order.push_back(p);
      for (const std::string& path : order) {
        PackIndexRecord want;
        const bool exists =
            FindRecordLinear(reinterpret_cast<const unsigned char*>(pack.records.data()), counted,
                             NameHash(path.c_str()), &want);
        std::uint32_t size = kUntouched;
        File* stream = OpenMember(path.c_str(), PackName().c_str(), &size);
        if (!exists) {
          EXPECT_EQ(stream, nullptr) << path;
          EXPECT_EQ(size, kUntouched);
          continue;
        }
        ASSERT_NE(stream, nullptr) << path;
        const std::int32_t offset = MemberOffset(want);
        EXPECT_EQ(stream->Tell(), offset) << path;
        ASSERT_EQ(size, MemberSize(want)) << path;
        const std::string stored = all.substr(static_cast<std::size_t>(offset), size);
        EXPECT_EQ(ReadWhole(stream, size), pack_test::Scrambled(stored)) << path;
      }
      EXPECT_EQ(testing::PackCacheSize(), 2u);
    }
  }
}

// The second open of a pack makes its member table, which answers every later
// open: opening every member of a large pack reads nothing after the first
// two opens, and compares a record or two per member (a search from the
// first record would compare half the index each time).
TEST_F(PackCacheTest, EveryMemberOnceReadsTheIndexTwiceAtMost) {
  const int n = 5000;
  std::vector<Member> members;
  for (int i = 0; i < n; ++i) {
    members.push_back({"m\\" + std::to_string(i) + ".bin", "member " + std::to_string(i)});
  }
  WriteWithWriter(members);
  std::uint32_t size = 0;
  ASSERT_NE(OpenMember(members[0].path.c_str(), PackName().c_str(), &size), nullptr);
  dai_test::ResetIoFaults();  // counts read calls from here
  ASSERT_NE(OpenMember(members[1].path.c_str(), PackName().c_str(), &size), nullptr);
  EXPECT_EQ(dai_test::ReadCallCount(), 1);  // the index's records, in one block
  dai_test::ResetIoFaults();
  const long examined = testing::MemberRecordsExamined();
  for (int i = n; i-- > 0;) {
    File* stream = OpenMember(members[i].path.c_str(), PackName().c_str(), &size);
    ASSERT_NE(stream, nullptr) << i;
    ASSERT_EQ(size, members[i].plain.size()) << i;
  }
  EXPECT_EQ(dai_test::ReadCallCount(), 0);
  EXPECT_GE(testing::MemberRecordsExamined() - examined, n);
  EXPECT_LT(testing::MemberRecordsExamined() - examined, 3 * n);
  EXPECT_EQ(OpenMember("m\\absent", PackName().c_str(), &size), nullptr);
}

class PackFileLimitTest : public PackCacheTest {
 protected:
  void TearDown() override {
    testing::SetPackFileLimit(kPackFileLimit);
    PackCacheTest::TearDown();
  }
  std::string Pack(int i) const { return Host("P" + std::to_string(i) + ".mpq"); }
  static std::string Content(int i, int version = 0) {
    return "pack " + std::to_string(i) + " version " + std::to_string(version);
  }
  void WritePackNumber(int i, int version = 0) {
    const PackWriteResult result = WritePack(Pack(i), {{"ani\\m.ani", Bytes(Content(i, version))}});
    ASSERT_TRUE(result.ok) << result.error;
  }
  // Opens the member of pack i and checks it reads as content.
  void ExpectMember(int i, const std::string& content) {
    std::uint32_t size = 0;
    File* stream = OpenMember("ani\\m.ani", Pack(i).c_str(), &size);
    ASSERT_NE(stream, nullptr) << i;
    EXPECT_EQ(ReadWhole(stream, size), content) << i;
  }
};

// Beyond the limit, the files of the pack used least recently are closed,
// and that pack is opened afresh when it is needed again; every open answers
// as before.
TEST_F(PackFileLimitTest, LeastRecentlyUsedPacksAreClosed) {
  testing::SetPackFileLimit(3);
  for (int i = 0; i < 8; ++i) WritePackNumber(i);
  for (int round = 0; round < 3; ++round) {
    for (int i = 0; i < 8; ++i) {
      ExpectMember(i, Content(i));
      EXPECT_LE(testing::PackCacheSize(), 6u);
    }
  }
  // P0, P1 and P2 open (each twice, which makes its member table), then P0
  // used again: opening P3 closes P1's files.
  testing::ResetPackCache();
  const long closed = testing::PackStreamsClosed();
  for (int i : {0, 0, 1, 1, 2, 2, 0, 3, 3}) ExpectMember(i, Content(i));
  EXPECT_EQ(testing::PackStreamsClosed(), closed + 2);
  dai_test::ResetIoFaults();
  ExpectMember(0, Content(0));
  ExpectMember(2, Content(2));
  ExpectMember(3, Content(3));
  EXPECT_EQ(dai_test::ReadCallCount(), 3);  // the members only
  EXPECT_EQ(testing::PackStreamsClosed(), closed + 2);
  dai_test::ResetIoFaults();
  ExpectMember(1, Content(1));  // opened and read again, closing P0's files
  EXPECT_GT(dai_test::ReadCallCount(), 3);
  EXPECT_EQ(testing::PackStreamsClosed(), closed + 4);

  // A closed pack rewritten meanwhile is read as it is now.
  WritePackNumber(0, 1);
  ExpectMember(0, Content(0, 1));
}

#if !defined(_WIN32)
// With fewer file handles allowed than two per pack, a host still opens
// members of many more packs than it could keep open.
TEST_F(PackFileLimitTest, ManyPacksWithinAFileHandleLimit) {
  const int packs = 3 * static_cast<int>(kPackFileLimit);
  for (int i = 0; i < packs; ++i) WritePackNumber(i);
  const pid_t child = fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    // Room for the cache's files and a few of the process's own.
    struct rlimit limit;
    limit.rlim_cur = 2 * kPackFileLimit + 24;
    limit.rlim_max = limit.rlim_cur;
    if (setrlimit(RLIMIT_NOFILE, &limit) != 0) _exit(2);
    for (int round = 0; round < 2; ++round) {
      for (int i = 0; i < packs; ++i) {
        std::uint32_t size = 0;
        File* stream = OpenMember("ani\\m.ani", Pack(i).c_str(), &size);
        if (stream == nullptr || ReadWhole(stream, size) != Content(i)) _exit(1);
      }
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
#endif

// A pack whose files are rewritten while they are open is read again at its
// next open, not with the offsets of the old index.
TEST_F(PackCacheTest, PackRewrittenWhileCachedIsReadAgain) {
  const std::vector<Member> before = {{"a.ani", "aaaa"}, {"b.ani", "bbbbbbbb"}};
  // b moves to the front and grows; a moves behind it.
  const std::vector<Member> after = {{"b.ani", "b, rewritten and longer"}, {"a.ani", "a again"}};
  struct Case {
    const char* what;
    std::function<void()> rewrite;
    const char* a;  // what a reads as afterwards; null: not found
    const char* b;
  } cases[] = {
      {"both files rewritten", [&] { WriteHand(MakeHandPack(PackName(), after)); }, "a again",
       "b, rewritten and longer"},
      {"data file cut short",
       [&] {
         HandPack pack = MakeHandPack(PackName(), before);
         WriteFile(dir.File("Data/Anim.MPQ"), pack.dataHeader + pack.body.substr(0, 2));
       },
       nullptr, nullptr},
      {"data header spoilt",
       [&] {
         HandPack pack = MakeHandPack(PackName(), before);
         pack.dataHeader[12] = 0;  // version
         WriteFile(dir.File("Data/Anim.MPQ"), pack.dataHeader + pack.body + "+");
       },
       nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::ResetPackCache();
    WriteHand(MakeHandPack(PackName(), before));
    std::uint32_t size = 0;
    File* stream = OpenMember("b.ani", PackName().c_str(), &size);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadWhole(stream, size), "bbbbbbbb");
    ASSERT_NE(OpenMember("a.ani", PackName().c_str(), &size), nullptr);
    c.rewrite();
    const char* want[] = {c.a, c.b};
    const char* names[] = {"a.ani", "b.ani"};
    for (int i = 0; i < 2; ++i) {
      size = kUntouched;
      stream = OpenMember(names[i], PackName().c_str(), &size);
      if (want[i] == nullptr) {
        EXPECT_EQ(stream, nullptr) << names[i];
        EXPECT_EQ(size, kUntouched);
      } else {
        ASSERT_NE(stream, nullptr) << names[i];
        EXPECT_EQ(ReadWhole(stream, size), want[i]);
      }
    }
  }
}

}  // namespace
}  // namespace dai
