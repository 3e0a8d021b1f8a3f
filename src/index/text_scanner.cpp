#include "index/text_scanner.h"

#include <cstring>

#include "platform/endian.h"
#include "platform/word_bytes.h"

namespace dai {

TextScanner::TextScanner(const char* text)
    : begin_(text), pos_(text), end_(text + std::strlen(text)) {}

ScanStatus TextScanner::ScanLiteralAndString(const char* literal, std::size_t literalLength,
                                             bool spaceAfter, char* out, std::size_t capacity,
                                             std::size_t* length) {
  for (std::size_t i = 0; i < literalLength; ++i) {
    if (pos_ == end_ || *pos_ != literal[i]) return ScanStatus::kFailed;
    ++pos_;
  }
  std::size_t kept = 0;
  const ScanStatus status = TakeRun(out, capacity, &kept);
  if (status == ScanStatus::kFailed) return status;
  if (length != nullptr) *length = kept;
  if (status == ScanStatus::kMatched && spaceAfter) SkipSpace();
  return status;
}

ScanStatus TextScanner::ScanLiteralAndRun(const char* literal, std::size_t literalLength,
                                          bool spaceAfter, std::size_t capacity, const char** run,
                                          std::size_t* length, bool* plain) {
  if (!MatchLiteral(literal, literalLength)) return ScanStatus::kFailed;
  if (capacity == 0) {
    SkipSpace();
    return ScanStatus::kFailed;
  }
  const char* start = nullptr;
  if (!SkipToRunEnd(&start, plain)) return ScanStatus::kFailed;
  const std::size_t n = static_cast<std::size_t>(pos_ - start);
  if (n >= capacity) return ScanStatus::kTooLong;
  *run = start;
  *length = n;
  if (spaceAfter) SkipSpace();
  return ScanStatus::kMatched;
}

bool TextScanner::MatchLiteral(const char* literal, std::size_t literalLength) {
  // A literal of 4 to 16 characters that the text holds whole is compared as
  // two words (overlapping when shorter than twice the word); only a mismatch
  // is walked byte by byte, to stop on the character that differed. Padding
  // (spaces, which a literal never holds) stands for the text beyond its end.
  bool same = false;
  if (literalLength >= 4 && literalLength <= 16 &&
      (padded_ || static_cast<std::size_t>(end_ - pos_) >= literalLength)) {
    same = SameBytes(pos_, literal, literalLength);
  }
  if (same) {
    pos_ += literalLength;
  } else {
    for (std::size_t i = 0; i < literalLength; ++i) {
      if (pos_ == end_ || *pos_ != literal[i]) return false;
      ++pos_;
    }
  }
  return true;
}

ScanStatus TextScanner::ScanLiteralAndInt(const char* literal, std::size_t literalLength,
                                          bool spaceAfter, std::int32_t* out) {
  if (!MatchLiteral(literal, literalLength)) return ScanStatus::kFailed;
  const ScanStatus status = TakeInt(out);
  if (status == ScanStatus::kMatched && spaceAfter) SkipSpace();
  return status;
}

bool TextScanner::SkipToRunEnd(const char** start, bool* plain) {
  if (plain != nullptr) *plain = false;
  SkipSpace();
  if (pos_ == end_) return false;
  *start = pos_;
  // Eight bytes at a time while none of them can be whitespace (all six lie
  // at or below ' ': a byte below 0x21 marks the word for a closer look).
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  // Padded text may be read a word at a time up to its end: the padding
  // ends the run there at the latest.
  const char* const wordsEnd = padded_ ? end_ : (end_ - pos_ >= 8 ? end_ - 7 : pos_);
  while (pos_ < wordsEnd) {
    std::uint64_t word;
    std::memcpy(&word, pos_, 8);
    const std::uint64_t low = (word - kOnes * 0x21) & ~word & kHighs;
    if (low != 0) {
#if defined(__GNUC__)
      if (kHostIsLittleEndian) {
        // The first flagged byte is a byte below 0x21 (a borrow only flags
        // bytes after one); when it is whitespace, the run ends there.
        const char* first = pos_ + (__builtin_ctzll(low) >> 3);
        if (IsScanSpace(*first)) {
          // No byte before it was below 0x21.
          pos_ = first;
          if (plain != nullptr) *plain = true;
          return true;
        }
      }
#endif
      break;
    }
    pos_ += 8;
  }
  while (pos_ != end_ && !IsScanSpace(*pos_)) ++pos_;
  return true;
}

ScanStatus TextScanner::TakeRun(char* out, std::size_t capacity, std::size_t* keptLength) {
  if (capacity == 0) {
    SkipSpace();
    return ScanStatus::kFailed;
  }
  const char* start = nullptr;
  if (!SkipToRunEnd(&start)) return ScanStatus::kFailed;
  const std::size_t length = static_cast<std::size_t>(pos_ - start);
  const std::size_t kept = length < capacity ? length : capacity - 1;
  std::memcpy(out, start, kept);
  out[kept] = '\0';
  *keptLength = kept;
  return kept == length ? ScanStatus::kMatched : ScanStatus::kTooLong;
}

ScanStatus TextScanner::TakeInt(std::int32_t* out) {
  SkipSpace();
  const char* p = pos_;
  bool negative = false;
  if (p != end_ && (*p == '+' || *p == '-')) {
    negative = *p == '-';
    ++p;
  }
  if (p == end_ || *p < '0' || *p > '9') return ScanStatus::kFailed;
  // Magnitude limit: 2147483647, or 2147483648 for a negative number.
  const std::uint32_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
  std::uint32_t magnitude = 0;
  bool fits = true;
  for (; p != end_ && *p >= '0' && *p <= '9'; ++p) {
    const std::uint32_t digit = static_cast<std::uint32_t>(*p - '0');
    if (fits && magnitude <= (limit - digit) / 10) {
      magnitude = magnitude * 10 + digit;
    } else {
      fits = false;  // keep consuming the digits: they belong to this number
    }
  }
  pos_ = p;
  if (!fits) return ScanStatus::kOutOfRange;
  if (negative) {
    *out = magnitude == 0x80000000u ? INT32_MIN : -static_cast<std::int32_t>(magnitude);
  } else {
    *out = static_cast<std::int32_t>(magnitude);
  }
  return ScanStatus::kMatched;
}

}  // namespace dai
