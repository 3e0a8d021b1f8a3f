// The default bodies of the interface classes, as a host-derived class that
// overrides nothing sees them.
#include <gtest/gtest.h>

#include "dai/IDai.h"
#include "dai/IFrameSet.h"
#include "support/counting_allocator.h"

namespace {

// Empty on purpose: each call below lands in the interface's own body.
class BareDai : public IDai {};
class BareFrameSet : public IFrameSet {};

TEST(InterfaceDefaults, IDaiDoesNothingAndSucceeds) {
  BareDai dai;
  BareFrameSet set;
  // An arbitrary nonzero start value, so that a default body writing 0 to the line number would be
  // noticed.
  unsigned long line = 77;
  EXPECT_EQ(dai.Load("a.ani", 0, "p.mpq"), 0u);
  EXPECT_EQ(dai.Load(nullptr, 1, nullptr), 0u);
  EXPECT_EQ(dai.Locate("a.ani", "walk", &set), 0u);
  EXPECT_EQ(dai.Ani2Dai("a.ani", "a.dai", line), 0u);
  EXPECT_EQ(dai.Dai2Ani("a.dai", "a.ani", line), 0u);
  EXPECT_EQ(line, 77u);
  // No results to compare here; the calls only have to return, ClearBuffer with null as well.
  dai.UnLoad("a.ani");
  dai.Clear();
  dai.ClearBuffer(nullptr);
}

TEST(InterfaceDefaults, IFrameSetHoldsNothing) {
  BareFrameSet set;
  set.InsertFrame("a");
  set.Clear();
  set.InsertFrame("b");
  EXPECT_EQ(set.GetFrameAmount(), 0u);
  EXPECT_EQ(set.GetFrameByIndex(0), nullptr);
  EXPECT_EQ(set.GetFrameByIndex(-1), nullptr);
}

TEST(InterfaceDefaults, CopyAndAssignmentCopyNothing) {
  BareDai a;
  BareDai b(a);
  // Binding the result checks that assignment returns its left operand, not a copy.
  IDai& r = (b = a);
  EXPECT_EQ(&r, &b);
  BareFrameSet s;
  BareFrameSet t(s);
  IFrameSet& u = (t = s);
  EXPECT_EQ(&u, &t);
  IDai plain;  // not abstract
  IFrameSet plainSet;
  EXPECT_EQ(plain.Locate("x", "y", &plainSet), 0u);
}

TEST(Factories, ReturnLibraryObjectsOrNullWithoutMemory) {
  IDai* dai = IDai::CreateNew();
  IFrameSet* set = IFrameSet::CreateNew();
  ASSERT_NE(dai, nullptr);
  ASSERT_NE(set, nullptr);
  // The library's manager answers 17 for a file it never loaded (the default
  // body would answer 0).
  EXPECT_EQ(dai->Locate("none.ani", "walk", set), 17u);
  set->InsertFrame("x");
  EXPECT_EQ(set->GetFrameAmount(), 1u);
  // Deleted through the interface pointers, which relies on the interfaces having virtual
  // destructors.
  delete set;
  delete dai;
  // Armed once for both factories: the second null depends on the failure still holding after the
  // first. The reset then lets later tests allocate normally.
  dai_test::FailAllocationAt(1);
  EXPECT_EQ(IDai::CreateNew(), nullptr);
  EXPECT_EQ(IFrameSet::CreateNew(), nullptr);
  dai_test::ResetAllocationFailure();
}

}  // namespace
