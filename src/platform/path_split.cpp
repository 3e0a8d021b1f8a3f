#include "platform/path_split.h"

#include <cstddef>
#include <cstring>

#include "platform/codepage.h"

namespace dai {
namespace {

// Copies [begin, end) into out, cut to 255 characters, NUL-terminated.
void CopyPart(const char* begin, const char* end, char* out) {
  std::size_t n = static_cast<std::size_t>(end - begin);
  if (n > kPartCapacity - 1) n = kPartCapacity - 1;
  std::memcpy(out, begin, n);
  out[n] = '\0';
}

// True when a byte of [begin, end) is 0x80 or above: only such a byte can
// start a double-byte character.
bool HasHighByte(const char* begin, const char* end) {
  unsigned char bits = 0;
  for (const char* q = begin; q != end; ++q) bits |= static_cast<unsigned char>(*q);
  return (bits & 0x80) != 0;
}

}  // namespace

void SplitPath(const char* path, PathParts* parts) {
  parts->drive[0] = parts->dir[0] = parts->stem[0] = parts->ext[0] = '\0';
  if (path == nullptr) return;

  const char* p = path;
  if (p[0] != '\0' && p[1] == ':') {
    parts->drive[0] = p[0];
    parts->drive[1] = ':';
    parts->drive[2] = '\0';
    p += 2;
  }

  const char* lastSep = nullptr;
  const char* lastDot = nullptr;
  const char* end = p + std::strlen(p);
  if (!HasHighByte(p, end)) {
    // No byte can start a double-byte character, so the last separator and
    // the last dot after it are found scanning back from the end; a dot
    // before the last separator plays no part either way.
    for (const char* q = end; q != p;) {
      --q;
      if (*q == '\\' || *q == '/') {
        lastSep = q;
        break;
      }
      if (*q == '.' && lastDot == nullptr) lastDot = q;
    }
  } else {
    // One scan that steps over double-byte characters whole, noting the last
    // separator and the last dot.
    for (const char* q = p; q != end;) {
      unsigned char c = static_cast<unsigned char>(*q);
      if (IsLeadByte(c) && q + 1 != end) {
        q += 2;
        continue;
      }
      if (c == '\\' || c == '/') {
        lastSep = q;
      } else if (c == '.') {
        lastDot = q;
      }
      ++q;
    }
  }
  const char* name = (lastSep != nullptr) ? lastSep + 1 : p;
  CopyPart(p, name, parts->dir);
  if (lastDot != nullptr && lastDot >= name) {
    CopyPart(name, lastDot, parts->stem);
    CopyPart(lastDot, end, parts->ext);
  } else {
    CopyPart(name, end, parts->stem);
  }
}

}  // namespace dai
