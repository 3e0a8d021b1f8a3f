// The text-to-binary conversion written out plainly, read then write, as the
// reference the library's one-pass conversion (ReadAniTextAndWriteDai) is
// compared with: the same code, the same errorLine and the same output bytes
// for any text and output path.
//
// The two steps, each a plain function of bytes:
//   OracleReadText   the word-by-word reading of a plain text index into its
//                    sections (or the failing code and the count of words the
//                    search for headers took)
//   OracleEncode     those sections as the bytes of a binary index file for
//                    an output path (the file-name stem keys the frame counts)
// and OracleConvert, which runs both on files as the library does: the input
// read whole, then the output opened (atomically, through the file layer)
// before a failure of the encoding is reported, and written only when
// everything encoded.
//
// The code favours being easy to check against the format over speed: std
// containers, every table a vector searched through a map, one byte at a
// time. Only the code page (which bytes lead a double-byte character) and the
// frame-count constant come from the library, as host settings.
#ifndef DAI_TESTS_SUPPORT_CONVERSION_ORACLE_H_
#define DAI_TESTS_SUPPORT_CONVERSION_ORACLE_H_

#include <cstdint>
#include <string>
#include <vector>

namespace dai_test {

struct OracleSection {
  std::string name;                 // as between '[' and the first ']'
  std::vector<std::string> frames;  // each path up to a NUL it may hold
};

bool operator==(const OracleSection& a, const OracleSection& b);

struct OracleRead {
  unsigned long code = 0;
  // The count of words the search for headers had taken when a section
  // failed (codes 6 to 9); 0 otherwise.
  std::int32_t errorLine = 0;
  std::vector<OracleSection> sections;  // every section, on success only
};

// Reads the bytes of a whole plain text file (up to its first 0x1A byte).
OracleRead OracleReadText(const std::string& fileBytes);

struct OracleEncoding {
  unsigned long code = 0;  // 0, or the first failure (8, 13, 14 or 15)
  std::string bytes;       // the file, on success only
};

// Encodes sections as the binary index file outputPath would hold.
OracleEncoding OracleEncode(const std::vector<OracleSection>& sections,
                            const std::string& outputPath);

// What a conversion returns and leaves.
struct OracleConversion {
  unsigned long code = 0;
  // Whether the conversion sets the file object's errorLine (a section of
  // the text failed), and to what.
  bool setsErrorLine = false;
  std::int32_t errorLine = 0;
};

// Converts the plain text file aniPath into the binary file daiPath (either
// may be null), through the library's file layer and atomic output.
OracleConversion OracleConvert(const char* aniPath, const char* daiPath);

// The sections as a text index file in the writer's layout ("[%s]\n",
// "FrameAmount=%d\n", "Frame%d=%s\n" per frame, then "\n").
std::string OracleText(const std::vector<OracleSection>& sections);

}  // namespace dai_test

#endif  // DAI_TESTS_SUPPORT_CONVERSION_ORACLE_H_
