// The layout of a pack's members: one after another in the given order,
// directly after the data file's header, each with the index record that
// codes its name hash, size and offset.
#include "pack/pack_layout.h"

#include <cstdio>
#include <map>

#include "hash/name_hash.h"
#include "pack/pack_format.h"

namespace dai {
namespace {

std::string Hex(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

PackWriteResult Failure(const std::string& error) {
  PackWriteResult result;
  result.error = error;
  return result;
}

}  // namespace

PackWriteResult LayOutPack(const std::vector<PackLayoutEntry>& members,
                           std::vector<PackIndexRecord>* records) {
  // Starts from an empty list; after a failure it still holds the records coded before the failing
  // member, so use it only when the result is ok.
  records->clear();
  // The index header stores the count as a signed 32-bit number.
  if (members.size() > 0x7FFFFFFFu) return Failure("too many members for one pack");
  // Maps each name hash to the position of the member that has it, so a clash can name both paths.
  std::map<std::uint32_t, std::size_t> seen;
  // Kept in 64 bits so that a running total past 2^31 reaches the range check instead of wrapping.
  // Members of 100 and 50 bytes start at 20 and 120, and a third at 170.
  std::uint64_t offset = kPackHeaderSize;
  for (std::size_t i = 0; i < members.size(); ++i) {
    const PackLayoutEntry& member = members[i];
    const std::uint32_t hash = NameHash(member.path.c_str());
    auto earlier = seen.emplace(hash, i);
    if (!earlier.second) {
      return Failure("members '" + members[earlier.first->second].path + "' and '" + member.path +
                     "' have the same name hash " + Hex(hash) + "; a pack can hold only one");
    }
    PackIndexRecord record;
    if (!EncodeMemberRecord(hash, member.size, offset, &record)) {
      const unsigned shift = hash & 3u;
      // Works out which limit refused the record. With hash & 3 equal to 2, the largest size is
      // 0xFFFFFFFF >> 2, or 1073741823 bytes.
      if ((member.size << shift) > 0xFFFFFFFFull || (member.size >> 32) != 0) {
        return Failure("member '" + member.path + "': its size of " + std::to_string(member.size) +
                       " bytes cannot be coded in the pack index (at most " +
                       std::to_string(0xFFFFFFFFull >> shift) + " bytes for this path)");
      }
      return Failure("member '" + member.path + "': it would start at data file offset " +
                     std::to_string(offset) +
                     ", beyond the 2147483647 bytes the pack index can address");
    }
    records->push_back(record);
    // An empty member leaves the offset as it is, so the next one shares it.
    offset += member.size;
  }
  return PackWriteResult{true, std::string()};
}

}  // namespace dai
