#include "index/text_scan_report.h"

#include <cassert>
#include <cstring>

#include "dai/DaiResult.h"
#include "index/text_scan.h"
#include "index/text_scanner.h"

namespace dai {
namespace {

// Passes the steps on as offsets into the text; keeps no sections.
class ReportSink {
 public:
  ReportSink(const char* text, PlainScanObserver* observer) : text_(text), observer_(observer) {}

  void Word(const char* word, std::size_t length) { observer_->Word(At(word), length); }
  void CountAt(const char* at) { observer_->CountAt(At(at)); }
  void CountRead(unsigned long code, std::int32_t value, const char* end) {
    observer_->CountRead(code, value, At(end));
  }
  void EntryAt(std::int32_t k, const char* at) { observer_->EntryAt(k, At(at)); }
  void Section(const char*, std::int32_t) {}
  bool TakeEntry(TextScanner&, const char*, std::size_t) { return false; }
  void Frame(std::int32_t k, std::int32_t, const char* path, std::size_t length, bool) {
    observer_->Frame(k, At(path), length);
  }
  void EndSection(const TextScanner&) { observer_->EndSection(); }

 private:
  std::size_t At(const char* p) const { return static_cast<std::size_t>(p - text_); }

  const char* text_;
  PlainScanObserver* observer_;
};

}  // namespace

unsigned long ScanPlainTextForReport(const char* text, std::size_t length,
                                     PlainScanObserver* observer, std::int64_t* count) {
  assert(observer != nullptr && count != nullptr);
  *count = 0;
  if (length > SIZE_MAX - kScanPadding) return DAI_E_GENERAL;
  // The scan reads whole blocks up to the padding after the text, as
  // ReadTextFile leaves it.
  SeamBlock copy;
  copy.bytes = static_cast<char*>(DaiMalloc(length + kScanPadding));
  if (copy.bytes == nullptr) return DAI_E_GENERAL;
  if (length != 0) std::memcpy(copy.bytes, text, length);
  std::memset(copy.bytes + length, ' ', kScanPadding);
  TextScanner scanner(copy.bytes, copy.bytes + length, true);
  ReportSink sink(copy.bytes, observer);
  return ScanPlainSections(scanner, sink, count);
}

}  // namespace dai
