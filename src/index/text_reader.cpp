// The two readers of the text index form (".ANI"):
//
//   LoadAni      a pack member, line by line as ReadMemberLine delivers the
//                lines (bounded at the member's end), into aniTable; a
//                repeated section name replaces the earlier frame list
//   ReadAniText  a plain file, word by word, into sectionList; every section
//                is kept, repeated names included
//
// A section is a header "[name]", the line or words "FrameAmount=N" and N
// entries "Frame<k>=<path>" for k = 0 .. N-1. The header is found with the
// scan "[%s" (the name ends at the first ']'), the count with
// "FrameAmount=%d\n" and entry k with "Frame<k>=%s\n", a pattern of its own for
// every k so that the entry must carry exactly the number k (text_scanner.h
// has the rules of the scans). Both readers count the lines (words) their search for
// headers takes; after a failure in a section errorLine holds the count,
// which is then the position of the failing section's header.
//
// Limits. The scans never write beyond their buffers, and text that does not
// fit is never cut or carried over into the next item; the section fails
// instead, with errorLine set:
//   - a section name (the text between '[' and the first ']') longer than
//     259 characters: 6, as for a header without ']';
//   - a frame path longer than 259 characters: 9;
//   - ReadAniText, a header word longer than 1023 characters whose name is
//     fine: 7, since the rest of that word stands where the frame count is
//     due. An over-long word that is no header is skipped whole and counted
//     once, so its excess never turns into a header;
//   - a frame count that does not fit a signed 32-bit number: 8, as for any
//     count outside 0 to 255.
// LoadAni gets a line longer than 1022 characters in pieces from the line
// read, each piece a line of its own.
//
// An allocation that fails gives 2 with the object cleared; once the scan has
// begun errorLine is set as for the other failures of a section.
//
// ReadAniText reads the file through the binary file layer, in binary form on
// every platform. A text-mode read on Windows would turn each CR LF into LF,
// but that cannot change what the scans find: CR and LF are both whitespace,
// the CR that goes always stands next to the LF that stays, and no scan
// depends on how much whitespace there is, only on where it is. It reads the
// whole file into one buffer (followed by the scanner's padding, so that
// its scans can read whole blocks) and closes the file before it scans; a
// read that fails before the file's size is reached gives 5 (object cleared,
// errorLine unchanged). LoadAni likewise gives 5 when a line of the member
// cannot be read although its bytes are there (ReadMemberLine's readFailed):
// the table would otherwise hold only the sections before the failed read.
//
// The name buffers are local to each call. ReadAniText looks at the words and
// paths where they lie in the text and takes a frame path from there straight
// into its list.
//
// ReadAniTextAndWriteDai (plain_conversion.h), Ani2Dai's two steps, runs the
// scan of ReadAniText with each section encoded as soon as it is read, as
// WriteDai would encode it from the section list, which is never made.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "dai/DaiResult.h"
#include "index/binary_writer.h"
#include "index/index_file.h"
#include "hash/name_hash.h"
#include "index/plain_conversion.h"
#include "index/section_encoder.h"
#include "index/text_scanner.h"
#include "pack/member_read.h"
#include "pack/pack_cache.h"
#include "platform/file.h"
#include "platform/word_bytes.h"

namespace dai {
namespace {

constexpr std::size_t kMaxNameLength = 259;
// One character more than a name may hold, so that a ']' right after a name
// of the greatest length is still seen.
constexpr std::size_t kNameScanBuffer = kMaxNameLength + 2;
constexpr std::size_t kPathBuffer = 260;   // 259 characters
constexpr std::size_t kWordBuffer = 1024;  // 1023 characters
constexpr std::int32_t kMaxFrameCount = 255;

enum class Header { kNone, kNamed, kBad };

// Scans text with "[%s" into name (kNameScanBuffer bytes) and ends the name at
// its first ']'. kNone when text is no header, kBad when the name has no ']'
// within its first 260 characters (none at all, or a name that is too long).
Header ScanHeader(const char* text, char* name) {
  TextScanner scanner(text);
  if (scanner.ScanLiteralAndString("[", 1, false, name, kNameScanBuffer) == ScanStatus::kFailed) {
    return Header::kNone;
  }
  char* close = std::strchr(name, ']');
  if (close == nullptr) return Header::kBad;
  *close = '\0';
  return Header::kNamed;
}

// ScanHeader for a word that ReadAniText scanned with "%s\n" into its word
// buffer, looked at where it lies in the text (length bytes at word; plain:
// none of them is a NUL): the buffer would hold its first kWordBuffer - 1
// characters, and the scan of the buffer stops at a NUL in them.
Header HeaderInWord(const char* word, std::size_t length, bool plain, char* name) {
  std::size_t held = length < kWordBuffer ? length : kWordBuffer - 1;
  if (!plain) {
    const void* nul = std::memchr(word, '\0', held);
    if (nul != nullptr) held = static_cast<std::size_t>(static_cast<const char*>(nul) - word);
  }
  // "[%s": a '[' and at least one character after it (the word holds no
  // whitespace); the name buffer holds the first kNameScanBuffer - 1 of them.
  if (held < 2 || word[0] != '[') return Header::kNone;
  const std::size_t kept = held - 1 < kNameScanBuffer - 1 ? held - 1 : kNameScanBuffer - 1;
  const void* close = std::memchr(word + 1, ']', kept);
  if (close == nullptr) return Header::kBad;
  const std::size_t n = static_cast<std::size_t>(static_cast<const char*>(close) - (word + 1));
  std::memcpy(name, word + 1, n);
  name[n] = '\0';
  return Header::kNamed;
}

// Scans the frame count of a section ("FrameAmount=%d\n"): 7 when it is
// missing, 8 when it lies outside 0 to 255 (or outside the 32-bit range).
unsigned long ScanFrameCount(TextScanner& scanner, std::int32_t* count) {
  std::int32_t n = 0;
  switch (scanner.ScanLiteralAndInt("FrameAmount=", 12, true, &n)) {
    case ScanStatus::kMatched:
      break;
    case ScanStatus::kOutOfRange:
      return DAI_E_TOO_MANY_FRAMES;
    default:
      return DAI_E_NO_FRAME_COUNT;
  }
  if (n < 0 || n > kMaxFrameCount) return DAI_E_TOO_MANY_FRAMES;
  *count = n;
  return DAI_OK;
}

// The literal parts of the entry patterns of frames 0 to 254, "Frame<k>=",
// made once: a formatted print per frame costs more than the scan itself,
// and text counted up in place just before it is compared a word at a time
// would keep the compare waiting for the byte just written.
struct EntryLiterals {
  char text[kMaxFrameCount][16];
  std::size_t length[kMaxFrameCount];
};

constexpr EntryLiterals MakeEntryLiterals() {
  EntryLiterals literals{};
  for (std::int32_t k = 0; k < kMaxFrameCount; ++k) {
    char* out = literals.text[k];
    const char frame[] = "Frame";
    std::size_t n = 0;
    for (; n < 5; ++n) out[n] = frame[n];
    if (k >= 100) out[n++] = static_cast<char>('0' + k / 100);
    if (k >= 10) out[n++] = static_cast<char>('0' + k / 10 % 10);
    out[n++] = static_cast<char>('0' + k % 10);
    out[n++] = '=';
    literals.length[k] = n;
  }
  return literals;
}

constexpr EntryLiterals kEntryLiterals = MakeEntryLiterals();

// Scans the entry of frame k (0 to 254): *path and *length receive where its
// path lies in the scanned text, *plain whether the path surely holds no NUL.
// 9 when it is missing, carries another number, has no path or a path that is
// too long (kPathBuffer characters or more).
unsigned long ScanFrame(TextScanner& scanner, std::int32_t k, const char** path,
                        std::size_t* length, bool* plain = nullptr) {
  if (scanner.ScanLiteralAndRun(kEntryLiterals.text[k], kEntryLiterals.length[k], true, kPathBuffer,
                                path, length, plain) != ScanStatus::kMatched) {
    return DAI_E_NO_FRAME_LINE;
  }
  return DAI_OK;
}

// Room for the frames of a section, sized from its first path: the paths of a
// section are mostly of one length. Throws std::bad_alloc.
void ReserveFrames(FrameList& list, std::int32_t frames, std::size_t firstLength) {
  const std::size_t n = static_cast<std::size_t>(frames);
  list.Reserve(n, n * (firstLength + 2));
}

std::int32_t CountForErrorLine(std::int64_t count) {
  return count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(count);
}

// Opens path for binary reading: 5 for a file that cannot be opened, 2 for a
// File object that cannot be had.
unsigned long OpenPlainFile(const char* path, std::unique_ptr<File>* file) {
  unsigned long why = DAI_OK;
  file->reset(File::Open(path, File::Mode::kRead, &why));
  return *file ? DAI_OK : why;
}

// A block from the allocation seam, released on scope exit.
struct SeamBlock {
  char* bytes = nullptr;
  ~SeamBlock() { DaiFree(bytes); }
};

// The end-of-text mark of plain text files.
constexpr char kEndOfText = '\x1A';

// Reads the whole of file into block, followed by the scanner's padding;
// *length receives the length of its text (up to an end-of-text mark). 2 when the buffer cannot be
// had, 5 when the file cannot be read.
unsigned long ReadTextFile(File* file, SeamBlock* block, std::size_t* length) {
  const std::int64_t size = file->Size();
  if (size < 0) return DAI_E_CANNOT_OPEN;
  if (static_cast<std::uint64_t>(size) >= static_cast<std::uint64_t>(SIZE_MAX)) {
    return DAI_E_GENERAL;
  }
  const std::size_t total = static_cast<std::size_t>(size);
  if (total > SIZE_MAX - kScanPadding) return DAI_E_GENERAL;
  block->bytes = static_cast<char*>(DaiMalloc(total + kScanPadding));
  if (block->bytes == nullptr) return DAI_E_GENERAL;
  std::size_t have = 0;
  while (have < total) {
    const std::size_t got = file->Read(block->bytes + have, total - have);
    if (got == 0) return DAI_E_CANNOT_OPEN;
    have += got;
  }
  // A 0x1A byte (the end-of-text mark old editors wrote, which the C
  // runtime's text mode stops at on Windows) ends the text on every
  // platform, so it never becomes part of a name or path.
  const void* mark = std::memchr(block->bytes, kEndOfText, total);
  const std::size_t end =
      mark != nullptr ? static_cast<std::size_t>(static_cast<const char*>(mark) - block->bytes)
                      : total;
  std::memset(block->bytes + end, ' ', kScanPadding);
  *length = end;
  return DAI_OK;
}

}  // namespace

unsigned long CIndexFile::LoadAni(const char* path, const char* packName) {
  Clear();
  if (path == nullptr) return DAI_E_MISSING_ARGUMENT;
  MemberStream member;
  unsigned long why = DAI_E_CANNOT_OPEN;
  if (!OpenMemberStream(path, packName, &member, &why)) return why;
  aniTable = MakeOwned<AniTable>();
  if (!aniTable) return DAI_E_GENERAL;

  char line[kMemberLineBuffer];
  char name[kNameScanBuffer];
  // Set once a line of the member could not be read: the member then fails
  // with 5, whatever its cut-off text looked like.
  bool readFailed = false;
  std::size_t lineLength = 0;
  auto nextLine = [&]() -> const char* {
    return ReadMemberLine(line, member.stream, member.start, member.size, true, &readFailed,
                          &lineLength);
  };

  std::int64_t count = 0;
  unsigned long code = DAI_OK;
  try {
    for (;;) {
      const char* text = nextLine();
      if (text[0] == '\0' && !readFailed) return DAI_OK;
      if (readFailed) break;
      ++count;
      const Header header = ScanHeader(text, name);
      if (header == Header::kNone) continue;
      if (header == Header::kBad) {
        code = DAI_E_BAD_HEADER;
        break;
      }
      std::int32_t frames = 0;
      const char* countText = nextLine();
      TextScanner countLine(countText, countText + lineLength);
      code = ScanFrameCount(countLine, &frames);
      if (code != DAI_OK) break;
      // A section whose name is already in the table replaces its list.
      FrameList& list = (*aniTable)[NameHash(name)];
      list.Clear();
      for (std::int32_t k = 0; k < frames && code == DAI_OK; ++k) {
        const char* entryText = nextLine();
        TextScanner entryLine(entryText, entryText + lineLength);
        const char* framePath = nullptr;
        std::size_t pathLength = 0;
        code = ScanFrame(entryLine, k, &framePath, &pathLength);
        if (code != DAI_OK) break;
        if (k == 0) ReserveFrames(list, frames, pathLength);
        list.Append(framePath, pathLength);
      }
      if (code != DAI_OK) break;
    }
  } catch (const std::bad_alloc&) {
    code = DAI_E_GENERAL;
  }
  Clear();
  if (readFailed) return DAI_E_CANNOT_OPEN;  // errorLine unchanged
  errorLine = CountForErrorLine(count);
  return code;
}

namespace {

// The section scan of ReadAniText over scanner (the whole text), each section
// handed to sink as it is read:
//   sink.Section(name, frames)             its header (name NUL-terminated)
//                                          and frame count, before any frame
//   sink.Frame(k, frames, path, length, plain)
//                                          its frame k: where the path lies
//                                          in the text; unless plain, it may
//                                          hold a NUL
//   sink.TakeEntry(scanner, literal, literalLength)
//                                          a chance to take the next entry
//                                          (introduced by literal) itself:
//                                          true when it moved the scanner
//                                          past it as the scan of the entry
//                                          would have, and took its path
//   sink.EndSection(scanner)               after its last frame
// Returns 0 at the end of the text, or the code of the section that failed;
// *count is the number of words the search for headers took. Throws what the
// sink throws (*count is then where the scan stood).
template <class Sink>
unsigned long ScanPlainSections(TextScanner& scanner, Sink& sink, std::int64_t* count) {
  char name[kNameScanBuffer];
  for (;;) {
    // The next word ("%s\n" into the word buffer), looked at where it lies.
    const char* word = nullptr;
    std::size_t wordLength = 0;
    bool plain = false;
    if (scanner.ScanLiteralAndRun("", 0, true, SIZE_MAX, &word, &wordLength, &plain) !=
        ScanStatus::kMatched) {
      return DAI_OK;
    }
    ++*count;
    const Header header = HeaderInWord(word, wordLength, plain, name);
    if (header == Header::kNone) continue;
    if (header == Header::kBad) return DAI_E_BAD_HEADER;
    if (wordLength >= kWordBuffer) return DAI_E_NO_FRAME_COUNT;
    std::int32_t frames = 0;
    unsigned long code = ScanFrameCount(scanner, &frames);
    if (code != DAI_OK) return code;
    sink.Section(name, frames);
    for (std::int32_t k = 0; k < frames; ++k) {
      if (sink.TakeEntry(scanner, kEntryLiterals.text[k], kEntryLiterals.length[k])) continue;
      const char* framePath = nullptr;
      std::size_t pathLength = 0;
      bool plain = false;
      code = ScanFrame(scanner, k, &framePath, &pathLength, &plain);
      if (code != DAI_OK) return code;
      sink.Frame(k, frames, framePath, pathLength, plain);
    }
    sink.EndSection(scanner);
  }
}

// ReadAniText's sink: every section into the section list.
class ListSink {
 public:
  explicit ListSink(AniSectionList* list) : list_(list) {}
  // Section and Frame throw std::bad_alloc.
  void Section(const char* name, std::int32_t) {
    list_->emplace_back();
    section_ = &list_->back();
    section_->name.assign(name);
  }
  bool TakeEntry(TextScanner&, const char*, std::size_t) { return false; }
  void Frame(std::int32_t k, std::int32_t frames, const char* path, std::size_t length, bool) {
    if (k == 0) ReserveFrames(section_->frames, frames, length);
    section_->frames.Append(path, length);
  }
  void EndSection(const TextScanner&) {}

 private:
  AniSectionList* list_;
  AniSection* section_ = nullptr;
};

// Frame records in one block from the allocation seam, grown by doubling;
// new records are not initialised (the encoder sets every byte).
class FrameBlock {
 public:
  FrameBlock() = default;
  FrameBlock(const FrameBlock&) = delete;
  FrameBlock& operator=(const FrameBlock&) = delete;
  ~FrameBlock() { DaiFree(records_); }
  const FrameRef* data() const { return records_; }
  // Room for n more records at the end. Throws std::bad_alloc; then the
  // block is as it was.
  FrameRef* Add(std::size_t n) {
    if (n > capacity_ - size_) {
      std::size_t capacity = capacity_ * 2 + 64;
      if (capacity < size_ + n) capacity = size_ + n;
      if (capacity > SIZE_MAX / sizeof(FrameRef)) throw std::bad_alloc();
      FrameRef* grown = static_cast<FrameRef*>(DaiMalloc(capacity * sizeof(FrameRef)));
      if (grown == nullptr) throw std::bad_alloc();
      if (size_ != 0) std::memcpy(grown, records_, size_ * sizeof(FrameRef));
      DaiFree(records_);
      records_ = grown;
      capacity_ = capacity;
    }
    FrameRef* at = records_ + size_;
    size_ += n;
    return at;
  }

 private:
  FrameRef* records_ = nullptr;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

// The sink of the conversion in one pass: each section, once read, encoded
// into compact (when there is one) as WriteDai would encode it from the
// section list. The first failure of the encoding is kept, and nothing is
// encoded after it; the text is still read to its end, since a section that
// fails to read takes precedence.
class EncodeSink {
 public:
  EncodeSink(CompactIndex* compact, const char* text, const char* textEnd)
      : compact_(compact), encoder_(compact), text_(text), textEnd_(textEnd) {}
  unsigned long failed() const { return failed_; }
  // The frames of the entries encoded, one entry after the other.
  const FrameRef* frameBlock() const { return frameBlock_.data(); }

  void Section(const char* name, std::int32_t) {
    if (Encoding()) encoder_.BeginSection(name, std::strlen(name));
  }
  // The entries of a section's frames are mostly alike: a path as long as
  // the one before, which the encoder can split as that one, is taken in the
  // same pass that finds where it ends.
  bool TakeEntry(TextScanner& scanner, const char* literal, std::size_t literalLength) {
    if (!Encoding()) return false;
    const char* path = scanner.PeekAfterLiteral(literal, literalLength);
    const std::size_t length = encoder_.PreviousLength();
    if (path == nullptr || length == 0 || length > static_cast<std::size_t>(scanner.End() - path) ||
        !IsScanSpace(path[length]) || !encoder_.AddFrameLikePrevious(path)) {
      return false;
    }
    scanner.SkipTo(path + length);
    return true;
  }
  void Frame(std::int32_t, std::int32_t, const char* path, std::size_t length, bool plain) {
    if (Encoding()) encoder_.AddFrame(path, plain ? length : BytesBeforeNul(path, length));
  }
  void EndSection(const TextScanner& scanner) {
    if (!Encoding()) return;
    // Throws std::bad_alloc: running out of memory ends the conversion with
    // 2 at once, whatever the rest of the text holds.
    failed_ = Encode();
    framesSoFar_ += encoder_.FrameCount();
    if (!projected_ && framesSoFar_ >= kFramesBeforeProjection) {
      projected_ = true;
      Project(scanner);
    }
  }

 private:
  bool Encoding() const { return compact_ != nullptr && failed_ == DAI_OK; }

  unsigned long Encode() {
    const std::size_t frames = encoder_.FrameCount();
    compact_->entries.emplace_back();
    IndexEntry& entry = compact_->entries.back();
    unsigned long code = encoder_.EncodeName(&entry);
    if (code != DAI_OK) return code;
    if (frames > static_cast<std::size_t>(kMaxWrittenFrames)) return DAI_E_TOO_MANY_FRAMES;
    entry.frameCount = static_cast<std::uint8_t>(frames);
    // The frames of every entry in one block, in order, which is all the
    // writer needs: no allocation per section.
    return encoder_.EncodeFrames(frameBlock_.Add(frames));
  }

  // Once a part of the text is encoded, the directory and stem tables are
  // sized for the strings they will hold at this pace, so that an input of
  // many distinct strings does not grow their indices and text again and
  // again (each growth moves every slot and every byte). Only a matter of
  // speed: a table that grows beyond the estimate grows as before. Throws
  // std::bad_alloc, as any other allocation of the conversion.
  static constexpr std::size_t kFramesBeforeProjection = 2048;
  void Project(const TextScanner& scanner) {
    const double read = static_cast<double>(scanner.Position() - text_);
    const double all = static_cast<double>(textEnd_ - text_);
    if (read <= 0 || compact_ == nullptr) return;
    const double scale = all / read * 1.125;
    StringTable* tables[] = {&compact_->directories, &compact_->stems};
    for (StringTable* table : tables) {
      const double expected = static_cast<double>(table->Count()) * scale;
      if (expected < 1024) continue;
      const std::size_t strings = expected < 65536 ? static_cast<std::size_t>(expected) : 65536;
      table->ReserveIndex(strings);
      const std::size_t perString = (table->TextBytes() + table->Count() - 1) / table->Count();
      table->Reserve(strings, perString * strings);
    }
  }

  CompactIndex* compact_;
  SectionEncoder encoder_;
  FrameBlock frameBlock_;
  unsigned long failed_ = DAI_OK;
  const char* text_ = nullptr;  // the text being read
  const char* textEnd_ = nullptr;
  std::size_t framesSoFar_ = 0;
  bool projected_ = false;
};

}  // namespace

unsigned long CIndexFile::ReadAniText(const char* path) {
  Clear();
  if (path == nullptr) return DAI_E_MISSING_ARGUMENT;
  std::unique_ptr<File> file;
  unsigned long code = OpenPlainFile(path, &file);
  if (code != DAI_OK) return code;
  sectionList = MakeOwned<AniSectionList>();
  if (!sectionList) return DAI_E_GENERAL;  // the file closes on return

  SeamBlock text;
  std::size_t length = 0;
  code = ReadTextFile(file.get(), &text, &length);
  file.reset();
  if (code != DAI_OK) {
    Clear();
    return code;
  }

  TextScanner scanner(text.bytes, text.bytes + length, true);
  ListSink sink(sectionList.get());
  std::int64_t count = 0;
  try {
    code = ScanPlainSections(scanner, sink, &count);
    if (code == DAI_OK) return DAI_OK;
  } catch (const std::bad_alloc&) {
    code = DAI_E_GENERAL;
  }
  Clear();
  errorLine = CountForErrorLine(count);
  return code;
}

unsigned long ReadAniTextAndWriteDai(CIndexFile* file, const char* aniPath, const char* daiPath) {
  // ReadAniText up to its scan, without the section list.
  file->Clear();
  if (aniPath == nullptr) return DAI_E_MISSING_ARGUMENT;
  std::unique_ptr<File> input;
  unsigned long code = OpenPlainFile(aniPath, &input);
  if (code != DAI_OK) return code;
  SeamBlock text;
  std::size_t length = 0;
  code = ReadTextFile(input.get(), &text, &length);
  input.reset();
  if (code != DAI_OK) return code;

  // The scan, each section encoded once read. The index WriteDai would make
  // is made first; whether that worked is told after the scan, in WriteDai's
  // order.
  // Running out of memory gives 2 at once, whatever the text holds.
  Owned<CompactIndex> compact;
  const unsigned long made = NewConversionIndex(&compact);
  if (made != DAI_OK) return made;
  EncodeSink sink(compact.get(), text.bytes, text.bytes + length);
  TextScanner scanner(text.bytes, text.bytes + length, true);
  std::int64_t count = 0;
  try {
    code = ScanPlainSections(scanner, sink, &count);
  } catch (const std::bad_alloc&) {
    // Only the encoding allocates during the scan: a failure of WriteDai's
    // part, which names no line.
    file->Clear();
    file->errorLine = 0;
    return DAI_E_GENERAL;
  }
  if (code != DAI_OK) {
    file->Clear();
    file->errorLine = CountForErrorLine(count);
    return code;
  }

  // WriteDai from here: the output is opened before a failure of the
  // encoding is reported.
  if (daiPath == nullptr) return DAI_E_MISSING_ARGUMENT;
  file->conversionIndex = std::move(compact);
  WriterOutput out;
  code = out.Open(daiPath);
  if (code != DAI_OK) return code;
  if (sink.failed() != DAI_OK) return sink.failed();  // out aborts
  return WriteConversionIndex(out, *file->conversionIndex, daiPath, sink.frameBlock());
}

}  // namespace dai
