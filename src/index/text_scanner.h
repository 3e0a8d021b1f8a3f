// TextScanner: the formatted scans of the text index readers.
//
// A scan matches a pattern against the text at the cursor, like the standard
// formatted scans, with exactly these rules:
//
//   ordinary character  must equal the next input character; no whitespace is
//                       skipped before it
//   whitespace          (a line break, usually) skips any run of input
//                       whitespace, none included
//   %s                  skips whitespace, then takes the following run of
//                       non-whitespace characters; fails if the input ends
//                       before one
//   %d                  skips whitespace, then takes an optional sign and
//                       decimal digits; fails if no digit follows
//
// Whitespace is space, tab, LF, vertical tab, form feed and CR. Every pattern
// is a literal of ordinary characters, exactly one conversion, and
// optionally a line break after it; a scan succeeds when that value was
// taken, and whatever follows the last matched item is left unread.
//
// Unlike the standard scans, nothing is ever written beyond the caller's
// buffer and nothing overflows silently: a run longer than the buffer holds
// is reported as kTooLong (the whole run is consumed, so its excess never
// becomes the next item), and a number that does not fit a signed 32-bit
// value as kOutOfRange.
#ifndef DAI_INDEX_TEXT_SCANNER_H_
#define DAI_INDEX_TEXT_SCANNER_H_

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/word_bytes.h"

namespace dai {

enum class ScanStatus {
  kMatched,     // the value was taken and the whole pattern matched
  kFailed,      // a character differed, the input ended, or %d found no digit
  kTooLong,     // %s: the run did not fit; the buffer holds its first
                // capacity - 1 characters, the rest of the pattern is not applied
  kOutOfRange,  // %d: the number does not fit a signed 32-bit value; the
                // digits are consumed, the rest of the pattern is not applied
};

// True for the six whitespace characters of the scans.
inline bool IsScanSpace(char c) {
  // All six lie at or below ' ', so one comparison settles most characters.
  const unsigned char u = static_cast<unsigned char>(c);
  return u <= ' ' && (u == ' ' || (u >= '\t' && u <= '\r'));
}

// Bytes that the text of a padded scanner (see TextScanner) is followed by.
constexpr std::size_t kScanPadding = 16;

class TextScanner {
 public:
  // Scans the bytes [begin, end); a NUL byte in them is an ordinary
  // non-whitespace character.
  TextScanner(const char* begin, const char* end) : begin_(begin), pos_(begin), end_(end) {}
  // The same for text that is followed by kScanPadding spaces, which are not
  // part of it: the scans then read whole words where they would otherwise
  // stop short of the end, with the same results.
  // Debug builds check that the padding is there.
  TextScanner(const char* begin, const char* end, bool padded)
      : begin_(begin), pos_(begin), end_(end), padded_(padded) {
    assert(!padded || PaddingFollows(end));
  }
  // Scans the NUL-terminated text (up to its NUL).
  explicit TextScanner(const char* text);

  // The scan of the pattern literal + "%s", followed by "\n" when spaceAfter
  // is set: literal (literalLength characters) holds ordinary characters
  // only, no whitespace and no '%'. The run is stored NUL-terminated in out
  // (capacity bytes, at least 1); out is left untouched on kFailed. length
  // (when not null) receives the length of what out holds unless kFailed.
  ScanStatus ScanLiteralAndString(const char* literal, std::size_t literalLength, bool spaceAfter,
                                  char* out, std::size_t capacity, std::size_t* length = nullptr);
  // ScanLiteralAndString without the copy: *run and *length receive where the
  // run lies in the text and its length (on kMatched only). kTooLong when the
  // run has capacity characters or more, as ScanLiteralAndString would find.
  // *plain (when not null) receives, on kMatched, whether the run surely holds
  // no byte below ' ' (a NUL in particular); false says nothing.
  ScanStatus ScanLiteralAndRun(const char* literal, std::size_t literalLength, bool spaceAfter,
                               std::size_t capacity, const char** run, std::size_t* length,
                               bool* plain = nullptr);
  // The scan of the pattern literal + "%d", followed by "\n" when spaceAfter
  // is set (literal as for ScanLiteralAndString), storing the number in *out;
  // *out is left untouched unless the result is kMatched.
  ScanStatus ScanLiteralAndInt(const char* literal, std::size_t literalLength, bool spaceAfter,
                               std::int32_t* out);

  // For a padded scanner: when the text at the cursor begins with literal
  // (literalLength characters, at most 16, no whitespace; the literal is
  // readable for 16 bytes), directly followed by a character that is no
  // whitespace, where that character stands; null otherwise. The cursor
  // stays where it is.
  const char* PeekAfterLiteral(const char* literal, std::size_t literalLength) const {
    assert(literalLength <= 16);
    if (!padded_ || literalLength == 0 || literalLength > 16) return nullptr;
    // Sixteen bytes of each, those beyond the literal ignored; padding
    // (spaces) stands for the text beyond its end and matches no literal
    // character.
    const unsigned wanted = (1u << literalLength) - 1;
    if ((EqualMask16(pos_, literal) & wanted) != wanted) return nullptr;
    const char* after = pos_ + literalLength;
    if (after >= end_ || IsScanSpace(*after)) return nullptr;
    return after;
  }
  // Moves the cursor forward to to (not beyond the end), then over the
  // whitespace that follows: the end of a scan whose last item ends at to.
  void SkipTo(const char* to) {
    pos_ = to;
    SkipSpace();
  }
  const char* Start() const { return begin_; }
  const char* End() const { return end_; }

  // After a scan, the cursor stands on the first character not consumed: after
  // a failed scan, on the character that differed (or at the end).
  const char* Position() const { return pos_; }
  bool AtEnd() const { return pos_ == end_; }

 private:
  static bool PaddingFollows(const char* end) {
    for (std::size_t i = 0; i < kScanPadding; ++i) {
      if (end[i] != ' ') return false;
    }
    return true;
  }
  // Moves the cursor over literal (literalLength ordinary characters) when
  // the text at the cursor begins with it; false, with the cursor on the
  // character that differed (or at the end), when not.
  bool MatchLiteral(const char* literal, std::size_t literalLength);
  void SkipSpace() {
    while (pos_ != end_ && IsScanSpace(*pos_)) ++pos_;
  }
  ScanStatus TakeRun(char* out, std::size_t capacity, std::size_t* kept);
  // Moves the cursor over the whitespace and then the run of other
  // characters that follow; false when no run follows. *plain (when not
  // null) receives whether the run surely holds no byte below ' '.
  bool SkipToRunEnd(const char** start, bool* plain = nullptr);
  ScanStatus TakeInt(std::int32_t* out);

  const char* begin_;
  const char* pos_;
  const char* end_;
  bool padded_ = false;
};

}  // namespace dai

#endif  // DAI_INDEX_TEXT_SCANNER_H_
