// The reporting walks of the plain-file reader (see binary_report.h): the
// steps ReadDai takes (binary_fields.h, block_source.h), with the observer
// as their report and no entry kept.
#include "index/binary_report.h"

#include <cassert>
#include <cstring>

#include "dai/DaiResult.h"
#include "index/binary_fields.h"
#include "index/block_source.h"
#include "index/tables.h"
#include "platform/file.h"
#include "platform/path_split.h"

namespace dai {
namespace {

// Reads of bytes in memory, as a file holding them would deliver them.
struct MemoryRead {
  const unsigned char* bytes;
  std::size_t size;
  std::size_t next;
  std::size_t operator()(unsigned char* buffer, std::size_t n) {
    const std::size_t left = size - next;
    if (n > left) n = left;
    if (n != 0) std::memcpy(buffer, bytes + next, n);
    next += n;
    return n;
  }
};

// ReadDai's steps from the header to the last entry, through source, each
// field told to observer; the entries pass through one IndexEntry.
template <class Source>
unsigned long Walk(Source& source, const char* keyText, CompactIndex* tables,
                   BinaryReadObserver& observer, const BinaryReportOptions& options) {
  assert(tables->directories.Count() == 0 && tables->extensions.Count() == 0 &&
         tables->stems.Count() == 0);
  const unsigned long header = binary_fields::ReadHeader(source, observer);
  if (header != DAI_OK && (header != DAI_E_WRONG_VERSION || !options.pastWrongVersion)) {
    return header;
  }
  // Past a wrong version the result stays 11 whatever follows.
  const auto result = [header](unsigned long code) { return header != DAI_OK ? header : code; };
  std::uint32_t count = 0;
  unsigned long code = binary_fields::ReadTablesAndCount(source, tables, &count, observer);
  if (code != DAI_OK || options.stopAfterEntryCount) return result(code);

  char key[kPartCapacity];
  const std::size_t keyLength = binary_fields::MakeKey(keyText, key);
  IndexEntry entry;
  for (std::uint32_t i = 0; i < count; ++i) {
    code = binary_fields::ReadEntryHead(source, i, key, keyLength, &entry, observer, false);
    if (code == DAI_OK) code = binary_fields::ReadEntryFrames(source, i, &entry, observer);
    if (code != DAI_OK) return result(code);
  }
  observer.End(source.Offset());
  return header;
}

}  // namespace

unsigned long ReportDaiBytes(const unsigned char* bytes, std::size_t size, const char* key,
                             CompactIndex* tables, BinaryReadObserver* observer,
                             const BinaryReportOptions& options) {
  assert(key != nullptr && tables != nullptr && observer != nullptr);
  assert(bytes != nullptr || size == 0);
  BlockSource<MemoryRead> source(MemoryRead{bytes, size, 0}, std::uint64_t{size});
  return Walk(source, key, tables, *observer, options);
}

unsigned long ReportDaiFile(const char* path, const char* key, CompactIndex* tables,
                            BinaryReadObserver* observer, const BinaryReportOptions& options) {
  assert(path != nullptr && key != nullptr && tables != nullptr && observer != nullptr);
  unsigned long why = DAI_OK;
  File* file = File::Open(path, File::Mode::kRead, &why);
  if (file == nullptr) return why;
  FileCloser closer(file);
  const std::int64_t size = file->Size();
  if (size < 0) return DAI_E_CANNOT_OPEN;
  BlockSource<FileRead> source(FileRead{file}, static_cast<std::uint64_t>(size));
  return Walk(source, key, tables, *observer, options);
}

}  // namespace dai
