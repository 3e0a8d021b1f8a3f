// The scans the text index readers share: a section's header, its frame
// count and its entries (text_scanner.h has the rules of each scan), and the
// word-by-word scan of a whole plain text file, whose sections are handed to
// a sink as they are read. LoadAni (a pack member, line by line) uses the
// first three; ReadAniText and the one-pass conversion run the whole scan,
// each with a sink of its own, so that both read the text alike.
#ifndef DAI_INDEX_TEXT_SCAN_H_
#define DAI_INDEX_TEXT_SCAN_H_

#include <cstddef>
#include <cstdint>
#include <memory>

#include "dai/DaiResult.h"
#include "index/tables.h"
#include "index/text_scanner.h"
#include "platform/alloc.h"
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

// ScanHeader for a word that ReadAniText scanned with "%s\n" into its word
// buffer, looked at where it lies in the text (length bytes at word; plain:
// none of them is a NUL): the buffer would hold its first kWordBuffer - 1
// characters, and the scan of the buffer stops at a NUL in them. name has
// kNameScanBuffer bytes.
Header HeaderInWord(const char* word, std::size_t length, bool plain, char* name);

// Scans the frame count of a section ("FrameAmount=%d\n"): 7 when it is
// missing, 8 when it lies outside 0 to 255 (or outside the 32-bit range).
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
// section are mostly of one length. Throws std::bad_alloc.
void ReserveFrames(FrameList& list, std::int32_t frames, std::size_t firstLength);

// A count of lines or words as errorLine holds it.
std::int32_t CountForErrorLine(std::int64_t count);

// Opens path for binary reading: 5 for a file that cannot be opened, 2 for a
// File object that cannot be had.
unsigned long OpenPlainFile(const char* path, std::unique_ptr<File>* file);

// A block from the allocation seam, released on scope exit.
struct SeamBlock {
  SeamBlock() = default;
  SeamBlock(const SeamBlock&) = delete;
  SeamBlock& operator=(const SeamBlock&) = delete;
  ~SeamBlock() { DaiFree(bytes); }
  char* bytes = nullptr;
};

// Reads the whole of file into block, followed by kScanPadding spaces (so a
// padded TextScanner may read whole blocks up to its end); *length receives
// the length of its text: up to its first 0x1A byte (the end-of-text mark),
// or the whole file. 2 when the buffer cannot be had, 5 when the file cannot
// be read.
unsigned long ReadTextFile(File* file, SeamBlock* block, std::size_t* length);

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

}  // namespace dai

#endif  // DAI_INDEX_TEXT_SCAN_H_
