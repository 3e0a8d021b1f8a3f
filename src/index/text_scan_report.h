// The word-by-word scan of a plain text index (the conversion's), with every step it takes told to
// an observer: for daitool, which says where a reading stopped and why without scanning the text a
// second way. In the static core only, not in the shared library.
#ifndef DAI_INDEX_TEXT_SCAN_REPORT_H_
#define DAI_INDEX_TEXT_SCAN_REPORT_H_

#include <cstddef>
#include <cstdint>

namespace dai {

// The steps of the scan, in the order they are taken; offsets count bytes
// from the start of the text.
class PlainScanObserver {
 public:
  virtual ~PlainScanObserver() = default;
  // The scan reads the first length bytes (the text ends at a 0x1A byte);
  // told first.
  virtual void Text(std::size_t length) = 0;
  // A word the search for headers counted: length bytes at offset.
  virtual void Word(std::size_t offset, std::size_t length) = 0;
  // A good header was found; the scan of its frame count starts at offset.
  virtual void CountAt(std::size_t offset) = 0;
  // The frame count's outcome (0, 7 or 8), the value read (for 0 and 8) and
  // where the scan stopped.
  virtual void CountRead(unsigned long code, std::int32_t value, std::size_t end) = 0;
  // The scan of entry k starts at offset.
  virtual void EntryAt(std::int32_t k, std::size_t offset) = 0;
  // Entry k's path: length bytes at offset (it may hold a NUL).
  virtual void Frame(std::int32_t k, std::size_t offset, std::size_t length) = 0;
  // The section's last frame was read.
  virtual void EndSection() = 0;
};

// Scans length bytes at text as the conversion reads a file holding them,
// telling observer (not null) each step. Returns what that reading gives
// for such a file (2 when no memory is left for the scan's copy of the
// text); *count (not null) receives the words counted, the errorLine of a
// failure.
unsigned long ScanPlainTextForReport(const char* text, std::size_t length,
                                     PlainScanObserver* observer, std::int64_t* count);

// The steps of LoadAni's scan of a member, line by line; offsets count
// bytes from the member's start.
class MemberScanObserver {
 public:
  virtual ~MemberScanObserver() = default;
  // A line delivered: its text as the scans see it (descrambled, a trailing
  // CR LF cut, up to its first NUL), stored from offset up to end.
  virtual void Line(const char* text, std::size_t length, std::size_t offset, std::size_t end) = 0;
  // The line just delivered is a header with a good name.
  virtual void Header(const char* name) = 0;
  // The frame count's outcome (0, 7 or 8) and the value read (for 0 and 8).
  virtual void CountRead(unsigned long code, std::int32_t value) = 0;
  // Frame k's path: length bytes at pathOffset in the line just delivered.
  virtual void Frame(std::int32_t k, std::size_t pathOffset, std::size_t length) = 0;
  // The section's last frame was read.
  virtual void EndSection() = 0;
};

// Scans a member holding length bytes at text (as they read back: a pack
// stores the first of them scrambled) as LoadAni scans it, telling observer
// (not null) each step. Returns what LoadAni returns for such a member (2
// when no memory is left for the scan); *count (not null) receives the lines
// counted, the errorLine of a failure.
unsigned long ScanMemberTextForReport(const char* text, std::size_t length,
                                      MemberScanObserver* observer, std::int64_t* count);

}  // namespace dai

#endif  // DAI_INDEX_TEXT_SCAN_REPORT_H_
