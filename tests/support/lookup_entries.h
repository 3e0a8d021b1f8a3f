// The entries of a look-up table (LoadInx) in the conversion form's shape,
// for tests and fuzzers that compare the two forms entry by entry.
#ifndef DAI_TESTS_SUPPORT_LOOKUP_ENTRIES_H_
#define DAI_TESTS_SUPPORT_LOOKUP_ENTRIES_H_

#include "index/tables.h"

namespace dai_test {

// entry of table as an IndexEntry with its own frames (none when its records
// do not lie in the table's block). Throws std::bad_alloc.
inline dai::IndexEntry ToIndexEntry(const dai::LookupTable& table, const dai::LookupEntry& entry) {
  dai::IndexEntry out;
  out.frameCount = entry.frameCount;
  out.stemIndex = entry.stemIndex;
  out.firstTail = entry.firstTail;
  out.secondTail = entry.secondTail;
  const unsigned char* records = table.Records(entry);
  if (records != nullptr) {
    out.frames.resize(entry.frameCount);
    dai::DecodeFrameRefs(records, entry.frameCount, out.frames.data());
  }
  return out;
}

}  // namespace dai_test

#endif  // DAI_TESTS_SUPPORT_LOOKUP_ENTRIES_H_
