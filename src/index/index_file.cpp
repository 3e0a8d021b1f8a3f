#include "index/index_file.h"

#include <cstring>

namespace dai {

CIndexFile::CIndexFile() = default;

CIndexFile::~CIndexFile() { Clear(); }

void CIndexFile::Clear() {
  aniTable.reset();
  lookupIndex.reset();
  sectionList.reset();
  conversionIndex.reset();
}

bool CIndexFile::Matches(const char* dir, const char* fileStem) const {
  if (dir == nullptr || fileStem == nullptr) return false;
  return std::strcmp(directory, dir) == 0 && std::strcmp(stem, fileStem) == 0;
}

}  // namespace dai
