// AniTable: the hash from name hash to section agrees with the plain search
// over the entries and with a model of the sections in file order (the last
// section of a name hash answers), finds a section with a probe or two, and
// keeps its entries when an allocation fails.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <new>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "hash/name_hash.h"
#include "index/tables.h"
#include "support/counting_allocator.h"

namespace dai {
namespace {

struct Section {
  std::uint32_t hash;
  std::string frame;
};

// The sections into a table as the text loader puts them: each one's entry
// cleared and given its frame.
void Fill(AniTable* table, const std::vector<Section>& sections) {
  for (const Section& s : sections) {
    FrameList* found = nullptr;
    ASSERT_TRUE(table->Insert(s.hash, &found));
    FrameList& frames = *found;
    frames.Clear();
    EXPECT_TRUE(frames.Append(s.frame.c_str()));
  }
}

// The frame each hash answers with: that of the last section with it.
std::map<std::uint32_t, std::string> Model(const std::vector<Section>& sections) {
  std::map<std::uint32_t, std::string> model;
  for (const Section& s : sections) model[s.hash] = s.frame;
  return model;
}

std::string FrameOf(const FrameList* frames) {
  if (frames == nullptr) return "(none)";
  EXPECT_EQ(frames->Count(), 1u);
  return frames->Count() == 1 ? frames->Get(0) : "(bad)";
}

void ExpectAgrees(const AniTable& table, const std::vector<Section>& sections,
                  const std::vector<std::uint32_t>& absent, const std::string& what) {
  const std::map<std::uint32_t, std::string> model = Model(sections);
  ASSERT_EQ(table.size(), model.size()) << what;
  // One entry per hash, in the order the hashes first appeared.
  std::vector<std::uint32_t> order;
  std::set<std::uint32_t> seen;
  for (const Section& s : sections) {
    if (seen.insert(s.hash).second) order.push_back(s.hash);
  }
  std::size_t i = 0;
  for (const AniEntry& entry : table) {
    ASSERT_LT(i, order.size()) << what;
    EXPECT_EQ(entry.hash, order[i++]) << what;
  }
  for (const auto& m : model) {
    EXPECT_EQ(table.Find(m.first), table.FindLinear(m.first)) << what << " " << m.first;
    EXPECT_EQ(FrameOf(table.Find(m.first)), m.second) << what << " " << m.first;
  }
  for (std::uint32_t h : absent) {
    if (model.count(h) != 0) continue;
    EXPECT_EQ(table.Find(h), nullptr) << what << " " << h;
    EXPECT_EQ(table.FindLinear(h), nullptr) << what << " " << h;
  }
}

std::vector<Section> Numbered(const std::vector<std::uint32_t>& hashes) {
  std::vector<Section> out;
  for (std::size_t i = 0; i < hashes.size(); ++i) {
    out.push_back({hashes[i], "f" + std::to_string(i) + ".bmp"});
  }
  return out;
}

TEST(AniTableTest, AgreesWithThePlainSearchAndTheModel) {
  struct Case {
    const char* what;
    std::vector<Section> sections;
  };
  std::vector<Case> cases;
  cases.push_back({"empty", {}});
  cases.push_back({"one section", Numbered({7})});
  cases.push_back({"hash 0 and the largest hash", Numbered({0, 0xFFFFFFFFu})});
  cases.push_back(
      {"a repeated name hash: the last section answers", Numbered({5, 9, 5, 12, 9, 5})});
  cases.push_back({"the same name three times",
                   {{NameHash("walking"), "a.bmp"},
                    {NameHash("running"), "r.bmp"},
                    {NameHash("walking"), "b.bmp"},
                    {NameHash("walking"), "c.bmp"}}});
  // Hashes that differ only in their high or only in their low bits meet in
  // long probe runs whichever bits the slot is taken from.
  std::vector<std::uint32_t> high, low;
  for (std::uint32_t i = 0; i < 300; ++i) {
    high.push_back(i << 20);
    low.push_back(0xABC00000u | i);
  }
  cases.push_back({"hashes differing in their high bits", Numbered(high)});
  cases.push_back({"hashes differing in their low bits", Numbered(low)});
  std::vector<std::uint32_t> many;
  std::mt19937 random(20);
  for (int i = 0; i < 20000; ++i) many.push_back(static_cast<std::uint32_t>(random()));
  // Repeats of earlier hashes among them, after the table has grown.
  for (int i = 0; i < 2000; ++i) many.push_back(many[static_cast<std::size_t>(random() % 20000)]);
  cases.push_back({"many sections with repeats", Numbered(many)});
  std::vector<std::uint32_t> names;
  for (int i = 0; i < 5000; ++i) names.push_back(NameHash(("anim" + std::to_string(i)).c_str()));
  cases.push_back({"many section names", Numbered(names)});
  // Distinct section names that hash alike, each pair among other names.
  std::map<std::uint32_t, std::string> firstOf;
  std::vector<Section> alike;
  for (int i = 0; i < 100000 && alike.size() < 40; ++i) {
    const std::string name = "section" + std::to_string(i);
    const auto it = firstOf.emplace(NameHash(name.c_str()), name).first;
    if (it->second == name) continue;
    alike.push_back({it->first, it->second + ".bmp"});
    alike.push_back({NameHash(("other" + std::to_string(i)).c_str()), "o.bmp"});
    alike.push_back({it->first, name + ".bmp"});
  }
  EXPECT_FALSE(alike.empty());
  cases.push_back({"distinct names that hash alike", alike});

  std::vector<std::uint32_t> absent = {0, 1, 2, 0xFFFFFFFFu, 0x80000000u, NameHash("absent")};
  for (int i = 0; i < 1000; ++i) absent.push_back(static_cast<std::uint32_t>(random()));
  for (std::uint32_t i = 0; i < 400; ++i) absent.push_back(i << 20);
  for (const Case& c : cases) {
    AniTable table;
    Fill(&table, c.sections);
    ExpectAgrees(table, c.sections, absent, c.what);
    table.Clear();
    EXPECT_TRUE(table.empty()) << c.what;
    EXPECT_EQ(table.Find(c.sections.empty() ? 0 : c.sections[0].hash), nullptr) << c.what;
    // A cleared table fills again.
    Fill(&table, c.sections);
    ExpectAgrees(table, c.sections, absent, std::string(c.what) + " after Clear");
  }
}

// Finding each of 100,000 sections compares a hash or two, not every entry
// before it.
TEST(AniTableTest, FindComparesFewEntries) {
  AniTable table;
  const int n = 100000;
  std::vector<std::uint32_t> hashes;
  for (int i = 0; i < n; ++i) {
    hashes.push_back(NameHash(("section" + std::to_string(i)).c_str()));
    FrameList* frames = nullptr;
    ASSERT_TRUE(table.Insert(hashes.back(), &frames));
    ASSERT_TRUE(frames->Append("f.bmp"));
  }
  const long before = testing::AniEntriesExamined();
  for (std::uint32_t h : hashes) ASSERT_NE(table.Find(h), nullptr) << h;
  const long compared = testing::AniEntriesExamined() - before;
  EXPECT_GE(compared, n);
  EXPECT_LT(compared, 3L * n);
}

// Insert may fail at any of its allocations: the table keeps its entries,
// each found as before, and takes the section on a later try.
TEST(AniTableTest, AllocationFailureKeepsTheEntries) {
  for (int existing : {0, 1, 8, 15, 16, 100}) {
    AniTable table;
    std::vector<Section> sections = Numbered({});
    for (int i = 0; i < existing; ++i) {
      sections.push_back({NameHash(("s" + std::to_string(i)).c_str()), "f.bmp"});
    }
    Fill(&table, sections);
    const std::uint32_t added = NameHash("added");
    bool failedOnce = false;
    for (long k = 1;; ++k) {
      dai_test::FailAllocationAt(k);
      FrameList* frames = nullptr;
      const bool failed = !table.Insert(added, &frames);
      const bool reached = dai_test::AllocationFailureReached();
      dai_test::ResetAllocationFailure();
      if (!failed) {
        EXPECT_FALSE(reached) << existing << " " << k;
        break;
      }
      failedOnce = true;
      ExpectAgrees(table, sections, {added}, "after a failure");
      ASSERT_LT(k, 10) << existing;
    }
    // The table grows at 0, 8 and 16 entries (the hash, the entries or both).
    if (existing == 0 || existing == 8 || existing == 16) {
      EXPECT_TRUE(failedOnce) << existing;
    }
    sections.push_back({added, ""});
    ASSERT_NE(table.Find(added), nullptr);
    EXPECT_EQ(table.Find(added)->Count(), 0u);
    EXPECT_EQ(table.size(), sections.size());
  }
}

}  // namespace
}  // namespace dai
