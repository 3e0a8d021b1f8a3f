#include "platform/alloc.h"

#include <gtest/gtest.h>

#include "platform/alloc_testing.h"

namespace dai {
namespace {

struct Counted : DaiAllocated {
  int value = 5;
};

TEST(AllocationSeam, KthAllocationFailsAndLaterOnesToo) {
  testing::FailAllocationAt(3);
  void* a = DaiMalloc(8);
  void* b = DaiMalloc(8);
  void* c = DaiMalloc(8);
  void* d = DaiMalloc(8);
  EXPECT_NE(a, nullptr);
  EXPECT_NE(b, nullptr);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(d, nullptr);
  EXPECT_TRUE(testing::AllocationFailureReached());
  testing::ResetAllocationFailure();
  DaiFree(a);
  DaiFree(b);
  EXPECT_FALSE(testing::AllocationFailureReached());
}

TEST(AllocationSeam, ObjectsContainersAndFactoriesUseTheSeam) {
  testing::FailAllocationAt(1);
  EXPECT_EQ(new (std::nothrow) Counted, nullptr);
  EXPECT_THROW(new Counted, std::bad_alloc);
  EXPECT_FALSE(MakeOwned<Counted>());
  Vector<int> v;
  EXPECT_THROW(v.push_back(1), std::bad_alloc);
  testing::ResetAllocationFailure();
  const long long live = testing::LiveBytes();
  {
    Owned<Counted> o = MakeOwned<Counted>();
    ASSERT_TRUE(o);
    EXPECT_EQ(o->value, 5);
    EXPECT_GE(testing::LiveBytes(), live + static_cast<long long>(sizeof(Counted)));
  }
  EXPECT_EQ(testing::LiveBytes(), live);
}

}  // namespace
}  // namespace dai
