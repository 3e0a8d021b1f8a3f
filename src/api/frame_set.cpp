#include "api/frame_set.h"

#include <cstring>

namespace dai {

CFrameSet::~CFrameSet() { Clear(); }

void CFrameSet::InsertFrame(const char* frame) {
  if (frame == nullptr) return;
  const std::size_t size = std::strlen(frame) + 1;
  char* copy = static_cast<char*>(DaiMalloc(size));
  if (copy == nullptr) return;
  std::memcpy(copy, frame, size);
  if (!frames_.PushBack(copy)) DaiFree(copy);
}

void CFrameSet::Clear() {
  for (char* frame : frames_) DaiFree(frame);
  frames_.Truncate(0);
}

unsigned long CFrameSet::GetFrameAmount() { return static_cast<unsigned long>(frames_.size()); }

char* CFrameSet::GetFrameByIndex(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= frames_.size()) return nullptr;
  return frames_[static_cast<std::size_t>(index)];
}

}  // namespace dai

IFrameSet* IFrameSet::CreateNew() { return new (std::nothrow) dai::CFrameSet(); }
