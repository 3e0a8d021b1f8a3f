// Limits that the interface, the readers and the writers share: the one
// place they are defined.
#ifndef DAI_PLATFORM_LIMITS_H_
#define DAI_PLATFORM_LIMITS_H_

#include <cstddef>

namespace dai {

// Bytes of a path buffer: a path (a member or file path, a frame path) of
// at most 259 characters and its NUL.
constexpr std::size_t kPathBuffer = 260;

// Most characters of an entry or section name: names are read back into
// kPathBuffer bytes.
constexpr std::size_t kMaxNameLength = kPathBuffer - 1;

}  // namespace dai

#endif  // DAI_PLATFORM_LIMITS_H_
