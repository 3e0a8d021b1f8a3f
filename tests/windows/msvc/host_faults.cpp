// Allocation failure inside the Microsoft-ABI face, seen from a host built
// like host_contract.cpp but linked against dai_faults.dll (dai.dll's face,
// boundary and core, with the allocation seam's controls exported). The k-th
// allocation of the library is made to fail for every k that a call reaches.
//
//   host_faults.exe   (in the directory of host_pack_fixture.exe's pack)
//
// Exits with 0 when every check holds, 1 otherwise.
#include <dai/IDai.h>
#include <dai/IFrameSet.h>

#include "freestanding.h"
#include "host_objects.h"

extern "C" {
__declspec(dllimport) void DaiTestFailAllocationAt(long k);
__declspec(dllimport) void DaiTestResetAllocationFailure();
__declspec(dllimport) int DaiTestAllocationFailureReached();
__declspec(dllimport) long DaiTestLiveBytes();
}

namespace {

// Runs make() with the k-th allocation failing, for k = 1, 2, ... until it
// succeeds. Every failed run must give null and leave the library holding
// no more memory than before; the object of the successful run must give
// all its memory back when deleted through the interface. Returns the
// number of allocations that were made to fail.
template <class Make>
int FactoryUnderFailure(Make make) {
  const long before = DaiTestLiveBytes();
  int failed = 0;
  for (long k = 1; k < 100; ++k) {
    DaiTestFailAllocationAt(k);
    auto* object = make();
    const bool reached = DaiTestAllocationFailureReached() != 0;
    DaiTestResetAllocationFailure();
    if (!reached) {
      HOST_CHECK(object != nullptr);
      HOST_CHECK(DaiTestLiveBytes() > before);  // the object's memory is the library's
      delete object;
      HOST_CHECK(DaiTestLiveBytes() == before);
      return failed;
    }
    ++failed;
    HOST_CHECK(object == nullptr);
    HOST_CHECK(DaiTestLiveBytes() == before);
    delete object;
  }
  HOST_CHECK(!"the factory never succeeded");
  return failed;
}

void Factories() {
  // The core's object and the shell around it are both allocated in the
  // library: a failure of either gives null.
  const int setFailures = FactoryUnderFailure([] { return IFrameSet::CreateNew(); });
  HOST_CHECK(setFailures >= 2);
  const int daiFailures = FactoryUnderFailure([] { return IDai::CreateNew(); });
  HOST_CHECK(daiFailures >= 2);
}

// A look-up into the library's own frame set, handed through the face, keeps
// the manager's check that every frame was stored: under any allocation
// failure it either succeeds whole or fails with 2 and an empty set. One of
// the failures is the growth of the set's array, which the core meets as a
// result of its own; nothing unwinds through the DLL.
void LocateIntoOwnSetUnderFailure() {
  IDai* dai = nullptr;
  IFrameSet* set = nullptr;
  if (!host::MakeManagerAndSet(&dai, &set)) return;
  HOST_CHECK_CODE(dai->Load("text\\hero.ani", 0, "anim.mpq"), 0);
  int failed = 0;
  for (long k = 1; k < 100; ++k) {
    set->InsertFrame("stale.bmp");
    DaiTestFailAllocationAt(k);
    const unsigned long code = dai->Locate("text\\hero.ani", "walking", set);
    const bool reached = DaiTestAllocationFailureReached() != 0;
    DaiTestResetAllocationFailure();
    if (!reached) {
      HOST_CHECK_CODE(code, 0);
      HOST_CHECK(set->GetFrameAmount() == 2);
      HOST_CHECK(host::Same(set->GetFrameByIndex(1), "art\\walk1.bmp"));
      break;
    }
    ++failed;
    HOST_CHECK_CODE(code, 2);
    HOST_CHECK(set->GetFrameAmount() == 0);
  }
  HOST_CHECK(failed >= 2);  // each frame's copy
  delete set;
  delete dai;
}

}  // namespace

extern "C" void HostMain() {
  Factories();
  LocateIntoOwnSetUnderFailure();
  host::Finish("host_faults");
}
