// Runs an operation once for every write call (or allocation) it makes, with
// that call failing, for the fault tests of the writers and the conversions.
#ifndef DAI_TESTS_SUPPORT_FAULT_LOOP_H_
#define DAI_TESTS_SUPPORT_FAULT_LOOP_H_

#include <gtest/gtest.h>

#include "dai/DaiResult.h"
#include "support/counting_allocator.h"
#include "support/fault_env.h"

namespace dai_test {

// For k = first, first + 1, ...: makes the k-th write call suffer fault and
// calls run(). A run that reached the fault is handed to check(k, code); the
// first run that did not reach it must succeed, and ends the loop. Returns the
// number of runs that reached the fault. Stops early on a fatal failure.
template <class Run, class Check>
long ForEachFailingWrite(long first, dai_test::IoFault fault, Run run, Check check) {
  for (long k = first;; ++k) {
    dai_test::FailWriteAt(k, fault);
    const unsigned long code = run();
    const bool reached = dai_test::IoFaultReached();
    dai_test::ResetIoFaults();
    if (!reached) {
      EXPECT_EQ(code, DAI_OK) << "the run without a fault (write " << k << ")";
      return k - first;
    }
    check(k, code);
    if (::testing::Test::HasFatalFailure()) return k - first;
  }
}

// The same for allocations: for k = first, first + 1, ... prepare() runs with
// allocations working, then the k-th and every later allocation fail while
// run() runs.
template <class Prepare, class Run, class Check>
long ForEachFailingAllocation(long first, Prepare prepare, Run run, Check check) {
  for (long k = first;; ++k) {
    prepare();
    if (::testing::Test::HasFatalFailure()) return k - first;
    dai_test::FailAllocationAt(k);
    const unsigned long code = run();
    const bool reached = dai_test::AllocationFailureReached();
    dai_test::ResetAllocationFailure();
    if (!reached) {
      EXPECT_EQ(code, DAI_OK) << "the run without a failure (allocation " << k << ")";
      return k - first;
    }
    check(k, code);
    if (::testing::Test::HasFatalFailure()) return k - first;
  }
}

}  // namespace dai_test

#endif  // DAI_TESTS_SUPPORT_FAULT_LOOP_H_
