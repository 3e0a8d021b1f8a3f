// Controls of the allocation seam, exported from dai_faults.dll: the same
// face, boundary and core as dai.dll plus these four functions, so that a
// Microsoft-ABI host can make the k-th allocation inside the library fail.
// dai.dll itself exports nothing but the two interface classes.
#include "platform/alloc_testing.h"

extern "C" {

__declspec(dllexport) void DaiTestFailAllocationAt(long k) { dai::testing::FailAllocationAt(k); }
__declspec(dllexport) void DaiTestResetAllocationFailure() {
  dai::testing::ResetAllocationFailure();
}
__declspec(dllexport) int DaiTestAllocationFailureReached() {
  return dai::testing::AllocationFailureReached() ? 1 : 0;
}
// Bytes the library holds from its allocator.
__declspec(dllexport) long DaiTestLiveBytes() {
  return static_cast<long>(dai::testing::LiveBytes());
}

}  // extern "C"
