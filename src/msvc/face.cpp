// The Microsoft-ABI face of dai.dll: the two factories and the library's
// implementation shells that they return. Compiled for i686-pc-windows-msvc
// without any system header, exceptions or RTTI, together with the default
// bodies (src/api/interfaces.cpp); everything else is the core, reached
// through the C boundary of boundary.h. Without RTTI the virtual tables of
// the DLL carry no type information: hosts do not use typeid or
// dynamic_cast on the library's objects (docs/windows.md).
//
// A shell is the object a host holds: it derives from the interface class,
// so its virtual table has the Microsoft layout the host calls through, and
// each of its operations passes the call to the core object it owns. Shells
// are allocated from the library's allocator (the allocation seam), so that a
// host's delete through the interface pointer (virtual slot 0, the scalar
// deleting destructor) returns the memory there.
#include "dai/IDai.h"
#include "dai/IFrameSet.h"
#include "msvc/boundary.h"

using SizeT = decltype(sizeof(0));

extern "C" {
__declspec(dllimport) void* __stdcall GetProcessHeap(void);
__declspec(dllimport) int __stdcall HeapFree(void* heap, unsigned long flags, void* block);
}

// The scalar deleting destructors of the interface classes themselves call
// the global operator delete: a host that makes a plain IDai or IFrameSet
// with new and deletes it through the pointer has it freed here. Visual C++'s
// runtime (2015 and later, release) allocates from the process heap, so the
// block goes back there.
void operator delete(void* block) noexcept {
  if (block != nullptr) HeapFree(GetProcessHeap(), 0, block);
}
// (Compilers that use sized deallocation call this one instead.)
void operator delete(void* block, SizeT) noexcept { operator delete(block); }

namespace {

// Shells come from the library's allocator. The allocation function does not
// throw, so a new-expression yields null (and runs no constructor) when it
// fails.
struct SeamAllocated {
  static void* operator new(SizeT size) noexcept {
    return DaiCoreAlloc(static_cast<unsigned int>(size));
  }
  static void operator delete(void* block) noexcept { DaiCoreFree(block); }
};

class FrameSetShell final : public IFrameSet, public SeamAllocated {
 public:
  explicit FrameSetShell(DaiCoreFrameSet* core) : core_(core) {
    // Every shell has the same virtual table; remember where it is so that a
    // look-up can tell the library's own sets from a host's (below).
    vftable_ = *reinterpret_cast<void* const*>(static_cast<IFrameSet*>(this));
  }
  FrameSetShell(const FrameSetShell&) = delete;
  FrameSetShell& operator=(const FrameSetShell&) = delete;
  ~FrameSetShell() override { DaiCoreFrameSetDelete(core_); }

  void InsertFrame(const char* frame) override { DaiCoreFrameSetInsertFrame(core_, frame); }
  void Clear() override { DaiCoreFrameSetClear(core_); }
  unsigned long GetFrameAmount() override { return DaiCoreFrameSetGetFrameAmount(core_); }
  char* GetFrameByIndex(int index) override { return DaiCoreFrameSetGetFrameByIndex(core_, index); }

  // The core frame set behind set when set is one of the library's own, else
  // null. An object's virtual-table pointer is its first word (the Microsoft
  // layout of a class with virtual functions and no virtual base); without
  // RTTI this is how the library recognises its own shells without calling
  // anything on a host's object.
  static DaiCoreFrameSet* CoreOf(IFrameSet* set) {
    if (set == nullptr || vftable_ == nullptr) return nullptr;
    if (*reinterpret_cast<void* const*>(set) != vftable_) return nullptr;
    return static_cast<FrameSetShell*>(set)->core_;
  }

 private:
  static const void* vftable_;
  DaiCoreFrameSet* core_;
};

const void* FrameSetShell::vftable_ = nullptr;

// The face's side of a host's frame set during a look-up: the core calls
// these back, and they call the host's object through its virtual table.
void SinkInsertFrame(void* set, const char* frame) {
  static_cast<IFrameSet*>(set)->InsertFrame(frame);
}
void SinkClear(void* set) { static_cast<IFrameSet*>(set)->Clear(); }
unsigned long SinkGetFrameAmount(void* set) {
  return static_cast<IFrameSet*>(set)->GetFrameAmount();
}
char* SinkGetFrameByIndex(void* set, int index) {
  return static_cast<IFrameSet*>(set)->GetFrameByIndex(index);
}

class ManagerShell final : public IDai, public SeamAllocated {
 public:
  explicit ManagerShell(DaiCoreManager* core) : core_(core) {}
  ManagerShell(const ManagerShell&) = delete;
  ManagerShell& operator=(const ManagerShell&) = delete;
  ~ManagerShell() override { DaiCoreManagerDelete(core_); }

  unsigned long Load(const char* path, int asInx, const char* packName) override {
    return DaiCoreManagerLoad(core_, path, asInx, packName);
  }
  void UnLoad(const char* path) override { DaiCoreManagerUnLoad(core_, path); }
  void Clear() override { DaiCoreManagerClear(core_); }
  unsigned long Locate(const char* file, const char* name, IFrameSet* set) override {
    DaiCoreFrameSet* own = FrameSetShell::CoreOf(set);
    if (own != nullptr || set == nullptr) {
      return DaiCoreManagerLocate(core_, file, name, own, nullptr);
    }
    const DaiFrameSink sink = {set, &SinkInsertFrame, &SinkClear, &SinkGetFrameAmount,
                               &SinkGetFrameByIndex};
    return DaiCoreManagerLocate(core_, file, name, nullptr, &sink);
  }
  void ClearBuffer(IFrameSet*) override { DaiCoreManagerClearBuffer(core_); }
  unsigned long Ani2Dai(const char* aniPath, const char* daiPath,
                        unsigned long& errorLine) override {
    return DaiCoreManagerAni2Dai(core_, aniPath, daiPath, &errorLine);
  }
  unsigned long Dai2Ani(const char* daiPath, const char* aniPath,
                        unsigned long& errorLine) override {
    return DaiCoreManagerDai2Ani(core_, daiPath, aniPath, &errorLine);
  }

 private:
  DaiCoreManager* core_;
};

}  // namespace

// Each factory makes the core object first and then its shell; when either
// allocation fails, whatever was made is released again and null returned.
IFrameSet* IFrameSet::CreateNew() {
  DaiCoreFrameSet* core = DaiCoreFrameSetNew();
  if (core == nullptr) return nullptr;
  FrameSetShell* shell = new FrameSetShell(core);
  if (shell == nullptr) DaiCoreFrameSetDelete(core);
  return shell;
}

IDai* IDai::CreateNew() {
  DaiCoreManager* core = DaiCoreManagerNew();
  if (core == nullptr) return nullptr;
  ManagerShell* shell = new ManagerShell(core);
  if (shell == nullptr) DaiCoreManagerDelete(core);
  return shell;
}
