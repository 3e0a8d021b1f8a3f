/*
 * Writes packs with WritePack into a temporary directory and checks them from two sides: by
 * decoding the stored bytes by hand, and by opening members through the library with OpenMember
 * and ReadBack. FilesUnder shows what a write left on disk, so the refusal and failure tests can
 * tell an untouched directory from a half-written pack. The pack cache is shared state that keeps
 * files open after a read, so a test that reads a pack and then rewrites it must reset the cache
 * in between. The tests of IndexFileNameFor and LayOutPack need no files.
 */
#include "pack/pack_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "hash/name_hash.h"
#include "pack/member_read.h"
#include "pack/pack_cache.h"
#include "pack/pack_format.h"
#include "pack/pack_layout.h"
#include "pack/pack_lock.h"
#include "pack/pack_test_support.h"
#include "support/fault_env.h"
#include "support/fault_loop.h"

namespace dai {
namespace {

using dai_test::FileExists;
using dai_test::ReadFile;
using dai_test::WriteFile;
using pack_test::Bytes;
using pack_test::CurrentDirectory;
using pack_test::PathWithHashBits;
using pack_test::Scrambled;

// Every file under root, relative to it, sorted.
std::vector<std::string> FilesUnder(const std::string& root) {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    // Directories are left out, so a tree that holds only the fixture's empty Data directory
    // counts as empty.
    if (entry.is_regular_file()) {
      // generic_string gives forward slashes on Windows too, so one expected list serves on all
      // hosts.
      files.push_back(std::filesystem::relative(entry.path(), root).generic_string());
    }
  }
  // The iterator promises no order. Sorting by byte value puts "Data/Anim.MPQ" before
  // "Data/anim.idx", because 'A' is less than 'a'; the expected lists are written in that order.
  std::sort(files.begin(), files.end());
  return files;
}

// Member contents that hold every byte value, line ends and NULs included.
std::vector<unsigned char> Contents(std::size_t size, std::uint32_t seed) {
  std::vector<unsigned char> bytes(size);
  // The same seed gives the same bytes again. The multiplier is odd, so different seeds start from
  // different states, and the 1 keeps seed 0 from starting at zero. Overflow wraps modulo 2^32, as
  // unsigned arithmetic does.
  std::uint32_t x = seed * 2654435761u + 1;
  for (unsigned char& b : bytes) {
    x = x * 1664525u + 1013904223u;
    // The top byte is taken because the low bits of such a generator repeat after short periods.
    b = static_cast<unsigned char>(x >> 24);
  }
  return bytes;
}

// Reads a member to its end in pieces of changing length. The stream must stand at the member's
// first byte, where OpenMember leaves it. The stream is not closed here.
std::vector<unsigned char> ReadBack(File* stream, std::uint32_t size) {
  // Taken before the loop, since the reads move the stream while ReadMember still needs to be told
  // where the member starts.
  const std::uint32_t start = static_cast<std::uint32_t>(stream->Tell());
  std::vector<unsigned char> out;
  // The first reads start at member bytes 0, 1, 4 and 12, so they begin inside the eight scrambled
  // bytes and the third one crosses their end. No piece may be larger than the buffer.
  const std::uint32_t chunks[] = {1, 3, 8, 13, 4096, 5};
  unsigned char buffer[4096];
  for (int i = 0;; ++i) {
    const std::uint32_t chunk = chunks[i % 6];
    const std::uint32_t got = ReadMember(buffer, 1, chunk, stream, start, size, true);
    out.insert(out.end(), buffer, buffer + got);
    // A short count is the only way out. A 9-byte member gives 1, 3 and then 5 of the 8 bytes
    // asked for; a 1-byte member gives 1 and then 0 of 3. A read that ran on into the next member
    // would show up as extra bytes in the caller's comparison.
    if (got < chunk) break;
  }
  return out;
}

// Fixture for tests that write to disk. The pack name has mixed case, and the tests expect the
// index beside the data file as "Data/anim.idx": the file name is lower-cased, while the directory
// keeps its case on disk.
class PackWriterTest : public pack_test::PackFixture {
 protected:
  std::string PackName() const { return Host("Data/Anim.MPQ"); }
  void SetUp() override {
    // This override hides the base version, so the reset of the cache and the faults has to be
    // called by hand.
    PackFixture::SetUp();
    // Needed before any write to PackName(): a missing directory makes WritePack fail, as
    // MissingDirectoryIsReported shows.
    std::filesystem::create_directories(dir.File("Data"));
  }
};

// The ending is matched in any case and only at the very end, and just those four characters are
// replaced, so the dot in "Packs.old" does no harm. A name without the ending, including one too
// short to hold it, gives an empty string.
TEST(IndexFileNameFor, LowerCasedWithIdx) {
  struct Case {
    const char* packName;
    const char* indexName;
  } cases[] = {
      {"Data\\Anim.MPQ", "data\\anim.idx"},
      {".mpq", ".idx"},
      {"Packs.old\\Anim.mpq", "packs.old\\anim.idx"},
      {"C:\\Game\\\xC4NIM.Mpq", "c:\\game\\\xC4nim.idx"},  // only ASCII letters change
      {"abc", ""},
      {"mpq", ""},
      {"anim.mpq.bak", ""},
      {"anim.pak", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(IndexFileNameFor(c.packName), c.indexName) << c.packName;
}

// Many members of assorted sizes, opened and read back in another order.
TEST_F(PackWriterTest, RoundTrip) {
  // Sizes 7, 8 and 9 lie around the end of the scrambled bytes, and the largest ones take many
  // reads. The empty members share their offset with the member that follows.
  const std::size_t sizes[] = {0, 1, 7, 8, 9, 0, 16, 255, 1023, 4096, 70001, 8, 1, 200000};
  std::vector<PackMember> members;
  for (std::size_t i = 0; i < sizeof sizes / sizeof sizes[0]; ++i) {
    // The number in the name keeps the paths distinct; i = 4 gives "Ani\Set1\Member4.inx" with 9
    // bytes.
    members.push_back({"Ani\\Set" + std::to_string(i % 3) + "\\Member" + std::to_string(i) +
                           (i % 2 ? ".ani" : ".inx"),
                       Contents(sizes[i], static_cast<std::uint32_t>(i))});
  }
  const PackWriteResult result = WritePack(PackName(), members);
  ASSERT_TRUE(result.ok) << result.error;
  EXPECT_EQ(FilesUnder(dir.path()), (std::vector<std::string>{"Data/Anim.MPQ", "Data/anim.idx"}));

  std::vector<std::uint32_t> offsets;
  // Members lie back to back after the 20-byte header, in the order given. The first offsets are
  // thus 20, 20, 21, 28, 36, 45, 45 and 61, and the final sum is the size of the whole data file.
  std::uint32_t offset = 20;
  for (const PackMember& m : members) {
    offsets.push_back(offset);
    offset += static_cast<std::uint32_t>(m.bytes.size());
  }
  EXPECT_EQ(ReadFile(dir.File("Data/Anim.MPQ")).size(), offset);

  std::vector<std::size_t> order(members.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  // The fixed seed makes a failing order come up again on the next run with the same library.
  std::mt19937 shuffle(12345);
  // Round 0 asks for the paths as written, round 1 with forward slashes and round 2 in upper case.
  // All three spellings must find the same member.
  for (int round = 0; round < 3; ++round) {
    std::shuffle(order.begin(), order.end(), shuffle);
    for (std::size_t i : order) {
      SCOPED_TRACE(members[i].path);
      std::string path = members[i].path;
      if (round == 1) std::replace(path.begin(), path.end(), '\\', '/');
      if (round == 2) std::transform(path.begin(), path.end(), path.begin(), ::toupper);
      std::uint32_t size = 0;
      // The stream belongs to the pack cache, so the test does not close it; the reset in TearDown
      // does.
      File* stream = OpenMember(path.c_str(), PackName().c_str(), &size);
      ASSERT_NE(stream, nullptr);
      EXPECT_EQ(size, members[i].bytes.size());
      EXPECT_EQ(stream->Tell(), offsets[i]);
      EXPECT_EQ(ReadBack(stream, size), members[i].bytes);
    }
  }
}

// The files as stored: both headers, records that decode to each member's
// place, and the members' bytes with only the first eight scrambled.
TEST_F(PackWriterTest, FilesHoldHeadersRecordsAndScrambledMembers) {
  // The contents are longer than eight bytes, shorter, empty and exactly eight. With 31, 3, 0 and
  // 8 bytes they start at 20, 51, 54 and 54, and the data file ends at 62.
  const std::vector<PackMember> members = {
      {"a\\First.ani", Bytes("first member, longer than eight")},
      {"b/second.inx", Bytes("2nd")},
      {"c\\\\third", Bytes("")},
      {"d", Bytes("12345678")}};
  ASSERT_TRUE(WritePack(PackName(), members).ok);
  const std::string index = ReadFile(dir.File("Data/anim.idx"));
  const std::string data = ReadFile(dir.File("Data/Anim.MPQ"));
  ASSERT_EQ(index.size(), 20u + 12u * members.size());
  const auto* idx = reinterpret_cast<const unsigned char*>(index.data());
  const PackHeader indexHeader = DecodePackHeader(idx);
  // Only seven bytes are compared, because the eighth holds the pair mark that
  // HeadersCarryThePairCheck looks at.
  EXPECT_EQ(index.substr(0, 7), std::string("pack.i\0", 7));
  // The two headers point at each other: the index holds the hash of the pack name, and the data
  // file holds the hash of the index name.
  EXPECT_EQ(indexHeader.companionHash, NameHash(PackName().c_str()));
  EXPECT_EQ(indexHeader.version, 1001);
  EXPECT_EQ(indexHeader.memberCount, 4);

  ASSERT_GE(data.size(), 20u);
  const PackHeader dataHeader =
      DecodePackHeader(reinterpret_cast<const unsigned char*>(data.data()));
  EXPECT_EQ(data.substr(0, 7), std::string("pack.m\0", 7));
  // Built by hand instead of with IndexFileNameFor, so a mistake there cannot hide itself here.
  // The letters are not lower-cased, so the hash has to come out the same in either case.
  std::string indexName = PackName().substr(0, PackName().size() - 4) + ".IDX";
  EXPECT_EQ(dataHeader.companionHash, NameHash(indexName.c_str()));
  EXPECT_EQ(dataHeader.version, 1001);

  std::uint32_t offset = 20;
  std::string body;
  for (std::size_t i = 0; i < members.size(); ++i) {
    // Record i belongs to member i, so the records stand in the order of the members, at bytes 20,
    // 32, 44 and 56.
    const PackIndexRecord record = DecodePackRecord(idx + 20 + 12 * i);
    EXPECT_EQ(record.nameHash, NameHash(members[i].path.c_str()));
    EXPECT_EQ(MemberSize(record), members[i].bytes.size());
    EXPECT_EQ(MemberOffset(record), static_cast<std::int32_t>(offset));
    offset += static_cast<std::uint32_t>(members[i].bytes.size());
    // The key starts afresh at each member's first byte, so the members are scrambled one by one
    // before they are joined. A member shorter than eight bytes uses only the start of the key.
    body += Scrambled(std::string(members[i].bytes.begin(), members[i].bytes.end()));
  }
  // Comparing the whole rest of the file also rules out padding between members and bytes after
  // the last one.
  EXPECT_EQ(data.substr(20), body);
}

// The data file may be written somewhere else than where hosts will find it
// by the pack name; the headers still name the pack.
TEST_F(PackWriterTest, DataFileElsewhereKeepsThePackName) {
  const std::vector<PackMember> members = {{"m.ani", Bytes("member bytes")}};
  std::filesystem::create_directories(dir.File("stage/Data"));
  // The third argument is where the data file goes, and the index follows it there. The header
  // hash is still that of "Data\Anim.MPQ", the name the pack is opened by below.
  ASSERT_TRUE(WritePack("Data\\Anim.MPQ", members, dir.File("stage/Data/Anim.MPQ")).ok);
  EXPECT_EQ(FilesUnder(dir.path()),
            (std::vector<std::string>{"stage/Data/Anim.MPQ", "stage/Data/anim.idx"}));
  // The relative pack name is resolved against the current directory, so stage stands in for a
  // host's directory. The old directory is restored before TearDown runs.
  CurrentDirectory cwd(dir.File("stage"));
  std::uint32_t size = 0;
  File* stream = OpenMember("m.ani", "Data\\Anim.MPQ", &size);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(ReadBack(stream, size), members[0].bytes);
}

// Refused packs: an error naming the culprit, and no file written.
TEST_F(PackWriterTest, RefusalsNameTheCulpritAndWriteNothing) {
  const std::vector<PackMember> fine = {{"Ani\\Hero.ani", Bytes("hero")}};
  // Besides bad endings, the cases hold paths that count as the same member: they differ in case,
  // in the kind of slash, or in a doubled separator. The clashing paths of the first such case are
  // not neighbours, and the error must name both as they were given.
  struct Case {
    std::string packName;
    std::vector<PackMember> members;
    std::vector<std::string> named;  // what the error mentions
  } cases[] = {
      {Host("Data/anim.pak"), fine, {"anim.pak"}},
      {Host("Data/abc"), fine, {"abc"}},
      {Host("Data/anim.mpq.bak"), fine, {"anim.mpq.bak"}},
      {"", fine, {".mpq"}},
      {PackName(),
       {{"Ani\\Hero.ani", Bytes("a")}, {"walk", Bytes("b")}, {"ANI/hero.ANI", Bytes("c")}},
       {"Ani\\Hero.ani", "ANI/hero.ANI"}},
      {PackName(), {{"x\\\\y", Bytes("")}, {"X\\Y", Bytes("")}}, {"x\\\\y", "X\\Y"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.packName);
    const PackWriteResult result = WritePack(c.packName, c.members);
    EXPECT_FALSE(result.ok);
    for (const std::string& name : c.named) {
      EXPECT_NE(result.error.find(name), std::string::npos) << result.error;
    }
    EXPECT_TRUE(FilesUnder(dir.path()).empty());
  }
}

// A clash of member names must be found before the old files are touched; "a" and "A" are the same
// member.
TEST_F(PackWriterTest, RefusedRewriteKeepsTheOldPack) {
  ASSERT_TRUE(WritePack(PackName(), {{"old.ani", Bytes("old member")}}).ok);
  const std::string oldIndex = ReadFile(dir.File("Data/anim.idx"));
  const std::string oldData = ReadFile(dir.File("Data/Anim.MPQ"));
  EXPECT_FALSE(WritePack(PackName(), {{"a", Bytes("1")}, {"A", Bytes("2")}}).ok);
  EXPECT_EQ(FilesUnder(dir.path()), (std::vector<std::string>{"Data/Anim.MPQ", "Data/anim.idx"}));
  EXPECT_EQ(ReadFile(dir.File("Data/anim.idx")), oldIndex);
  EXPECT_EQ(ReadFile(dir.File("Data/Anim.MPQ")), oldData);
}

// A write that fails anywhere leaves neither file nor any temporary file.
TEST_F(PackWriterTest, WriteFailuresLeaveNoFiles) {
  const std::vector<PackMember> members = {
      {"a", Bytes("scrambled head and more")}, {"b", Bytes("")}, {"c", Bytes("c")}};
  for (bool shortWrites : {false, true}) {
    bool written = false;
    PackWriteResult result;
    const long faulted = dai_test::ForEachFault(
        dai_test::IoFaultOn(true, shortWrites), [] {},
        [&] {
          // The result is kept outside the lambda, because the check below also needs its error
          // text and the return value carries only a number.
          result = WritePack(PackName(), members);
          return result.ok ? 0ul : 1ul;  // the writer reports no code
        },
        [&](bool reached, unsigned long) {
          // A run that meets no fault has got past the last write, so it must succeed. The flag
          // proves that the loop came this far.
          if (!reached) {
            ASSERT_TRUE(result.ok) << result.error;
            written = true;
            return;
          }
          EXPECT_FALSE(result.ok);
          // Either file may be the one that fails, and "nim." occurs in both "Anim.MPQ" and
          // "anim.idx".
          EXPECT_NE(result.error.find("nim."), std::string::npos) << result.error;
          EXPECT_TRUE(FilesUnder(dir.path()).empty());
        });
    EXPECT_GE(faulted, 2);  // the two files' writes and closes
    EXPECT_TRUE(written);
    // The next kind of fault must start without a pack. Otherwise its failed writes would keep the
    // old files, and the check for an empty directory would not hold.
    std::filesystem::remove(dir.File("Data/Anim.MPQ"));
    std::filesystem::remove(dir.File("Data/anim.idx"));
  }
}

// A rewrite that fails at any write, flush or close leaves the old pack's two
// files exactly as they were, and nothing else beside them.
TEST_F(PackWriterTest, FailedRewriteKeepsBothOldFiles) {
  const std::vector<PackMember> members = {
      {"a", Bytes("scrambled head and more")}, {"b", Bytes("")}, {"c", Contents(70000, 3)}};
  for (dai_test::IoFault fault : {dai_test::IoFault::kFail, dai_test::IoFault::kShort}) {
    // Written anew for each kind of fault, since the last run of the loop below meets no fault and
    // so replaces the old pack.
    ASSERT_TRUE(WritePack(PackName(), {{"old.ani", Bytes("old member")}}).ok);
    const std::string oldIndex = ReadFile(dir.File("Data/anim.idx"));
    const std::string oldData = ReadFile(dir.File("Data/Anim.MPQ"));
    bool reachedEveryCall = false;
    // k is the number of the call that fails. It grows until a run ends before its k-th call; the
    // limit only stops the loop if that never happens, and then the flag stays false.
    for (long k = 1; k < 50; ++k) {
      SCOPED_TRACE(k);
      dai_test::FailWriteAt(k, fault);
      const PackWriteResult result = WritePack(PackName(), members);
      // Asked before the reset, while the state of this run's fault is still there.
      const bool reached = dai_test::IoFaultReached();
      dai_test::ResetIoFaults();
      if (!reached) {
        reachedEveryCall = true;
        break;
      }
      EXPECT_FALSE(result.ok);
      EXPECT_NE(result.error.find("the pack is unchanged"), std::string::npos) << result.error;
      // The exact list also shows that no lock file or temporary file stayed behind.
      EXPECT_EQ(FilesUnder(dir.path()),
                (std::vector<std::string>{"Data/Anim.MPQ", "Data/anim.idx"}));
      EXPECT_EQ(ReadFile(dir.File("Data/anim.idx")), oldIndex);
      EXPECT_EQ(ReadFile(dir.File("Data/Anim.MPQ")), oldData);
    }
    EXPECT_TRUE(reachedEveryCall);
  }
}

// Both headers carry the pair mark, the same check of the contents and the
// same member count; the library opens such a pack as any other.
TEST_F(PackWriterTest, HeadersCarryThePairCheck) {
  const std::vector<PackMember> one = {{"a\\x.ani", Bytes("member one")}, {"b", Bytes("2")}};
  std::vector<PackMember> other = one;
  // Member b stays one byte long at offset 30, so both packs have the same records and only the
  // contents can tell them apart.
  other[1].bytes = Bytes("3");  // same layout, one byte different
  std::uint16_t checks[2] = {};
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(WritePack(PackName(), round == 0 ? one : other).ok);
    const std::string index = ReadFile(dir.File("Data/anim.idx"));
    const std::string data = ReadFile(dir.File("Data/Anim.MPQ"));
    const PackHeader ih = DecodePackHeader(reinterpret_cast<const unsigned char*>(index.data()));
    const PackHeader dh = DecodePackHeader(reinterpret_cast<const unsigned char*>(data.data()));
    EXPECT_EQ(ih.magic[7], kPairMark);
    EXPECT_EQ(dh.magic[7], kPairMark);
    EXPECT_EQ(dh.memberCount, ih.memberCount);
    // The check runs over the index records first and then the member bytes. Both 20-byte headers
    // are left out, as they hold the check value themselves.
    PairCheck check;
    check.Add(index.data() + 20, index.size() - 20);
    check.Add(data.data() + 20, data.size() - 20);
    EXPECT_EQ(ih.reserved, check.Value());
    EXPECT_EQ(dh.reserved, check.Value());
    checks[round] = check.Value();
    std::uint32_t size = 0;
    File* stream = OpenMember("B", PackName().c_str(), &size);
    ASSERT_NE(stream, nullptr);
    EXPECT_EQ(ReadBack(stream, size), (round == 0 ? one : other)[1].bytes);
    testing::ResetPackCache();  // closes the files, so Windows lets them be replaced
  }
  // An index from one pack beside the data file of the other would have fitting records, so only
  // the differing check values reveal the mix.
  EXPECT_NE(checks[0], checks[1]);
}

// While another writer holds the pack's lock nothing is written; the lock
// file goes with the writer that made it.
TEST_F(PackWriterTest, LockedPackIsNotWritten) {
  ASSERT_TRUE(WritePack(PackName(), {{"old.ani", Bytes("old member")}}).ok);
  const std::string oldData = ReadFile(dir.File("Data/Anim.MPQ"));
  {
    // The lock lives as long as this object, and the end of the block releases it.
    PackLock other;
    ASSERT_EQ(other.Acquire(dir.File("Data/Anim.MPQ")), PackLock::Result::kHeld);
    // A second lock object is refused even within the same process, so the test can play the other
    // writer without starting one.
    PackLock second;
    EXPECT_EQ(second.Acquire(dir.File("Data/Anim.MPQ")), PackLock::Result::kBusy);
    const PackWriteResult result = WritePack(PackName(), {{"new.ani", Bytes("new")}});
    EXPECT_FALSE(result.ok);
    EXPECT_NE(result.error.find("another process is writing"), std::string::npos) << result.error;
    EXPECT_NE(result.error.find("Anim.MPQ.lock"), std::string::npos) << result.error;
    EXPECT_EQ(ReadFile(dir.File("Data/Anim.MPQ")), oldData);
  }
  EXPECT_FALSE(FileExists(dir.File("Data/Anim.MPQ.lock")));
  // A lock file that a killed writer left behind holds no lock: the next
  // writer takes it over and removes it.
  WriteFile(dir.File("Data/Anim.MPQ.lock"), "");
  ASSERT_TRUE(WritePack(PackName(), {{"new.ani", Bytes("new")}}).ok);
  EXPECT_EQ(FilesUnder(dir.path()), (std::vector<std::string>{"Data/Anim.MPQ", "Data/anim.idx"}));
}

TEST_F(PackWriterTest, MissingDirectoryIsReported) {
  const PackWriteResult result = WritePack(Host("Nowhere/Anim.mpq"), {{"a", Bytes("a")}});
  EXPECT_FALSE(result.ok);
  EXPECT_NE(result.error.find("Anim.mpq"), std::string::npos) << result.error;
  EXPECT_TRUE(FilesUnder(dir.path()).empty());
}

// Sizes and offsets at the edges of what the index records can code, laid
// out without writing (or holding) the bytes.
TEST(LayOutPack, CodableSizesAndOffsets) {
  // The low two bits of the name's hash say how far the size is shifted left in its 32-bit code.
  // The largest size is therefore 0xFFFFFFFF for shift 0 and 0x1FFFFFFF for shift 3, where one
  // byte more would need 33 bits.
  const std::string shift0 = PathWithHashBits("s0-", 3, 0);
  const std::string shift1 = PathWithHashBits("s1-", 3, 1);
  const std::string shift3 = PathWithHashBits("s3-", 3, 3);
  // Offsets must stay below 2^31, and the first member starts at 20. A first member of 2^31 - 21
  // bytes puts the next one at 2^31 - 1, which is accepted; one byte more puts it at 2^31, which
  // is refused even for an empty member.
  const std::uint64_t k2G = 0x80000000ull;
  struct Case {
    const char* what;
    std::vector<PackLayoutEntry> members;
    // Only the start of the name is given, because the number that PathWithHashBits appends is not
    // known beforehand. A size of 2^62 would become 0 if cut to 32 bits, so it must be judged at
    // full width.
    const char* refused;  // the member the error names; null: accepted
  } cases[] = {
      {"largest for shift 0", {{shift0, 0xFFFFFFFFull}}, nullptr},
      {"too large for shift 0", {{shift0, 0x100000000ull}}, "s0-"},
      {"largest for shift 3", {{shift3, 0x1FFFFFFFull}}, nullptr},
      {"too large for shift 3", {{shift3, 0x20000000ull}}, "s3-"},
      {"too large for shift 1", {{shift1, k2G}}, "s1-"},
      {"huge", {{shift1, 1ull << 62}}, "s1-"},
      {"last offset below 2^31", {{shift0, k2G - 21}, {shift3, 5}}, nullptr},
      {"offset of 2^31", {{shift0, k2G - 20}, {shift3, 5}}, "s3-"},
      {"offset of 2^31 for an empty member", {{shift0, k2G - 20}, {shift1, 0}}, "s1-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PackIndexRecord> records;
    const PackWriteResult result = LayOutPack(c.members, &records);
    if (c.refused == nullptr) {
      ASSERT_TRUE(result.ok) << result.error;
      ASSERT_EQ(records.size(), c.members.size());
      // Kept in 64 bits, since adding a member of 0xFFFFFFFF bytes to 20 would wrap in 32. Such a
      // member is accepted when it is the last, because only starting offsets are limited.
      std::uint64_t offset = 20;
      for (std::size_t i = 0; i < records.size(); ++i) {
        EXPECT_EQ(MemberSize(records[i]), c.members[i].size);
        EXPECT_EQ(MemberOffset(records[i]), static_cast<std::int64_t>(offset));
        offset += c.members[i].size;
      }
    } else {
      EXPECT_FALSE(result.ok);
      EXPECT_NE(result.error.find(c.refused), std::string::npos) << result.error;
    }
  }
}

}  // namespace
}  // namespace dai
