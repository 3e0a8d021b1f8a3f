// The plain-file reader's report of a binary index, field by field: the calls
// and their offsets on a file laid out by hand, where a cut-short reading
// says it stopped, and the walk over a file.
#include "index/binary_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "dai/DaiResult.h"
#include "index/tables.h"
#include "support/binary_index_bytes.h"
#include "support/counting_allocator.h"
#include "support/fault_env.h"
#include "support/fault_loop.h"
#include "support/test_support.h"

namespace dai {
namespace {

using Bytes = dai_test::BinaryIndexBytes;

const char* TableName(BinaryTable t) {
  switch (t) {
    case BinaryTable::kDirectories:
      return "dir";
    case BinaryTable::kExtensions:
      return "ext";
    case BinaryTable::kStems:
      return "stem";
  }
  return "?";
}

const char* FieldName(BinaryField f) {
  switch (f) {
    case BinaryField::kMagic:
      return "magic";
    case BinaryField::kVersion:
      return "version";
    case BinaryField::kTableCount:
      return "table count";
    case BinaryField::kStringLength:
      return "string length";
    case BinaryField::kStringText:
      return "string text";
    case BinaryField::kEntryCount:
      return "entry count";
    case BinaryField::kFrameCount:
      return "frame count";
    case BinaryField::kStemIndex:
      return "stem index";
    case BinaryField::kTails:
      return "tails";
    case BinaryField::kFrameRef:
      return "frame ref";
  }
  return "?";
}

// One line per call, and the offset where each field that a call reports
// begins, with the field's name as RanOut would give it.
class Recorder final : public BinaryReadObserver {
 public:
  void Header(const unsigned char* magic, std::uint32_t version) override {
    Add("header " + std::string(reinterpret_cast<const char*>(magic), 6) + " " +
        std::to_string(version));
    Field(0, "magic");
    Field(8, "version");
  }
  void TableCount(BinaryTable table, std::uint64_t offset, std::uint32_t count) override {
    Add(std::string(TableName(table)) + " count @" + std::to_string(offset) + " " +
        std::to_string(count));
    Field(offset, "table count");
  }
  void String(BinaryTable table, std::uint32_t index, std::uint64_t offset, std::uint16_t length,
              const char* bytes) override {
    Add(std::string(TableName(table)) + " " + std::to_string(index) + " @" +
        std::to_string(offset) + " length " + std::to_string(length) + " '" +
        std::string(bytes, length) + "'");
    Field(offset, "string length");
    if (length != 0) Field(offset + 2, "string text");
  }
  void EntryCount(std::uint64_t offset, std::uint32_t count) override {
    Add("entries @" + std::to_string(offset) + " " + std::to_string(count));
    Field(offset, "entry count");
  }
  void FrameCount(std::uint32_t ordinal, std::uint64_t offset, std::uint8_t stored,
                  std::uint8_t count) override {
    Add("entry " + std::to_string(ordinal) + " @" + std::to_string(offset) + " stored " +
        std::to_string(stored) + " frames " + std::to_string(count));
    Field(offset, "frame count");
    entryAt_ = offset;
  }
  void EntryHead(std::uint32_t ordinal, const IndexEntry& e) override {
    Add("head " + std::to_string(ordinal) + " stem " + std::to_string(e.stemIndex) + " " +
        e.firstTail + e.secondTail);
    Field(entryAt_ + 1, "stem index");
    Field(entryAt_ + 3, "tails");
  }
  void Frames(std::uint32_t ordinal, std::uint64_t offset, const FrameRef* refs,
              std::size_t count) override {
    std::string line = "frames " + std::to_string(ordinal) + " @" + std::to_string(offset);
    for (std::size_t k = 0; k < count; ++k) {
      line += " " + std::to_string(refs[k].directoryIndex) + "/" +
              std::to_string(refs[k].extensionIndex) + "/" + std::to_string(refs[k].stemIndex) +
              refs[k].firstTail + refs[k].secondTail;
      Field(offset + 8 * k, "frame ref");
    }
    Add(line);
  }
  void RanOut(BinaryField field, BinaryTable table, std::uint32_t index,
              std::uint64_t offset) override {
    ranOutField = FieldName(field);
    ranOutAt = offset;
    std::string line = std::string("ran out in ") + FieldName(field);
    if (field == BinaryField::kTableCount || field == BinaryField::kStringLength ||
        field == BinaryField::kStringText) {
      line += std::string(" of ") + TableName(table);
    }
    Add(line + " " + std::to_string(index) + " @" + std::to_string(offset));
  }
  void End(std::uint64_t end) override { Add("end @" + std::to_string(end)); }

  std::vector<std::string> lines;
  std::map<std::uint64_t, std::string> fields;  // offset -> the field starting there
  std::string ranOutField;
  std::uint64_t ranOutAt = 0;

 private:
  void Add(const std::string& line) { lines.push_back(line); }
  void Field(std::uint64_t offset, const char* name) { fields[offset] = name; }
  std::uint64_t entryAt_ = 0;
};

unsigned long Report(const std::string& bytes, const std::string& key, Recorder* r,
                     BinaryReportOptions options = BinaryReportOptions()) {
  CompactIndex tables;
  return ReportDaiBytes(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                        key.c_str(), &tables, r, options);
}

// A file laid out by hand: one directory, one extension, one stem; "walk"
// (stem "wa" + 'l' 'k') with one frame, then "x" (a one-character name)
// without frames.
std::string Small(std::uint32_t version = 2006) {
  return Bytes("HERO", version)
      .Table({"a\\"})
      .Table({".bmp"}, true)
      .Table({"wa"})
      .EntryCount(2)
      .Entry(0, 0, 'l', 'k', {{0, 0, 0, 'l', 'k'}})
      .Entry(1, 0xFFFF, 'x', '\0', {})
      .bytes();
}

TEST(BinaryReport, TellsEachFieldWithItsOffsetInFileOrder) {
  Recorder r;
  const std::string bytes = Small();
  ASSERT_EQ(bytes.size(), 56u);
  EXPECT_EQ(Report(bytes, "hero", &r), DAI_OK);
  const std::string nul(1, '\0');
  const std::vector<std::string> expected = {
      "header KTFILE 2006",
      "dir count @12 1",
      "dir 0 @14 length 3 'a\\" + nul + "'",
      "ext count @19 1",
      "ext 0 @20 length 5 '.bmp" + nul + "'",
      "stem count @27 1",
      "stem 0 @29 length 3 'wa" + nul + "'",
      "entries @34 2",
      "entry 0 @38 stored " + std::to_string(dai_test::ScrambledCount(1, 0, "HERO")) + " frames 1",
      "head 0 stem 0 lk",
      "frames 0 @43 0/0/0lk",
      "entry 1 @51 stored " + std::to_string(dai_test::ScrambledCount(0, 1, "HERO")) + " frames 0",
      "head 1 stem 65535 x" + nul,
      "frames 1 @56",
      "end @56",
  };
  EXPECT_EQ(r.lines, expected);
}

// Cut at every length, a reading tells the same calls as the whole file's up
// to where the data ends, then where it ran out: at the start of the last
// field that begins at or before the cut, and no further call. The fixture
// has an empty string, a record of length 0, a record without its NUL, an
// entry whose frames run over the cut and a key that differs by entry.
TEST(BinaryReport, ACutReadingStopsAtTheFieldTheDataEndsIn) {
  const std::string bytes =
      Bytes("HERO")
          .Table({"", "art\\"})
          .U8(2)
          .U16(0)
          .U16(3)
          .Raw(".bm")
          .Table({"wa", "ru"})
          .EntryCount(3)
          .Entry(0, 0, 'l', 'k', {{1, 0, 1, 'n', '1'}, {1, 1, 0xFFFE, 'a', 'b'}})
          .Entry(1, 0xFFFE, 'o', 'k', {})
          .Entry(2, 1, 'n', 's', {{0, 1, 0xFFFF, 'z', 0}})
          .bytes();
  Recorder whole;
  ASSERT_EQ(Report(bytes, "hero", &whole), DAI_OK);
  ASSERT_EQ(whole.lines.back(), "end @" + std::to_string(bytes.size()));
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    Recorder cut;
    ASSERT_EQ(Report(bytes.substr(0, n), "hero", &cut), DAI_E_GENERAL);
    ASSERT_FALSE(cut.lines.empty());
    ASSERT_EQ(cut.lines.back().rfind("ran out in ", 0), 0u) << cut.lines.back();
    const std::vector<std::string> before(cut.lines.begin(), cut.lines.end() - 1);
    ASSERT_LE(before.size(), whole.lines.size());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), whole.lines.begin()));
    auto field = whole.fields.upper_bound(n);
    ASSERT_NE(field, whole.fields.begin());
    --field;
    EXPECT_EQ(cut.ranOutAt, field->first);
    EXPECT_EQ(cut.ranOutField, field->second);
  }
}

TEST(BinaryReport, AWrongVersionStopsAfterTheHeaderUnlessAskedToGoOn) {
  Recorder good;
  ASSERT_EQ(Report(Small(), "hero", &good), DAI_OK);
  for (std::uint32_t version : {2005u, 2007u, 0u}) {
    SCOPED_TRACE(version);
    Recorder stops;
    EXPECT_EQ(Report(Small(version), "hero", &stops), DAI_E_WRONG_VERSION);
    EXPECT_EQ(stops.lines, std::vector<std::string>{"header KTFILE " + std::to_string(version)});

    BinaryReportOptions on;
    on.pastWrongVersion = true;
    Recorder goes;
    EXPECT_EQ(Report(Small(version), "hero", &goes, on), DAI_E_WRONG_VERSION);
    ASSERT_EQ(goes.lines.size(), good.lines.size());
    EXPECT_TRUE(std::equal(goes.lines.begin() + 1, goes.lines.end(), good.lines.begin() + 1));

    // Cut short as well: still 11, and where it ran out.
    Recorder cut;
    EXPECT_EQ(Report(Small(version).substr(0, 40), "hero", &cut, on), DAI_E_WRONG_VERSION);
    EXPECT_EQ(cut.lines.back(), "ran out in stem index 0 @39");
  }
}

TEST(BinaryReport, FrameCountsComeUnscrambledWithTheKeyGiven) {
  // Under another key the first entry's count is misread, and the bytes
  // after it run out.
  Recorder other;
  EXPECT_EQ(Report(Small(), "zero", &other), DAI_E_GENERAL);
  // 1 ^ 'H' ^ 'Z' = 19 frames, of which the 17 bytes after the count byte
  // hold the head and one record.
  ASSERT_GT(other.lines.size(), 8u);
  EXPECT_EQ(other.lines[8], "entry 0 @38 stored " +
                                std::to_string(dai_test::ScrambledCount(1, 0, "HERO")) +
                                " frames 19");
  EXPECT_EQ(other.lines.back(), "ran out in frame ref 0 @51");
  // The key is upper-cased: "Hero" reads as "HERO" does.
  Recorder upper;
  Recorder mixed;
  EXPECT_EQ(Report(Small(), "HERO", &upper), DAI_OK);
  EXPECT_EQ(Report(Small(), "Hero", &mixed), DAI_OK);
  EXPECT_EQ(upper.lines, mixed.lines);
}

TEST(BinaryReport, TheFileWalkTellsWhatTheBytesWalkTells) {
  dai_test::TempDir dir;
  const std::string path = dir.File("hero.inx");
  dai_test::WriteFile(path, Small());
  Recorder bytes;
  Recorder file;
  ASSERT_EQ(Report(Small(), "hero", &bytes), DAI_OK);
  CompactIndex tables;
  ASSERT_EQ(ReportDaiFile(path.c_str(), "hero", &tables, &file), DAI_OK);
  EXPECT_EQ(file.lines, bytes.lines);
  ASSERT_EQ(tables.stems.Count(), 1u);
  EXPECT_STREQ(tables.stems.Get(0), "wa");
  EXPECT_EQ(tables.entries.size(), 0u);  // no entry is kept

  CompactIndex none;
  Recorder missing;
  EXPECT_EQ(ReportDaiFile(dir.File("none.inx").c_str(), "none", &none, &missing),
            DAI_E_CANNOT_OPEN);
  EXPECT_TRUE(missing.lines.empty());
}

// A walk that stops after the entry count reads the file's first block and
// no more, however many entries follow; a failed read gives 5.
TEST(BinaryReport, StoppingAfterTheEntryCountReadsNoFurther) {
  dai_test::TempDir dir;
  const std::string path = dir.File("big.inx");
  Bytes big("BIG");
  big.Table({"d\\"}).Table({".e"}, true).Table({}).EntryCount(2000);
  std::vector<Bytes::Frame> frames(20, Bytes::Frame{0, 0, 0xFFFF, 'f', 0});
  for (std::uint32_t i = 0; i < 2000; ++i) big.Entry(i, 0xFFFF, 'e', 0, frames);
  ASSERT_GT(big.bytes().size(), 300000u);
  dai_test::WriteFile(path, big.bytes());
  BinaryReportOptions stop;
  stop.stopAfterEntryCount = true;
  Recorder r;
  const long reads = dai_test::ForEachFault(
      dai_test::Fault::kFailingRead, [&] { r = Recorder(); },
      [&] {
        CompactIndex tables;
        return ReportDaiFile(path.c_str(), "big", &tables, &r, stop);
      },
      [&](bool faulted, unsigned long code) {
        if (faulted) {
          EXPECT_EQ(code, DAI_E_CANNOT_OPEN);
          ASSERT_FALSE(r.lines.empty());
          EXPECT_EQ(r.lines.back().rfind("ran out in ", 0), 0u);
          return;
        }
        EXPECT_EQ(code, DAI_OK);
        ASSERT_FALSE(r.lines.empty());
        EXPECT_EQ(r.lines.back(),
                  "entries @" + std::to_string(big.bytes().size() - 2000 * 165 - 4) + " 2000");
      });
  EXPECT_EQ(reads, 1);
}

TEST(BinaryReport, EveryAllocationFailureGivesCode2) {
  const std::string bytes = Small();
  Recorder whole;
  ASSERT_EQ(Report(bytes, "hero", &whole), DAI_OK);
  const long failed = dai_test::ForEachFault(
      dai_test::Fault::kAllocation, [] {},
      [&] {
        Recorder r;
        return Report(bytes, "hero", &r);
      },
      [&](bool reached, unsigned long code) { EXPECT_EQ(code, reached ? DAI_E_GENERAL : DAI_OK); });
  EXPECT_GT(failed, 0);
}

}  // namespace
}  // namespace dai
