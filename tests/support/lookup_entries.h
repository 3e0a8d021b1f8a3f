// The entries of a look-up table (LoadInx) in the conversion form's shape,
// for tests and fuzzers that compare the two forms entry by entry.
#ifndef DAI_TESTS_SUPPORT_LOOKUP_ENTRIES_H_
#define DAI_TESTS_SUPPORT_LOOKUP_ENTRIES_H_

#include <new>

#include "index/tables.h"

namespace dai_test {

// entry of table as an IndexEntry with its own frames (none when its records
// do not lie in the table's block). Throws std::bad_alloc when the frames
// cannot be had.
inline dai::IndexEntry ToIndexEntry(const dai::LookupTable& table, const dai::LookupEntry& entry) {
  dai::IndexEntry out;
  out.frameCount = entry.frameCount;
  out.stemIndex = entry.stemIndex;
  out.firstTail = entry.firstTail;
  out.secondTail = entry.secondTail;
  const unsigned char* records = table.Records(entry);
  if (records != nullptr) {
    if (!out.frames.Resize(entry.frameCount)) throw std::bad_alloc();
    dai::DecodeFrameRefs(records, entry.frameCount, out.frames.data());
  }
  return out;
}

// A copy of entry, frames and all (entries own their frames and are not
// copied by the library). Throws std::bad_alloc when the frames cannot be
// had.
inline dai::IndexEntry CopyOf(const dai::IndexEntry& entry) {
  dai::IndexEntry out;
  out.frameCount = entry.frameCount;
  out.stemIndex = entry.stemIndex;
  out.firstTail = entry.firstTail;
  out.secondTail = entry.secondTail;
  if (!out.frames.Append(entry.frames.data(), entry.frames.size())) throw std::bad_alloc();
  return out;
}

}  // namespace dai_test

#endif  // DAI_TESTS_SUPPORT_LOOKUP_ENTRIES_H_
