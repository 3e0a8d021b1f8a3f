// Test controls of the allocation seam (alloc.h). Not for production code.
#ifndef DAI_PLATFORM_ALLOC_TESTING_H_
#define DAI_PLATFORM_ALLOC_TESTING_H_

namespace dai {
namespace testing {

// From now on, the k-th allocation (k >= 1, counted from this call) fails,
// and so does every later one until ResetAllocationFailure. k = 0 disarms.
void FailAllocationAt(long k);
// Stops failing allocations and resets the count.
void ResetAllocationFailure();
// Allocations made since the last FailAllocationAt or ResetAllocationFailure.
long AllocationCount();
// True once an armed failure has been reached.
bool AllocationFailureReached();
// Bytes currently allocated through the seam, and the highest value seen since
// the last ResetPeakBytes (for memory measurements).
long long LiveBytes();
long long PeakBytes();
void ResetPeakBytes();

}  // namespace testing
}  // namespace dai

#endif  // DAI_PLATFORM_ALLOC_TESTING_H_
