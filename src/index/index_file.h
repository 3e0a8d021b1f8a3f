// CIndexFile: one index file in memory.
//
// The manager keeps one per loaded file; the conversions use a throw-away one
// for the length of a call. It owns up to three tables:
//
//   aniTable         a text index loaded out of a pack (LoadAni)
//   lookupIndex      a binary index loaded out of a pack (LoadInx)
//   conversionIndex  a plain binary file read for conversion (ReadDai), or the
//                    index the text-to-binary conversion built
//
// Every reader begins with Clear and leaves the object cleared after a
// failure. The operations are implemented in one file per concern:
//   index_file.cpp        object, Clear, Matches
//   load_locate.cpp       Load, Locate
//   text_reader.cpp       LoadAni (the scans: text_scan.*)
//   binary_loader.cpp     LoadInx (the fields: binary_fields.*)
//   binary_reader.cpp     ReadDai
//   plain_conversion.cpp  the text-to-binary conversion (Ani2Dai), one pass
//                         over the text with no list of sections in between:
//                         ReadAniTextAndWriteDai (plain_conversion.h)
//   text_writer.cpp       WriteAni
#ifndef DAI_INDEX_INDEX_FILE_H_
#define DAI_INDEX_INDEX_FILE_H_

#include <cstddef>
#include <cstdint>

#include "dai/IFrameSet.h"
#include "index/tables.h"
#include "platform/alloc.h"
#include "platform/path_split.h"

namespace dai {

// Where WriteAni stopped in an index it could not write: entry (in file
// order) and, for a failure of one of its frames, frame (-1: the entry's
// name or frame count). found is false when it stopped for another reason.
struct TextWriteStop {
  bool found = false;
  std::size_t entry = 0;
  int frame = -1;
};

class CIndexFile : public DaiAllocated {
 public:
  CIndexFile();
  CIndexFile(const CIndexFile&) = delete;
  CIndexFile& operator=(const CIndexFile&) = delete;
  virtual ~CIndexFile();  // runs Clear

  // Releases the three tables in the order aniTable, lookupIndex,
  // conversionIndex. errorLine, directory and stem keep their values.
  void Clear();

  // The manager's identity test: directory and stem equal dir and fileStem
  // byte for byte (the caller upper-cases and converts separators). False if
  // either is null.
  bool Matches(const char* dir, const char* fileStem) const;

  // Sets directory and stem to the upper-cased directory (drive dropped) and
  // stem of path, as Load and ReadDai do; returns path's extension as split.
  void SetIdentity(const char* path, char (&extension)[kPartCapacity]);

  // Loads path (already with '\' separators, at most 259 characters) out of
  // the pack packName: sets directory and stem from path, then picks LoadInx
  // for ".INX" and LoadAni for ".ANI" (extension compared upper-cased), 4
  // otherwise. 3 when path is null.
  unsigned long Load(const char* path, const char* packName);
  // Replaces set's contents with the frames of section name: 3 if name or set
  // is null, 2 if nothing is loaded (set untouched), 17 if no such section
  // (set emptied); a decoding code (2, 13 to 16) leaves the frames before the
  // failing one in the set.
  unsigned long Locate(const char* name, IFrameSet* set);

  // Text index out of a pack member, line by line, into aniTable.
  unsigned long LoadAni(const char* path, const char* packName);
  // Binary index out of a pack member into lookupIndex; stem must be set.
  unsigned long LoadInx(const char* path, const char* packName);
  // Plain binary index file into conversionIndex; sets stem and directory.
  unsigned long ReadDai(const char* path);
  // conversionIndex written as a text index file.
  unsigned long WriteAni(const char* path);
  // The same; when it fails because of the index itself (an entry's name or
  // frame count, or a frame, that cannot be written), *stop (not null) says
  // where.
  unsigned long WriteAni(const char* path, TextWriteStop* stop);

  Owned<AniTable> aniTable;
  Owned<CompactIndex> lookupIndex;
  Owned<CompactIndex> conversionIndex;
  // Where the last failing text reader stopped: the count of lines (LoadAni)
  // or words (the plain text file of the conversion) its section scan had
  // taken. 0 from construction.
  std::int32_t errorLine = 0;
  // Upper-case directory (with its trailing separator, without drive) and
  // stem of the file's path; set by Load and ReadDai.
  char directory[kPartCapacity] = {};
  char stem[kPartCapacity] = {};
};

}  // namespace dai

#endif  // DAI_INDEX_INDEX_FILE_H_
