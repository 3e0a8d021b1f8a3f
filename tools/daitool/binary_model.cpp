// A binary index file with the offset of every field, as the library's
// plain-file reader reports its reading (see binary_model.h).
#include "binary_model.h"

#include <algorithm>
#include <memory>
#include <new>

#include "dai/DaiResult.h"
#include "index/binary_format.h"
#include "index/binary_report.h"
#include "index/name_decode.h"
#include "platform/ascii_case.h"
#include "platform/path_split.h"

namespace daitool {
namespace {

const char* TableTitle(dai::BinaryTable table) {
  switch (table) {
    case dai::BinaryTable::kDirectories:
      return "the directory table";
    case dai::BinaryTable::kExtensions:
      return "the extension table";
    case dai::BinaryTable::kStems:
      return "the stem table";
  }
  // Reached by a value outside the three enumerators, so the function returns text in that case
  // too.
  return "a table";
}

// Builds a BinIndex from what the reader tells: the header, the strings
// with their offsets, each entry with its frames (kept, or handed to each),
// and where the reading stopped.
class ModelObserver final : public dai::BinaryReadObserver {
 public:
  // Both pointers are borrowed and must outlive the reading. each must point to a function object
  // even when nothing is to be called: Frames dereferences it and tests whether the function is
  // empty.
  ModelObserver(BinIndex* out, const std::function<void(std::size_t, const BinEntry&)>* each)
      : out_(out), each_(each) {}

  void Header(const unsigned char* magic, std::uint32_t version) override {
    // The magic is a fixed run of 8 bytes, copied by count because it need not end in a NUL.
    std::copy(magic, magic + 8, out_->magic);
    out_->version = version;
  }
  void TableCount(dai::BinaryTable, std::uint64_t, std::uint32_t) override {}
  void String(dai::BinaryTable table, std::uint32_t, std::uint64_t offset, std::uint16_t length,
              const char* bytes) override {
    BinString s;
    s.offset = offset;
    s.length = length;
    // The length is tested before the byte, so a string without a NUL is never read past its end.
    // With length 5 and the bytes "ab", NUL, "cd", text becomes "ab" while length stays 5.
    std::size_t n = 0;
    while (n < length && bytes[n] != '\0') ++n;
    s.text.assign(bytes, n);
    Strings(table).push_back(std::move(s));
  }
  void EntryCount(std::uint64_t, std::uint32_t count) override { out_->entryCount = count; }
  void FrameCount(std::uint32_t, std::uint64_t offset, std::uint8_t stored,
                  std::uint8_t count) override {
    entry_.offset = offset;
    entry_.stored = stored;
    entry_.frameCount = count;
    // entry_ is reused from one entry to the next and Frames appends to it, so without this an
    // entry would also carry the frames of those before it.
    entry_.frames.clear();
  }
  void EntryHead(std::uint32_t, const dai::IndexEntry& head) override {
    entry_.stemIndex = head.stemIndex;
    entry_.firstTail = head.firstTail;
    entry_.secondTail = head.secondTail;
  }
  void Frames(std::uint32_t ordinal, std::uint64_t offset, const dai::FrameRef* refs,
              std::size_t count) override {
    for (std::size_t k = 0; k < count; ++k) {
      // Frame references lie back to back, so each offset follows from the first: with offset 100,
      // the third one (k = 2) stands at 100 + 2 * kFrameRefSize.
      entry_.frames.push_back(BinFrame{refs[k], offset + k * dai::kFrameRefSize});
    }
    // An empty function means the entries are kept. Otherwise the callback gets a reference to
    // entry_, which the next entry overwrites, so it must copy what it wants to hold on to.
    if (*each_) {
      (*each_)(ordinal, entry_);
    } else {
      out_->entries.push_back(entry_);
    }
  }
  void RanOut(dai::BinaryField field, dai::BinaryTable table, std::uint32_t index,
              std::uint64_t offset) override {
    switch (field) {
      case dai::BinaryField::kMagic:
      case dai::BinaryField::kVersion:
        out_->truncatedIn = "the header";
        break;
      case dai::BinaryField::kTableCount:
      case dai::BinaryField::kStringLength:
      case dai::BinaryField::kStringText:
        out_->truncatedIn = TableTitle(table);
        break;
      case dai::BinaryField::kEntryCount:
        out_->truncatedIn = "the entry count";
        break;
      case dai::BinaryField::kFrameCount:
      case dai::BinaryField::kStemIndex:
      case dai::BinaryField::kTails:
        out_->truncatedIn = "entry " + std::to_string(index);
        break;
      case dai::BinaryField::kFrameRef:
        // The count comes from entry_, so this relies on FrameCount having been told for the same
        // entry first. Entry 3 with 5 frames gives "entry 3 (5 frames)".
        out_->truncatedIn = "entry " + std::to_string(index) + " (" +
                            std::to_string(entry_.frameCount) + " frames)";
        break;
    }
    out_->truncatedAt = offset;
    out_->end = offset;
  }
  void End(std::uint64_t end) override { out_->end = end; }

 private:
  std::vector<BinString>& Strings(dai::BinaryTable table) {
    switch (table) {
      case dai::BinaryTable::kDirectories:
        return out_->directories;
      case dai::BinaryTable::kExtensions:
        return out_->extensions;
      case dai::BinaryTable::kStems:
        break;
    }
    // Placed after the switch so that every path returns a vector: the stems, and any value
    // outside the enumerators.
    return out_->stems;
  }

  BinIndex* out_;
  const std::function<void(std::size_t, const BinEntry&)>* each_;
  BinEntry entry_;  // the entry being read
};

// Keeps the entry count: a walk that stops after it needs nothing more.
class CountObserver final : public dai::BinaryReadObserver {
 public:
  void Header(const unsigned char*, std::uint32_t) override {}
  void TableCount(dai::BinaryTable, std::uint64_t, std::uint32_t) override {}
  void String(dai::BinaryTable, std::uint32_t, std::uint64_t, std::uint16_t, const char*) override {
  }
  void EntryCount(std::uint64_t, std::uint32_t count) override {
    count_ = count;
    // A flag of its own, because 0 is a possible entry count and could not also mean that none was
    // read.
    found_ = true;
  }
  void FrameCount(std::uint32_t, std::uint64_t, std::uint8_t, std::uint8_t) override {}
  void EntryHead(std::uint32_t, const dai::IndexEntry&) override {}
  void Frames(std::uint32_t, std::uint64_t, const dai::FrameRef*, std::size_t) override {}
  void RanOut(dai::BinaryField, dai::BinaryTable, std::uint32_t, std::uint64_t) override {
    ranOut_ = true;
  }
  void End(std::uint64_t) override {}

  bool found() const { return found_; }
  bool ranOut() const { return ranOut_; }
  std::uint32_t count() const { return count_; }

 private:
  bool found_ = false;
  bool ranOut_ = false;
  std::uint32_t count_ = 0;
};

}  // namespace

bool BinaryFileEntryCount(const std::string& path, std::uint32_t* count) {
  dai::CompactIndex tables;
  CountObserver observer;
  dai::BinaryReportOptions options;
  options.pastWrongVersion = true;
  options.stopAfterEntryCount = true;
  const unsigned long code = dai::ReportDaiFile(path.c_str(), "", &tables, &observer, options);
  // A general failure covers both bytes that ran out and tables that could not be allocated. The
  // observer tells them apart: with neither a count nor a RanOut call it is taken as lack of
  // memory.
  if (code == DAI_E_GENERAL && !observer.found() && !observer.ranOut()) throw std::bad_alloc();
  // *count is left as it was when the result is false.
  if (!observer.found()) return false;
  *count = observer.count();
  return true;
}

// Takes the stem from the split path and upper-cases it in ASCII, so "packs\hero.inx" gives
// "HERO".
std::string FrameCountKeyOf(const std::string& path) {
  auto parts = std::make_unique<dai::PathParts>();
  dai::SplitPath(path.c_str(), parts.get());
  std::string key = parts->stem;
  for (char& c : key) c = dai::AsciiUpperChar(c);
  return key;
}

void ParseBinaryIndex(const std::string& bytes, const std::string& key, BinIndex* out) {
  // nullptr becomes an empty function, which makes the observer store each complete entry in
  // out->entries.
  ParseBinaryIndex(bytes, key, out, nullptr);
}

void ParseBinaryIndex(const std::string& bytes, const std::string& key, BinIndex* out,
                      const std::function<void(std::size_t, const BinEntry&)>& each) {
  out->key = key;
  for (char& c : out->key) c = dai::AsciiUpperChar(c);
  // The observer appends to out's vectors and nothing here clears them or truncatedIn, so an out
  // used before would mix two readings. Pointing at each is fine because the observer ends with
  // this call.
  ModelObserver observer(out, &each);
  dai::BinaryReportOptions options;
  options.pastWrongVersion = true;
  out->code = dai::ReportDaiBytes(reinterpret_cast<const unsigned char*>(bytes.data()),
                                  bytes.size(), key.c_str(), &out->compact, &observer, options);
  // Code 2 without a place where the bytes ran out: the tables could not be
  // had.
  if (out->code == DAI_E_GENERAL && out->truncatedIn.empty()) throw std::bad_alloc();
  // With 120 bytes and the last entry ending at 112, trailing is 8. When the bytes ran out it
  // keeps its initial 0, since end then marks the place of the break.
  if (out->truncatedIn.empty()) out->trailing = bytes.size() - out->end;
}

unsigned long DecodeEntryName(const BinIndex& index, const BinEntry& entry, std::size_t capacity,
                              std::string* name) {
  std::string buffer(capacity, '\0');
  const unsigned long code = dai::DecodeName(&index.compact, &buffer[0], capacity, entry.stemIndex,
                                             entry.firstTail, entry.secondTail);
  // Assigning through c_str() stops at the first NUL and so drops the unused rest of the buffer: a
  // 4-character name in a capacity of 256 gives a string of length 4. On failure *name is not
  // touched.
  if (code == DAI_OK) *name = buffer.c_str();
  return code;
}

// Works like DecodeEntryName, but from the frame's stored reference: *path changes only when the
// result is DAI_OK, and any other code is handed back for the caller to report.
unsigned long DecodeFrame(const BinIndex& index, const BinFrame& frame, std::size_t capacity,
                          std::string* path) {
  std::string buffer(capacity, '\0');
  const unsigned long code = dai::DecodeFramePath(&index.compact, frame.ref, &buffer[0], capacity);
  if (code == DAI_OK) *path = buffer.c_str();
  return code;
}

}  // namespace daitool
