#include "platform/path_split.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/codepage.h"

namespace dai {
namespace {

// Copies [begin, end) into out, cut to 255 characters, NUL-terminated.
// Returns the length copied.
std::size_t CopyPart(const char* begin, const char* end, char* out) {
  std::size_t n = static_cast<std::size_t>(end - begin);
  if (n > kPartCapacity - 1) n = kPartCapacity - 1;
  std::memcpy(out, begin, n);
  out[n] = '\0';
  return n;
}

// True when a byte of [begin, end) is 0x80 or above: only such a byte can
// start a double-byte character.
bool HasHighByte(const char* begin, const char* end) {
  // Eight bytes at a time, then the rest.
  std::uint64_t words = 0;
  const char* q = begin;
  for (; end - q >= 8; q += 8) {
    std::uint64_t w;
    std::memcpy(&w, q, 8);
    words |= w;
  }
  unsigned char bits = 0;
  for (; q != end; ++q) bits |= static_cast<unsigned char>(*q);
  return (bits & 0x80) != 0 || (words & 0x8080808080808080ull) != 0;
}

}  // namespace

void FindPathSpans(const char* path, PathSpans* spans) {
  const char* p = path;
  spans->drive = 0;
  if (p[0] != '\0' && p[1] == ':') {
    p += 2;
    spans->drive = 2;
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
  spans->dir = p;
  spans->dirLength = static_cast<std::size_t>(name - p);
  spans->stem = name;
  if (lastDot != nullptr && lastDot >= name) {
    spans->stemLength = static_cast<std::size_t>(lastDot - name);
    spans->ext = lastDot;
    spans->extLength = static_cast<std::size_t>(end - lastDot);
  } else {
    spans->stemLength = static_cast<std::size_t>(end - name);
    spans->ext = end;
    spans->extLength = 0;
  }
  spans->whole = static_cast<std::size_t>(end - path);
}

void SplitPath(const char* path, PathParts* parts, PathLengths* lengths) {
  parts->drive[0] = parts->dir[0] = parts->stem[0] = parts->ext[0] = '\0';
  PathLengths found = {0, 0, 0, 0, 0};
  if (lengths != nullptr) *lengths = found;
  if (path == nullptr) return;

  PathSpans spans;
  FindPathSpans(path, &spans);
  if (spans.drive != 0) {
    parts->drive[0] = path[0];
    parts->drive[1] = ':';
    parts->drive[2] = '\0';
    found.drive = 2;
  }
  found.dir = CopyPart(spans.dir, spans.dir + spans.dirLength, parts->dir);
  found.stem = CopyPart(spans.stem, spans.stem + spans.stemLength, parts->stem);
  found.ext = CopyPart(spans.ext, spans.ext + spans.extLength, parts->ext);
  found.whole = spans.whole;
  if (lengths != nullptr) *lengths = found;
}

}  // namespace dai
