// The core's side of the C boundary (boundary.h): compiled with the core, by
// mingw-w64 GCC, into dai.dll only. Each function hands its call to the
// library's own CFrameSet or CDai, made by the core's factories, so that the
// Microsoft-ABI face runs exactly the code the GCC-ABI DLL runs.
#include "dai/IDai.h"
#include "dai/IFrameSet.h"
#include "msvc/boundary.h"
#include "platform/alloc.h"

namespace {

IFrameSet* Set(DaiCoreFrameSet* set) { return reinterpret_cast<IFrameSet*>(set); }
IDai* Manager(DaiCoreManager* manager) { return reinterpret_cast<IDai*>(manager); }

// A host's frame set, seen by the core as an IFrameSet: every operation is
// passed back to the face, which calls the host's object.
class SinkFrameSet final : public IFrameSet {
 public:
  explicit SinkFrameSet(const DaiFrameSink* sink) : sink_(sink) {}
  void InsertFrame(const char* frame) override { sink_->insertFrame(sink_->set, frame); }
  void Clear() override { sink_->clear(sink_->set); }
  unsigned long GetFrameAmount() override { return sink_->getFrameAmount(sink_->set); }
  char* GetFrameByIndex(int index) override { return sink_->getFrameByIndex(sink_->set, index); }

 private:
  const DaiFrameSink* sink_;
};

}  // namespace

extern "C" {

void* DaiCoreAlloc(unsigned int size) noexcept { return dai::DaiMalloc(size); }
void DaiCoreFree(void* p) noexcept { dai::DaiFree(p); }

DaiCoreFrameSet* DaiCoreFrameSetNew(void) noexcept {
  return reinterpret_cast<DaiCoreFrameSet*>(IFrameSet::CreateNew());
}
void DaiCoreFrameSetDelete(DaiCoreFrameSet* set) noexcept { delete Set(set); }
void DaiCoreFrameSetInsertFrame(DaiCoreFrameSet* set, const char* frame) noexcept {
  Set(set)->InsertFrame(frame);
}
void DaiCoreFrameSetClear(DaiCoreFrameSet* set) noexcept { Set(set)->Clear(); }
unsigned long DaiCoreFrameSetGetFrameAmount(DaiCoreFrameSet* set) noexcept {
  return Set(set)->GetFrameAmount();
}
char* DaiCoreFrameSetGetFrameByIndex(DaiCoreFrameSet* set, int index) noexcept {
  return Set(set)->GetFrameByIndex(index);
}

DaiCoreManager* DaiCoreManagerNew(void) noexcept {
  return reinterpret_cast<DaiCoreManager*>(IDai::CreateNew());
}
void DaiCoreManagerDelete(DaiCoreManager* manager) noexcept { delete Manager(manager); }
unsigned long DaiCoreManagerLoad(DaiCoreManager* manager, const char* path, int asInx,
                                 const char* packName) noexcept {
  return Manager(manager)->Load(path, asInx, packName);
}
void DaiCoreManagerUnLoad(DaiCoreManager* manager, const char* path) noexcept {
  Manager(manager)->UnLoad(path);
}
void DaiCoreManagerClear(DaiCoreManager* manager) noexcept { Manager(manager)->Clear(); }
unsigned long DaiCoreManagerLocate(DaiCoreManager* manager, const char* file, const char* name,
                                   DaiCoreFrameSet* own, const DaiFrameSink* sink) noexcept {
  if (own != nullptr) return Manager(manager)->Locate(file, name, Set(own));
  if (sink == nullptr) return Manager(manager)->Locate(file, name, nullptr);
  SinkFrameSet host(sink);
  return Manager(manager)->Locate(file, name, &host);
}
void DaiCoreManagerClearBuffer(DaiCoreManager* manager) noexcept {
  Manager(manager)->ClearBuffer(nullptr);
}
unsigned long DaiCoreManagerAni2Dai(DaiCoreManager* manager, const char* aniPath,
                                    const char* daiPath, unsigned long* errorLine) noexcept {
  return Manager(manager)->Ani2Dai(aniPath, daiPath, *errorLine);
}
unsigned long DaiCoreManagerDai2Ani(DaiCoreManager* manager, const char* daiPath,
                                    const char* aniPath, unsigned long* errorLine) noexcept {
  return Manager(manager)->Dai2Ani(daiPath, aniPath, *errorLine);
}

}  // extern "C"
