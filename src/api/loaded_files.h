// LoadedFiles: the manager's index files, in the order they were loaded, with
// a hash from a file's identity (its upper-case directory and stem) to the
// file, so that finding one costs the same with one file loaded or a
// thousand. No two files have the same identity. FindLinear is the plain
// search, newest first, that Find must always agree with.
#ifndef DAI_API_LOADED_FILES_H_
#define DAI_API_LOADED_FILES_H_

#include <cstddef>
#include <cstdint>

#include "index/index_file.h"
#include "platform/alloc.h"
#include "platform/array.h"

namespace dai {

class LoadedFiles {
 public:
  LoadedFiles() = default;
  ~LoadedFiles();  // destroys every file, as Clear does
  LoadedFiles(const LoadedFiles&) = delete;
  LoadedFiles& operator=(const LoadedFiles&) = delete;

  std::size_t size() const { return files_.size(); }
  // The i-th file loaded of those still loaded (i below size()).
  CIndexFile* at(std::size_t i) const { return files_[i]; }

  // The loaded file whose identity is dir and stem, or null.
  CIndexFile* Find(const char* dir, const char* stem) const;
  // The same, by asking every file from the newest to the oldest.
  CIndexFile* FindLinear(const char* dir, const char* stem) const;

  // Makes room for one more file, so that the Add that follows cannot fail;
  // false when the memory cannot be had (nothing changes then).
  bool Reserve();
  // Appends file (not null, its identity set and not yet loaded), taking
  // ownership; Reserve must have made room.
  void Add(CIndexFile* file);
  // Destroys the file whose identity is dir and stem, if one is loaded; the
  // others keep their order.
  void Remove(const char* dir, const char* stem);
  // Destroys every file, from the first loaded to the last; the storage
  // stays for reuse.
  void Clear();
  // Releases the storage as well.
  void Release();

 private:
  static std::uint32_t IdentityHash(const char* dir, const char* stem);
  // The slot holding the file with identity dir and stem, or the free slot
  // where it would go.
  std::size_t SlotOf(const char* dir, const char* stem, std::uint32_t hash) const;
  // A hash table of capacity slots (a power of two) holding every file.
  bool Rehash(std::size_t capacity);

  // The files, oldest first.
  Array<CIndexFile*> files_;
  // Open addressing with linear probing, at most half full: each slot holds
  // a file or null; empty or a power of two.
  Array<CIndexFile*> slots_;
  std::size_t mask_ = 0;
};

namespace testing {

// Files whose identity Find compared with the one it looked for, since the
// process started.
long LoadedFileComparisons();

}  // namespace testing
}  // namespace dai

#endif  // DAI_API_LOADED_FILES_H_
