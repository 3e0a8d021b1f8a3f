// The two conversion entry points of the manager. Each runs a throw-away
// CIndexFile through one plain-file reader and one writer; the loaded files
// and the pack cache are not touched.
#include "api/manager.h"

namespace dai {
namespace {

using ReadStep = unsigned long (CIndexFile::*)(const char*);

unsigned long Convert(ReadStep read, ReadStep write, const char* in, const char* out,
                      unsigned long& errorLine) {
  if (in == nullptr && out == nullptr) return DAI_E_MISSING_ARGUMENT;
  errorLine = 0;
  CIndexFile temporary;
  unsigned long code = (temporary.*read)(in);
  if (code == DAI_OK) code = (temporary.*write)(out);
  if (code != DAI_OK) errorLine = static_cast<unsigned long>(temporary.errorLine);
  return code;
}

}  // namespace

unsigned long CDai::Ani2Dai(const char* aniPath, const char* daiPath, unsigned long& errorLine) {
  return Convert(&CIndexFile::ReadAniText, &CIndexFile::WriteDai, aniPath, daiPath, errorLine);
}

unsigned long CDai::Dai2Ani(const char* daiPath, const char* aniPath, unsigned long& errorLine) {
  return Convert(&CIndexFile::ReadDai, &CIndexFile::WriteAni, daiPath, aniPath, errorLine);
}

}  // namespace dai
