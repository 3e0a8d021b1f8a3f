// pack, list, verify and extract: the main paths on a small tree, and every
// way a pack can be wrong, on packs written byte by byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "format_config.h"
#include "hash/name_hash.h"
#include "pack/pack_format.h"
#include "support/test_support.h"
#include "tool_harness.h"

namespace dai_tool_test {
namespace {

// A tree with two text indexes, an image and an empty file.
class PackTree : public ::testing::Test {
 protected:
  // The four files give four records in the order of kMembers. Two are text indexes that verify
  // can load, one holds a NUL byte, and one has no bytes at all.
  void SetUp() override {
    WriteFile(dir_.File("data/ani/hero.ani"),
              AniText({{"Walk", {"hero\\w1.bmp", "hero\\w2.bmp"}}}));
    WriteFile(dir_.File("data/ani/sub/villain.ani"), AniText({{"Idle", {"villain\\i.bmp"}}}));
    // The explicit length keeps the last two bytes: built from the bare literal, the string would
    // end at the NUL after four bytes, and the sizes and offsets expected below would be wrong.
    WriteFile(dir_.File("data/art/a.bmp"), std::string("BM\x01\x02\x00\xFF", 6));
    WriteFile(dir_.File("data/art/empty.bmp"), "");
  }
  std::string Data(const std::string& name) { return ReadFile(dir_.File("data/" + name)); }
  // The tool runs inside the temporary directory, so relative paths in args resolve there and turn
  // up in messages exactly as typed.
  ToolRun Tool(const std::vector<std::string>& args) { return Daitool(args, dir_.path()); }

  TempDir dir_;
};

// Member paths in record order, with backslashes, as they are hashed. The files array in the round
// trip test is matched to it by position, so the two must change together.
const char* const kMembers[] = {"ani\\hero.ani", "ani\\sub\\villain.ani", "art\\a.bmp",
                                "art\\empty.bmp"};

TEST_F(PackTree, PackListVerifyExtractRoundTrip) {
  ToolRun run = Tool({"pack", "out.mpq", "-C", "data", "ani", "art"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The data file's expected size: 20 header bytes, the two text indexes and the 6 bytes of a.bmp;
  // empty.bmp adds nothing.
  const std::size_t total =
      20 + Data("ani/hero.ani").size() + Data("ani/sub/villain.ani").size() + 6;
  // Without --name, the name hosts use is the pack argument itself, and the index file takes the
  // pack's name with the extension .idx.
  EXPECT_EQ(run.out, "out.mpq: 4 members, " + std::to_string(total) +
                         " bytes; index out.idx; hosts open it as out.mpq\n");
  ASSERT_TRUE(FileExists(dir_.File("out.mpq")));
  ASSERT_TRUE(FileExists(dir_.File("out.idx")));

  // Records in member order, members back to back after the 20-byte header.
  run = Tool({"list", "out.mpq", "--names", "data"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  std::size_t offset = 20;
  const std::string files[] = {"ani/hero.ani", "ani/sub/villain.ani", "art/a.bmp", "art/empty.bmp"};
  for (std::size_t i = 0; i < 4; ++i) {
    char expected[200];
    // Offset and size are right-aligned in ten columns, so a.bmp's size prints as nine spaces and
    // a 6. The whole row is compared, so any change to the spacing fails here.
    std::snprintf(expected, sizeof expected, "%s  %10zu  %10zu  %s", Hash(kMembers[i]).c_str(),
                  offset, Data(files[i]).size(), kMembers[i]);
    EXPECT_EQ(lines[i], expected);
    // Members have no padding between them: each starts where the one before it ended, so
    // empty.bmp starts 6 bytes after a.bmp.
    offset += Data(files[i]).size();
  }

  // Without names the hashes stand alone; a name list resolves them too.
  run = Tool({"list", "out.mpq"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Lines(run.out)[0].find("ani"), std::string::npos);
  // The list mixes what a name file may hold: a # comment, CRLF line ends, a blank line,
  // surrounding spaces, forward slashes and other letter case. Names still match their records,
  // and list prints them as the file spells them. The villain entry is left out on purpose of the
  // expectations below, so its row must stay without a name.
  WriteFile(dir_.File("names.txt"), "# members\r\nART/A.BMP\r\n\r\n  ani/hero.ani  \r\n");
  run = Tool({"list", "out.mpq", "--names", "names.txt"});
  lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_CONTAINS(lines[0], "  ani/hero.ani");
  EXPECT_EQ(lines[1].find("villain"), std::string::npos);
  EXPECT_CONTAINS(lines[2], "  ART/A.BMP");

  run = Tool({"verify", "out.mpq", "--names", "data"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Given names, verify also loads the members that are text indexes: the two .ani files count,
  // the two .bmp files do not. Without --names the line ends after the member count.
  EXPECT_EQ(run.out, "out.mpq: ok, 4 members, 2 index members loaded\n");
  EXPECT_EQ(run.err, "");

  // Every member comes back byte for byte, the short and the empty one too.
  run = Tool({"extract", "out.mpq", "ani\\hero.ani", "ani/sub/VILLAIN.ANI", "art\\a.bmp",
              "art\\empty.bmp", "-o", "back"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_CONTAINS(run.out, "ani\\hero.ani -> ");
  EXPECT_EQ(Lines(run.out).size(), 4u);
  EXPECT_EQ(ReadFile(dir_.File("back/ani/hero.ani")), Data("ani/hero.ani"));
  // The output file takes the spelling of the request, not that of the packed file, while the
  // lookup ignores case and slash direction.
  EXPECT_EQ(ReadFile(dir_.File("back/ani/sub/VILLAIN.ANI")), Data("ani/sub/villain.ani"));
  EXPECT_EQ(ReadFile(dir_.File("back/art/a.bmp")), Data("art/a.bmp"));
  EXPECT_EQ(ReadFile(dir_.File("back/art/empty.bmp")), "");

  // With "-" as the output, the member's bytes are all that standard output carries; a "->" line
  // would break the comparison.
  run = Tool({"extract", "out.mpq", "art\\a.bmp", "-o", "-"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, Data("art/a.bmp"));
}

TEST_F(PackTree, ListAsJson) {
  ASSERT_EQ(Tool({"pack", "out.mpq", "-C", "data", "art"}).status, 0);
  const ToolRun run = Tool({"list", "out.mpq", "--json", "--names", "data"});
  EXPECT_EQ(run.status, 0);
  // The whole text is compared, so key order and indentation count too. empty.bmp starts at 26,
  // which is 20 plus the 6 bytes of a.bmp. The backslash in a name comes out doubled, as JSON
  // requires.
  EXPECT_EQ(run.out,
            "{\n"
            "  \"pack\": \"out.mpq\",\n"
            "  \"index\": \"out.idx\",\n"
            "  \"memberCount\": 2,\n"
            "  \"members\": [\n"
            "    {\n"
            "      \"record\": 0,\n"
            "      \"hash\": \"" +
                Hash("art\\a.bmp") +
                "\",\n"
                "      \"offset\": 20,\n"
                "      \"size\": 6,\n"
                "      \"name\": \"art\\\\a.bmp\"\n"
                "    },\n"
                "    {\n"
                "      \"record\": 1,\n"
                "      \"hash\": \"" +
                Hash("art\\empty.bmp") +
                "\",\n"
                "      \"offset\": 26,\n"
                "      \"size\": 0,\n"
                "      \"name\": \"art\\\\empty.bmp\"\n"
                "    }\n"
                "  ]\n"
                "}\n");
}

// Each -C applies to the PATHs after it, as with tar.
TEST_F(PackTree, EveryDirectoryOptionAppliesToThePathsAfterIt) {
  const ToolRun run = Tool({"pack", "two.mpq", "data/ani/hero.ani", "-C", "data/ani", "sub", "-C",
                            "data", "art/a.bmp", "-v"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 4u) << run.out;
  EXPECT_CONTAINS(lines[0], Hash("data\\ani\\hero.ani") + "  ");
  EXPECT_CONTAINS(lines[0], "  data\\ani\\hero.ani");
  EXPECT_CONTAINS(lines[1], "  sub\\villain.ani");
  EXPECT_CONTAINS(lines[2], "         6  art\\a.bmp");
}

// Packing "." into a directory that holds the pack leaves the pack's own
// files out, also when the pack is written again.
TEST_F(PackTree, PackLeavesItsOwnFilesOut) {
  // The first run puts all.mpq and all.idx into the directory being packed, so the second run is
  // the one that finds them there.
  ASSERT_EQ(Tool({"pack", "data/all.mpq", "-C", "data", "."}).status, 0);
  const ToolRun run = Tool({"pack", "data/all.mpq", "-C", "data", ".", "-v"});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;  // 4 members and the summary
  // The loop stops before the fifth line because the summary names the pack itself and would match
  // "all.".
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[i].find("all."), std::string::npos);
  EXPECT_CONTAINS(run.out, Hash("ani\\hero.ani") + "  ");
}

// The pack name hosts pass goes into the header; the pack opens only under it.
TEST_F(PackTree, NameIsThePackNameHostsPass) {
  // build/ does not exist yet, so pack has to create it. The command after << runs just when the
  // assertion fails, to fetch the error text.
  ASSERT_EQ(Tool({"pack", "build/x.mpq", "--name", "game\\x.mpq", "-C", "data", "ani"}).status, 0)
      << Tool({"pack", "build/x.mpq", "--name", "game\\x.mpq", "-C", "data", "ani"}).err;
  ToolRun run = Tool({"verify", "build/x.mpq"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  // Without --name, verify checks against the path as typed. The header holds the hash of
  // game\x.mpq, so build/x.mpq does not match although the files are intact.
  EXPECT_CONTAINS(run.err, "build/x.idx: offset 8: error: companion hash " + Hash("game\\x.mpq") +
                               " is not the hash of the pack name "
                               "'build/x.mpq' (" +
                               Hash("build/x.mpq") + ")");
  // The data file fails as well: its companion hash covers the index file's name, which follows
  // from the pack name.
  EXPECT_CONTAINS(run.err, "build/x.mpq: offset 8: error: companion hash");
  EXPECT_CONTAINS(run.err, "--name");

  run = Tool({"verify", "build/x.mpq", "--name", "game\\x.mpq"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "build/x.mpq: ok, 2 members\n");

  // The same mismatch is a warning for list, which still prints both records and succeeds.
  run = Tool({"list", "build/x.mpq"});
  EXPECT_EQ(run.status, 0);
  EXPECT_CONTAINS(run.err,
                  "build/x.mpq: warning: the pack does not open under the name 'build/x.mpq': it "
                  "was made under another name (give the name hosts pass with --name");
  EXPECT_EQ(Lines(run.out).size(), 2u);
}

TEST_F(PackTree, PackRefusesWhatHostsCouldNotOpen) {
  // Two files whose member paths differ only in letter case have one hash.
  WriteFile(dir_.File("case/Hero.ani"), "a");
  WriteFile(dir_.File("case/hero.ani"), "b");
  // Where file names ignore case, the second write replaces the first and Hero.ani reads "b".
  // There is then one file and no clash, so the block is skipped.
  if (ReadFile(dir_.File("case/Hero.ani")) == "a") {
    const ToolRun run = Tool({"pack", "c.mpq", "-C", "case", "."});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_CONTAINS(run.err, "member 'hero.ani' has the same hash " + Hash("hero.ani") +
                                 " as member 'Hero.ani'");
    EXPECT_CONTAINS(run.err, "nothing written");
    EXPECT_FALSE(FileExists(dir_.File("c.mpq")));
    EXPECT_FALSE(FileExists(dir_.File("c.idx")));
  }

  // A member path of 260 characters.
  const std::string longPath = std::string(200, 'd') + "/" + std::string(59, 'f');
  // 200 + 1 + 59 makes 260, one over the limit. The path is split in two because common file
  // systems cap a single name at 255 bytes.
  WriteFile(dir_.File("long/" + longPath), "x");
  ToolRun run = Tool({"pack", "l.mpq", "-C", "long", "."});
  // Some systems cannot create a path this long; the refusal is expected just where the file
  // exists.
  if (FileExists(dir_.File("long/" + longPath))) {
    EXPECT_EQ(run.status, 1);
    EXPECT_CONTAINS(run.err, "is 260 characters long; hosts can name at most 259");
    EXPECT_FALSE(FileExists(dir_.File("l.mpq")));
  }

  run = Tool({"pack", "m.mpq", "-C", "data", "nothing-here"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_CONTAINS(run.err,
                  "daitool pack: error: nothing-here: no such file or directory under data");

  // data/art does exist, so the refusal comes from leaving the base directory and not from a
  // missing file.
  run = Tool({"pack", "m.mpq", "-C", "data/ani", "../art"});
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.err, "../art: lies outside the base directory data/ani");
  EXPECT_FALSE(FileExists(dir_.File("m.mpq")));
}

// Standard error is no terminal here, so many files give no progress line.
TEST_F(PackTree, NoProgressLineWithoutATerminal) {
  for (int i = 0; i < 40; ++i) WriteFile(dir_.File("many/f" + std::to_string(i)), "x");
  const ToolRun run = Tool({"pack", "many.mpq", "-C", "many", "."});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  EXPECT_CONTAINS(run.out, "many.mpq: 40 members");
}

// ---------------------------------------------------------------------------
// Broken packs

class BrokenPack : public ::testing::Test {
 protected:
  // hostName equals the file name Verify writes, so the pack passes without --name. The index file
  // is a 20-byte header and two 12-byte records: record 0 at offset 20, record 1 at 32, end at 44.
  // The messages expected below use these offsets. In the data file, "BMxx" makes up the last four
  // bytes.
  BrokenPack() {
    pack_.hostName = "hero.mpq";
    pack_.members = {{"ani\\hero.ani", AniText({{"Walk", {"w.bmp"}}})}, {"art\\a.bmp", "BMxx"}};
    pack_.Build();
  }
  // Writes the pack and runs verify on it.
  ToolRun Verify(const std::vector<std::string>& extra = {}) {
    // The bytes are written as they stand, without another Build, so whatever a test has changed
    // in pack_.data or pack_.index reaches the disk.
    pack_.Write(dir_.File("hero.mpq"), dir_.File("hero.idx"));
    std::vector<std::string> args = {"verify", "hero.mpq"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Daitool(args, dir_.path());
  }
  // Stores v with the low byte first: 0x12345678 becomes 78 56 34 12. There is no bounds check, so
  // at + 3 must lie inside the string.
  void Poke32(std::string* bytes, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) (*bytes)[at + i] = static_cast<char>(v >> (8 * i));
  }
  void Poke16(std::string* bytes, std::size_t at, std::uint16_t v) {
    (*bytes)[at] = static_cast<char>(v);
    (*bytes)[at + 1] = static_cast<char>(v >> 8);
  }

  TempDir dir_;
  RawPack pack_;
};

// The baseline for the tests below: since the untouched pack passes, an error they see comes from
// their own change.
TEST_F(BrokenPack, WellMadeRawPackVerifies) {
  const ToolRun run = Verify();
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "hero.mpq: ok, 2 members\n");
}

TEST_F(BrokenPack, EveryHeaderFieldIsChecked) {
  const struct {
    const char* what;
    bool index;  // the index file's header, else the data file's
    std::size_t at;
    std::uint32_t value;
    // Bytes to overwrite: 4, 2 or 1. Any other width would leave the pack as it was, and the case
    // would fail because verify succeeds.
    int width;
    std::string message;
  } cases[] = {
      {"index magic", true, 4, 0x0078, 2,
       "hero.idx: offset 0: error: the header is corrupt: magic is 70 61 63 6B 78 00 00 00, not "
       "\"pack.i\" and a NUL"},
      {"index magic NUL", true, 6, 0x2121, 2,
       "hero.idx: offset 0: error: the header is corrupt: magic is 70 61 63 6B 2E 69 21 21"},
      {"data magic", false, 5, 0x0069, 1,
       "hero.mpq: offset 0: error: the header is corrupt: magic is 70 61 63 6B 2E 69"},
      {"index companion", true, 8, 0x12345678, 4,
       "hero.idx: offset 8: error: companion hash 0x12345678 is not the hash of the pack name "
       "'hero.mpq'"},
      {"data companion", false, 8, 0x12345678, 4,
       "hero.mpq: offset 8: error: companion hash 0x12345678 is not the hash of the index file "
       "name 'hero.idx'"},
      {"index version", true, 12, 1000, 2, "hero.idx: offset 12: error: version 1000, not 1001"},
      {"data version", false, 12, 1002, 2, "hero.mpq: offset 12: error: version 1002, not 1001"},
      {"negative count", true, 16, 0xFFFFFFFF, 4,
       "hero.idx: offset 16: error: member count -1 is negative: hosts find no member at all"},
      {"count beyond the records", true, 16, 3, 4,
       "hero.idx: offset 44: error: the header announces 3 records but the file ends after 2 "
       "whole records"},
  };
  // Each case starts again from this copy, so one field at a time is wrong.
  const RawPack good = pack_;
  for (const auto& c : cases) {
    pack_ = good;
    std::string* bytes = c.index ? &pack_.index : &pack_.data;
    if (c.width == 4) Poke32(bytes, c.at, c.value);
    if (c.width == 2) Poke16(bytes, c.at, static_cast<std::uint16_t>(c.value));
    if (c.width == 1) (*bytes)[c.at] = static_cast<char>(c.value);
    const ToolRun run = Verify();
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
    EXPECT_CONTAINS(run.err, c.message) << c.what;
    // The exact count shows that one bad field does not set off further errors.
    EXPECT_CONTAINS(run.err, "hero.mpq: 1 error\n") << c.what;
  }
  // Bytes verify does not examine: magic offset 7, reserved, the data file's count.
  pack_ = good;
  // The magic case above changes offsets 6 and 7 together and fails because of offset 6; offset 7
  // alone is ignored. This holds for packs without the pair check, as RawPack makes them: where a
  // pair check is present, verify does report mismatches at offsets 7, 14 and 16.
  pack_.index[7] = 'Z';
  Poke16(&pack_.index, 14, 0xBEEF);
  Poke32(&pack_.data, 16, 0xDEADBEEF);
  EXPECT_EQ(Verify().status, 0);
}

TEST_F(BrokenPack, MembersOutsideTheDataFile) {
  const std::uint32_t hash = dai::NameHash("art\\a.bmp");
  // The low two bits of the hash say how far the size is shifted left in the record. With a shift
  // of 2, size 4 is stored as 16.
  const std::uint32_t shift = hash & 3u;
  const std::size_t dataSize = pack_.data.size();
  // offsetCode for a member at offset o of size s: A + (hash & 15) - sizeCode - o.
  auto offsetCode = [&](std::int64_t offset, std::uint32_t size) {
    // Unsigned arithmetic wraps, which is what lets a negative offset be encoded: -8 converts to
    // 0xFFFFFFF8, and subtracting that adds 8 to the code.
    return static_cast<std::uint32_t>(dai::kOffsetAddend + (hash & 15u) - (size << shift) -
                                      static_cast<std::uint32_t>(offset));
  };
  // The first case starts 2 bytes before the end with 4 bytes to read, so it overruns by 2. The
  // second starts before the file, the third inside the header.
  const struct {
    std::int64_t offset;
    std::uint32_t size;
    std::string message;
  } cases[] = {
      {static_cast<std::int64_t>(dataSize) - 2, 4,
       "hero.idx: offset 32: error: record 1 (hash " + Hash("art\\a.bmp") + "): member bytes " +
           std::to_string(dataSize - 2) + " to " + std::to_string(dataSize + 2) +
           " run past the end of the data file (" + std::to_string(dataSize) + " bytes)"},
      {-8, 4, "record 1 (hash " + Hash("art\\a.bmp") + "): member offset -8 is negative"},
      {4, 4, "member at offset 4 lies inside the data file's 20-byte header"},
  };
  for (const auto& c : cases) {
    RawPack broken = pack_;
    broken.SetRecord(1, hash, c.size << shift, offsetCode(c.offset, c.size));
    // Verify writes pack_, so the damaged index is swapped in for the run and swapped out
    // afterwards, leaving pack_ good for the next case.
    pack_.index.swap(broken.index);
    const ToolRun run = Verify();
    pack_.index.swap(broken.index);
    EXPECT_EQ(run.status, 1);
    EXPECT_CONTAINS(run.err, c.message);
  }
  // With names the member is named.
  RawPack broken = pack_;
  broken.SetRecord(1, hash, 4u << shift, offsetCode(-8, 4));
  pack_.index.swap(broken.index);
  WriteFile(dir_.File("names.txt"), "art\\a.bmp\n");
  const ToolRun run = Verify({"--names", "names.txt"});
  EXPECT_CONTAINS(run.err,
                  "record 1 (hash " + Hash("art\\a.bmp") + ", art\\a.bmp): member offset -8");
}

TEST_F(BrokenPack, RepeatedHashes) {
  // Record 1 carries record 0's hash: hosts never reach it.
  const std::uint32_t hash = dai::NameHash("ani\\hero.ani");
  dai::PackIndexRecord r{};
  // Size 4 at the last four bytes is where art\a.bmp really lies, so the record stays in range and
  // the repeated hash is its one fault.
  ASSERT_TRUE(dai::EncodeMemberRecord(hash, 4, pack_.data.size() - 4, &r));
  pack_.SetRecord(1, r.nameHash, r.sizeCode, r.offsetCode);
  ToolRun run = Verify();
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.err, "hero.idx: offset 32: error: record 1 (hash " + Hash("ani\\hero.ani") +
                               ") has the same hash as record 0: hosts only ever find record 0");
  // list shows both records and warns, but succeeds.
  run = Daitool({"list", "hero.mpq"}, dir_.path());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(Lines(run.out).size(), 2u);
  EXPECT_CONTAINS(run.err,
                  "warning: record 1 (hash " + Hash("ani\\hero.ani") + ") has the same hash");
}

TEST_F(BrokenPack, TrailingBytesAreAWarning) {
  // The header still announces two records, so the extra bytes begin at offset 44, right after
  // them. A warning changes neither the exit status nor the "ok" line.
  pack_.index += "junk";
  const ToolRun run = Verify();
  EXPECT_EQ(run.status, 0);
  EXPECT_CONTAINS(run.err,
                  "hero.idx: offset 44: warning: 4 bytes after the last announced record "
                  "are never read");
  EXPECT_EQ(run.out, "hero.mpq: ok, 2 members\n");
}

// The steps build on one another: the data file is removed, then replaced by a short one, and then
// the index file is removed, so their order matters.
TEST_F(BrokenPack, MissingOrShortFiles) {
  pack_.Write(dir_.File("hero.mpq"), dir_.File("hero.idx"));
  std::remove(dir_.File("hero.mpq").c_str());
  ToolRun run = Daitool({"verify", "hero.mpq"}, dir_.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.err, "hero.mpq: error: cannot open the pack's data file");

  // These are the correct first six bytes of the magic, so the complaint has to be about the
  // length and not about a corrupt header.
  WriteFile(dir_.File("hero.mpq"), "pack.m");
  run = Daitool({"verify", "hero.mpq"}, dir_.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.err,
                  "hero.mpq: offset 0: error: the file holds 6 bytes, too few for the "
                  "20-byte header");

  std::remove(dir_.File("hero.idx").c_str());
  run = Daitool({"verify", "hero.mpq"}, dir_.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.err, "hero.idx: error: cannot open the pack's index file");
  run = Daitool({"list", "hero.mpq"}, dir_.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_CONTAINS(run.err, "hero.idx: error: cannot open the pack's index file");
}

TEST_F(BrokenPack, ExtractErrors) {
  // Build has to run again after the new member is added, so that the data and index bytes include
  // it.
  pack_.members.push_back({"..\\escape.txt", "out"});
  pack_.Build();
  pack_.Write(dir_.File("hero.mpq"), dir_.File("hero.idx"));
  // Two of the three requests fail, each with its own message. The run goes on to the last one and
  // still ends with status 1.
  const ToolRun run = Daitool(
      {"extract", "hero.mpq", "nope.ani", "..\\escape.txt", "art\\a.bmp", "-o", "x"}, dir_.path());
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.err, "hero.mpq: error: no member 'nope.ani' (hash " + Hash("nope.ani") + ")");
  EXPECT_CONTAINS(run.err,
                  "member path '..\\escape.txt' is not written: its '..' would leave the "
                  "output directory");
  // From the output directory x, the '..' would lead to this very path.
  EXPECT_FALSE(FileExists(dir_.File("escape.txt")));
  // The members that can be written are.
  EXPECT_EQ(ReadFile(dir_.File("x/art/a.bmp")), "BMxx");
  // Just the member that was written gets an output line; the failures appear on standard error.
  EXPECT_EQ(Lines(run.out).size(), 1u);
}

}  // namespace
}  // namespace dai_tool_test
