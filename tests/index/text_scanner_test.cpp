#include "index/text_scanner.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>

#include "support/test_support.h"

namespace dai {
namespace {

const char* StatusName(ScanStatus s) {
  switch (s) {
    case ScanStatus::kMatched:
      return "matched";
    case ScanStatus::kFailed:
      return "failed";
    case ScanStatus::kTooLong:
      return "too long";
    case ScanStatus::kOutOfRange:
      return "out of range";
  }
  return "?";
}

// The tests write each scan as its pattern: a literal, one conversion ("%s"
// or "%d") and, for a scan that skips the whitespace after it, a line break.
// This runs such a pattern through the literal scans of the readers.
struct Pattern {
  std::string literal;
  char conversion = 0;
  bool spaceAfter = false;
};

Pattern Parse(const char* text) {
  const std::string pattern = text;
  const std::size_t at = pattern.find('%');
  EXPECT_NE(at, std::string::npos) << pattern;
  Pattern p;
  if (at == std::string::npos) return p;
  p.literal = pattern.substr(0, at);
  p.conversion = pattern[at + 1];
  const std::string after = pattern.substr(at + 2);
  EXPECT_TRUE(after.empty() || after == "\n") << pattern;
  p.spaceAfter = after == "\n";
  return p;
}

ScanStatus ScanPattern(TextScanner& scanner, const char* pattern, char* out, std::size_t capacity,
                       std::size_t* length = nullptr) {
  const Pattern p = Parse(pattern);
  EXPECT_EQ(p.conversion, 's') << pattern;
  return scanner.ScanLiteralAndString(p.literal.data(), p.literal.size(), p.spaceAfter, out,
                                      capacity, length);
}

ScanStatus ScanPattern(TextScanner& scanner, const char* pattern, std::int32_t* out) {
  const Pattern p = Parse(pattern);
  EXPECT_EQ(p.conversion, 'd') << pattern;
  return scanner.ScanLiteralAndInt(p.literal.data(), p.literal.size(), p.spaceAfter, out);
}

struct StringCase {
  const char* pattern;
  const char* input;
  ScanStatus status;
  const char* value;  // what the buffer holds afterwards ("untouched" when failed)
  const char* rest;   // the input left unread
};

// Names a case by its pattern and input in test output (not by the struct's
// raw bytes, its padding among them).
void PrintTo(const StringCase& c, std::ostream* os) {
  *os << '"' << c.pattern << "\" on \"" << c.input << '"';
}

class ScanStringTest : public ::testing::TestWithParam<StringCase> {};

TEST_P(ScanStringTest, TakesTheRunAndLeavesTheRest) {
  const StringCase& c = GetParam();
  char out[260];
  std::strcpy(out, "untouched");
  TextScanner scanner(c.input);
  const ScanStatus status = ScanPattern(scanner, c.pattern, out, sizeof out);
  EXPECT_STREQ(StatusName(status), StatusName(c.status));
  EXPECT_STREQ(out, c.value);
  EXPECT_STREQ(scanner.Position(), c.rest);
}

// The scan that gives the run in place finds the same run, status and rest as
// the one that copies it.
TEST_P(ScanStringTest, RunInPlaceMatchesTheCopy) {
  const StringCase& c = GetParam();
  const std::string pattern = c.pattern;
  const std::size_t conversion = pattern.find("%s");
  ASSERT_NE(conversion, std::string::npos);
  const bool spaceAfter = pattern.size() > conversion + 2;
  const char* run = nullptr;
  std::size_t length = 0;
  TextScanner scanner(c.input);
  const ScanStatus status =
      scanner.ScanLiteralAndRun(c.pattern, conversion, spaceAfter, 260, &run, &length);
  EXPECT_STREQ(StatusName(status), StatusName(c.status));
  if (status == ScanStatus::kMatched) {
    EXPECT_EQ(std::string(run, length), c.value);
  }
  EXPECT_STREQ(scanner.Position(), c.rest);
}

// The same scan over the input followed by the padding a padded scanner
// may read: the same status, run and rest, and the padding never taken.
TEST_P(ScanStringTest, PaddedTextScansAlike) {
  const StringCase& c = GetParam();
  const std::string pattern = c.pattern;
  const std::size_t conversion = pattern.find("%s");
  const bool spaceAfter = pattern.size() > conversion + 2;
  const std::string input = c.input;
  const std::string padded = input + std::string(kScanPadding, ' ');
  const char* run = nullptr;
  std::size_t length = 0;
  bool plain = false;
  TextScanner scanner(padded.data(), padded.data() + input.size(), true);
  const ScanStatus status =
      scanner.ScanLiteralAndRun(c.pattern, conversion, spaceAfter, 260, &run, &length, &plain);
  EXPECT_STREQ(StatusName(status), StatusName(c.status));
  if (status == ScanStatus::kMatched) {
    EXPECT_EQ(std::string(run, length), c.value);
    // plain may say no, never yes for a run with a byte below ' '.
    if (plain) {
      EXPECT_EQ(std::string(c.value).find_first_of(std::string("\x01\0", 2)), std::string::npos);
    }
  }
  EXPECT_EQ(std::string(scanner.Position(), padded.data() + input.size()), c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Patterns, ScanStringTest,
    ::testing::Values(
        // Header scans: '[' must be the very first character; %s skips blanks.
        StringCase{"[%s", "[Walk]", ScanStatus::kMatched, "Walk]", ""},
        StringCase{"[%s", "[Walk] tail\n", ScanStatus::kMatched, "Walk]", " tail\n"},
        StringCase{"[%s", "[ \tWalk]", ScanStatus::kMatched, "Walk]", ""},
        StringCase{"[%s", " [Walk]", ScanStatus::kFailed, "untouched", " [Walk]"},
        StringCase{"[%s", "Walk]", ScanStatus::kFailed, "untouched", "Walk]"},
        StringCase{"[%s", "[", ScanStatus::kFailed, "untouched", ""},
        StringCase{"[%s", "[ \r\n", ScanStatus::kFailed, "untouched", ""},
        StringCase{"[%s", "", ScanStatus::kFailed, "untouched", ""},
        // Word scans: the line break of the pattern skips the blanks after it,
        // any number of them or none.
        StringCase{"%s\n", "  \n word \t\r\n next", ScanStatus::kMatched, "word", "next"},
        StringCase{"%s\n", "word", ScanStatus::kMatched, "word", ""},
        StringCase{"%s\n", " \v\f\t\r\n ", ScanStatus::kFailed, "untouched", ""},
        // Frame entries: the number must be written exactly; no blank is
        // skipped before "Frame" or '='; the path may stand after blanks and
        // line breaks.
        StringCase{"Frame12=%s\n", "Frame12=a\\b.bmp tail", ScanStatus::kMatched, "a\\b.bmp",
                   "tail"},
        StringCase{"Frame0=%s\n", "Frame0=\n\n  x.bmp\n", ScanStatus::kMatched, "x.bmp", ""},
        StringCase{"Frame1=%s\n", "Frame12=x", ScanStatus::kFailed, "untouched", "2=x"},
        // Literals of 8 to 16 characters (compared a word at a time): a
        // mismatch still stops on the character that differed.
        StringCase{"Frame10=%s\n", "Frame12=x", ScanStatus::kFailed, "untouched", "2=x"},
        StringCase{"Frame12=%s\n", "Frame12=x y", ScanStatus::kMatched, "x", "y"},
        StringCase{"Frame1234567=%s\n", "Frame1234568=x", ScanStatus::kFailed, "untouched", "8=x"},
        StringCase{"Frame1234567=%s\n", "Frame1234567=x", ScanStatus::kMatched, "x", ""},
        StringCase{"Frame12=%s\n", "Frame12", ScanStatus::kFailed, "untouched", ""},
        // A control character that is not whitespace belongs to the path.
        StringCase{"Frame0=%s\n", "Frame0=abcdefg\x01hij k", ScanStatus::kMatched, "abcdefg\x01hij",
                   "k"},
        StringCase{"Frame0=%s\n", "Frame00=x", ScanStatus::kFailed, "untouched", "0=x"},
        StringCase{"Frame0=%s\n", "frame0=x", ScanStatus::kFailed, "untouched", "frame0=x"},
        StringCase{"Frame0=%s\n", "Frame0 =x", ScanStatus::kFailed, "untouched", " =x"},
        StringCase{"Frame0=%s\n", " Frame0=x", ScanStatus::kFailed, "untouched", " Frame0=x"},
        StringCase{"Frame0=%s\n", "Frame0=", ScanStatus::kFailed, "untouched", ""},
        StringCase{"Frame0=%s\n", "Frame0=\n", ScanStatus::kFailed, "untouched", ""},
        StringCase{"Frame0=%s\n", "Frame", ScanStatus::kFailed, "untouched", ""}),
    [](const ::testing::TestParamInfo<StringCase>& info) {
      return dai_test::CaseName(info.index,
                                std::string(info.param.pattern) + " on " + info.param.input);
    });

TEST(TextScanner, RunLongerThanBufferIsConsumedWholeAndReported) {
  char out[4];
  TextScanner scanner("abcdef ghi");
  EXPECT_EQ(ScanPattern(scanner, "%s\n", out, sizeof out), ScanStatus::kTooLong);
  EXPECT_STREQ(out, "abc");
  // The excess is not left to become the next item; the pattern's line break
  // was not applied.
  EXPECT_STREQ(scanner.Position(), " ghi");
  EXPECT_EQ(ScanPattern(scanner, "%s\n", out, sizeof out), ScanStatus::kMatched);
  EXPECT_STREQ(out, "ghi");
}

TEST(TextScanner, RunInPlaceIsTooLongFromCapacityCharactersOn) {
  const char* run = nullptr;
  std::size_t length = 0;
  TextScanner scanner("F=abc\n F=abcd\n next");
  EXPECT_EQ(scanner.ScanLiteralAndRun("F=", 2, true, 4, &run, &length), ScanStatus::kMatched);
  EXPECT_EQ(std::string(run, length), "abc");
  EXPECT_EQ(scanner.ScanLiteralAndRun("F=", 2, true, 4, &run, &length), ScanStatus::kTooLong);
  // Consumed whole, the line break of the pattern not applied.
  EXPECT_STREQ(scanner.Position(), "\n next");
}

TEST(TextScanner, RunThatExactlyFillsTheBufferMatches) {
  char out[4];
  out[3] = 'x';
  TextScanner scanner("abc def");
  EXPECT_EQ(ScanPattern(scanner, "%s", out, sizeof out), ScanStatus::kMatched);
  EXPECT_STREQ(out, "abc");
}

TEST(TextScanner, NoByteIsWrittenBeyondTheBuffer) {
  char guarded[8];
  std::memset(guarded, '#', sizeof guarded);
  TextScanner scanner("0123456789");
  EXPECT_EQ(ScanPattern(scanner, "%s", guarded, 5), ScanStatus::kTooLong);
  EXPECT_EQ(std::string(guarded, 5), std::string("0123\0", 5));
  EXPECT_EQ(std::string(guarded + 5, 3), "###");
}

TEST(TextScanner, ByteRangeTakesNulAsAnOrdinaryCharacter) {
  const char input[] = "x\0y z";
  TextScanner scanner(input, input + sizeof input - 1);
  char out[8];
  EXPECT_EQ(ScanPattern(scanner, "%s", out, sizeof out), ScanStatus::kMatched);
  EXPECT_EQ(std::string(out, 3), std::string("x\0y", 3));
  EXPECT_EQ(scanner.Position(), input + 3);
  EXPECT_EQ(ScanPattern(scanner, "%s", out, sizeof out), ScanStatus::kMatched);
  EXPECT_STREQ(out, "z");
  EXPECT_TRUE(scanner.AtEnd());
}

struct IntCase {
  const char* input;
  ScanStatus status;
  std::int32_t value;  // -77 (the sentinel) when the scan must not store
  const char* rest;
};

class ScanIntTest : public ::testing::TestWithParam<IntCase> {};

TEST_P(ScanIntTest, FrameCount) {
  const IntCase& c = GetParam();
  std::int32_t n = -77;
  TextScanner scanner(c.input);
  const ScanStatus status = ScanPattern(scanner, "FrameAmount=%d\n", &n);
  EXPECT_STREQ(StatusName(status), StatusName(c.status));
  EXPECT_EQ(n, c.value);
  EXPECT_STREQ(scanner.Position(), c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Numbers, ScanIntTest,
    ::testing::Values(IntCase{"FrameAmount=12\n", ScanStatus::kMatched, 12, ""},
                      IntCase{"FrameAmount= \t12  Frame0=a", ScanStatus::kMatched, 12, "Frame0=a"},
                      IntCase{"FrameAmount=\n\n7", ScanStatus::kMatched, 7, ""},
                      IntCase{"FrameAmount=+5", ScanStatus::kMatched, 5, ""},
                      IntCase{"FrameAmount=-1", ScanStatus::kMatched, -1, ""},
                      IntCase{"FrameAmount=-0", ScanStatus::kMatched, 0, ""},
                      IntCase{"FrameAmount=007", ScanStatus::kMatched, 7, ""},
                      IntCase{"FrameAmount=12abc", ScanStatus::kMatched, 12, "abc"},
                      IntCase{"FrameAmount=2147483647", ScanStatus::kMatched, INT32_MAX, ""},
                      IntCase{"FrameAmount=-2147483648", ScanStatus::kMatched, INT32_MIN, ""},
                      IntCase{"FrameAmount=0000000000000000000042", ScanStatus::kMatched, 42, ""},
                      // Too big for 32 bits: reported, digits consumed, the value
                      // held at the limit on its side.
                      IntCase{"FrameAmount=2147483648 x", ScanStatus::kOutOfRange, INT32_MAX, " x"},
                      IntCase{"FrameAmount=-2147483649", ScanStatus::kOutOfRange, INT32_MIN, ""},
                      IntCase{"FrameAmount=4294967296", ScanStatus::kOutOfRange, INT32_MAX, ""},
                      IntCase{"FrameAmount=99999999999999999999", ScanStatus::kOutOfRange,
                              INT32_MAX, ""},
                      // No digit, or the keyword not matched exactly.
                      IntCase{"FrameAmount=x", ScanStatus::kFailed, -77, "x"},
                      IntCase{"FrameAmount=-", ScanStatus::kFailed, -77, "-"},
                      IntCase{"FrameAmount=- 1", ScanStatus::kFailed, -77, "- 1"},
                      IntCase{"FrameAmount=", ScanStatus::kFailed, -77, ""},
                      IntCase{"FrameAmount =1", ScanStatus::kFailed, -77, " =1"},
                      IntCase{" FrameAmount=1", ScanStatus::kFailed, -77, " FrameAmount=1"},
                      IntCase{"frameamount=1", ScanStatus::kFailed, -77, "frameamount=1"},
                      IntCase{"", ScanStatus::kFailed, -77, ""}),
    [](const ::testing::TestParamInfo<IntCase>& info) {
      return dai_test::CaseName(info.index, info.param.input);
    });

// Runs of every length from 1 to 80 (the scans read 8 and 16 bytes at a
// time), ending at whitespace, at a control character that belongs to the
// run, or at the end of the text, padded or not.
TEST(TextScanner, RunsOfEveryLengthEndWhereTheyShould) {
  // What follows the run of n characters, and how many of its characters
  // the run takes.
  struct After {
    std::string text;
    std::size_t taken;
  };
  const After afters[] = {
      {" x", 0}, {"\n", 0}, {"", 0}, {"\x01y z", 2}, {std::string("\0y z", 4), 2}};
  for (std::size_t n = 1; n <= 80; ++n) {
    for (const After& after : afters) {
      const std::string input = "F=" + std::string(n, 'r') + after.text;
      for (const bool padded : {false, true}) {
        SCOPED_TRACE(std::to_string(n) + (padded ? " padded" : "") + " then " +
                     std::to_string(after.text.size()) + " more");
        const std::string text = input + (padded ? std::string(kScanPadding, ' ') : "");
        TextScanner scanner(text.data(), text.data() + input.size(), padded);
        const char* run = nullptr;
        std::size_t length = 0;
        bool plain = true;
        ASSERT_EQ(scanner.ScanLiteralAndRun("F=", 2, true, 1000, &run, &length, &plain),
                  ScanStatus::kMatched);
        EXPECT_EQ(run, text.data() + 2);
        EXPECT_EQ(length, n + after.taken);
        if (after.taken != 0) {
          EXPECT_FALSE(plain);  // the run holds a byte below ' '
        }
      }
    }
  }
}

TEST(TextScanner, PeekAfterLiteral) {
  struct Case {
    const char* what;
    std::string text;
    const char* literal;
    std::ptrdiff_t found;  // where the character after the literal stands; -1: null
  };
  const Case cases[] = {
      {"path right after", "Frame12=a.bmp\n", "Frame12=", 8},
      {"whitespace after", "Frame12= a.bmp\n", "Frame12=", -1},
      {"another number", "Frame13=a.bmp\n", "Frame12=", -1},
      {"a longer number", "Frame123=a.bmp\n", "Frame12=", -1},
      {"the text ends after it", "Frame12=", "Frame12=", -1},
      {"the text ends inside it", "Frame1", "Frame12=", -1},
      {"a literal of 16 characters", "Frame1234567890=x", "Frame1234567890=", 16},
      {"a literal of 7 characters", "Frame0=x", "Frame0=", 7},
      {"its last character differs", "Frame00=x", "Frame0=", -1},
      {"its first character differs", "frame0=x", "Frame0=", -1},
      {"the ninth character differs", "Frame123+x", "Frame123=", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    char literal[16] = {};
    std::memcpy(literal, c.literal, std::strlen(c.literal));
    const std::string text = c.text + std::string(kScanPadding, ' ');
    TextScanner scanner(text.data(), text.data() + c.text.size(), true);
    const char* at = scanner.PeekAfterLiteral(literal, std::strlen(c.literal));
    if (c.found < 0) {
      EXPECT_EQ(at, nullptr);
    } else {
      EXPECT_EQ(at, text.data() + c.found);
    }
    EXPECT_EQ(scanner.Position(), text.data());  // the cursor stays
  }
  // Only a padded scanner peeks.
  const std::string text = "Frame0=x" + std::string(kScanPadding, ' ');
  char literal[16] = "Frame0=";
  TextScanner unpadded(text.data(), text.data() + 8);
  EXPECT_EQ(unpadded.PeekAfterLiteral(literal, 7), nullptr);
}

}  // namespace
}  // namespace dai
