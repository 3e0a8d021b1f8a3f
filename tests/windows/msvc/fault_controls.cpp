// Controls of the allocation seam, exported from dai_faults.dll: the same
// face, boundary and core as dai.dll plus the test programs' counting
// allocator and these four functions, so that a Microsoft-ABI host can make
// the k-th allocation inside the library fail. dai.dll itself exports nothing
// but the two interface classes.
#include "support/counting_allocator.h"

extern "C" {

__declspec(dllexport) void DaiTestFailAllocationAt(long k) { dai_test::FailAllocationAt(k); }
__declspec(dllexport) void DaiTestResetAllocationFailure() { dai_test::ResetAllocationFailure(); }
__declspec(dllexport) int DaiTestAllocationFailureReached() {
  return dai_test::AllocationFailureReached() ? 1 : 0;
}
// Bytes the library holds from its allocator.
__declspec(dllexport) long DaiTestLiveBytes() { return static_cast<long>(dai_test::LiveBytes()); }

}  // extern "C"
