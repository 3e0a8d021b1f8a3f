/*
 * Exercises a frame set only through its interface, from ordinary inserts to allocation failures.
 * Each test creates its own set, inserts names, and reads them back by count and index. The set
 * must keep its own copy of each name at a stable address, in insertion order, and answer null for
 * an index outside 0 to count - 1. The last test arms a failure at a chosen allocation before an
 * insert and disarms it afterwards, so that the same set can then be checked and reused.
 */
#include "api/frame_set.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/counting_allocator.h"

namespace dai {
namespace {

std::unique_ptr<IFrameSet> NewSet() { return std::unique_ptr<IFrameSet>(IFrameSet::CreateNew()); }

TEST(FrameSet, InsertsCopiesInOrder) {
  auto set = NewSet();
  ASSERT_TRUE(set);
  EXPECT_EQ(set->GetFrameAmount(), 0u);
  char caller[] = "data\\walk0001.bmp";
  set->InsertFrame(caller);
  set->InsertFrame(nullptr);  // ignored
  set->InsertFrame("");
  set->InsertFrame(caller);  // duplicates are kept
  // Overwriting the caller's buffer shows that entries 0 and 2 hold copies of the text, not the
  // pointer passed in.
  std::strcpy(caller, "changed");
  ASSERT_EQ(set->GetFrameAmount(), 3u);
  EXPECT_STREQ(set->GetFrameByIndex(0), "data\\walk0001.bmp");
  EXPECT_STREQ(set->GetFrameByIndex(1), "");
  EXPECT_STREQ(set->GetFrameByIndex(2), "data\\walk0001.bmp");
  EXPECT_NE(set->GetFrameByIndex(0), set->GetFrameByIndex(2));
}

TEST(FrameSet, OutOfRangeIndicesGiveNull) {
  auto set = NewSet();
  EXPECT_EQ(set->GetFrameByIndex(0), nullptr);
  set->InsertFrame("a");
  set->InsertFrame("b");
  set->InsertFrame("c");
  EXPECT_EQ(set->GetFrameByIndex(-1), nullptr);
  EXPECT_EQ(set->GetFrameByIndex(3), nullptr);
  // The smallest int, written as a difference because 2147483648 does not fit in an int.
  EXPECT_EQ(set->GetFrameByIndex(-2147483647 - 1), nullptr);
  EXPECT_STREQ(set->GetFrameByIndex(2), "c");
}

TEST(FrameSet, ClearEmptiesAndTheSetRefills) {
  auto set = NewSet();
  set->InsertFrame("a");
  set->InsertFrame("b");
  set->Clear();
  EXPECT_EQ(set->GetFrameAmount(), 0u);
  EXPECT_EQ(set->GetFrameByIndex(0), nullptr);
  set->InsertFrame("c");
  ASSERT_EQ(set->GetFrameAmount(), 1u);
  EXPECT_STREQ(set->GetFrameByIndex(0), "c");
}

TEST(FrameSet, PointersSurviveGrowth) {
  auto set = NewSet();
  set->InsertFrame("first frame");
  // Held across 1000 more inserts: growth may move the array of pointers, but not the strings they
  // point to.
  const char* first = set->GetFrameByIndex(0);
  for (int i = 0; i < 1000; ++i) set->InsertFrame(("frame" + std::to_string(i)).c_str());
  EXPECT_EQ(set->GetFrameByIndex(0), first);
  EXPECT_STREQ(first, "first frame");
  EXPECT_EQ(set->GetFrameAmount(), 1001u);
  EXPECT_STREQ(set->GetFrameByIndex(1000), "frame999");
}

TEST(FrameSet, FailedAllocationsLeaveTheSetAsItWas) {
  // Taken before the inner scope, so that the set and the expected list are both destroyed before
  // the final comparison.
  const long long live = dai_test::LiveBytes();
  {
    auto set = NewSet();
    set->InsertFrame("kept");
    // The copy is the first allocation of an insert: it fails, nothing changes.
    dai_test::FailAllocationAt(1);
    set->InsertFrame("lost");
    EXPECT_TRUE(dai_test::AllocationFailureReached());
    dai_test::ResetAllocationFailure();
    ASSERT_EQ(set->GetFrameAmount(), 1u);
    // The array's growth is the second, when it must grow: the copy is then
    // released and the set stays as it was; the same insert works after.
    int growthsFailed = 0;
    std::vector<std::string> expected{"kept"};
    for (int i = 0; i < 100; ++i) {
      // Built before the failure is armed, so the string cannot use up the allocation count.
      const std::string frame = "frame" + std::to_string(i);
      dai_test::FailAllocationAt(2);
      set->InsertFrame(frame.c_str());
      // Saved before the reset. An insert that needs no growth never reaches its second
      // allocation, so the pending failure must be cancelled either way.
      const bool failed = dai_test::AllocationFailureReached();
      dai_test::ResetAllocationFailure();
      if (failed) {
        ++growthsFailed;
        ASSERT_EQ(set->GetFrameAmount(), expected.size());
        set->InsertFrame(frame.c_str());
      }
      expected.push_back(frame);
      ASSERT_EQ(set->GetFrameAmount(), expected.size());
    }
    // Without this, the loop would also pass if no insert had ever needed to grow the array.
    EXPECT_GE(growthsFailed, 3);
    for (std::size_t i = 0; i < expected.size(); ++i) {
      EXPECT_STREQ(set->GetFrameByIndex(static_cast<int>(i)), expected[i].c_str());
    }
    dai_test::FailAllocationAt(1);
    EXPECT_EQ(IFrameSet::CreateNew(), nullptr);
    dai_test::ResetAllocationFailure();
  }
  EXPECT_EQ(dai_test::LiveBytes(), live);
}

}  // namespace
}  // namespace dai
