// The conversion index and its writing in the binary file layout, for the
// conversion of the text form (plain_conversion.cpp).
#ifndef DAI_INDEX_BINARY_WRITER_H_
#define DAI_INDEX_BINARY_WRITER_H_

#include "index/tables.h"
#include "index/writer_output.h"
#include "platform/alloc.h"

namespace dai {

// Replaces *index with a new, empty conversion index whose three tables keep
// a hash index: 0, or 2 when the memory cannot be had (*index may then hold
// an index without one).
unsigned long NewConversionIndex(Owned<CompactIndex>* index);

// Writes compact in the binary file layout to out (open for outputPath),
// the frame counts keyed by the file-name stem of outputPath, and commits
// it: 0, 2 for a table string that cannot be written (none that the encoders
// made), or 5 when a write, the close or the move failed. The entries' frames
// are their own, or, with frameBlock, those that it holds for them one entry
// after the other (frameCount for each).
unsigned long WriteConversionIndex(WriterOutput& out, const CompactIndex& compact,
                                   const char* outputPath, const FrameRef* frameBlock = nullptr);

}  // namespace dai

#endif  // DAI_INDEX_BINARY_WRITER_H_
