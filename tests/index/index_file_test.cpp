/*
 * Tests CIndexFile, which owns up to three tables, and the string and frame containers those
 * tables are built from. A helper fills all three owners, so that a count of live bytes taken
 * before and after shows whether Clear and destruction release them. The container tests work
 * without an index object: they force allocation failures in the middle of growth, compare an
 * indexed string table with a linear one, and pin the byte layout of a frame record.
 */
#include "index/index_file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "support/counting_allocator.h"

namespace dai {
namespace {

// Fills every table of f with a little content.
void FillAllTables(CIndexFile& f) {
  f.aniTable = MakeOwned<AniTable>();
  FrameList* frames = nullptr;
  // An ASSERT, because a failed Insert may leave frames null for the Append below. It returns from
  // this helper only, and the calling test goes on.
  ASSERT_TRUE(f.aniTable->Insert(1, &frames));
  EXPECT_TRUE(frames->Append("a\\walk0001.bmp"));
  f.lookupIndex = MakeOwned<CompactIndex>();
  EXPECT_TRUE(f.lookupIndex->directories.Append("a\\", 2));
  LookupEntry e;
  e.hash = 7;
  e.frameCount = 3;
  // The block gets room for exactly the 3 frames the entry claims, and Finish runs once both block
  // and entry are in place.
  EXPECT_TRUE(f.lookupIndex->lookup.block.Resize(3 * sizeof(FrameRef)));
  EXPECT_TRUE(f.lookupIndex->lookup.entries.PushBack(e));
  EXPECT_TRUE(f.lookupIndex->lookup.Finish());
  f.conversionIndex = MakeOwned<CompactIndex>();
  EXPECT_TRUE(f.conversionIndex->stems.Append("walk00", 6));
  EXPECT_TRUE(f.conversionIndex->entries.PushBack(IndexEntry()));
}

TEST(CIndexFile, NewObjectIsEmpty) {
  CIndexFile f;
  EXPECT_FALSE(f.aniTable);
  EXPECT_FALSE(f.lookupIndex);
  EXPECT_FALSE(f.conversionIndex);
  EXPECT_EQ(f.errorLine, 0);
}

TEST(CIndexFile, ClearReleasesTablesAndKeepsIdentity) {
  const long long before = dai_test::LiveBytes();
  {
    // The inner scope makes the destructor run before the last byte count, which therefore
    // measures destruction and not Clear.
    CIndexFile f;
    f.Clear();  // on an empty object: harmless
    FillAllTables(f);
    f.errorLine = 12;
    std::strcpy(f.directory, "\\ART\\");
    std::strcpy(f.stem, "HERO");
    EXPECT_GT(dai_test::LiveBytes(), before);
    f.Clear();
    // A second Clear must find nothing left to release and change nothing.
    f.Clear();
    EXPECT_FALSE(f.aniTable);
    EXPECT_FALSE(f.lookupIndex);
    EXPECT_FALSE(f.conversionIndex);
    EXPECT_EQ(f.errorLine, 12);
    EXPECT_STREQ(f.directory, "\\ART\\");
    EXPECT_STREQ(f.stem, "HERO");
    EXPECT_EQ(dai_test::LiveBytes(), before);
    FillAllTables(f);  // usable again; destruction releases it all
  }
  EXPECT_EQ(dai_test::LiveBytes(), before);
}

TEST(CIndexFile, Matches) {
  CIndexFile f;
  std::strcpy(f.directory, "DATA\\ANI\\");
  std::strcpy(f.stem, "HERO");
  EXPECT_TRUE(f.Matches("DATA\\ANI\\", "HERO"));
  EXPECT_FALSE(f.Matches("data\\ani\\", "HERO"));  // exact: callers upper-case
  EXPECT_FALSE(f.Matches("DATA/ANI/", "HERO"));
  EXPECT_FALSE(f.Matches("DATA\\ANI\\", "HERO2"));
  EXPECT_FALSE(f.Matches(nullptr, "HERO"));
  EXPECT_FALSE(f.Matches("DATA\\ANI\\", nullptr));
}

TEST(Tables, PackedStringsKeepOrderAndCutAtNul) {
  PackedStrings s;
  EXPECT_TRUE(s.Append("one"));
  EXPECT_TRUE(s.Append("", 0));
  // The length passed, 4, covers a NUL in the middle. Storage stops there, so the string is "tw"
  // and its Length is 2, not 4.
  EXPECT_TRUE(s.Append("tw\0o", 4));
  ASSERT_EQ(s.Count(), 3u);
  EXPECT_STREQ(s.Get(0), "one");
  EXPECT_STREQ(s.Get(1), "");
  EXPECT_STREQ(s.Get(2), "tw");
  EXPECT_EQ(s.Length(0), 3u);
  EXPECT_EQ(s.Length(1), 0u);
  EXPECT_EQ(s.Length(2), 2u);
  EXPECT_EQ(s.Get(3), nullptr);
}

TEST(Tables, PackedStringsAppendFailureLeavesSequenceUnchanged) {
  // k picks which allocation after the first string fails. Each append adds 35 characters, so 500
  // of them must make the block grow often enough to reach even the ninth allocation.
  for (long k = 1; k < 10; ++k) {
    PackedStrings s;
    EXPECT_TRUE(s.Append("first"));
    dai_test::FailAllocationAt(k);
    bool failed = false;
    for (int i = 0; i < 500 && !failed; ++i) {
      failed = !s.Append("another string that grows the block");
    }
    // Switched off before the checks, since building a failure message may allocate too.
    dai_test::ResetAllocationFailure();
    ASSERT_TRUE(failed) << k;
    for (std::size_t i = 1; i < s.Count(); ++i) {
      EXPECT_STREQ(s.Get(i), "another string that grows the block") << k;
    }
    EXPECT_STREQ(s.Get(0), "first");
  }
}

TEST(Tables, StringTableIndexFindsFirstEqualLikeLinearSearch) {
  StringTable linear;
  StringTable indexed;
  EXPECT_TRUE(indexed.EnableIndex());
  const char* words[] = {"a\\", "b\\", "A\\", "a/", "a\\", "", "b\\", "", "c"};
  for (const char* w : words) {
    EXPECT_TRUE(linear.Append(w, std::strlen(w)));
    EXPECT_TRUE(indexed.Append(w, std::strlen(w)));
  }
  // Adds 700 different names, each at least twice, to the 9 words above. "dir5\" first lands at
  // position 9 + 5 = 14, and later copies must not replace that answer; "dir700\" is never added.
  for (int i = 0; i < 2000; ++i) {
    std::string w = "dir" + std::to_string(i % 700) + "\\";
    EXPECT_TRUE(linear.Append(w.data(), w.size()));
    EXPECT_TRUE(indexed.Append(w.data(), w.size()));
  }
  const char* probes[] = {"a\\", "b\\", "A\\",    "a/",       "",
                          "c",   "d",   "dir5\\", "dir699\\", "dir700\\"};
  for (const char* p : probes) {
    EXPECT_EQ(indexed.Find(p, std::strlen(p)), linear.Find(p, std::strlen(p))) << p;
  }
  // Fixed answers, so that two tables agreeing on a wrong position would still fail. "a\" is at 0
  // and 4 and the empty string at 5 and 7; the first one counts.
  EXPECT_EQ(indexed.Find("a\\", 2), 0);
  EXPECT_EQ(indexed.Find("", 0), 5);
  EXPECT_EQ(indexed.Find("zz", 2), -1);
}

TEST(Tables, FrameRefBlockCodingIsTheFileLayout) {
  // Two records of 8 bytes each, with 16-bit values low byte first: 0x34, 0x12 reads as 0x1234.
  // The order is directory, extension, reserved, stem, then the two tails.
  const unsigned char bytes[16] = {0x34, 0x12, 0x07, 0xEE, 0xFE, 0xFF, 'x', 'y',
                                   0x01, 0x00, 0x00, 0x00, 0x02, 0x00, 'a', 'b'};
  FrameRef refs[2];
  DecodeFrameRefs(bytes, 2, refs);
  EXPECT_EQ(refs[0].directoryIndex, 0x1234);
  EXPECT_EQ(refs[0].extensionIndex, 7);
  EXPECT_EQ(refs[0].reserved, 0xEE);
  EXPECT_EQ(refs[0].stemIndex, 0xFFFE);
  EXPECT_EQ(refs[0].firstTail, 'x');
  EXPECT_EQ(refs[0].secondTail, 'y');
  EXPECT_EQ(refs[1].directoryIndex, 1);
  EXPECT_EQ(refs[1].stemIndex, 2);
  unsigned char back[16];
  EncodeFrameRefs(refs, 2, back);
  // Comparing all 16 bytes also proves that the reserved byte 0xEE survives the round trip.
  EXPECT_EQ(std::memcmp(back, bytes, 16), 0);
}

}  // namespace
}  // namespace dai
