// The allocator of the test programs, fuzzers and benchmarks: the library's
// allocations counted, measured in bytes, and made to fail on demand.
//
// Linking this file installs it before main runs (the library allocates
// nothing before that), so every block the library holds comes from it.
// Not for use from more than one thread.
#ifndef DAI_TESTS_SUPPORT_COUNTING_ALLOCATOR_H_
#define DAI_TESTS_SUPPORT_COUNTING_ALLOCATOR_H_

namespace dai_test {

// From now on, the k-th allocation (k >= 1, counted from this call) fails,
// and so does every later one until ResetAllocationFailure. k = 0 disarms.
void FailAllocationAt(long k);
// Stops failing allocations and resets the count.
void ResetAllocationFailure();
// Allocations made since the last FailAllocationAt or ResetAllocationFailure.
long AllocationCount();
// True once an armed failure has been reached.
bool AllocationFailureReached();
// Bytes the library holds now, and the highest value seen since the last
// ResetPeakBytes (for memory measurements).
long long LiveBytes();
long long PeakBytes();
void ResetPeakBytes();

}  // namespace dai_test

#endif  // DAI_TESTS_SUPPORT_COUNTING_ALLOCATOR_H_
