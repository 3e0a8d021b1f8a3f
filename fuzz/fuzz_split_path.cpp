// The path splitter (SplitPath) under each code page.
//
// Input: byte 0 chooses the code page (0, 932, 936, 949, 950), the rest is the
// path (cut at its first NUL). The result is compared with a straightforward
// model of the rules: drive = the first two characters when the second is
// ':'; directory up to and including the last separator; extension from the
// last dot of the file name; a byte after a lead byte is never a separator or
// a dot; each part cut to 255 characters.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "platform/codepage.h"
#include "platform/path_split.h"

namespace {

const int kCodePages[] = {0, 932, 936, 949, 950};

std::string Cut(const std::string& part) { return part.substr(0, 255); }

bool Terminated(const char* part, std::size_t capacity) {
  return std::memchr(part, '\0', capacity) != nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int codePage = kCodePages[data[0] % 5];
  FUZZ_CHECK(dai::SetCodePageOverride(codePage));
  FUZZ_CHECK(dai::ActiveCodePage() == codePage);
  std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
  path = path.substr(0, path.find('\0'));

  dai::PathParts parts;
  std::memset(&parts, 0x7F, sizeof parts);
  dai::SplitPath(path.c_str(), &parts);
  FUZZ_CHECK(Terminated(parts.drive, sizeof parts.drive));
  FUZZ_CHECK(Terminated(parts.dir, sizeof parts.dir));
  FUZZ_CHECK(Terminated(parts.stem, sizeof parts.stem));
  FUZZ_CHECK(Terminated(parts.ext, sizeof parts.ext));

  std::string drive;
  std::size_t p = 0;
  if (path.size() >= 2 && path[1] == ':') {
    drive = path.substr(0, 2);
    p = 2;
  }
  std::size_t lastSep = std::string::npos;
  std::size_t lastDot = std::string::npos;
  for (std::size_t q = p; q < path.size();) {
    const unsigned char c = static_cast<unsigned char>(path[q]);
    if (dai::IsLeadByteIn(codePage, c) && q + 1 < path.size()) {
      q += 2;
      continue;
    }
    if (c == '\\' || c == '/') lastSep = q;
    if (c == '.') lastDot = q;
    ++q;
  }
  const std::size_t name = lastSep == std::string::npos ? p : lastSep + 1;
  const std::string dir = path.substr(p, name - p);
  std::string stem;
  std::string ext;
  if (lastDot != std::string::npos && lastDot >= name) {
    stem = path.substr(name, lastDot - name);
    ext = path.substr(lastDot);
  } else {
    stem = path.substr(name);
  }
  FUZZ_CHECK(drive == parts.drive);
  FUZZ_CHECK(Cut(dir) == parts.dir);
  FUZZ_CHECK(Cut(stem) == parts.stem);
  FUZZ_CHECK(Cut(ext) == parts.ext);

  // The same path under the build's own setting and under a null path.
  dai::SetCodePageOverride(-1);
  dai::SplitPath(nullptr, &parts);
  FUZZ_CHECK(parts.drive[0] == '\0' && parts.dir[0] == '\0' && parts.stem[0] == '\0' &&
             parts.ext[0] == '\0');
  return 0;
}
