#include "api/manager.h"

#include <cstring>

#include "api/frame_set.h"
#include "platform/ascii_case.h"

namespace dai {
namespace {

// Passes a look-up's frames on to the library's own frame set and notes a
// frame that the set could not store: InsertFrame reports nothing, but the
// set's count tells.
class CheckedFrames : public IFrameSet {
 public:
  explicit CheckedFrames(CFrameSet* set) : set_(set) {}
  void InsertFrame(const char* frame) override {
    const unsigned long before = set_->GetFrameAmount();
    set_->InsertFrame(frame);
    if (frame != nullptr && set_->GetFrameAmount() != before + 1) lost_ = true;
  }
  void Clear() override { set_->Clear(); }
  unsigned long GetFrameAmount() override { return set_->GetFrameAmount(); }
  char* GetFrameByIndex(int index) override { return set_->GetFrameByIndex(index); }
  bool lost() const { return lost_; }

 private:
  CFrameSet* set_;
  bool lost_ = false;
};

}  // namespace

bool PrepareIdentity(const char* path, char* buffer, PathParts* parts) {
  const std::size_t len = std::strlen(path);
  if (len >= kPathBuffer) return false;
  for (std::size_t i = 0; i <= len; ++i) buffer[i] = path[i] == '/' ? '\\' : path[i];
  SplitPath(buffer, parts);
  AsciiUpper(parts->dir);
  AsciiUpper(parts->stem);
  return true;
}

CDai::~CDai() { files_.Release(); }

unsigned long CDai::Load(const char* path, int asInx, const char* packName) {
  if (path == nullptr) return DAI_E_MISSING_ARGUMENT;
  const std::size_t len = std::strlen(path);
  if (len >= kPathBuffer) return DAI_E_CANNOT_OPEN;
  if (asInx != 0 && len < 3) return DAI_E_UNSUPPORTED_KIND;

  char buffer[kPathBuffer];
  std::memcpy(buffer, path, len + 1);
  if (asInx != 0) std::memcpy(buffer + len - 3, "INX", 3);
  PathParts parts;
  char prepared[kPathBuffer];
  PrepareIdentity(buffer, prepared, &parts);
  if (files_.Find(parts.dir, parts.stem) != nullptr) return DAI_OK;

  // Make room first, so a full list cannot strand a loaded file.
  if (!files_.Reserve()) return DAI_E_GENERAL;
  CIndexFile* file = new (std::nothrow) CIndexFile();
  if (file == nullptr) return DAI_E_GENERAL;
  const unsigned long code = file->Load(prepared, packName);
  if (code != DAI_OK) {
    delete file;
    return code;
  }
  files_.Add(file);  // room made above
  return DAI_OK;
}

void CDai::UnLoad(const char* path) {
  if (path == nullptr) return;
  char buffer[kPathBuffer];
  PathParts parts;
  if (!PrepareIdentity(path, buffer, &parts)) return;
  files_.Remove(parts.dir, parts.stem);
}

void CDai::Clear() { files_.Clear(); }

unsigned long CDai::Locate(const char* file, const char* name, IFrameSet* set) {
  if (file == nullptr || name == nullptr || set == nullptr) return DAI_E_GENERAL;
  char buffer[kPathBuffer];
  PathParts parts;
  if (!PrepareIdentity(file, buffer, &parts)) return DAI_E_NOT_FOUND;
  CIndexFile* found = files_.Find(parts.dir, parts.stem);
  if (found == nullptr) return DAI_E_NOT_FOUND;
  // A host's own set is taken at its word; the library's own set is checked,
  // so that a frame it had no memory for makes the look-up fail with 2
  // (leaving the set empty) instead of coming back short.
  CFrameSet* own = dynamic_cast<CFrameSet*>(set);
  if (own == nullptr) return found->Locate(name, set);
  CheckedFrames checked(own);
  const unsigned long code = found->Locate(name, &checked);
  if (code == DAI_OK && checked.lost()) {
    own->Clear();
    return DAI_E_GENERAL;
  }
  return code;
}

void CDai::ClearBuffer(IFrameSet*) {}

}  // namespace dai

IDai* IDai::CreateNew() { return new (std::nothrow) dai::CDai(); }
