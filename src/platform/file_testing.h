// Test controls of the file layer (file.h): I/O-fault injection.
#ifndef DAI_PLATFORM_FILE_TESTING_H_
#define DAI_PLATFORM_FILE_TESTING_H_

namespace dai {
namespace testing {

enum class IoFault {
  kNone,
  kFail,   // the call transfers nothing and reports failure
  kShort,  // the call transfers about half of what was asked, then stops
};

// From now on the k-th read call (File::Read and File::ReadLine, k >= 1,
// counted from this call) suffers fault; k = 0 disarms. Only that one call
// is affected.
void FailReadAt(long k, IoFault fault);
// The same for write calls: File::Write, and the flush of File::Close, which
// counts as one write call.
void FailWriteAt(long k, IoFault fault);
// Disarms both and resets the counts.
void ResetIoFaults();
// Read and write calls made since the last arming or reset.
long ReadCallCount();
long WriteCallCount();
// True once an armed fault has been applied.
bool IoFaultReached();

}  // namespace testing
}  // namespace dai

#endif  // DAI_PLATFORM_FILE_TESTING_H_
