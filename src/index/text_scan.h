// The scans the text index readers share: a section's header, its frame
// count and its entries (text_scanner.h has the rules of each scan), and the
// word-by-word scan of a whole plain text file, whose sections are handed to
// a sink as they are read. LoadAni (a pack member, line by line) uses the
// first three; the one-pass conversion runs the whole scan, and so do daitool's
// explanations of a reading (text_scan_report.h), each with a sink of its own,
// so that both read the text alike.
#ifndef DAI_INDEX_TEXT_SCAN_H_
#define DAI_INDEX_TEXT_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "dai/DaiResult.h"
#include "index/tables.h"
#include "index/text_scanner.h"
#include "pack/member_read.h"
#include "pack/pack_cache.h"
#include "platform/array.h"
#include "platform/file.h"
#include "platform/limits.h"

namespace dai {

// One character more than a name may hold, so that a ']' right after a name
// of the greatest length is still seen.
constexpr std::size_t kNameScanBuffer = kMaxNameLength + 2;
constexpr std::size_t kWordBuffer = 1024;  // 1023 characters
constexpr std::int32_t kMaxFrameCount = 255;

enum class Header { kNone, kNamed, kBad };

// Scans text with "[%s" into name (kNameScanBuffer bytes) and ends the name at
// its first ']'. kNone when text is no header, kBad when the name has no ']'
// within its first 260 characters (none at all, or a name that is too long).
Header ScanHeader(const char* text, char* name);

// ScanHeader for a word that the plain file's reading scanned with "%s\n" into its word
// buffer, looked at where it lies in the text (length bytes at word; plain:
// none of them is a NUL): the buffer would hold its first kWordBuffer - 1
// characters, and the scan of the buffer stops at a NUL in them. name has
// kNameScanBuffer bytes.
Header HeaderInWord(const char* word, std::size_t length, bool plain, char* name);

// Scans the frame count of a section ("FrameAmount=%d\n"): 7 when it is
// missing, 8 when it lies outside 0 to 255 (or outside the 32-bit range).
// *count receives the number read, also when it is out of range (then held
// at the 32-bit limit on its side).
unsigned long ScanFrameCount(TextScanner& scanner, std::int32_t* count);

// The literal parts of the entry patterns of frames 0 to 254, "Frame<k>=",
// made once: a formatted print per frame costs more than the scan itself.
// Each text is readable for 16 bytes (PeekAfterLiteral reads that many).
struct EntryLiterals {
  char text[kMaxFrameCount][16];
  std::size_t length[kMaxFrameCount];
};
extern const EntryLiterals kEntryLiterals;

// Scans the entry of frame k (0 to 254): *path and *length receive where its
// path lies in the scanned text, *plain whether the path surely holds no NUL.
// 9 when it is missing, carries another number, has no path or a path that is
// too long (kPathBuffer characters or more).
unsigned long ScanFrame(TextScanner& scanner, std::int32_t k, const char** path,
                        std::size_t* length, bool* plain = nullptr);

// Room for the frames of a section, sized from its first path: the paths of a
// section are mostly of one length. False when the room cannot be had.
[[nodiscard]] bool ReserveFrames(FrameList& list, std::int32_t frames, std::size_t firstLength);

// A count of lines or words as errorLine holds it.
std::int32_t CountForErrorLine(std::int64_t count);

// Opens path for binary reading: 5 for a file that cannot be opened, 2 for a
// File object that cannot be had.
unsigned long OpenPlainFile(const char* path, std::unique_ptr<File>* file);

// The length of the text in size bytes of a plain file: up to its first
// 0x1A byte (the end-of-text mark), or all of them.
std::size_t TextLength(const char* bytes, std::size_t size);

// Reads the whole of file into block (replacing what it held), sized to the
// file; *length receives the length of its text: up to its first 0x1A byte
// (the end-of-text mark), or the whole file. The text is followed by
// kScanPadding spaces, so a padded TextScanner may read whole blocks up to
// its end. 2 when the block cannot be had, 5 when the file cannot be read.
unsigned long ReadTextFile(File* file, Array<char>* block, std::size_t* length);

// Makes block the length bytes at text followed by kScanPadding spaces, as
// ReadTextFile leaves it. False when the block cannot be had (it is then
// empty).
[[nodiscard]] bool PadText(const char* text, std::size_t length, Array<char>* block);

// The word-by-word scan over scanner (the whole text of a plain file), each section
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
// (these three return false when the sink ran out of memory: the scan then
// stops with 2) and, for a sink that explains a reading (PlainScanSteps gives empty ones):
//   sink.Word(word, length)                each word the search for headers
//                                          counts, where it lies
//   sink.CountAt(at)                       where the scan of a frame count
//                                          starts
//   sink.CountRead(code, value, end)       its outcome: the value read (also
//                                          when out of range) and where the
//                                          scan stopped
//   sink.EntryAt(k, at)                    where the scan of entry k starts
// Returns 0 at the end of the text, or the code of the section that failed;
// *count is the number of words the search for headers took (where the scan
// stood when a sink step failed).
// Empty steps, for the sinks that need none.
struct PlainScanSteps {
  void Word(const char*, std::size_t) {}
  void CountAt(const char*) {}
  void CountRead(unsigned long, std::int32_t, const char*) {}
  void EntryAt(std::int32_t, const char*) {}
};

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
    sink.Word(word, wordLength);
    const Header header = HeaderInWord(word, wordLength, plain, name);
    if (header == Header::kNone) continue;
    if (header == Header::kBad) return DAI_E_BAD_HEADER;
    if (wordLength >= kWordBuffer) return DAI_E_NO_FRAME_COUNT;
    std::int32_t frames = 0;
    sink.CountAt(scanner.Position());
    unsigned long code = ScanFrameCount(scanner, &frames);
    sink.CountRead(code, frames, scanner.Position());
    if (code != DAI_OK) return code;
    if (!sink.Section(name, frames)) return DAI_E_GENERAL;
    for (std::int32_t k = 0; k < frames; ++k) {
      if (sink.TakeEntry(scanner, kEntryLiterals.text[k], kEntryLiterals.length[k])) continue;
      const char* framePath = nullptr;
      std::size_t pathLength = 0;
      bool plain = false;
      sink.EntryAt(k, scanner.Position());
      code = ScanFrame(scanner, k, &framePath, &pathLength, &plain);
      if (code != DAI_OK) return code;
      if (!sink.Frame(k, frames, framePath, pathLength, plain)) return DAI_E_GENERAL;
    }
    if (!sink.EndSection(scanner)) return DAI_E_GENERAL;
  }
}

// LoadAni's scan: the member's lines in turn, each section handed to sink:
//   sink.Line(text, length, start, member)  each line delivered (text as the
//                                          scans see it; start its member
//                                          offset), for a sink that explains
//                                          a reading
//   sink.Header(name)                      a header with a good name
//   sink.CountRead(code, value)            the frame count's outcome
//   sink.Section(name)                     before the section's frames
//   sink.Frame(k, frames, path, length, text)
//                                          frame k's path, where it lies in
//                                          its line text
//   sink.EndSection()                      after its last frame
// (Section and Frame return false when the sink ran out of memory: the scan
// then stops with 2.) Returns 0 at the end of the member (and when a line
// could not be read: *readFailed is then set), or the code of the section
// that failed; *count is the number of lines the search for headers took
// (where the scan stood when a sink step failed).
template <class Sink>
unsigned long ScanMemberLines(const MemberStream& member, Sink& sink, std::int64_t* count,
                              bool* readFailed) {
  char line[kMemberLineBuffer];
  char name[kNameScanBuffer];
  std::size_t lineLength = 0;
  std::uint32_t lineStart = 0;
  auto nextLine = [&]() -> const char* {
    const char* text = ReadMemberLine(line, member.stream, member.start, member.size, true,
                                      readFailed, &lineLength, &lineStart);
    if (text[0] != '\0') sink.Line(text, lineLength, lineStart, member);
    return text;
  };
  for (;;) {
    const char* text = nextLine();
    if (text[0] == '\0') return DAI_OK;  // the end, or a failed read
    ++*count;
    const Header header = ScanHeader(text, name);
    if (header == Header::kNone) continue;
    if (header == Header::kBad) return DAI_E_BAD_HEADER;
    sink.Header(name);
    std::int32_t frames = 0;
    const char* countText = nextLine();
    TextScanner countLine(countText, countText + lineLength);
    unsigned long code = ScanFrameCount(countLine, &frames);
    sink.CountRead(code, frames);
    if (code != DAI_OK) return code;
    if (!sink.Section(name)) return DAI_E_GENERAL;
    for (std::int32_t k = 0; k < frames; ++k) {
      const char* entryText = nextLine();
      TextScanner entryLine(entryText, entryText + lineLength);
      const char* framePath = nullptr;
      std::size_t pathLength = 0;
      code = ScanFrame(entryLine, k, &framePath, &pathLength);
      if (code != DAI_OK) return code;
      if (!sink.Frame(k, frames, framePath, pathLength, entryText)) return DAI_E_GENERAL;
    }
    sink.EndSection();
  }
}

}  // namespace dai

#endif  // DAI_INDEX_TEXT_SCAN_H_
