// The two conversion entry points of the manager. Each runs a throw-away
// CIndexFile through one plain-file reader and one writer; the loaded files
// and the pack cache are not touched.
//
// errorLine is set to 0 unless both paths are null, and receives the
// temporary object's errorLine after a failure (non-zero only when a text file
// failed to read). The writers put their output in a temporary file that
// replaces the target only on success, so a failed conversion leaves an
// existing target as it was.
#include "api/manager.h"
#include "index/plain_conversion.h"

namespace dai {
namespace {

using Step = unsigned long (CIndexFile::*)(const char*);

// The read step and then the write step, each a CIndexFile operation, or
// both in one (both null: ReadAniTextAndWriteDai).
unsigned long Convert(Step read, Step write, const char* in, const char* out,
                      unsigned long& errorLine) {
  if (in == nullptr && out == nullptr) return DAI_E_MISSING_ARGUMENT;
  errorLine = 0;
  CIndexFile temporary;
  unsigned long code;
  if (read == nullptr) {
    code = ReadAniTextAndWriteDai(&temporary, in, out);
  } else {
    code = (temporary.*read)(in);
    if (code == DAI_OK) code = (temporary.*write)(out);
  }
  if (code != DAI_OK) errorLine = static_cast<unsigned long>(temporary.errorLine);
  return code;
}

}  // namespace

unsigned long CDai::Ani2Dai(const char* aniPath, const char* daiPath, unsigned long& errorLine) {
  // The text read and written in one pass, without a list of its sections
  // in between.
  return Convert(nullptr, nullptr, aniPath, daiPath, errorLine);
}

unsigned long CDai::Dai2Ani(const char* daiPath, const char* aniPath, unsigned long& errorLine) {
  return Convert(&CIndexFile::ReadDai, &CIndexFile::WriteAni, daiPath, aniPath, errorLine);
}

}  // namespace dai
