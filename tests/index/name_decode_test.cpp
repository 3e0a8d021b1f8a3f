/*
 * Checks how a compact frame record becomes text again. DecodeName builds a file name from a stem
 * index and two tail characters; DecodeFramePath puts a directory string before that name and an
 * extension string after it. Small tables built by hand supply the strings, and the records refer
 * to them by position. Many cases break two rules at once, which pins the order of the tests
 * inside the decoders, and a marked destination shows that a failed decode leaves the text there
 * as it was.
 */
#include "index/name_decode.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "dai/DaiResult.h"
#include "index/tables.h"

namespace dai {
namespace {

constexpr char kUntouched[] = "untouched-destination";

// A destination pre-filled with a marker, so a failure that writes anything
// shows.
struct Destination {
  // Larger than the longest path decoded here (515 characters), so a failure at full size comes
  // from a limit inside the decoder.
  char bytes[1024];
  Destination() { std::strcpy(bytes, kUntouched); }
  bool Untouched() const { return std::strcmp(bytes, kUntouched) == 0; }
};

// Strings are added in list order, so a string's place in the list is the index that the records
// use.
void AddStrings(StringTable& table, std::initializer_list<const char*> strings) {
  for (const char* s : strings) EXPECT_TRUE(table.Append(s, std::strlen(s)));
}

// Stems: 0 "a", 1 "" (empty), 2 "walk00", 3 "abcd", 4 "abcde".
CompactIndex NameIndex() {
  CompactIndex c;
  AddStrings(c.stems, {"a", "", "walk00", "abcd", "abcde"});
  return c;
}

struct NameCase {
  const char* label;
  // Counts the terminating NUL as well.
  std::size_t capacity;
  std::uint16_t stemIndex;
  char firstTail;
  char secondTail;
  unsigned long code;
  const char* name;  // expected on success
};

// The cases fix this order: a capacity below 3 gives 16, then the short forms 0xFFFF (one
// character) and 0xFFFE (two) are served, then a stem index past the table gives 15, then a
// capacity below 7 gives 16, and last the real length is tested.
TEST(DecodeName, TableOfCases) {
  const CompactIndex c = NameIndex();
  // With a stem, the name needs the stem's length plus 2 tails plus the NUL. "walk00" needs 6 + 2
  // + 1 = 9, "abcd" exactly 7 and "abcde" 8. The empty stem would need only 3, yet 6 is refused,
  // because 7 is the least for every stem.
  const NameCase cases[] = {
      {"one character, second tail ignored", 3, 0xFFFF, 'x', 'y', DAI_OK, "x"},
      {"two characters", 3, 0xFFFE, 'a', 'b', DAI_OK, "ab"},
      {"three characters: stem a + b + c", 7, 0, 'b', 'c', DAI_OK, "abc"},
      {"longer stem", 9, 2, '0', '1', DAI_OK, "walk0001"},
      {"empty stem", 7, 1, 'q', 'r', DAI_OK, "qr"},
      {"capacity below 3 comes before the short forms", 2, 0xFFFF, 'x', 0, 16, nullptr},
      {"capacity below 3, two-character form", 2, 0xFFFE, 'a', 'b', 16, nullptr},
      {"first index past the table", 64, 5, 'a', 'b', 15, nullptr},
      {"0xFFFD is no short form", 64, 0xFFFD, 'a', 'b', 15, nullptr},
      {"range test before the capacity test", 3, 0xFFFD, 'a', 'b', 15, nullptr},
      {"a stem needs capacity 7 even when the name is short", 6, 1, 'q', 'r', 16, nullptr},
      {"stem of 4 in exactly 7", 7, 3, 'x', 'y', DAI_OK, "abcdxy"},
      {"stem of 5 in 7: one byte short", 7, 4, 'x', 'y', 16, nullptr},
      {"stem of 5 in exactly 8", 8, 4, 'x', 'y', DAI_OK, "abcdexy"},
  };
  for (const NameCase& t : cases) {
    SCOPED_TRACE(t.label);
    Destination d;
    EXPECT_EQ(DecodeName(&c, d.bytes, t.capacity, t.stemIndex, t.firstTail, t.secondTail), t.code);
    if (t.code == DAI_OK) {
      EXPECT_STREQ(d.bytes, t.name);
    } else {
      EXPECT_TRUE(d.Untouched()) << d.bytes;
    }
  }
}

TEST(DecodeName, MissingDestinationOrIndex) {
  const CompactIndex c = NameIndex();
  EXPECT_EQ(DecodeName(&c, nullptr, 64, 0, 'a', 'b'), DAI_E_GENERAL);
  EXPECT_EQ(DecodeName(&c, nullptr, 0, 0xFFFF, 'a', 'b'), DAI_E_GENERAL);  // before capacity
  // The short forms need no table; a stem index does.
  Destination d;
  EXPECT_EQ(DecodeName(nullptr, d.bytes, 8, 0xFFFE, 'h', 'i'), DAI_OK);
  EXPECT_STREQ(d.bytes, "hi");
  // A fresh destination, since d no longer holds the marker after the success above.
  Destination e;
  EXPECT_EQ(DecodeName(nullptr, e.bytes, 64, 0, 'a', 'b'), DAI_E_GENERAL);
  EXPECT_TRUE(e.Untouched());
}

// Directories: 0 "art\hero\", 1 "" ; extensions: 0 ".bmp", 1 "";
// stems as NameIndex.
CompactIndex PathIndex() {
  CompactIndex c = NameIndex();
  AddStrings(c.directories, {"art\\hero\\", ""});
  AddStrings(c.extensions, {".bmp", ""});
  return c;
}

// reserved comes last to have a default, although in the record it stands between the extension
// and the stem index.
FrameRef Ref(std::uint16_t dir, std::uint8_t ext, std::uint16_t stemIndex, char first, char second,
             std::uint8_t reserved = 0) {
  FrameRef r;
  r.directoryIndex = dir;
  r.extensionIndex = ext;
  r.reserved = reserved;
  r.stemIndex = stemIndex;
  r.firstTail = first;
  r.secondTail = second;
  return r;
}

// The three parts are joined with nothing between them: the directory string brings its own final
// backslash and the extension its own dot. So "art\hero\" + "walk00" + "01" + ".bmp" makes the
// first path.
TEST(DecodeFramePath, JoinsDirectoryNameAndExtension) {
  const CompactIndex c = PathIndex();
  struct Case {
    FrameRef ref;
    const char* path;
  } cases[] = {
      {Ref(0, 0, 2, '0', '1'), "art\\hero\\walk0001.bmp"},
      {Ref(0, 0, 2, '0', '1', 0xA5), "art\\hero\\walk0001.bmp"},  // reserved byte ignored
      {Ref(0, 0, 2, '0', '1', 0xFF), "art\\hero\\walk0001.bmp"},
      {Ref(1, 1, 0xFFFF, 'z', 'q'), "z"},
      {Ref(1, 0, 0xFFFE, 'a', 'b'), "ab.bmp"},
      {Ref(0, 1, 0, 'b', 'c'), "art\\hero\\abc"},
      // A NUL tail ends the name; the path is measured as the text it makes.
      {Ref(0, 0, 0xFFFE, '\0', 'x'), "art\\hero\\.bmp"},
  };
  for (const Case& t : cases) {
    SCOPED_TRACE(t.path);
    Destination d;
    ASSERT_EQ(DecodeFramePath(&c, t.ref, d.bytes, sizeof d.bytes), DAI_OK);
    EXPECT_STREQ(d.bytes, t.path);
  }
}

// The lengths leave out the NUL, so length + 1 must succeed and length must fail. The first path
// has 9 + 8 + 4 = 21 characters and needs 22 bytes. In the second the name is empty because its
// first tail is NUL, so 14 bytes do. The last fits in 2 bytes although DecodeName refuses a
// capacity below 3: that minimum does not apply to the path's destination.
TEST(DecodeFramePath, CapacityExactlyEnoughAndOneShort) {
  const CompactIndex c = PathIndex();
  const struct {
    FrameRef ref;
    std::size_t length;
  } cases[] = {
      {Ref(0, 0, 2, '0', '1'), std::strlen("art\\hero\\walk0001.bmp")},
      {Ref(0, 0, 0xFFFE, '\0', 'x'), std::strlen("art\\hero\\.bmp")},
      {Ref(1, 1, 0xFFFF, 'z', 0), 1},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.length);
    Destination exact;
    EXPECT_EQ(DecodeFramePath(&c, t.ref, exact.bytes, t.length + 1), DAI_OK);
    EXPECT_EQ(std::strlen(exact.bytes), t.length);
    Destination shortOne;
    EXPECT_EQ(DecodeFramePath(&c, t.ref, shortOne.bytes, t.length), DAI_E_BUFFER_TOO_SMALL);
    EXPECT_TRUE(shortOne.Untouched());
  }
}

// The extension index is tested first, then the directory index, then the name. An index equal to
// the number of strings is already out of range, even when it is the largest value its field can
// hold: 255 for an extension, 65535 for a directory.
TEST(DecodeFramePath, IndexErrorsInTheirOrder) {
  // 255 extensions (indices 0..254) and a full directory table of 65535.
  CompactIndex c = NameIndex();
  for (int i = 0; i < 255; ++i) {
    const std::string ext = "." + std::to_string(i);
    EXPECT_TRUE(c.extensions.Append(ext.c_str(), ext.size()));
  }
  // Append does not merge equal strings, so the same text 65535 times still fills the table.
  for (int i = 0; i < 65535; ++i) EXPECT_TRUE(c.directories.Append("d\\", 2));
  const struct {
    const char* label;
    FrameRef ref;
    unsigned long code;
  } cases[] = {
      {"last valid indices", Ref(65534, 254, 0xFFFF, 'a', 0), DAI_OK},
      {"extension 255 against 255 strings", Ref(0, 255, 0xFFFF, 'a', 0), 14},
      {"directory 65535 against a full table", Ref(65535, 0, 0xFFFF, 'a', 0), 13},
      {"both out of range: extension first", Ref(65535, 255, 0xFFFF, 'a', 0), 14},
      {"directory before the name", Ref(65535, 0, 0xFFFD, 'a', 0), 13},
      {"name error passed up", Ref(0, 0, 0xFFFD, 'a', 'b'), 15},
      {"name error passed up, stem past the table", Ref(0, 0, 5, 'a', 'b'), 15},
  };
  for (const auto& t : cases) {
    SCOPED_TRACE(t.label);
    Destination d;
    EXPECT_EQ(DecodeFramePath(&c, t.ref, d.bytes, sizeof d.bytes), t.code);
    if (t.code != DAI_OK) {
      EXPECT_TRUE(d.Untouched());
    }
  }
  // An empty directory table: any directory index is out of range.
  CompactIndex noDirectories = NameIndex();
  // The extension must be there, because it is tested first: without it the result would be 14 and
  // the directory test would not be reached.
  EXPECT_TRUE(noDirectories.extensions.Append(".bmp", 4));
  Destination d;
  EXPECT_EQ(DecodeFramePath(&noDirectories, Ref(0, 0, 0xFFFF, 'a', 0), d.bytes, sizeof d.bytes),
            13);
  EXPECT_TRUE(d.Untouched());
}

TEST(DecodeFramePath, NameMustFitTheWorkArea) {
  // A stem of 509 makes a name of 511 characters: it fits the 512-byte work
  // area, and the path fits a large enough destination. One more does not.
  CompactIndex c;
  // 509 characters plus 2 tails plus the NUL fill the 512 bytes exactly; with 510 the name needs
  // 513.
  const std::string fits(509, 's');
  const std::string tooLong(510, 's');
  EXPECT_TRUE(c.stems.Append(fits.c_str(), fits.size()));
  EXPECT_TRUE(c.stems.Append(tooLong.c_str(), tooLong.size()));
  EXPECT_TRUE(c.directories.Append("d\\", 2));
  EXPECT_TRUE(c.extensions.Append(".x", 2));
  Destination d;
  ASSERT_EQ(DecodeFramePath(&c, Ref(0, 0, 0, 'a', 'b'), d.bytes, sizeof d.bytes), DAI_OK);
  EXPECT_EQ(std::string(d.bytes), "d\\" + fits + "ab.x");
  // The whole path would need only 2 + 512 + 2 + 1 = 517 bytes of the 1024, so this failure can
  // come only from the work area.
  Destination e;
  EXPECT_EQ(DecodeFramePath(&c, Ref(0, 0, 1, 'a', 'b'), e.bytes, sizeof e.bytes),
            DAI_E_BUFFER_TOO_SMALL);
  EXPECT_TRUE(e.Untouched());
}

TEST(DecodeFramePath, MissingDestinationOrIndex) {
  const CompactIndex c = PathIndex();
  EXPECT_EQ(DecodeFramePath(&c, Ref(0, 0, 2, '0', '1'), nullptr, 64), DAI_E_GENERAL);
  // A missing destination is reported before a bad index.
  EXPECT_EQ(DecodeFramePath(&c, Ref(9, 9, 2, '0', '1'), nullptr, 64), DAI_E_GENERAL);
  Destination d;
  // DecodeName alone accepts 0xFFFF without an index, but a path also needs the directory and
  // extension tables, so here a null index is an error even for a short form.
  EXPECT_EQ(DecodeFramePath(nullptr, Ref(0, 0, 0xFFFF, 'a', 0), d.bytes, sizeof d.bytes),
            DAI_E_GENERAL);
  EXPECT_TRUE(d.Untouched());
}

}  // namespace
}  // namespace dai
