// MemberTable: the look-up of a pack's members by the hash of their paths,
// made once from the records of the pack's index file.
//
// A pack's index lists its members as 12-byte records; a member is the first
// record with its hash among the records that count (the first memberCount
// that can be read whole). The table holds those records as read, and is
// searched from the first record on until Build adds a hash from member hash
// to the first record with it; from then on a look-up costs a probe or two.
// FindRecordLinear is the plain search that the table must always agree with.
#ifndef DAI_PACK_MEMBER_TABLE_H_
#define DAI_PACK_MEMBER_TABLE_H_

#include <cstddef>
#include <cstdint>

#include "pack/pack_format.h"
#include "platform/array.h"

namespace dai {

// The first of the count records at records (12 bytes each) whose hash is
// memberHash, into found; false when none has it.
bool FindRecordLinear(const unsigned char* records, std::size_t count, std::uint32_t memberHash,
                      PackIndexRecord* found);

class MemberTable {
 public:
  MemberTable() = default;
  ~MemberTable() { Clear(); }
  MemberTable(const MemberTable&) = delete;
  MemberTable& operator=(const MemberTable&) = delete;

  // Room for count records (count * 12 bytes, not initialised), replacing
  // what the table held, into *room; false when the memory cannot be had
  // (the table is then empty). The caller reads the records into the room,
  // then calls SetCount.
  [[nodiscard]] bool Allocate(std::size_t count, unsigned char** room);
  // The number of records of the room that were read. Requires count <= the
  // count allocated, and a table not built.
  void SetCount(std::size_t count);

  // Adds the hash over the records; false when its memory cannot be had (the
  // table is then searched as before). Building a built table does nothing.
  [[nodiscard]] bool Build();
  bool built() const { return !slots_.empty(); }
  std::size_t count() const { return count_; }

  // The first record whose hash is memberHash; false when none has it.
  bool Find(std::uint32_t memberHash, PackIndexRecord* found) const;

  // Releases everything.
  void Clear();

 private:
  // The slot where a search for memberHash begins.
  std::size_t Home(std::uint32_t memberHash) const {
    return static_cast<std::size_t>((memberHash * 0x9E3779B1u) >> shift_) & mask_;
  }
  std::uint32_t HashAt(std::uint32_t record) const {
    return LoadLE32(records_.data() + kPackRecordSize * record);
  }

  // The records as read: count_ of them (the room allocated until SetCount).
  Array<unsigned char> records_;
  std::size_t count_ = 0;
  // Open addressing with linear probing: each slot holds 1 + the number of
  // the first record with a hash, or 0 when free; at most half are used.
  // Empty until Build.
  Array<std::uint32_t> slots_;
  std::size_t mask_ = 0;
  unsigned shift_ = 0;
};

namespace testing {

// Records that look-ups compared with the hash they looked for, since the
// process started (a search before Build counts every record).
long MemberRecordsExamined();

}  // namespace testing
}  // namespace dai

#endif  // DAI_PACK_MEMBER_TABLE_H_
