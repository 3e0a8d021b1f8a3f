#include "pack/member_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "pack/pack_format.h"
#include "support/counting_allocator.h"

namespace dai {
namespace {

std::vector<unsigned char> Records(const std::vector<PackIndexRecord>& records) {
  std::vector<unsigned char> bytes(records.size() * kPackRecordSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    EncodePackRecord(records[i], bytes.data() + i * kPackRecordSize);
  }
  return bytes;
}

// Fills table with bytes as a pack open does, and hashes it if build is set.
void Fill(MemberTable* table, const std::vector<unsigned char>& bytes, bool build) {
  const std::size_t count = bytes.size() / kPackRecordSize;
  unsigned char* room = nullptr;
  ASSERT_TRUE(table->Allocate(count, &room));
  if (!bytes.empty()) std::memcpy(room, bytes.data(), bytes.size());
  table->SetCount(count);
  if (build) {
    ASSERT_TRUE(table->Build());
  }
}

bool SameRecord(const PackIndexRecord& a, const PackIndexRecord& b) {
  return a.nameHash == b.nameHash && a.sizeCode == b.sizeCode && a.offsetCode == b.offsetCode;
}

// The table answers every look-up as the search from the first record does:
// on records with many repeated hashes (the first one wins), hashes that
// differ only in the bits the hash ignores, and hashes not present.
TEST(MemberTableTest, AgreesWithTheLinearSearch) {
  struct Case {
    const char* what;
    std::size_t count;
    std::uint32_t distinct;  // hashes are drawn from this many values
    std::uint32_t stride;    // ...spaced this far apart
  } cases[] = {
      {"empty", 0, 1, 1},
      {"one record", 1, 1, 1},
      {"all the same hash", 50, 1, 1},
      {"a few hashes, many repeats", 500, 7, 1},
      {"hashes a slot's width apart", 2000, 300, 1u << 20},
      {"mostly distinct", 20000, 0xFFFFFFFFu, 1},
  };
  std::mt19937 random(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<PackIndexRecord> records;
    std::uniform_int_distribution<std::uint32_t> pick(0, c.distinct - 1);
    for (std::size_t i = 0; i < c.count; ++i) {
      records.push_back({pick(random) * c.stride, static_cast<std::uint32_t>(i),
                         static_cast<std::uint32_t>(random())});
    }
    const std::vector<unsigned char> bytes = Records(records);
    std::vector<std::uint32_t> probes;
    for (const PackIndexRecord& r : records) probes.push_back(r.nameHash);
    for (int i = 0; i < 200; ++i) probes.push_back(random());  // mostly absent
    probes.push_back(c.stride * c.distinct);                   // absent

    for (bool build : {false, true}) {
      SCOPED_TRACE(build ? "hashed" : "not hashed");
      MemberTable table;
      Fill(&table, bytes, build);
      EXPECT_EQ(table.built(), build);
      for (std::uint32_t hash : probes) {
        PackIndexRecord want{1, 2, 3};
        PackIndexRecord got{4, 5, 6};
        const bool wanted = FindRecordLinear(bytes.data(), c.count, hash, &want);
        ASSERT_EQ(table.Find(hash, &got), wanted) << hash;
        if (wanted) {
          EXPECT_TRUE(SameRecord(got, want)) << hash;
        } else {
          EXPECT_EQ(got.nameHash, 4u);  // untouched
        }
      }
    }
  }
}

// Only the records that were read count, whatever room was allocated.
TEST(MemberTableTest, OnlyTheRecordsReadCount) {
  const std::vector<unsigned char> bytes = Records({{10, 1, 1}, {20, 2, 2}, {30, 3, 3}});
  MemberTable table;
  unsigned char* room = nullptr;
  ASSERT_TRUE(table.Allocate(3, &room));
  std::memcpy(room, bytes.data(), bytes.size());
  table.SetCount(2);
  ASSERT_TRUE(table.Build());
  PackIndexRecord found;
  EXPECT_TRUE(table.Find(20, &found));
  EXPECT_EQ(found.sizeCode, 2u);
  EXPECT_FALSE(table.Find(30, &found));
}

// Once hashed, a look-up compares one record or two, not all of them: a
// table that still searched one by one would compare about n/2 per look-up.
TEST(MemberTableTest, HashedLookUpsCompareFewRecords) {
  const std::size_t n = 100000;
  std::vector<PackIndexRecord> records;
  std::mt19937 random(7);
  for (std::size_t i = 0; i < n; ++i)
    records.push_back({static_cast<std::uint32_t>(random()), 0, 0});
  const std::vector<unsigned char> bytes = Records(records);
  MemberTable table;
  Fill(&table, bytes, true);
  const long before = testing::MemberRecordsExamined();
  PackIndexRecord found;
  for (const PackIndexRecord& r : records) ASSERT_TRUE(table.Find(r.nameHash, &found));
  const long examined = testing::MemberRecordsExamined() - before;
  EXPECT_GE(examined, static_cast<long>(n));
  EXPECT_LT(examined, static_cast<long>(3 * n));
}

// The two allocations may fail: Allocate then gives false and an empty
// table, Build false and a table still searched (and still right).
TEST(MemberTableTest, AllocationFailures) {
  const std::vector<unsigned char> bytes = Records({{10, 1, 1}, {10, 2, 2}});
  MemberTable table;
  Fill(&table, bytes, false);
  unsigned char* room = nullptr;
  dai_test::FailAllocationAt(1);
  EXPECT_FALSE(table.Allocate(2, &room));
  dai_test::ResetAllocationFailure();
  EXPECT_EQ(room, nullptr);
  EXPECT_EQ(table.count(), 0u);
  PackIndexRecord found;
  EXPECT_FALSE(table.Find(10, &found));

  Fill(&table, bytes, false);
  dai_test::FailAllocationAt(1);
  EXPECT_FALSE(table.Build());
  dai_test::ResetAllocationFailure();
  EXPECT_FALSE(table.built());
  ASSERT_TRUE(table.Find(10, &found));
  EXPECT_EQ(found.sizeCode, 1u);
  ASSERT_TRUE(table.Build());
  ASSERT_TRUE(table.Find(10, &found));
  EXPECT_EQ(found.sizeCode, 1u);
}

}  // namespace
}  // namespace dai
