#include "api/loaded_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "support/counting_allocator.h"

namespace dai {
namespace {

CIndexFile* NewFile(const std::string& dir, const std::string& stem) {
  CIndexFile* file = new (std::nothrow) CIndexFile();
  std::strcpy(file->directory, dir.c_str());
  std::strcpy(file->stem, stem.c_str());
  return file;
}

// Random loads, unloads and clears, checked after each step against a plain
// list: the same files in the same order, and Find answering as the search
// from the newest file does for every identity, loaded or not. Identities are
// drawn from a small set, so that removals meet long probe runs, and include
// ones that differ only in where the directory ends and the stem begins.
TEST(LoadedFilesTest, AgreesWithTheLinearSearch) {
  std::vector<std::pair<std::string, std::string>> identities;
  for (int i = 0; i < 60; ++i) {
    identities.push_back({"DATA\\ANI" + std::to_string(i % 7) + "\\", "HERO" + std::to_string(i)});
  }
  identities.push_back({"AB\\", "C"});
  identities.push_back({"A\\", "BC"});
  identities.push_back({"", "HERO"});
  identities.push_back({"\\", ""});
  std::mt19937 random(18);
  LoadedFiles files;
  std::vector<CIndexFile*> model;
  for (int step = 0; step < 4000; ++step) {
    const auto& id = identities[random() % identities.size()];
    const int action = static_cast<int>(random() % 100);
    if (action < 60) {
      if (files.FindLinear(id.first.c_str(), id.second.c_str()) == nullptr) {
        ASSERT_TRUE(files.Reserve());
        CIndexFile* file = NewFile(id.first, id.second);
        files.Add(file);
        model.push_back(file);
      }
    } else if (action < 99) {
      for (std::size_t i = 0; i < model.size(); ++i) {
        if (model[i]->Matches(id.first.c_str(), id.second.c_str())) {
          model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
          break;
        }
      }
      files.Remove(id.first.c_str(), id.second.c_str());
    } else {
      files.Clear();
      model.clear();
    }
    ASSERT_EQ(files.size(), model.size()) << step;
    for (std::size_t i = 0; i < model.size(); ++i) ASSERT_EQ(files.at(i), model[i]) << step;
    for (const auto& probe : identities) {
      ASSERT_EQ(files.Find(probe.first.c_str(), probe.second.c_str()),
                files.FindLinear(probe.first.c_str(), probe.second.c_str()))
          << step << " " << probe.first << probe.second;
    }
  }
  EXPECT_EQ(files.Find(nullptr, "HERO0"), nullptr);
  EXPECT_EQ(files.Find("DATA\\ANI0\\", nullptr), nullptr);
}

// Finding the oldest of a thousand files compares its identity with a file
// or two, not with every newer one.
TEST(LoadedFilesTest, FindComparesFewFiles) {
  LoadedFiles files;
  const int n = 1000;
  for (int i = 0; i < n; ++i) {
    ASSERT_TRUE(files.Reserve());
    files.Add(NewFile("DATA\\ANI\\", "FILE" + std::to_string(i)));
  }
  const long before = testing::LoadedFileComparisons();
  for (int i = 0; i < n; ++i) {
    const std::string stem = "FILE" + std::to_string(i);
    ASSERT_NE(files.Find("DATA\\ANI\\", stem.c_str()), nullptr) << i;
  }
  EXPECT_EQ(files.Find("DATA\\ANI\\", "ABSENT"), nullptr);
  const long compared = testing::LoadedFileComparisons() - before;
  EXPECT_GE(compared, n);
  EXPECT_LT(compared, 3 * n);
}

// Reserve's allocations may fail: nothing changes, and a later Reserve works.
TEST(LoadedFilesTest, ReserveFailureChangesNothing) {
  LoadedFiles files;
  for (int i = 0; i < 8; ++i) {
    ASSERT_TRUE(files.Reserve());
    files.Add(NewFile("D\\", "S" + std::to_string(i)));
  }
  // The ninth needs a larger list and a larger hash: either may fail.
  for (long k = 1; k <= 2; ++k) {
    dai_test::FailAllocationAt(k);
    EXPECT_FALSE(files.Reserve()) << k;
    dai_test::ResetAllocationFailure();
    ASSERT_EQ(files.size(), 8u);
    for (int i = 0; i < 8; ++i) {
      const std::string stem = "S" + std::to_string(i);
      EXPECT_EQ(files.Find("D\\", stem.c_str()), files.at(static_cast<std::size_t>(i)));
    }
  }
  ASSERT_TRUE(files.Reserve());
  files.Add(NewFile("D\\", "S8"));
  EXPECT_NE(files.Find("D\\", "S8"), nullptr);
}

}  // namespace
}  // namespace dai
