// PLACEHOLDER: replaced by the real implementation (work in progress).
#include "dai/DaiResult.h"
#include "index/index_file.h"

namespace dai {
unsigned long CIndexFile::LoadInx(const char*, const char*) { Clear(); return DAI_E_GENERAL; }
unsigned long CIndexFile::ReadDai(const char*) { Clear(); return DAI_E_GENERAL; }
}  // namespace dai
