// The layout of a pack's members in its data file and their index records,
// worked out and checked before the pack writer writes anything. Part of the
// pack writer (not of the library).
#ifndef DAI_PACK_PACK_LAYOUT_H_
#define DAI_PACK_PACK_LAYOUT_H_

#include <cstdint>
#include <string>
#include <vector>

#include "pack/pack_format.h"
#include "pack/pack_writer.h"

namespace dai {

struct PackLayoutEntry {
  std::string path;    // the member's path as hosts will name it
  std::uint64_t size;  // its size in bytes
};

// Lays the members out one after another, in the given order, directly after
// the data file's header, and fills records (one per member, in that order)
// with their index records. Fails, naming the member, for the first member
// whose size or offset cannot be coded and for a member whose path hashes like
// an earlier one's.
PackWriteResult LayOutPack(const std::vector<PackLayoutEntry>& members,
                           std::vector<PackIndexRecord>* records);

}  // namespace dai

#endif  // DAI_PACK_PACK_LAYOUT_H_
