// Parsing a binary index file with offsets (see binary_model.h).
#include "binary_model.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "dai/DaiResult.h"
#include "index/binary_format.h"
#include "index/name_decode.h"
#include "platform/ascii_case.h"
#include "platform/endian.h"
#include "platform/file.h"
#include "platform/path_split.h"
#include "tool.h"

namespace daitool {
namespace {

class Reader {
 public:
  explicit Reader(const std::string& bytes) : bytes_(bytes) {}
  std::uint64_t Pos() const { return pos_; }
  std::uint64_t Left() const { return bytes_.size() - pos_; }
  bool Take(std::size_t n, const unsigned char** out) {
    if (n > Left()) return false;
    *out = reinterpret_cast<const unsigned char*>(bytes_.data()) + pos_;
    pos_ += n;
    return true;
  }
  bool U8(std::uint8_t* v) {
    const unsigned char* p;
    if (!Take(1, &p)) return false;
    *v = p[0];
    return true;
  }
  bool U16(std::uint16_t* v) {
    const unsigned char* p;
    if (!Take(2, &p)) return false;
    *v = dai::LoadLE16(p);
    return true;
  }
  bool U32(std::uint32_t* v) {
    const unsigned char* p;
    if (!Take(4, &p)) return false;
    *v = dai::LoadLE32(p);
    return true;
  }

 private:
  const std::string& bytes_;
  std::uint64_t pos_ = 0;
};

bool ReadTable(Reader& in, std::uint32_t count, std::vector<BinString>* strings,
               dai::StringTable* table) {
  for (std::uint32_t i = 0; i < count; ++i) {
    BinString s;
    s.offset = in.Pos();
    const unsigned char* text = nullptr;
    if (!in.U16(&s.length) || !in.Take(s.length, &text)) return false;
    std::size_t n = 0;
    while (n < s.length && text[n] != 0) ++n;
    s.text.assign(reinterpret_cast<const char*>(text), n);
    if (!table->Append(s.text.c_str(), s.text.size())) throw std::bad_alloc();
    strings->push_back(std::move(s));
  }
  return true;
}

// Steps over count string records.
bool SkipTable(Reader& in, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint16_t length = 0;
    const unsigned char* text = nullptr;
    if (!in.U16(&length) || !in.Take(length, &text)) return false;
  }
  return true;
}

}  // namespace

bool BinaryEntryCount(const std::string& bytes, std::uint32_t* count) {
  Reader in(bytes);
  const unsigned char* header = nullptr;
  std::uint16_t dirCount = 0;
  std::uint8_t extCount = 0;
  std::uint16_t stemCount = 0;
  return in.Take(12, &header) && in.U16(&dirCount) && SkipTable(in, dirCount) && in.U8(&extCount) &&
         SkipTable(in, extCount) && in.U16(&stemCount) && SkipTable(in, stemCount) && in.U32(count);
}

namespace {

// The file's bytes from its start, in blocks, for a parse that only moves on.
class FileCursor {
 public:
  explicit FileCursor(dai::File* file) : file_(file) {}
  // The next n bytes (n at most 4) into out; false when the file ends first.
  bool Take(std::size_t n, unsigned char* out) {
    for (std::size_t i = 0; i < n; ++i) {
      if (next_ == end_ && !Fill()) return false;
      out[i] = buffer_[next_++];
    }
    return true;
  }
  // Steps over n bytes; false when the file ends first.
  bool Skip(std::size_t n) {
    while (n > end_ - next_) {
      n -= end_ - next_;
      next_ = end_;
      if (!Fill()) return false;
    }
    next_ += n;
    return true;
  }

 private:
  bool Fill() {
    next_ = 0;
    end_ = file_->Read(buffer_, sizeof buffer_);
    return end_ != 0;
  }
  dai::File* file_;
  std::size_t next_ = 0;
  std::size_t end_ = 0;
  unsigned char buffer_[65536];
};

bool SkipFileTable(FileCursor& in, std::uint32_t count) {
  unsigned char length[2];
  for (std::uint32_t i = 0; i < count; ++i) {
    if (!in.Take(2, length) || !in.Skip(dai::LoadLE16(length))) return false;
  }
  return true;
}

}  // namespace

bool BinaryFileEntryCount(const std::string& path, std::uint32_t* count) {
  std::unique_ptr<dai::File> file(dai::File::Open(path.c_str(), dai::File::Mode::kRead));
  if (!file) return false;
  auto in = std::make_unique<FileCursor>(file.get());
  unsigned char bytes[4];
  if (!in->Skip(12) || !in->Take(2, bytes) || !SkipFileTable(*in, dai::LoadLE16(bytes)) ||
      !in->Take(1, bytes) || !SkipFileTable(*in, bytes[0]) || !in->Take(2, bytes) ||
      !SkipFileTable(*in, dai::LoadLE16(bytes)) || !in->Take(4, bytes)) {
    return false;
  }
  *count = dai::LoadLE32(bytes);
  return true;
}

std::string FrameCountKeyOf(const std::string& path) {
  auto parts = std::make_unique<dai::PathParts>();
  dai::SplitPath(path.c_str(), parts.get());
  std::string key = parts->stem;
  for (char& c : key) c = dai::AsciiUpperChar(c);
  return key;
}

void ParseBinaryIndex(const std::string& bytes, const std::string& key, BinIndex* out) {
  ParseBinaryIndex(bytes, key, out, nullptr);
}

void ParseBinaryIndex(const std::string& bytes, const std::string& key, BinIndex* out,
                      const std::function<void(std::size_t, const BinEntry&)>& each) {
  out->key = key;
  for (char& c : out->key) c = dai::AsciiUpperChar(c);
  Reader in(bytes);
  auto truncated = [&](const std::string& where) {
    out->truncatedIn = where;
    out->truncatedAt = in.Pos();
    out->end = in.Pos();
  };
  const unsigned char* magic = nullptr;
  if (!in.Take(8, &magic)) return truncated("the header");
  std::copy(magic, magic + 8, out->magic);
  if (!in.U32(&out->version)) return truncated("the header");

  std::uint16_t dirCount = 0;
  if (!in.U16(&dirCount) ||
      !ReadTable(in, dirCount, &out->directories, &out->compact.directories)) {
    return truncated("the directory table");
  }
  std::uint8_t extCount = 0;
  if (!in.U8(&extCount) || !ReadTable(in, extCount, &out->extensions, &out->compact.extensions)) {
    return truncated("the extension table");
  }
  std::uint16_t stemCount = 0;
  if (!in.U16(&stemCount) || !ReadTable(in, stemCount, &out->stems, &out->compact.stems)) {
    return truncated("the stem table");
  }
  if (!in.U32(&out->entryCount)) return truncated("the entry count");
  BinEntry e;
  for (std::uint32_t i = 0; i < out->entryCount; ++i) {
    e.offset = in.Pos();
    e.frames.clear();
    const std::string where = "entry " + std::to_string(i);
    if (!in.U8(&e.stored)) return truncated(where);
    e.frameCount = dai::ScrambleFrameCount(e.stored, i, out->key.c_str(), out->key.size());
    const unsigned char* tails = nullptr;
    if (!in.U16(&e.stemIndex) || !in.Take(2, &tails)) return truncated(where);
    e.firstTail = static_cast<char>(tails[0]);
    e.secondTail = static_cast<char>(tails[1]);
    for (unsigned k = 0; k < e.frameCount; ++k) {
      BinFrame f;
      f.offset = in.Pos();
      const unsigned char* record = nullptr;
      if (!in.Take(dai::kFrameRefSize, &record)) {
        return truncated(where + " (" + std::to_string(e.frameCount) + " frames)");
      }
      dai::DecodeFrameRefs(record, 1, &f.ref);
      e.frames.push_back(f);
    }
    if (each) {
      each(i, e);
    } else {
      out->entries.push_back(e);
    }
  }
  out->end = in.Pos();
  out->trailing = in.Left();
}

unsigned long DecodeEntryName(const BinIndex& index, const BinEntry& entry, std::size_t capacity,
                              std::string* name) {
  std::string buffer(capacity, '\0');
  const unsigned long code = dai::DecodeName(&index.compact, &buffer[0], capacity, entry.stemIndex,
                                             entry.firstTail, entry.secondTail);
  if (code == DAI_OK) *name = buffer.c_str();
  return code;
}

unsigned long DecodeFrame(const BinIndex& index, const BinFrame& frame, std::size_t capacity,
                          std::string* path) {
  std::string buffer(capacity, '\0');
  const unsigned long code = dai::DecodeFramePath(&index.compact, frame.ref, &buffer[0], capacity);
  if (code == DAI_OK) *path = buffer.c_str();
  return code;
}

bool TextWriterStopMessage(const BinIndex& index, const dai::TextWriteStop& stop,
                           unsigned long code, std::uint64_t* offset, std::string* message) {
  if (!stop.found || stop.entry >= index.entries.size()) return false;
  const BinEntry& e = index.entries[stop.entry];
  const std::size_t stems = index.stems.size();
  auto badStem = [stems](std::uint16_t s) {
    return s != dai::kOneCharName && s != dai::kTwoCharName && s >= stems;
  };
  const std::string entry = "entry " + std::to_string(stop.entry);
  if (stop.frame < 0) {
    *offset = e.offset + 1;
    if (badStem(e.stemIndex)) {
      *message = entry + ": stem index " + std::to_string(e.stemIndex) +
                 " is outside the stem table (" + std::to_string(stems) + " strings)";
    } else {
      *message = entry + ": the name cannot be decoded";
    }
    return true;
  }
  const std::size_t k = static_cast<std::size_t>(stop.frame);
  if (k >= e.frames.size()) return false;
  const BinFrame& f = e.frames[k];
  std::string name;
  DecodeEntryName(index, e, 260, &name);  // the writer got past the name
  const std::string frame = entry + " (" + Quoted(name) + "), frame " + std::to_string(k);
  switch (code) {
    case DAI_E_BAD_DIRECTORY:
      *offset = f.offset;
      *message = frame + ": directory index " + std::to_string(f.ref.directoryIndex) +
                 " is outside the directory table (" + std::to_string(index.directories.size()) +
                 " strings)";
      break;
    case DAI_E_BAD_EXTENSION:
      *offset = f.offset + 2;
      *message = frame + ": extension index " + std::to_string(f.ref.extensionIndex) +
                 " is outside the extension table (" + std::to_string(index.extensions.size()) +
                 " strings)";
      break;
    case DAI_E_BAD_STEM:
      *offset = f.offset + 4;
      *message = frame + ": stem index " + std::to_string(f.ref.stemIndex) +
                 " is outside the stem table (" + std::to_string(stems) + " strings)";
      break;
    default:
      *offset = f.offset;
      *message = frame + ": the path cannot be decoded";
      break;
  }
  return true;
}

}  // namespace daitool
