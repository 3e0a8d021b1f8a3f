#include "index/text_scan.h"

#include <cassert>
#include <cstdint>
#include <cstring>

namespace dai {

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

unsigned long ScanFrameCount(TextScanner& scanner, std::int32_t* count) {
  std::int32_t n = 0;
  switch (scanner.ScanLiteralAndInt("FrameAmount=", 12, true, &n)) {
    case ScanStatus::kMatched:
      break;
    case ScanStatus::kOutOfRange:
      *count = n;
      return DAI_E_TOO_MANY_FRAMES;
    default:
      return DAI_E_NO_FRAME_COUNT;
  }
  *count = n;
  return n < 0 || n > kMaxFrameCount ? DAI_E_TOO_MANY_FRAMES : DAI_OK;
}

namespace {

// Text counted up in place just before it is compared a word at a time would
// keep the compare waiting for the byte just written: the literals are made
// at compile time.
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

}  // namespace

const EntryLiterals kEntryLiterals = MakeEntryLiterals();

unsigned long ScanFrame(TextScanner& scanner, std::int32_t k, const char** path,
                        std::size_t* length, bool* plain) {
  if (scanner.ScanLiteralAndRun(kEntryLiterals.text[k], kEntryLiterals.length[k], true, kPathBuffer,
                                path, length, plain) != ScanStatus::kMatched) {
    return DAI_E_NO_FRAME_LINE;
  }
  return DAI_OK;
}

bool ReserveFrames(FrameList& list, std::int32_t frames, std::size_t firstLength) {
  assert(frames >= 0);
  const std::size_t n = static_cast<std::size_t>(frames);
  return list.Reserve(n, n * (firstLength + 2));
}

std::int32_t CountForErrorLine(std::int64_t count) {
  return count > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(count);
}

unsigned long OpenPlainFile(const char* path, std::unique_ptr<File>* file) {
  unsigned long why = DAI_OK;
  file->reset(File::Open(path, File::Mode::kRead, &why));
  return *file ? DAI_OK : why;
}

// The end-of-text mark of plain text files.
constexpr char kEndOfText = '\x1A';

std::size_t TextLength(const char* bytes, std::size_t size) {
  const void* mark = std::memchr(bytes, kEndOfText, size);
  return mark != nullptr ? static_cast<std::size_t>(static_cast<const char*>(mark) - bytes) : size;
}

unsigned long ReadTextFile(File* file, Array<char>* block, std::size_t* length) {
  block->Clear();
  const std::int64_t size = file->Size();
  if (size < 0) return DAI_E_CANNOT_OPEN;
  if (static_cast<std::uint64_t>(size) >= static_cast<std::uint64_t>(SIZE_MAX)) {
    return DAI_E_GENERAL;
  }
  const std::size_t total = static_cast<std::size_t>(size);
  // Not initialised: the file's bytes fill it.
  if (total > SIZE_MAX - kScanPadding || !block->Resize(total + kScanPadding)) {
    return DAI_E_GENERAL;
  }
  char* bytes = block->data();
  std::size_t have = 0;
  while (have < total) {
    const std::size_t got = file->Read(bytes + have, total - have);
    if (got == 0) return DAI_E_CANNOT_OPEN;
    have += got;
  }
  // A 0x1A byte (the end-of-text mark old editors wrote, which the C
  // runtime's text mode stops at on Windows) ends the text on every
  // platform, so it never becomes part of a name or path.
  const std::size_t end = TextLength(bytes, total);
  std::memset(bytes + end, ' ', kScanPadding);
  *length = end;
  return DAI_OK;
}

bool PadText(const char* text, std::size_t length, Array<char>* block) {
  block->Clear();
  if (length > SIZE_MAX - kScanPadding || !block->Resize(length + kScanPadding)) return false;
  if (length != 0) std::memcpy(block->data(), text, length);
  std::memset(block->data() + length, ' ', kScanPadding);
  return true;
}

}  // namespace dai
