/*
 * Holds what the readers and the look-up share: the release of the tables, and the upper-cased
 * directory and stem taken from a path, which Matches later compares byte for byte.
 */
#include "index/index_file.h"

#include <cstring>

#include "platform/ascii_case.h"

namespace dai {

CIndexFile::CIndexFile() = default;

CIndexFile::~CIndexFile() { Clear(); }

void CIndexFile::Clear() {
  aniTable.reset();
  lookupIndex.reset();
  conversionIndex.reset();
}

void CIndexFile::SetIdentity(const char* path, char (&extension)[kPartCapacity]) {
  PathParts parts;
  SplitPath(path, &parts);
  std::memcpy(stem, parts.stem, sizeof stem);
  AsciiUpper(stem);
  std::memcpy(directory, parts.dir, sizeof directory);
  AsciiUpper(directory);
  // The extension keeps its case here; Load upper-cases its own copy before comparing.
  std::memcpy(extension, parts.ext, sizeof extension);
}

bool CIndexFile::Matches(const char* dir, const char* fileStem) const {
  if (dir == nullptr || fileStem == nullptr) return false;
  return std::strcmp(directory, dir) == 0 && std::strcmp(stem, fileStem) == 0;
}

}  // namespace dai
