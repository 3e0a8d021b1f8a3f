// The reader of the binary index form in a plain file (layout in
// binary_format.h): ReadDai reads it through a block source into the
// conversion form, entries in file order. It takes the fields in the order
// the in-pack loader does (binary_fields.h) and knows how many bytes the file
// holds, so it never reads past its end.
//
// Data that runs out before the counts in the file are satisfied fails the
// read with code 2 (a read that fails although the bytes are there gives 5),
// and no string or frame array is allocated larger than the bytes left could
// fill: a huge count in a tiny file fails at once.
#include <utility>

#include "dai/DaiResult.h"
#include "index/binary_fields.h"
#include "index/binary_format.h"
#include "index/block_source.h"
#include "index/index_file.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "platform/path_split.h"
#include "platform/word_bytes.h"

namespace dai {
namespace {

using binary_fields::MakeKey;
using binary_fields::NoReport;
using binary_fields::ReadEntryFrames;
using binary_fields::ReadEntryHead;
using binary_fields::ReadHeader;
using binary_fields::ReadTablesAndCount;

using FileSource = BlockSource<FileRead>;

}  // namespace

unsigned long CIndexFile::ReadDai(const char* path) {
  Clear();
  if (path == nullptr) return DAI_E_MISSING_ARGUMENT;
  unsigned long why = DAI_OK;
  File* file = File::Open(path, File::Mode::kRead, &why);
  if (file == nullptr) return why;
  FileCloser closer(file);
  const std::int64_t size = file->Size();
  if (size < 0) return DAI_E_CANNOT_OPEN;

  conversionIndex = MakeOwned<CompactIndex>();
  if (!conversionIndex) return DAI_E_GENERAL;
  FileSource source(FileRead{file}, static_cast<std::uint64_t>(size));
  NoReport report;

  const unsigned long header = ReadHeader(source, report);
  if (header == DAI_E_WRONG_VERSION) return header;  // the empty index stays attached
  if (header != DAI_OK) {
    Clear();
    return header;
  }

  CompactIndex* compact = conversionIndex.get();
  std::uint32_t count = 0;
  unsigned long code = ReadTablesAndCount(source, compact, &count, report);
  if (code != DAI_OK) {
    Clear();
    return code;
  }

  char extension[kPartCapacity];
  SetIdentity(path, extension);
  char key[kPartCapacity];
  const std::size_t keyLength = MakeKey(stem, key);

  for (std::uint32_t i = 0; i < count; ++i) {
    IndexEntry entry;
    code = ReadEntryHead(source, i, key, keyLength, &entry, report);
    if (code == DAI_OK && !compact->entries.PushBack(std::move(entry))) code = DAI_E_GENERAL;
    if (code == DAI_OK) code = ReadEntryFrames(source, i, &compact->entries.back(), report);
    if (code != DAI_OK) {
      Clear();
      return code;
    }
  }
  return DAI_OK;
}

}  // namespace dai
