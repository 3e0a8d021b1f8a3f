// daitool's reading of a binary index (binary_model.h), which dump, the
// error positions of convert and locate, and the summaries rest on, against
// the library's plain-file reader itself: for every input, the same result
// code, and for a file that reads, the same tables and entries. A file cut
// short gives the model the entries that precede the cut.
#include "binary_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dai/DaiResult.h"
#include "index/index_file.h"
#include "support/binary_index_bytes.h"
#include "support/test_support.h"

namespace {

using Bytes = dai_test::BinaryIndexBytes;
using Image = dai_test::BinaryIndexImage;

Image Sample() { return dai_test::SampleBinaryIndex(); }

// Takes each string by its length, not up to a NUL, so that a record with a NUL inside is compared
// whole.
std::vector<std::string> Strings(const dai::StringTable& t) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < t.Count(); ++i) out.emplace_back(t.Get(i), t.Length(i));
  return out;
}

std::vector<std::string> Texts(const std::vector<daitool::BinString>& strings) {
  std::vector<std::string> out;
  for (const daitool::BinString& s : strings) out.push_back(s.text);
  return out;
}

void ExpectSameEntry(const daitool::BinEntry& model, const dai::IndexEntry& real) {
  EXPECT_EQ(model.frameCount, real.frameCount);
  EXPECT_EQ(model.stemIndex, real.stemIndex);
  EXPECT_EQ(model.firstTail, real.firstTail);
  EXPECT_EQ(model.secondTail, real.secondTail);
  // Stops here when the counts differ, since the loop indexes both lists by the model's count.
  // Only this function returns; the caller goes on with the next entry.
  ASSERT_EQ(model.frames.size(), real.frames.size());
  for (std::size_t k = 0; k < model.frames.size(); ++k) {
    const dai::FrameRef& a = model.frames[k].ref;
    const dai::FrameRef& b = real.frames[k];
    EXPECT_EQ(a.directoryIndex, b.directoryIndex);
    EXPECT_EQ(a.extensionIndex, b.extensionIndex);
    EXPECT_EQ(a.reserved, b.reserved);
    EXPECT_EQ(a.stemIndex, b.stemIndex);
    EXPECT_EQ(a.firstTail, b.firstTail);
    EXPECT_EQ(a.secondTail, b.secondTail);
  }
}

class BinaryModelAgainstReader : public ::testing::Test {
 protected:
  // Reads bytes as the file stem + ".inx" with ReadDai and with the
  // model, and compares; returns the model's reading.
  daitool::BinIndex ExpectAgrees(const std::string& bytes, const std::string& stem) {
    const std::string path = dir_.File(stem + ".inx");
    dai_test::WriteFile(path, bytes);
    dai::CIndexFile file;
    const unsigned long code = file.ReadDai(path.c_str());
    daitool::BinIndex model;
    // The key comes from the same path the reader opens, because the stem of the file name takes
    // part in how frame counts are stored.
    daitool::ParseBinaryIndex(bytes, daitool::FrameCountKeyOf(path), &model);
    EXPECT_EQ(model.code, code);
    if (code == DAI_E_WRONG_VERSION) {
      EXPECT_NE(model.version, 2006u);
    } else if (code != DAI_OK) {
      // A failed reading must say where it stopped, at a position no further than the end of the
      // bytes, and may hold fewer entries than the file announces but not more.
      EXPECT_FALSE(model.truncatedIn.empty());
      EXPECT_LE(model.truncatedAt, bytes.size());
      EXPECT_LE(model.entries.size(), model.entryCount);
    } else {
      EXPECT_TRUE(model.truncatedIn.empty());
      EXPECT_EQ(model.version, 2006u);
      // Every byte must be accounted for, either in the index or after it: "junk" added to a file
      // that reads has to raise this sum by 4.
      EXPECT_EQ(model.end + model.trailing, bytes.size());
      const dai::CompactIndex& real = *file.conversionIndex;
      // The model holds these strings in two shapes, string tables in compact and lists of
      // BinString, and both are held against the reader's tables.
      EXPECT_EQ(Strings(model.compact.directories), Strings(real.directories));
      EXPECT_EQ(Strings(model.compact.extensions), Strings(real.extensions));
      EXPECT_EQ(Strings(model.compact.stems), Strings(real.stems));
      EXPECT_EQ(Texts(model.directories), Strings(real.directories));
      EXPECT_EQ(Texts(model.stems), Strings(real.stems));
      EXPECT_EQ(model.entryCount, real.entries.size());
      EXPECT_EQ(model.entries.size(), real.entries.size());
      // Bounded by both sizes, because the EXPECT above does not end the function when they
      // differ.
      for (std::size_t i = 0; i < model.entries.size() && i < real.entries.size(); ++i) {
        SCOPED_TRACE("entry " + std::to_string(i));
        ExpectSameEntry(model.entries[i], real.entries[i]);
      }
    }
    return model;
  }

  // Lives as long as one test, so repeated calls with the same stem overwrite one file.
  dai_test::TempDir dir_;
};

TEST_F(BinaryModelAgainstReader, TheSampleCutAtEveryLength) {
  const std::string whole = Sample().Build("HERO");
  const daitool::BinIndex all = ExpectAgrees(whole, "hero");
  ASSERT_EQ(all.entries.size(), 4u);
  // Tries every proper prefix, from no bytes to all but the last one; the full length was read
  // above and serves as the yardstick for the entries that survive a cut.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE("cut at " + std::to_string(n));
    const daitool::BinIndex cut = ExpectAgrees(whole.substr(0, n), "hero");
    EXPECT_EQ(cut.code, DAI_E_GENERAL);
    // The complete entries before the cut, as the whole file has them.
    for (std::size_t i = 0; i < cut.entries.size(); ++i) {
      EXPECT_EQ(cut.entries[i].offset, all.entries[i].offset);
      // An entry takes 5 bytes ahead of its frames and each frame 8. One without frames at offset
      // 100 needs n to be at least 105; one whose last frame starts at 105 needs 113. An entry
      // that the cut runs through must not be listed.
      EXPECT_LE(cut.entries[i].frames.empty() ? cut.entries[i].offset + 5
                                              : cut.entries[i].frames.back().offset + 8,
                n);
    }
  }
}

TEST_F(BinaryModelAgainstReader, ChosenFiles) {
  const std::string sample = Sample().Build("HERO");
  Image wrongVersion = Sample();
  wrongVersion.version = 2007;
  Image noEntries = Sample();
  noEntries.entries.clear();
  // The length is given because the literal holds NULs, at which the constructor without a length
  // would stop.
  const std::string head = std::string("KTFILE\0\0", 8) + Bytes().U32(2006).bytes();
  // No row states its result: the reader's own code decides, and the model must give the same. The
  // sample is built for HERO, so the rows under zero and heroes read frame counts with a stem they
  // were not written for. The rows with 65535 directories and 2^32 - 1 entries announce far more
  // than they hold, so a count alone must not be taken as proof that the data is there.
  const struct {
    const char* label;
    std::string bytes;
    std::string stem;
  } cases[] = {
      {"the sample", sample, "hero"},
      {"the sample with its stem in another case", sample, "Hero"},
      {"the sample under another stem", sample, "zero"},
      {"the sample under a longer stem", sample, "heroes"},
      {"trailing bytes", sample + "junk", "hero"},
      {"version 2007", wrongVersion.Build("HERO"), "hero"},
      {"version 2007, cut", wrongVersion.Build("HERO").substr(0, 60), "hero"},
      {"no entries", noEntries.Build("HERO"), "hero"},
      {"empty", "", "hero"},
      {"a record of length 0 and one without its NUL",
       head + Bytes().U16(2).U16(0).U16(3).Raw("abc").U8(0).U16(0).U32(0).bytes(), "hero"},
      {"a NUL inside a record",
       head + Bytes().U16(1).U16(4).Raw(std::string("a\0bc", 4)).U8(0).U16(0).U32(0).bytes(),
       "hero"},
      {"65535 directories, none present", head + Bytes().U16(65535).bytes(), "hero"},
      {"2^32 - 1 entries, one present",
       noEntries.Tables().bytes() + Bytes("")
                                        .U32(0xFFFFFFFFu)
                                        .U8(dai_test::ScrambledCount(0, 0, "HERO"))
                                        .U16(0xFFFE)
                                        .Raw("ab")
                                        .bytes(),
       "hero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    ExpectAgrees(c.bytes, c.stem);
  }
}

}  // namespace
