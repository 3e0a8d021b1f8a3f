// PackCache and OpenMember: the process-wide cache of open pack files and the
// opening of one pack member.
//
// Each pack's two files are opened at the first OpenMember that names the pack
// and stay open until the library is unloaded (or a test resets the cache),
// except that at most kPackFileLimit packs keep their files open: opening one
// more closes the files of the pack used least recently, and a later open of
// that pack opens and reads it afresh. The first open searches the pack's
// index up to the member's record; the second reads it in one block into a
// member table, and later opens find their member there and read nothing but
// the member. A pack whose files changed on disk while they were
// open (another size or time of last write) is read again.
//
// All members of a pack are read through the pack's one shared data stream, so
// a caller finishes reading one member before opening another of that pack;
// and a returned stream is used before another pack is opened, which may close
// it.
#ifndef DAI_PACK_PACK_CACHE_H_
#define DAI_PACK_PACK_CACHE_H_

#include <cstdint>

#include "pack/member_table.h"
#include "platform/alloc.h"
#include "platform/file.h"

namespace dai {

// Where a member lies in its pack's data file, as its index record gives it.
struct MemberSpan {
  std::int32_t offset = 0;
  std::uint32_t size = 0;
};

// One cached file and its stream, which the record owns. A pack's data file
// record also holds the pack's member table once its headers passed the test;
// stamp is what both files looked like when the table was read, so that a
// pack changed on disk is read again instead of with stale offsets.
struct PackRecord {
  File* stream = nullptr;
  // The key of the pack's other file.
  std::uint32_t partner = 0;
  // When the pack was last opened (a count of OpenMember calls): the least
  // recently used pack's files are closed first.
  std::uint64_t lastUse = 0;
  FileStamp stamp;
  // Data file only: set once the headers passed the test, with the index's
  // member count; the index's records, read and hashed at the second open.
  bool tested = false;
  std::int32_t memberCount = 0;
  MemberTable members;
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

// Packs whose files the cache keeps open at most (two files each).
constexpr std::size_t kPackFileLimit = 64;

namespace testing {

// Closes every cached stream in ascending key order and empties the cache, as
// unloading the library does.
void ResetPackCache();
// Number of entries in the cache (two per opened pack).
std::size_t PackCacheSize();
// Number of stream closes the cache has made since the process started.
long PackStreamsClosed();
// Sets the number of packs whose files stay open (kPackFileLimit unless a
// test changes it); returns the previous one. At least 1.
std::size_t SetPackFileLimit(std::size_t packs);

}  // namespace testing
}  // namespace dai

#endif  // DAI_PACK_PACK_CACHE_H_
