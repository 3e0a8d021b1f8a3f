/*
 * Builds each copy of a frame path outside the array and then moves it in, and hands the copies
 * back by position as writable text.
 */
#include "api/frame_set.h"

#include <utility>

namespace dai {

CFrameSet::~CFrameSet() = default;

void CFrameSet::InsertFrame(const char* frame) {
  if (frame == nullptr) return;
  String copy;
  if (!copy.Assign(frame)) return;
  (void)frames_.PushBack(std::move(copy));  // when it cannot grow, the copy goes
}

void CFrameSet::Clear() { frames_.Truncate(0); }

unsigned long CFrameSet::GetFrameAmount() { return static_cast<unsigned long>(frames_.size()); }

char* CFrameSet::GetFrameByIndex(int index) {
  // The sign is tested first, since a negative index cast to size_t becomes a huge value.
  if (index < 0 || static_cast<std::size_t>(index) >= frames_.size()) return nullptr;
  return frames_[static_cast<std::size_t>(index)].data();
}

}  // namespace dai

IFrameSet* IFrameSet::CreateNew() { return new (std::nothrow) dai::CFrameSet(); }
