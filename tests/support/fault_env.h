// The Env of the test programs and fuzzers: the host's file system, with
// read and write calls that can be made to fail or come up short.
//
// Linking this file installs it before main runs. Read calls are File::Read
// and File::ReadLine; write calls are File::Write and the flush of the first
// File::Close, over every file opened through it. Not for use from more than
// one thread.
#ifndef DAI_TESTS_SUPPORT_FAULT_ENV_H_
#define DAI_TESTS_SUPPORT_FAULT_ENV_H_

namespace dai_test {

enum class IoFault {
  kNone,
  kFail,   // the call transfers nothing and reports failure
  kShort,  // the call transfers about half of what was asked, then stops
};

// From now on the k-th read call (k >= 1, counted from this call) suffers
// fault; k = 0 disarms. Only that one call is affected.
void FailReadAt(long k, IoFault fault);
// The same for write calls.
void FailWriteAt(long k, IoFault fault);
// Disarms both and resets the counts.
void ResetIoFaults();
// Read and write calls made since the last arming or reset.
long ReadCallCount();
long WriteCallCount();
// True once an armed fault has been applied.
bool IoFaultReached();

}  // namespace dai_test

#endif  // DAI_TESTS_SUPPORT_FAULT_ENV_H_
