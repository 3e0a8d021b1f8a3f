// Ani2Dai's two steps in one pass over the text.
#ifndef DAI_INDEX_PLAIN_CONVERSION_H_
#define DAI_INDEX_PLAIN_CONVERSION_H_

#include "index/index_file.h"

namespace dai {

// file->ReadAniText(aniPath) followed, when it succeeds, by
// file->WriteDai(daiPath), with the same results (the code, file->errorLine,
// the output file), but each section is encoded as soon as it is read rather
// than kept in a section list: a failure to read the text takes precedence
// over one of the encoding, which is reported once the output is open
// (plain_conversion.cpp has the order). file is left without a section list,
// and once the output was opened with the conversion index's tables and
// entries (whose frame records go straight to the file). Allocation failures
// give 2.
unsigned long ReadAniTextAndWriteDai(CIndexFile* file, const char* aniPath, const char* daiPath);

}  // namespace dai

#endif  // DAI_INDEX_PLAIN_CONVERSION_H_
