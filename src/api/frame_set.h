// CFrameSet: the library's frame set, returned by IFrameSet::CreateNew.
//
// The set's own copies of the frame paths, in insertion order, each a String
// with a block of its own. Growing the array moves only the Strings, not
// their text, so a pointer from GetFrameByIndex stays valid until Clear or
// destruction. Clear keeps the array's storage for reuse.
#ifndef DAI_API_FRAME_SET_H_
#define DAI_API_FRAME_SET_H_

#include "dai/IFrameSet.h"
#include "platform/alloc.h"
#include "platform/array.h"
#include "platform/string.h"

namespace dai {

class CFrameSet : public IFrameSet, public DaiAllocated {
 public:
  using DaiAllocated::operator new;
  using DaiAllocated::operator delete;

  CFrameSet() = default;
  CFrameSet(const CFrameSet&) = delete;
  CFrameSet& operator=(const CFrameSet&) = delete;
  ~CFrameSet() override;

  // Appends a copy of frame. A null frame, or a copy or array growth that
  // cannot be allocated, leaves the set as it was.
  void InsertFrame(const char* frame) override;
  void Clear() override;
  unsigned long GetFrameAmount() override;
  char* GetFrameByIndex(int index) override;

 private:
  Array<String> frames_;
};

}  // namespace dai

#endif  // DAI_API_FRAME_SET_H_
