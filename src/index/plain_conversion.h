// Ani2Dai: a plain text index file into a binary one, in one pass over the text.
#ifndef DAI_INDEX_PLAIN_CONVERSION_H_
#define DAI_INDEX_PLAIN_CONVERSION_H_

#include "index/index_file.h"

namespace dai {

// Reads the plain text index file aniPath word by word and writes its
// sections as the binary index file daiPath, with the results of reading the
// whole text first and writing after (the code, file->errorLine, the output
// file), but each section is encoded as soon as it is read rather than kept
// in a list: a failure to read the text takes precedence over one of the
// encoding, which is reported once the output is open (plain_conversion.cpp
// has the order). Once the output was opened, file holds the conversion
// index's tables and entries (whose frame records go straight to the file).
// Allocation failures give 2.
unsigned long ReadAniTextAndWriteDai(CIndexFile* file, const char* aniPath, const char* daiPath);

}  // namespace dai

#endif  // DAI_INDEX_PLAIN_CONVERSION_H_
