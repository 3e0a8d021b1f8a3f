/*
 * Exercises the two readers for a member that lies inside a larger file and has its first eight
 * bytes stored XORed with a key. MemberFile writes some bytes, the member and what follows it to a
 * scratch file, and hands out an open stream on the result. The tests put the stream at a member
 * offset, call ReadMember or ReadMemberLine, and compare the buffer with the plain or stored text,
 * in places also how far the stream moved. Read faults are armed through shared state, which the
 * fixture resets before and after each test.
 */
#include "pack/member_read.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "format_config.h"
#include "pack/pack_test_support.h"
#include "support/fault_env.h"
#include "support/test_support.h"

namespace dai {
namespace {

using pack_test::Scrambled;

constexpr std::size_t kWhole = static_cast<std::size_t>(-1);
// Fills buffers beforehand, so that a byte the reader did not touch can be told from the letters
// of the plain text.
constexpr unsigned char kSentinel = 0xEE;

// text with characters i = 0 .. n-1 XORed with key bytes from + i.
std::string Xored(std::string text, unsigned from, std::size_t n) {
  // XOR undoes itself, so the same helper can scramble or descramble. With from 0 and n 8, the
  // first eight characters of "hello world" are XORed and "rld" stays as it is.
  for (std::size_t i = 0; i < n && i < text.size(); ++i) {
    text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) ^
                                MemberKeyByte(from + static_cast<unsigned>(i)));
  }
  return text;
}

// A file holding a few bytes before the member, the member as stored, and
// what follows it (other members, or nothing: the end of the file).
class MemberFile {
 public:
  // With the default prefix the member starts at file offset 3, so a reader that mixed up file and
  // member offsets would give wrong bytes. The string from bytes() is the whole file: member
  // offset 2 is at index 3 + 2.
  MemberFile(const std::string& stored, const std::string& after, const std::string& before = "pre")
      : start_(static_cast<std::uint32_t>(before.size())), bytes_(before + stored + after) {
    dai_test::WriteFile(dir_.File("member"), bytes_);
    file_.reset(File::Open(dir_.File("member").c_str(), File::Mode::kRead));
    EXPECT_TRUE(file_ != nullptr);
  }

  File* file() { return file_.get(); }
  std::uint32_t start() const { return start_; }
  const std::string& bytes() const { return bytes_; }
  // Positions the stream at member offset at (negative: before the member).
  void SeekTo(long at) { ASSERT_TRUE(file_->Seek(static_cast<long>(start_) + at)); }

 private:
  // Declared before file_ so that it is destroyed after it: the stream goes first, then the
  // directory.
  dai_test::TempDir dir_;
  std::uint32_t start_;
  std::string bytes_;
  std::unique_ptr<File> file_;
};

class MemberReadTest : public ::testing::Test {
 protected:
  void SetUp() override { dai_test::ResetIoFaults(); }
  void TearDown() override { dai_test::ResetIoFaults(); }
};

// The pattern gives, for every byte of the buffer, what it must hold: 'P' the
// member's plain byte at that position, 'S' the byte as stored in the file,
// '-' the buffer's old contents.
TEST_F(MemberReadTest, ReadMemberDescramblesOnlyMemberOffsetsZeroToSeven) {
  const std::string plain = "ABCDEFGHIJKLMNOP";
  // Bytes are descrambled by member offset, and only in elements that arrived complete. When the
  // file ends at member offset 8, the read from offset 3 gets five of its six bytes: two whole
  // elements are descrambled, and the fifth byte, at offset 7, stays as stored. A read that starts
  // before the member is not descrambled at all, even where it reaches offsets 0 to 2.
  struct Case {
    const char* what;
    long at;  // member offset of the read
    std::uint32_t elementSize, count, memberSize;
    bool descramble;
    std::size_t fileEndsAt;  // member bytes in the file (kWhole: all, then more)
    std::uint32_t want;
    const char* pattern;
  } cases[] = {
      {"8 bytes at offset 0", 0, 8, 1, 16, true, kWhole, 1, "PPPPPPPP"},
      {"eight single bytes", 0, 1, 8, 16, true, kWhole, 8, "PPPPPPPP"},
      {"4 bytes at offset 6", 6, 4, 1, 16, true, kWhole, 1, "PPSS"},
      {"at offset 8", 8, 2, 3, 16, true, kWhole, 3, "SSSSSS"},
      {"beyond offset 8", 12, 1, 4, 16, true, kWhole, 4, "SSSS"},
      {"straddling offset 8", 5, 1, 6, 16, true, kWhole, 6, "PPPSSS"},
      {"straddling in elements", 3, 2, 4, 16, true, kWhole, 4, "PPPPPSSS"},
      {"not descrambled", 0, 4, 2, 16, false, kWhole, 2, "SSSSSSSS"},
      {"before the member start", -3, 1, 6, 16, true, kWhole, 6, "SSSSSS"},
      {"partial element at the file end", 3, 2, 3, 16, true, 8, 2, "PPPPS-"},
      {"partial element at the member end", 0, 2, 3, 5, true, kWhole, 2, "PPPPS-"},
      {"member end inside the scrambled bytes", 2, 4, 2, 7, true, kWhole, 1, "PPPPS---"},
      {"cut at the member end", 14, 1, 4, 16, true, kWhole, 2, "SS--"},
      {"at the member end", 16, 1, 4, 16, true, kWhole, 0, "----"},
      {"empty member", 0, 1, 4, 0, true, kWhole, 0, "----"},
      {"elements of size 0", 0, 0, 4, 16, true, kWhole, 0, "----"},
      {"no elements", 0, 4, 0, 16, true, kWhole, 0, "----"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string stored = Scrambled(plain);
    const bool cut = c.fileEndsAt != kWhole;
    MemberFile member(cut ? stored.substr(0, c.fileEndsAt) : stored, cut ? "" : "after");
    const std::string plainFile = "pre" + plain + "after";
    member.SeekTo(c.at);
    const std::size_t length = std::string(c.pattern).size();
    // Four spare bytes catch a write past the space that was asked for.
    std::vector<unsigned char> buffer(length + 4, kSentinel);
    EXPECT_EQ(ReadMember(buffer.data(), c.elementSize, c.count, member.file(), member.start(),
                         c.memberSize, c.descramble),
              c.want);
    std::size_t consumed = 0;
    for (std::size_t i = 0; i < length; ++i) {
      const std::size_t pos = member.start() + c.at + i;
      unsigned char expected = kSentinel;
      if (c.pattern[i] == 'P') expected = static_cast<unsigned char>(plainFile[pos]);
      if (c.pattern[i] == 'S') expected = static_cast<unsigned char>(member.bytes()[pos]);
      // Bytes of an incomplete element count too: they were read, so the stream stands behind them
      // although the return value leaves them out.
      if (c.pattern[i] != '-') ++consumed;
      EXPECT_EQ(buffer[i], expected) << "byte " << i;
    }
    for (std::size_t i = length; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kSentinel);
    EXPECT_EQ(member.file()->Tell(), static_cast<long>(member.start() + c.at + consumed));
  }
}

TEST_F(MemberReadTest, ReadMemberShortReadCountsWholeElementsOnly) {
  MemberFile member(Scrambled("ABCDEFGH"), "");
  member.SeekTo(0);
  // Armed after the seek, just before the read under test. Three bytes make one whole element of
  // two; the third byte lands in the buffer but is not descrambled.
  dai_test::FailReadAt(1, dai_test::IoFault::kShort);  // 3 of the 6 bytes asked for
  unsigned char buffer[6];
  std::fill(buffer, buffer + 6, kSentinel);
  EXPECT_EQ(ReadMember(buffer, 2, 3, member.file(), member.start(), 8, true), 1u);
  EXPECT_TRUE(dai_test::IoFaultReached());
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), 2), "AB");
  EXPECT_EQ(buffer[2], static_cast<unsigned char>(member.bytes()[3 + 2]));  // read, as stored
  EXPECT_EQ(buffer[3], kSentinel);
}

// The lines ReadMemberLine returns from member offset at on, until it
// returns the empty string; the stream never goes past the member's end.
std::vector<std::string> ReadLines(MemberFile& member, long at, std::uint32_t memberSize,
                                   bool descramble) {
  member.SeekTo(at);
  std::vector<std::string> lines;
  char line[kMemberLineBuffer];
  // The bound keeps a reader that never returns the empty string from looping for good. Blank CR
  // LF lines are skipped rather than returned, so an empty string does mean the end of the text.
  for (int i = 0; i < 32; ++i) {
    char* got = ReadMemberLine(line, member.file(), member.start(), memberSize, descramble);
    EXPECT_EQ(got, line);
    if (got[0] == '\0') break;
    EXPECT_LE(std::string(got).size(), 1022u);
    lines.push_back(got);
  }
  EXPECT_LE(member.file()->Tell(), static_cast<long>(member.start() + memberSize));
  return lines;
}

// A text of n characters without line ends, comment marks or NULs.
std::string LongText(std::size_t n) {
  static const char kChars[] = "abcdefghijklmnopqrstuvwxyz0123456789 ,.ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string text;
  // Steps of 7 through 65 characters visit them all before repeating, as 7 and 65 share no factor,
  // so a lost or doubled character shows. The - 1 keeps the array's final NUL out of the text.
  for (std::size_t i = 0; i < n; ++i) text.push_back(kChars[(i * 7) % (sizeof kChars - 1)]);
  return text;
}

TEST_F(MemberReadTest, ReadMemberLine) {
  const std::string text1522 = LongText(1522);
  std::string semicolonPiece = text1522;
  // Index 1022 is the first character of the second piece. That piece then looks like a comment
  // line to the reader, so its 500 characters are skipped.
  semicolonPiece[1022] = ';';
  const std::string text1022 = LongText(1022);
  // One character makes the difference: after 1022 characters the CR LF is read as a blank line
  // and skipped, but after 1021 the CR still fits the piece, and the LF left over comes back as a
  // line of its own.
  const std::string text1021 = LongText(1021);
  using Lines = std::vector<std::string>;
  // Comment marks and line ends are sought in the stored bytes, before descrambling. What is
  // descrambled depends on the offset at which the call began, not on where the line starts: after
  // a stored comment skipped from offset 0, "next" lies at offset 11 and is still XORed with key
  // bytes 0 to 3. Texts that open with ABCDEFGH put the first line end past the scrambled bytes,
  // so later calls start beyond offset 8 and return their lines as stored.
  struct Case {
    const char* what;
    std::string stored;  // the member as stored
    std::string after;   // what follows it in the file
    long at;
    bool descramble;
    Lines want;
  } cases[] = {
      {"end of the file", "", "", 0, true, {}},
      {"empty member before others", "", "other\r\n", 0, true, {}},
      {"first line of 8 or more",
       Scrambled("LongerLine\r\nnext\r\n"),
       "",
       0,
       true,
       {"LongerLine", "next"}},
      {"first line of exactly 8",
       Scrambled("Exactly8\r\nnext\r\n"),
       "",
       0,
       true,
       {"Exactly8", "next"}},
      {"CR LF and comments in runs",
       Scrambled("FIRSTLINE\r\n\r\n;c1\r\n\r\n;;\r\n;c2\r\n;\n\r\nnext\r\n\r\n;end\r\n"),
       "",
       0,
       true,
       {"FIRSTLINE", "next"}},
      {"lone LF kept", Scrambled("ABCDEFGH\n\nx\r\n"), "", 0, true, {"ABCDEFGH\n", "\n", "x"}},
      {"CR with text",
       Scrambled("ABCDEFGH\r\n\rtext\r\n\r\r\n"),
       "",
       0,
       true,
       {"ABCDEFGH", "\rtext", "\r"}},
      {"NUL first byte ends the text",
       Scrambled("ABCDEFGH\r\n") + std::string("\0rest\r\nmore\r\n", 12),
       "",
       0,
       true,
       {"ABCDEFGH"}},
      {"comment mark that is scrambled",
       Scrambled(";comment\r\nnext\r\n"),
       "",
       0,
       true,
       {";comment", "next"}},
      {"stored comment mark, then a line keyed from the entry offset",
       ";abcdefgh\r\nnext\r\n",
       "",
       0,
       true,
       {Xored("next", 0, 4)}},
      {"stored CR LF and comment, then a line keyed from the entry offset",
       "\r\n;x\nhello world\r\n",
       "",
       0,
       true,
       {Xored("hello world", 0, 8)}},
      {"line at offset 6", Scrambled("ABCDEFGHIJ\r\n"), "", 6, true, {"GHIJ"}},
      {"line at offset 8 and beyond",
       Scrambled("ABCDEFGH"
                 "IJKLMNOP\r\nQR\r\n"),
       "",
       8,
       true,
       {"IJKLMNOP", "QR"}},
      {"not descrambled", Scrambled("ABCDEFGHIJ\r\n"), "", 0, false, {Scrambled("ABCDEFGHIJ")}},
      {"1522 characters come in two pieces",
       Scrambled("ABCDEFGH\r\n" + text1522 + "\r\ntail\r\n"),
       "",
       0,
       true,
       {"ABCDEFGH", text1522.substr(0, 1022), text1522.substr(1022), "tail"}},
      {"second piece starting with a comment mark",
       Scrambled("ABCDEFGH\r\n" + semicolonPiece + "\r\ntail\r\n"),
       "",
       0,
       true,
       {"ABCDEFGH", semicolonPiece.substr(0, 1022), "tail"}},
      {"1022 characters, then CR LF as a piece of its own",
       Scrambled("ABCDEFGH\r\n" + text1022 + "\r\ntail\r\n"),
       "",
       0,
       true,
       {"ABCDEFGH", text1022, "tail"}},
      {"1021 characters: the CR ends the piece",
       Scrambled("ABCDEFGH\r\n" + text1021 + "\r\ntail\r\n"),
       "",
       0,
       true,
       {"ABCDEFGH", text1021 + "\r", "\n", "tail"}},
      {"last line without line end stops at the member end",
       Scrambled("ABCDEFGH\r\nlast"),
       "NEXT MEMBER\r\n",
       0,
       true,
       {"ABCDEFGH", "last"}},
      {"member ends between CR and LF",
       Scrambled("ABCDEFGH\r\nlast\r"),
       "\nNEXT\r\n",
       0,
       true,
       {"ABCDEFGH", "last\r"}},
      {"member shorter than 8", Scrambled("abc"), "\ndef\r\n", 0, true, {"abc"}},
      {"comment at the member end",
       Scrambled("ABCDEFGH\r\n") + ";only a comment\r\n",
       "line of the next member\r\n",
       0,
       true,
       {"ABCDEFGH"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemberFile member(c.stored, c.after);
    EXPECT_EQ(ReadLines(member, c.at, static_cast<std::uint32_t>(c.stored.size()), c.descramble),
              c.want);
  }
}

// A first line shorter than 8 characters has its line end among the
// scrambled bytes, where it is not seen: the line runs on to the next stored
// LF, and only its first 8 characters are descrambled.
TEST_F(MemberReadTest, ShortFirstLineRunsOnToTheNextStoredLineEnd) {
  // The first eight bytes are ab, CR LF, cd, CR LF, so both line ends are hidden while the reader
  // looks for one. The LF at offset 13 is the first it sees, and the hidden ones reappear in the
  // text after descrambling.
  const std::string plain = "ab\r\ncd\r\nefgh\r\nij\r\n";
  const std::string stored = Scrambled(plain);
  for (std::size_t i = 0; i < 8; ++i) {
    if (stored[i] == '\n' || stored[i] == '\0' || (i == 0 && stored[0] == ';')) {
      GTEST_SKIP() << "this member key stores a line end or comment mark among the first bytes";
    }
  }
  MemberFile member(stored, "");
  EXPECT_EQ(ReadLines(member, 0, static_cast<std::uint32_t>(stored.size()), true),
            (std::vector<std::string>{"ab\r\ncd\r\nefgh", "ij"}));
}

TEST_F(MemberReadTest, ReadMemberLineReadErrorEndsTheText) {
  MemberFile member(Scrambled("ABCDEFGHIJ\r\nKL\r\n"), "");
  member.SeekTo(0);
  dai_test::FailReadAt(1, dai_test::IoFault::kFail);
  char line[kMemberLineBuffer];
  std::strcpy(line, "old text");
  EXPECT_STREQ(ReadMemberLine(line, member.file(), member.start(), 16, true), "");
  // The fault was for one read only; after seeking back, the same stream gives the whole member,
  // whose two lines take 12 + 4 = 16 bytes.
  EXPECT_EQ(ReadLines(member, 0, 16, true), (std::vector<std::string>{"ABCDEFGHIJ", "KL"}));
}

}  // namespace
}  // namespace dai
