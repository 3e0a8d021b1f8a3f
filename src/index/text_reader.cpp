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
// "FrameAmount=%d\n" and entry k with "Frame<k>=%s\n", built anew for every k
// so that the entry must carry exactly the number k (text_scanner.h has the
// rules of the scans). Both readers count the lines (words) their search for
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
// ReadAniText reads the file through the binary file layer and turns every
// CR LF into LF itself, as a text-mode read on Windows does, so the words are
// the same on every platform. It reads the whole file into one buffer and
// closes the file before it scans; a read that fails before the file's size is
// reached gives 5 (object cleared, errorLine unchanged). LoadAni likewise
// gives 5 when a line of the member cannot be read although its bytes are
// there (ReadMemberLine's readFailed): the table would otherwise hold only the
// sections before the failed read.
//
// The name, word and pattern buffers are local to each call; a frame path is
// taken from the scanned text straight into its list.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "dai/DaiResult.h"
#include "index/index_file.h"
#include "index/name_hash.h"
#include "index/text_scanner.h"
#include "pack/member_read.h"
#include "pack/pack_cache.h"
#include "platform/file.h"

namespace dai {
namespace {

constexpr std::size_t kMaxNameLength = 259;
// One character more than a name may hold, so that a ']' right after a name
// of the greatest length is still seen.
constexpr std::size_t kNameScanBuffer = kMaxNameLength + 2;
constexpr std::size_t kPathBuffer = 260;   // 259 characters
constexpr std::size_t kWordBuffer = 1024;  // 1023 characters
constexpr std::size_t kPatternBuffer = 32;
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

// Scans the frame count of a section: 7 when it is missing, 8 when it lies
// outside 0 to 255 (or outside the 32-bit range).
unsigned long ScanFrameCount(TextScanner& scanner, std::int32_t* count) {
  std::int32_t n = 0;
  switch (scanner.ScanInt("FrameAmount=%d\n", &n)) {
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

// Scans the entry of frame k: *path and *length receive where its path lies
// in the scanned text. 9 when it is missing, carries another number, has no
// path or a path that is too long (kPathBuffer characters or more).
unsigned long ScanFrame(TextScanner& scanner, std::int32_t k, const char** path,
                        std::size_t* length) {
  // The pattern "Frame%d=%s\n" formatted with k: "Frame<k>=" put together by
  // hand (a formatted print per frame costs more than the scan itself), then
  // the path and the whitespace after it.
  char pattern[kPatternBuffer] = "Frame";
  char* out = pattern + 5;
  char digits[10];
  std::size_t n = 0;
  std::uint32_t value = static_cast<std::uint32_t>(k);
  do {
    digits[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  while (n > 0) *out++ = digits[--n];
  *out++ = '=';
  if (scanner.ScanLiteralAndRun(pattern, static_cast<std::size_t>(out - pattern), true, kPathBuffer,
                                path, length) != ScanStatus::kMatched) {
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

// Reads the whole of file into block and turns each CR LF into LF; *length
// receives the resulting length. 2 when the buffer cannot be had, 5 when the
// file cannot be read.
unsigned long ReadTextFile(File* file, SeamBlock* block, std::size_t* length) {
  const std::int64_t size = file->Size();
  if (size < 0) return DAI_E_CANNOT_OPEN;
  if (static_cast<std::uint64_t>(size) >= static_cast<std::uint64_t>(SIZE_MAX)) {
    return DAI_E_GENERAL;
  }
  const std::size_t total = static_cast<std::size_t>(size);
  block->bytes = static_cast<char*>(DaiMalloc(total == 0 ? 1 : total));
  if (block->bytes == nullptr) return DAI_E_GENERAL;
  std::size_t have = 0;
  while (have < total) {
    const std::size_t got = file->Read(block->bytes + have, total - have);
    if (got == 0) return DAI_E_CANNOT_OPEN;
    have += got;
  }
  // Each CR that a LF follows goes; the runs between them move down whole.
  char* bytes = block->bytes;
  std::size_t out = 0;
  std::size_t i = 0;
  while (i < total) {
    const void* cr = std::memchr(bytes + i, '\r', total - i);
    const std::size_t runEnd =
        cr == nullptr ? total : static_cast<std::size_t>(static_cast<const char*>(cr) - bytes);
    if (out != i) std::memmove(bytes + out, bytes + i, runEnd - i);
    out += runEnd - i;
    if (runEnd == total) break;
    if (runEnd + 1 == total || bytes[runEnd + 1] != '\n') bytes[out++] = '\r';
    i = runEnd + 1;
  }
  *length = out;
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

  TextScanner scanner(text.bytes, text.bytes + length);
  char word[kWordBuffer];
  char name[kNameScanBuffer];
  std::int64_t count = 0;
  try {
    for (;;) {
      const ScanStatus wordStatus = scanner.ScanLiteralAndString("", 0, true, word, sizeof word);
      if (wordStatus == ScanStatus::kFailed) return DAI_OK;
      ++count;
      const Header header = ScanHeader(word, name);
      if (header == Header::kNone) continue;
      if (header == Header::kBad) {
        code = DAI_E_BAD_HEADER;
        break;
      }
      if (wordStatus == ScanStatus::kTooLong) {
        code = DAI_E_NO_FRAME_COUNT;
        break;
      }
      std::int32_t frames = 0;
      code = ScanFrameCount(scanner, &frames);
      if (code != DAI_OK) break;
      sectionList->emplace_back();
      AniSection& section = sectionList->back();
      section.name.assign(name);
      for (std::int32_t k = 0; k < frames && code == DAI_OK; ++k) {
        const char* framePath = nullptr;
        std::size_t pathLength = 0;
        code = ScanFrame(scanner, k, &framePath, &pathLength);
        if (code != DAI_OK) break;
        if (k == 0) ReserveFrames(section.frames, frames, pathLength);
        section.frames.Append(framePath, pathLength);
      }
      if (code != DAI_OK) break;
    }
  } catch (const std::bad_alloc&) {
    code = DAI_E_GENERAL;
  }
  Clear();
  errorLine = CountForErrorLine(count);
  return code;
}

}  // namespace dai
