// CDai: the library's index manager, returned by IDai::CreateNew.
//
// Keeps the loaded index files, oldest first, each as one CIndexFile, and
// routes every request to the right one. A loaded file is identified by the
// upper-case directory and stem of its path, which no two loaded files share,
// and found by a hash of it (loaded_files.h). The conversions (conversion.cpp) never touch the
// loaded files.
#ifndef DAI_API_MANAGER_H_
#define DAI_API_MANAGER_H_

#include "api/loaded_files.h"
#include "dai/IDai.h"
#include "index/index_file.h"
#include "platform/alloc.h"
#include "platform/limits.h"

namespace dai {

class CDai : public IDai, public DaiAllocated {
 public:
  using DaiAllocated::operator new;
  using DaiAllocated::operator delete;

  CDai() = default;
  CDai(const CDai&) = delete;
  CDai& operator=(const CDai&) = delete;
  ~CDai() override;

  unsigned long Load(const char* path, int asInx, const char* packName) override;
  void UnLoad(const char* path) override;
  void Clear() override;
  unsigned long Locate(const char* file, const char* name, IFrameSet* set) override;
  void ClearBuffer(IFrameSet* set) override;
  unsigned long Ani2Dai(const char* aniPath, const char* daiPath,
                        unsigned long& errorLine) override;
  unsigned long Dai2Ani(const char* daiPath, const char* aniPath,
                        unsigned long& errorLine) override;

  // Number of loaded files (for tests and the tool).
  std::size_t LoadedCount() const { return files_.size(); }

 private:
  LoadedFiles files_;
};

// Copies path into buffer (kPathBuffer bytes), turns '/' into '\' and splits
// it into parts with directory and stem upper-cased. False when path does not
// fit the buffer.
bool PrepareIdentity(const char* path, char* buffer, PathParts* parts);

}  // namespace dai

#endif  // DAI_API_MANAGER_H_
