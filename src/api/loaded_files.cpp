#include "api/loaded_files.h"

#include <cassert>
#include <cstring>

namespace dai {
namespace {

long g_comparisons = 0;

}  // namespace

LoadedFiles::~LoadedFiles() { Release(); }

std::uint32_t LoadedFiles::IdentityHash(const char* dir, const char* stem) {
  // FNV-1a over the directory, a NUL, and the stem.
  std::uint32_t h = 2166136261u;
  for (const char* p = dir; *p != '\0'; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  h *= 16777619u;
  for (const char* p = stem; *p != '\0'; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  return h;
}

std::size_t LoadedFiles::SlotOf(const char* dir, const char* stem, std::uint32_t hash) const {
  std::size_t slot = hash & mask_;
  while (slots_[slot] != nullptr) {
    ++g_comparisons;
    if (slots_[slot]->Matches(dir, stem)) break;
    slot = (slot + 1) & mask_;
  }
  return slot;
}

CIndexFile* LoadedFiles::Find(const char* dir, const char* stem) const {
  if (slots_ == nullptr || dir == nullptr || stem == nullptr) return nullptr;
  return slots_[SlotOf(dir, stem, IdentityHash(dir, stem))];
}

CIndexFile* LoadedFiles::FindLinear(const char* dir, const char* stem) const {
  for (std::size_t i = count_; i-- > 0;) {
    if (files_[i]->Matches(dir, stem)) return files_[i];
  }
  return nullptr;
}

bool LoadedFiles::Rehash(std::size_t capacity) {
  CIndexFile** slots = static_cast<CIndexFile**>(DaiMalloc(capacity * sizeof *slots));
  if (slots == nullptr) return false;
  std::memset(slots, 0, capacity * sizeof *slots);
  DaiFree(slots_);
  slots_ = slots;
  mask_ = capacity - 1;
  for (std::size_t i = 0; i < count_; ++i) {
    CIndexFile* file = files_[i];
    slots_[SlotOf(file->directory, file->stem, IdentityHash(file->directory, file->stem))] = file;
  }
  return true;
}

bool LoadedFiles::Reserve() {
  if (count_ == room_) {
    const std::size_t room = room_ * 2 + 8;
    if (room > static_cast<std::size_t>(-1) / (4 * sizeof(CIndexFile*))) return false;
    CIndexFile** files = static_cast<CIndexFile**>(DaiMalloc(room * sizeof *files));
    if (files == nullptr) return false;
    if (count_ != 0) std::memcpy(files, files_, count_ * sizeof *files);
    DaiFree(files_);
    files_ = files;
    room_ = room;
  }
  if (slots_ == nullptr || 2 * (count_ + 1) > mask_ + 1) {
    std::size_t capacity = 16;
    while (capacity < 2 * (count_ + 1)) capacity *= 2;
    if (!Rehash(capacity)) return false;
  }
  return true;
}

void LoadedFiles::Add(CIndexFile* file) {
  assert(count_ < room_ && 2 * (count_ + 1) <= mask_ + 1);
  const std::size_t slot =
      SlotOf(file->directory, file->stem, IdentityHash(file->directory, file->stem));
  assert(slots_[slot] == nullptr);
  slots_[slot] = file;
  files_[count_++] = file;
}

void LoadedFiles::Remove(const char* dir, const char* stem) {
  if (slots_ == nullptr || dir == nullptr || stem == nullptr) return;
  std::size_t slot = SlotOf(dir, stem, IdentityHash(dir, stem));
  CIndexFile* file = slots_[slot];
  if (file == nullptr) return;
  // Close the gap, moving back every later file of the run that would not be
  // found past it.
  slots_[slot] = nullptr;
  for (std::size_t next = (slot + 1) & mask_; slots_[next] != nullptr; next = (next + 1) & mask_) {
    CIndexFile* moved = slots_[next];
    const std::size_t home = IdentityHash(moved->directory, moved->stem) & mask_;
    // moved stays unless its home lies cyclically in (slot, next].
    const bool stays = slot <= next ? (slot < home && home <= next) : (slot < home || home <= next);
    if (stays) continue;
    slots_[slot] = moved;
    slots_[next] = nullptr;
    slot = next;
  }
  for (std::size_t i = 0; i < count_; ++i) {
    if (files_[i] != file) continue;
    std::memmove(files_ + i, files_ + i + 1, (count_ - i - 1) * sizeof *files_);
    --count_;
    break;
  }
  delete file;
}

void LoadedFiles::Clear() {
  for (std::size_t i = 0; i < count_; ++i) delete files_[i];
  count_ = 0;
  if (slots_ != nullptr) std::memset(slots_, 0, (mask_ + 1) * sizeof *slots_);
}

void LoadedFiles::Release() {
  Clear();
  DaiFree(files_);
  DaiFree(slots_);
  files_ = nullptr;
  slots_ = nullptr;
  room_ = 0;
  mask_ = 0;
}

namespace testing {

long LoadedFileComparisons() { return g_comparisons; }

}  // namespace testing
}  // namespace dai
