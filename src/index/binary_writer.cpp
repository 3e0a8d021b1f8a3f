// PLACEHOLDER: replaced by the real implementation (work in progress).
#include "dai/DaiResult.h"
#include "index/index_file.h"

namespace dai {
unsigned long CIndexFile::WriteDai(const char*) { return DAI_E_GENERAL; }
}  // namespace dai
