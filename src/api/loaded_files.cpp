/*
 * Keeps each loaded file in two places, an array in load order and a hash table of the same
 * pointers, which Add, Remove and Clear change together. Lookup, insertion and rehashing go
 * through SlotOf, which gives either the file or the free slot for it. Reserve does the work that
 * can fail, so it must come before each Add. Hashes are recomputed from a file's directory and
 * stem, so these must not change while it is loaded.
 */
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
  // XOR with the NUL would leave h unchanged, so only the multiplication remains; it marks where
  // dir ends.
  h *= 16777619u;
  for (const char* p = stem; *p != '\0'; ++p) h = (h ^ static_cast<unsigned char>(*p)) * 16777619u;
  return h;
}

std::size_t LoadedFiles::SlotOf(const char* dir, const char* stem, std::uint32_t hash) const {
  std::size_t slot = hash & mask_;
  // Ends because at least half the slots are null; a full table would loop forever on an absent
  // identity.
  while (slots_[slot] != nullptr) {
    ++g_comparisons;
    if (slots_[slot]->Matches(dir, stem)) break;
    slot = (slot + 1) & mask_;
  }
  return slot;
}

CIndexFile* LoadedFiles::Find(const char* dir, const char* stem) const {
  // Before the first Reserve and after Release there is no slot for SlotOf to read.
  if (slots_.empty() || dir == nullptr || stem == nullptr) return nullptr;
  return slots_[SlotOf(dir, stem, IdentityHash(dir, stem))];
}

CIndexFile* LoadedFiles::FindLinear(const char* dir, const char* stem) const {
  for (std::size_t i = files_.size(); i-- > 0;) {
    if (files_[i]->Matches(dir, stem)) return files_[i];
  }
  return nullptr;
}

bool LoadedFiles::Rehash(std::size_t capacity) {
  Array<CIndexFile*> slots;
  if (!slots.Resize(capacity)) return false;
  std::memset(slots.data(), 0, capacity * sizeof(CIndexFile*));
  // Swapped in only once allocated, so a failure leaves the old table in use.
  slots_.Swap(slots);
  mask_ = capacity - 1;
  for (CIndexFile* file : files_) {
    slots_[SlotOf(file->directory, file->stem, IdentityHash(file->directory, file->stem))] = file;
  }
  return true;
}

bool LoadedFiles::Reserve() {
  const std::size_t count = files_.size();
  if (count == files_.capacity()) {
    const std::size_t room = files_.capacity() * 2 + 8;
    if (room > static_cast<std::size_t>(-1) / (4 * sizeof(CIndexFile*))) return false;
    if (!files_.Reserve(room)) return false;
  }
  if (slots_.empty() || 2 * (count + 1) > mask_ + 1) {
    // The ninth file needs 18 slots, more than 16, so the table grows to 32.
    std::size_t capacity = 16;
    while (capacity < 2 * (count + 1)) capacity *= 2;
    if (!Rehash(capacity)) return false;
  }
  return true;
}

void LoadedFiles::Add(CIndexFile* file) {
  assert(files_.size() < files_.capacity() && 2 * (files_.size() + 1) <= mask_ + 1);
  const std::size_t slot =
      SlotOf(file->directory, file->stem, IdentityHash(file->directory, file->stem));
  assert(slots_[slot] == nullptr);
  slots_[slot] = file;
  (void)files_.PushBack(file);  // within the room Reserve made
}

void LoadedFiles::Remove(const char* dir, const char* stem) {
  if (slots_.empty() || dir == nullptr || stem == nullptr) return;
  std::size_t slot = SlotOf(dir, stem, IdentityHash(dir, stem));
  CIndexFile* file = slots_[slot];
  if (file == nullptr) return;
  // Close the gap, moving back every later file of the run that would not be
  // found past it.
  slots_[slot] = nullptr;
  // Merely emptying the slot would end probes early and hide files behind it. With slot 14 and
  // next 1 in a table of 16, a file with home 15 stays, while one with home 14 moves into the gap
  // and leaves slot 1 as the new gap.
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
  for (std::size_t i = 0; i < files_.size(); ++i) {
    if (files_[i] != file) continue;
    files_.Erase(i);
    break;
  }
  delete file;
}

void LoadedFiles::Clear() {
  for (CIndexFile* file : files_) delete file;
  files_.Truncate(0);
  if (!slots_.empty()) std::memset(slots_.data(), 0, slots_.size() * sizeof(CIndexFile*));
}

void LoadedFiles::Release() {
  Clear();
  files_.Clear();
  slots_.Clear();
  mask_ = 0;
}

namespace testing {

long LoadedFileComparisons() { return g_comparisons; }

}  // namespace testing
}  // namespace dai
