// Reads of a pack member that undo the scrambling of its first eight bytes.
//
// Every member is stored with the bytes at member offsets 0 to 7 XORed with
// the bytes of kMemberKey; later bytes are stored plainly. Both reads take the
// member's start and size, and never deliver a byte at or beyond the member's
// end: there they behave as at the end of the file.
#ifndef DAI_PACK_MEMBER_READ_H_
#define DAI_PACK_MEMBER_READ_H_

#include <cstdint>

#include "platform/file.h"

namespace dai {

// Size of the line buffer ReadMemberLine fills; a line holds at most 1022
// characters.
constexpr int kMemberLineBuffer = 1024;

// Reads up to count elements of elementSize bytes from stream into buffer and
// returns the number of whole elements read. Bytes at member offsets 0 to 7
// (offset = position - memberStart, unsigned 32-bit) are descrambled when
// descramble is set; bytes of a partly read last element are neither counted
// nor descrambled.
std::uint32_t ReadMember(void* buffer, std::uint32_t elementSize, std::uint32_t count, File* stream,
                         std::uint32_t memberStart, std::uint32_t memberSize, bool descramble);

// Reads the next line of the member into line (kMemberLineBuffer bytes) and
// returns line. Lines that are exactly CR LF and lines whose stored first byte
// is ';' are skipped; a trailing CR LF is cut (a lone LF is kept); the empty
// string means the end of the member. Tests look at the bytes as stored; the
// line's first characters are descrambled with key bytes counted from the
// member offset at entry.
//
// readFailed, when not null, is set to true (and the empty string returned)
// when a line read fails or stops short although bytes of the member remain:
// the member could not be read to its end, which the empty string alone does
// not tell from the end of its text. It is left as it was otherwise.
//
// length, when not null, receives the length of the returned string (up to
// its first NUL); lineStart, when not null and a line is returned, the member
// offset of its first byte (after the lines skipped).
char* ReadMemberLine(char* line, File* stream, std::uint32_t memberStart, std::uint32_t memberSize,
                     bool descramble, bool* readFailed = nullptr, std::size_t* length = nullptr,
                     std::uint32_t* lineStart = nullptr);

}  // namespace dai

#endif  // DAI_PACK_MEMBER_READ_H_
