/*
 * Keeps a pack's index records as raw bytes and finds one by hash, decoding a record only once it
 * matches. Allocate hands out the room, the caller fills it, SetCount fixes how many records are
 * searched, and Build then enters them in the slots. Slots hold record numbers, not copies, so the
 * record bytes must not change while slots exist; Clear and Allocate drop both together.
 */
#include "pack/member_table.h"

#include <cassert>
#include <cstring>

namespace dai {
namespace {

long g_recordsExamined = 0;

// Records are numbered in 32 bits in the slots; an index file that could be
// opened (below 2^31 bytes) holds far fewer.
constexpr std::size_t kMaxRecords = 0x7FFFFFFF / kPackRecordSize;

}  // namespace

bool FindRecordLinear(const unsigned char* records, std::size_t count, std::uint32_t memberHash,
                      PackIndexRecord* found) {
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned char* bytes = records + kPackRecordSize * i;
    if (LoadLE32(bytes) == memberHash) {
      *found = DecodePackRecord(bytes);
      return true;
    }
  }
  return false;
}

bool MemberTable::Allocate(std::size_t count, unsigned char** room) {
  Clear();
  // The count is tested first, so the multiplication cannot overflow.
  if (count > kMaxRecords || !records_.Resize(count * kPackRecordSize)) return false;
  *room = records_.data();
  return true;
}

void MemberTable::SetCount(std::size_t count) {
  assert(count * kPackRecordSize <= records_.size() && slots_.empty());
  records_.Truncate(count * kPackRecordSize);
  count_ = count;
}

bool MemberTable::Build() {
  if (!slots_.empty()) return true;
  // At least 16 slots, and at least twice the records: 9 records need 18, so bits becomes 5,
  // giving 32 slots and a shift of 27.
  unsigned bits = 4;
  while ((std::size_t{1} << bits) < 2 * count_) ++bits;
  const std::size_t capacity = std::size_t{1} << bits;
  if (!slots_.Resize(capacity)) return false;
  std::memset(slots_.data(), 0, capacity * sizeof(std::uint32_t));
  mask_ = capacity - 1;
  shift_ = 32 - bits;
  // Records go in in index order, and a hash already present keeps its slot:
  // the first record with a hash is the one found.
  for (std::size_t i = 0; i < count_; ++i) {
    const std::uint32_t hash = HashAt(static_cast<std::uint32_t>(i));
    std::size_t slot = Home(hash);
    for (;;) {
      const std::uint32_t held = slots_[slot];
      if (held == 0) {
        // Stored plus one, so that record 0 differs from a free slot.
        slots_[slot] = static_cast<std::uint32_t>(i + 1);
        break;
      }
      if (HashAt(held - 1) == hash) break;
      // Wraps round at the end: of 16 slots, 15 is followed by 0.
      slot = (slot + 1) & mask_;
    }
  }
  return true;
}

bool MemberTable::Find(std::uint32_t memberHash, PackIndexRecord* found) const {
  if (slots_.empty()) {
    g_recordsExamined += static_cast<long>(count_);
    return FindRecordLinear(records_.data(), count_, memberHash, found);
  }
  // Ends even for an absent hash, since at least half the slots are free.
  for (std::size_t slot = Home(memberHash);; slot = (slot + 1) & mask_) {
    const std::uint32_t held = slots_[slot];
    if (held == 0) return false;
    ++g_recordsExamined;
    const unsigned char* bytes = records_.data() + kPackRecordSize * (held - 1);
    if (LoadLE32(bytes) == memberHash) {
      *found = DecodePackRecord(bytes);
      return true;
    }
  }
}

void MemberTable::Clear() {
  records_.Clear();
  slots_.Clear();
  count_ = 0;
  mask_ = 0;
  shift_ = 0;
}

namespace testing {

long MemberRecordsExamined() { return g_recordsExamined; }

}  // namespace testing
}  // namespace dai
