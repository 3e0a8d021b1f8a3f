// The fault loop of the tests: runs an operation once for every allocation,
// read call or write call it makes, with that one failing.
#ifndef DAI_TESTS_SUPPORT_FAULT_LOOP_H_
#define DAI_TESTS_SUPPORT_FAULT_LOOP_H_

#include <gtest/gtest.h>

#include <string>

#include "support/counting_allocator.h"
#include "support/fault_env.h"

namespace dai_test {

enum class Fault {
  kAllocation,    // the k-th allocation fails, and every later one
  kFailingRead,   // the k-th read call transfers nothing
  kShortRead,     // the k-th read call transfers about half
  kFailingWrite,  // the k-th write call transfers nothing
  kShortWrite,    // the k-th write call transfers about half
};

// The I/O fault on reads or writes, failing or coming up short.
constexpr Fault IoFaultOn(bool writes, bool shortTransfer) {
  return writes ? (shortTransfer ? Fault::kShortWrite : Fault::kFailingWrite)
                : (shortTransfer ? Fault::kShortRead : Fault::kFailingRead);
}

namespace internal {

// Failed assertions of the running test so far.
inline int FailedParts() {
  const ::testing::TestResult* result =
      ::testing::UnitTest::GetInstance()->current_test_info()->result();
  int failed = 0;
  for (int i = 0; i < result->total_part_count(); ++i) {
    if (result->GetTestPartResult(i).failed()) ++failed;
  }
  return failed;
}

inline void Arm(Fault fault, long k) {
  switch (fault) {
    case Fault::kAllocation:
      FailAllocationAt(k);
      break;
    case Fault::kFailingRead:
      FailReadAt(k, IoFault::kFail);
      break;
    case Fault::kShortRead:
      FailReadAt(k, IoFault::kShort);
      break;
    case Fault::kFailingWrite:
      FailWriteAt(k, IoFault::kFail);
      break;
    case Fault::kShortWrite:
      FailWriteAt(k, IoFault::kShort);
      break;
  }
}

// Disarms; true when the armed fault was reached.
inline bool Disarm(Fault fault) {
  if (fault == Fault::kAllocation) {
    const bool reached = AllocationFailureReached();
    ResetAllocationFailure();
    return reached;
  }
  const bool reached = IoFaultReached();
  ResetIoFaults();
  return reached;
}

inline std::string Describe(Fault fault, long k) {
  const std::string n = std::to_string(k);
  switch (fault) {
    case Fault::kAllocation:
      return "allocation " + n + " failing";
    case Fault::kFailingRead:
      return "read call " + n + " failing";
    case Fault::kShortRead:
      return "read call " + n + " coming up short";
    case Fault::kFailingWrite:
      return "write call " + n + " failing";
    case Fault::kShortWrite:
      return "write call " + n + " coming up short";
  }
  return n;
}

}  // namespace internal

// For k = first, first + 1, ...: prepare() sets the stage with nothing armed;
// then the k-th call of the kind fault names (counted from the start of run)
// suffers the fault while run() runs and returns its code; then, disarmed,
// check(reached, code) looks at the outcome, reached telling whether the run
// got as far as the k-th call. The loop ends after the first run that did
// not reach it (the run without a fault, which check sees too), or after the
// first run that failed an assertion (one failing run tells enough), or with
// a test failure after a bound of runs. Returns the number of runs that
// reached the fault: the calls of that kind the operation makes.
template <class Prepare, class Run, class Check>
long ForEachFault(Fault fault, Prepare prepare, Run run, Check check, long first = 1) {
  constexpr long kMaxRuns = 200000;
  const int failedBefore = internal::FailedParts();
  long reachedRuns = 0;
  for (long k = first; k < first + kMaxRuns; ++k) {
    prepare();
    if (internal::FailedParts() > failedBefore) return reachedRuns;
    internal::Arm(fault, k);
    const unsigned long code = run();
    const bool reached = internal::Disarm(fault);
    {
      SCOPED_TRACE(internal::Describe(fault, k));
      check(reached, code);
    }
    if (internal::FailedParts() > failedBefore || !reached) return reachedRuns;
    ++reachedRuns;
  }
  ADD_FAILURE() << "the operation still reaches the fault after " << kMaxRuns << " runs";
  return reachedRuns;
}

}  // namespace dai_test

#endif  // DAI_TESTS_SUPPORT_FAULT_LOOP_H_
