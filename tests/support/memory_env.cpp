/*
 * Keeps a whole file system in a map from path to bytes, so that a test can look at the outcome of
 * a library call directly. Open and CreateBeside hand out handles that point at the string inside
 * the map, so a write shows there at once, and Replace puts a finished temporary file in the
 * target's place. Remove and Replace destroy the string of the entry they erase, so no handle on
 * it may read or write afterwards.
 */
#include "support/memory_env.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "dai/DaiResult.h"

namespace dai_test {
namespace {

// A file of a MemoryEnv: reads see the bytes as they were at opening; writes
// go to the env's file at once.
class MemoryFile final : public dai::File {
 public:
  MemoryFile(std::string* bytes, bool writing) : bytes_(bytes), writing_(writing) {}

  std::size_t Read(void* buffer, std::size_t size) override {
    if (closed_ || writing_ || pos_ >= bytes_->size()) return 0;
    const std::size_t n = std::min(size, bytes_->size() - pos_);
    std::memcpy(buffer, bytes_->data() + pos_, n);
    pos_ += n;
    return n;
  }
  bool ReadLine(char* buffer, int limit, std::size_t* length) override {
    if (closed_ || writing_ || limit <= 0) return false;
    // One byte is kept for the NUL. With limit 4 the line "abcd" comes out as "abc" and the next
    // call goes on at "d"; with limit 1 the call succeeds with an empty string even at the end of
    // the bytes.
    const std::size_t room = static_cast<std::size_t>(limit) - 1;
    if (pos_ >= bytes_->size() && room != 0) return false;
    std::size_t n = 0;
    while (n < room && pos_ < bytes_->size()) {
      const char c = (*bytes_)[pos_++];
      buffer[n++] = c;
      if (c == '\n') break;
    }
    buffer[n] = '\0';
    if (length != nullptr) *length = n;
    return true;
  }
  bool Write(const void* data, std::size_t size) override {
    if (closed_ || !writing_) return false;
    bytes_->append(static_cast<const char*>(data), size);
    return true;
  }
  // Only reading goes by pos_: Write appends wherever the last seek went, and Tell gives the size
  // while writing. An offset past the end is accepted, and reads from there find no bytes.
  bool Seek(std::int64_t offset) override {
    if (closed_ || offset < 0) return false;
    pos_ = static_cast<std::size_t>(offset);
    return true;
  }
  std::int64_t Tell() override {
    return closed_ ? -1 : static_cast<std::int64_t>(writing_ ? bytes_->size() : pos_);
  }
  std::int64_t Size() override { return closed_ ? -1 : static_cast<std::int64_t>(bytes_->size()); }
  bool Close() override {
    closed_ = true;
    return true;
  }

 private:
  std::string* bytes_;  // owned by the env's map, which keeps its nodes in place
  bool writing_;
  std::size_t pos_ = 0;
  bool closed_ = false;
};

dai::File* NewFile(std::string* bytes, bool writing, unsigned long* why) {
  dai::File* file = new (std::nothrow) MemoryFile(bytes, writing);
  // The callers have set DAI_E_CANNOT_OPEN beforehand; a failed allocation replaces it.
  if (file == nullptr && why != nullptr) *why = DAI_E_GENERAL;
  return file;
}

}  // namespace

bool MemoryEnv::Resolve(const char* hostPath, char* out) {
  const std::size_t len = std::strlen(hostPath);
  if (len >= dai::kMaxHostPath) return false;
  for (std::size_t i = 0; i <= len; ++i) out[i] = hostPath[i] == '\\' ? '/' : hostPath[i];
  return true;
}

dai::File* MemoryEnv::Open(const char* hostPath, dai::File::Mode mode, unsigned long* why) {
  if (why != nullptr) *why = DAI_E_CANNOT_OPEN;
  char path[dai::kMaxHostPath];
  if (!Resolve(hostPath, path)) return nullptr;
  if (mode == dai::File::Mode::kRead) {
    auto it = files.find(path);
    if (it == files.end()) return nullptr;
    return NewFile(&it->second, false, why);
  }
  std::string& bytes = files[path];
  bytes.clear();
  return NewFile(&bytes, true, why);
}

bool MemoryEnv::CanReplace(const char* target) { return readOnly.count(target) == 0; }

dai::File* MemoryEnv::CreateBeside(const char* target, char* temp, char*, std::size_t,
                                   unsigned long* why) {
  if (why != nullptr) *why = DAI_E_CANNOT_OPEN;
  // The counter goes up with every call, so two temporary files of one target differ: a.inx.tmp1,
  // then a.inx.tmp2.
  const std::string name = std::string(target) + ".tmp" + std::to_string(++temps_);
  if (name.size() >= dai::kMaxHostPath) return nullptr;
  std::memcpy(temp, name.c_str(), name.size() + 1);
  dai::File* file = NewFile(&files[name], true, why);
  // Indexing the map has already made the entry, which would stay behind as an empty file.
  if (file == nullptr) files.erase(name);
  return file;
}

bool MemoryEnv::Replace(const char* from, const char* target) {
  auto it = files.find(from);
  if (failReplace || it == files.end()) return false;
  // Adding the target's entry leaves the iterator valid, since a map insertion moves no node.
  files[target] = it->second;
  files.erase(it);
  return true;
}

bool MemoryEnv::Remove(const char* path) { return files.erase(path) != 0; }

}  // namespace dai_test
