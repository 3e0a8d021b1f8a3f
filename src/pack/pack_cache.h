// PackCache and OpenMember: the process-wide cache of open pack files and the
// opening of one pack member.
//
// Each pack's two files are opened at the first OpenMember that names the pack
// and stay open until the library is unloaded (or a test resets the cache).
// All members of a pack are read through the pack's one shared data stream, so
// a caller finishes reading one member before opening another of that pack.
#ifndef DAI_PACK_PACK_CACHE_H_
#define DAI_PACK_PACK_CACHE_H_

#include <cstdint>

#include "platform/alloc.h"
#include "platform/file.h"

namespace dai {

// Where a member lies in its pack's data file, as its index record gives it.
struct MemberSpan {
  std::int32_t offset = 0;
  std::uint32_t size = 0;
};

// One cached file: the pack members opened from it (data files only) and its
// stream, which the record owns. spans holds the offset and size of every
// member in members, so that opening it again needs no index search.
struct PackRecord {
  Map<std::uint32_t, File*> members;
  File* stream = nullptr;
  Map<std::uint32_t, MemberSpan> spans;
};

// Opens member memberPath of the pack whose data file is packName (ending in
// ".mpq" in any case). On success returns the pack's data stream positioned at
// the member's first byte and stores the member's size through memberSize; the
// stream belongs to the cache. Returns null, memberSize untouched, on any
// failure: null arguments, a name not ending in ".mpq", a missing file, a
// failed header test, a member not in the pack, a member whose offset is
// negative or whose bytes do not lie wholly inside the data file, no memory.
// why (when not null) then receives DAI_E_GENERAL when the open failed for
// want of memory and DAI_E_CANNOT_OPEN for every other reason, so that the
// loaders report the two apart; the cache is left consistent either way.
File* OpenMember(const char* memberPath, const char* packName, std::uint32_t* memberSize,
                 unsigned long* why = nullptr);

// A member opened for reading: the pack's shared data stream, the stream
// position of the member's first byte, and the member's size.
struct MemberStream {
  File* stream = nullptr;
  std::uint32_t start = 0;
  std::uint32_t size = 0;
};

// OpenMember, then the stream's position as the member's start, as both
// loaders need them. False when the member cannot be opened or its position
// cannot be told; member is then untouched and why (when not null) receives
// the code to report, as for OpenMember.
bool OpenMemberStream(const char* memberPath, const char* packName, MemberStream* member,
                      unsigned long* why = nullptr);

namespace testing {

// Closes every cached stream in ascending key order and empties the cache, as
// unloading the library does.
void ResetPackCache();
// Number of entries in the cache (two per opened pack).
std::size_t PackCacheSize();
// Number of stream closes the cache has made since the process started.
long PackStreamsClosed();

}  // namespace testing
}  // namespace dai

#endif  // DAI_PACK_PACK_CACHE_H_
