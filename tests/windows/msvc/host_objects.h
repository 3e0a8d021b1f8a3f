// The library objects most host checks start from, made as a host makes them:
// through the exported factories, into the library's allocator.
#ifndef DAI_TESTS_WINDOWS_MSVC_HOST_OBJECTS_H_
#define DAI_TESTS_WINDOWS_MSVC_HOST_OBJECTS_H_

#include <dai/IDai.h>
#include <dai/IFrameSet.h>

#include "freestanding.h"

namespace host {

// Makes a manager and a frame set. When either cannot be made the check
// fails, neither is kept (both pointers null) and the result is false.
inline bool MakeManagerAndSet(IDai** dai, IFrameSet** set) {
  *dai = IDai::CreateNew();
  *set = IFrameSet::CreateNew();
  HOST_CHECK(*dai != nullptr && *set != nullptr);
  if (*dai != nullptr && *set != nullptr) return true;
  delete *dai;
  delete *set;
  *dai = nullptr;
  *set = nullptr;
  return false;
}

}  // namespace host

#endif  // DAI_TESTS_WINDOWS_MSVC_HOST_OBJECTS_H_
