// Golden bytes: a few small text indexes, their binary conversion written
// out byte for byte, and the text that converting those bytes back gives.
// The bytes are those of the default format settings (frame-count constant
// 0xA7); a build with another constant writes other frame-count bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "api/manager.h"
#include "dai/DaiResult.h"
#include "format_config.h"
#include "support/conversion_oracle.h"
#include "support/test_support.h"

namespace dai {
namespace {

// "4B 54 ..." as bytes; whitespace between the pairs is ignored.
std::string FromHex(const std::string& hex) {
  std::string bytes;
  int high = -1;
  for (char c : hex) {
    int v;
    if (c >= '0' && c <= '9') {
      v = c - '0';
    } else if (c >= 'A' && c <= 'F') {
      v = c - 'A' + 10;
    } else {
      continue;
    }
    if (high < 0) {
      high = v;
    } else {
      bytes.push_back(static_cast<char>(high * 16 + v));
      high = -1;
    }
  }
  EXPECT_LT(high, 0) << "odd number of hex digits";
  return bytes;
}

std::string ToHex(const std::string& bytes) {
  static const char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  for (unsigned char c : bytes) {
    if (!hex.empty()) hex += ' ';
    hex += kDigits[c >> 4];
    hex += kDigits[c & 15];
  }
  return hex;
}

// The 8-byte magic "KTFILE" with two zero bytes, then version 2006 (0x07D6).
const std::string kHead = "4B 54 46 49 4C 45 00 00  D6 07 00 00 ";

struct Golden {
  const char* what;
  std::string text;    // the text index converted
  const char* output;  // the binary file's name: its stem keys the frame counts
  std::string binary;  // hex
  std::string back;    // the text the binary file converts back to
};

void PrintTo(const Golden& g, std::ostream* os) { *os << g.what; }

const Golden kGolden[] = {
    // How the bytes come about, field by field (the layout of the binary
    // form: all numbers little-endian, each string a record of its length + 1
    // in 16 bits, the string and a zero byte). The section name "walk" is
    // encoded first: its stem "wa" (all but the last two characters) becomes
    // stem 0, its tails 'l' 'k' (6C 6B). Frame 0, art\walk0001.bmp, splits
    // into the directory "art\" (directory 0), the extension ".bmp"
    // (extension 0) and the name walk0001, whose stem "walk00" becomes stem 1
    // with the tails '0' '1' (30 31); frame 1 reuses all three, with the
    // tails '0' '2'. The key is the output's upper-cased stem "HERO"; entry 0
    // takes key[0] = 'H' (0x48), so its frame count 2 is stored as
    // 0x02 ^ 0x48 ^ 0xA7 = 0xED. Each frame record: directory index (16
    // bits), extension index (8), a reserved zero byte, stem index (16) and
    // the two tails.
    {"one section", "[walk]\nFrameAmount=2\nFrame0=art\\walk0001.bmp\nFrame1=art\\walk0002.bmp\n\n",
     "hero.dai",
     kHead + "01 00  05 00 61 72 74 5C 00 "                        // directories: "art\"
             "01  05 00 2E 62 6D 70 00 "                           // extensions: ".bmp"
             "02 00  03 00 77 61 00  07 00 77 61 6C 6B 30 30 00 "  // stems: "wa", "walk00"
             "01 00 00 00 "                                        // one entry
             "ED  00 00  6C 6B "                                   // 2 frames, "wa" + "lk"
             "00 00 00 00 01 00 30 31 "                            // art\ walk00+01 .bmp
             "00 00 00 00 01 00 30 32",                            // art\ walk00+02 .bmp
     "[walk]\nFrameAmount=2\nFrame0=art\\walk0001.bmp\nFrame1=art\\walk0002.bmp\n\n"},
    // Names of one and two characters take no stem (0xFFFF: first tail only,
    // the second 0; 0xFFFE: both tails). The drive is dropped, a name without
    // a dot has the empty extension. CR LF line ends; the 0x1A byte ends the
    // text, so the broken header after it is never read. Key "K" (0x4B):
    // 1 ^ 0x4B ^ 0xA7 = 0xED, then 0 ^ 0x4B ^ 0xA7 = 0xEC.
    {"short names, a drive, CR LF and the end-of-text mark",
     "[x]\r\nFrameAmount=1\r\nFrame0=C:\\a\r\n[ab]\r\nFrameAmount=0\r\n\x1A[junk\r\n", "k.dai",
     kHead + "01 00  02 00 5C 00 "  // directories: "\"
             "01  01 00 00 "        // extensions: ""
             "00 00 "               // no stems
             "02 00 00 00 "
             "ED  FF FF  78 00 "         // "x", 1 frame
             "00 00 00 00 FF FF 61 00 "  // \ a
             "EC  FE FF  61 62",         // "ab", no frames
     "[x]\nFrameAmount=1\nFrame0=\\a\n\n[ab]\nFrameAmount=0\n\n"},
    // One stem shared by a section name and a frame name; a repeated name
    // kept as its own entry; directories that differ only in their separator
    // stay apart, extensions keep their case. The key "AB" runs out after two
    // entries and starts again: 1 ^ 'A' ^ 0xA7 = 0xE7, 0 ^ 'B' ^ 0xA7 = 0xE5,
    // 1 ^ 'A' ^ 0xA7 = 0xE7.
    {"shared stem, repeated name, key shorter than the entries",
     "[walk00xy]\nFrameAmount=1\nFrame0=d/walk0003.BMP\n[walk00xy]\nFrameAmount=0\n"
     "[r]\nFrameAmount=1\nFrame0=d\\r.tga\n",
     "ab.dai",
     kHead + "02 00  03 00 64 2F 00  03 00 64 5C 00 "           // "d/", "d\"
             "02  05 00 2E 42 4D 50 00  05 00 2E 74 67 61 00 "  // ".BMP", ".tga"
             "01 00  07 00 77 61 6C 6B 30 30 00 "               // "walk00"
             "03 00 00 00 "
             "E7  00 00  78 79 "         // "walk00xy", 1 frame
             "00 00 00 00 00 00 30 33 "  // d/ walk00+03 .BMP
             "E5  00 00  78 79 "         // "walk00xy", none
             "E7  FF FF  72 00 "         // "r", 1 frame
             "01 00 01 00 FF FF 72 00",  // d\ r .tga
     "[walk00xy]\nFrameAmount=1\nFrame0=d/walk0003.BMP\n\n[walk00xy]\nFrameAmount=0\n\n"
     "[r]\nFrameAmount=1\nFrame0=d\\r.tga\n\n"},
    // No sections: the three empty tables and no entries; back to an empty
    // text.
    {"no sections", "; nothing here\n", "empty.dai", kHead + "00 00  00  00 00  00 00 00 00", ""},
};

class GoldenBytesTest : public ::testing::TestWithParam<Golden> {
 protected:
  void SetUp() override {
    if (kFrameCountConstant != 0xA7) GTEST_SKIP() << "built with another frame-count constant";
  }
  dai_test::TempDir dir;
  CDai dai;
};

TEST_P(GoldenBytesTest, TextToBinary) {
  const Golden& g = GetParam();
  dai_test::WriteFile(dir.File("in.ani"), g.text);
  unsigned long errorLine = 99;
  ASSERT_EQ(dai.Ani2Dai(dir.File("in.ani").c_str(), dir.File(g.output).c_str(), errorLine), DAI_OK);
  EXPECT_EQ(errorLine, 0u);
  EXPECT_EQ(ToHex(dai_test::ReadFile(dir.File(g.output))), ToHex(FromHex(g.binary)));
}

TEST_P(GoldenBytesTest, BinaryToText) {
  const Golden& g = GetParam();
  dai_test::WriteFile(dir.File(g.output), FromHex(g.binary));
  unsigned long errorLine = 99;
  ASSERT_EQ(dai.Dai2Ani(dir.File(g.output).c_str(), dir.File("back.ani").c_str(), errorLine),
            DAI_OK);
  EXPECT_EQ(errorLine, 0u);
  EXPECT_EQ(dai_test::ReadFile(dir.File("back.ani")), g.back);
}

// The reference conversion the tests compare the library with writes the
// same bytes.
TEST_P(GoldenBytesTest, ReferenceConversionWritesThem) {
  const Golden& g = GetParam();
  const dai_test::OracleRead read = dai_test::OracleReadText(g.text);
  ASSERT_EQ(read.code, DAI_OK);
  const dai_test::OracleEncoding encoded = dai_test::OracleEncode(read.sections, g.output);
  ASSERT_EQ(encoded.code, DAI_OK);
  EXPECT_EQ(ToHex(encoded.bytes), ToHex(FromHex(g.binary)));
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenBytesTest, ::testing::ValuesIn(kGolden),
                         [](const ::testing::TestParamInfo<Golden>& info) {
                           return dai_test::CaseName(info.index, info.param.what);
                         });

}  // namespace
}  // namespace dai
