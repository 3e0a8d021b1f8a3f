// The path splitter: drive, directory, stem and extension of a narrow path.
//
//   drive      the first two characters when the second is ':'; else empty
//   directory  after the drive, up to and including the last '\' or '/'
//   stem       the file name up to its last '.'; the whole name if it has none
//   extension  from the last '.' of the file name, dot included; else empty
//
// Directory, stem and extension are each cut to 255 characters. The byte after
// a double-byte lead byte of the active code page (codepage.h) is never taken
// for a separator or a dot.
#ifndef DAI_PLATFORM_PATH_SPLIT_H_
#define DAI_PLATFORM_PATH_SPLIT_H_

#include <cstddef>

namespace dai {

constexpr int kPartCapacity = 256;  // 255 characters and the NUL

struct PathParts {
  char drive[3];
  char dir[kPartCapacity];
  char stem[kPartCapacity];
  char ext[kPartCapacity];
};

// Splits path into parts. A null path gives four empty parts.
void SplitPath(const char* path, PathParts* parts);

// Where the parts of a path lie within it, found without copying: each part
// starts at its pointer and has its full length (not cut to 255 characters).
// The encoders take the parts in place; SplitPath copies them out.
struct PathSpans {
  std::size_t whole;  // the length of the path
  std::size_t drive;  // 0 or 2; the drive is the path's first characters
  const char* dir;
  std::size_t dirLength;
  const char* stem;
  std::size_t stemLength;
  const char* ext;
  std::size_t extLength;
};

// Finds the parts of path (not null) as SplitPath does, before any cut.
void FindPathSpans(const char* path, PathSpans* spans);
// The same for a path of length characters (up to its NUL).
void FindPathSpans(const char* path, std::size_t length, PathSpans* spans);

}  // namespace dai

#endif  // DAI_PLATFORM_PATH_SPLIT_H_
