// Binary index files built field by field, for files the writer would not
// make (bad indices, other versions, cut-short records, junk in reserved
// bytes): the one builder of such bytes for the tests, the tool tests and the
// fuzzers' seed corpora.
//
// The layout, all numbers little-endian: magic (8 bytes), version (u32); the
// directory table (u16 count), the extension table (u8 count), the stem table
// (u16 count), each string a record of u16 length + 1, its text, a NUL; the
// entry count (u32); per entry the scrambled frame count (u8), the stem index
// (u16), the two name tails (2 bytes), then per frame the directory index
// (u16), the extension index (u8), a reserved byte, the stem index (u16) and
// the two tails.
#ifndef DAI_TESTS_SUPPORT_BINARY_INDEX_BYTES_H_
#define DAI_TESTS_SUPPORT_BINARY_INDEX_BYTES_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace dai_test {

// The frame count of entry ordinal as stored under key (the upper-case stem
// the file will be read under; an empty key counts as the byte 0).
std::uint8_t ScrambledCount(std::size_t frames, std::size_t ordinal, const std::string& key);

class BinaryIndexBytes {
 public:
  struct Frame {
    int directory, extension, stem;
    char firstTail, secondTail;
    std::uint8_t reserved = 0;
  };

  // No bytes yet: for pieces of a file.
  BinaryIndexBytes() = default;
  // The start of a file, magic and version; frame counts are scrambled with
  // key.
  explicit BinaryIndexBytes(std::string key, std::uint32_t version = 2006);

  // Frame counts from now on are scrambled with key.
  void SetKey(std::string key) { key_ = std::move(key); }

  BinaryIndexBytes& U8(std::uint32_t v);
  BinaryIndexBytes& U16(std::uint32_t v);
  BinaryIndexBytes& U32(std::uint32_t v);
  BinaryIndexBytes& Raw(const std::string& bytes);
  // A string record as the writer makes it: length + 1, the text, a NUL.
  BinaryIndexBytes& Str(const std::string& text);
  // A table: its count (16 bits, or 8 for the extensions), then its strings.
  BinaryIndexBytes& Table(const std::vector<std::string>& strings, bool eightBitCount = false);
  BinaryIndexBytes& EntryCount(std::uint32_t n) { return U32(n); }
  // An entry head with frameCount scrambled for entry ordinal.
  BinaryIndexBytes& EntryHead(std::uint32_t ordinal, std::size_t frameCount, std::uint16_t stem,
                              char firstTail, char secondTail);
  BinaryIndexBytes& Ref(const Frame& frame);
  // An entry head and its frames.
  BinaryIndexBytes& Entry(std::uint32_t ordinal, std::uint16_t stem, char firstTail,
                          char secondTail, const std::vector<Frame>& frames);

  const std::string& bytes() const { return bytes_; }

 private:
  std::string key_;
  std::string bytes_;
};

// A whole file as values, for tests that change one field of a sample.
struct BinaryIndexImage {
  struct Entry {
    std::uint16_t stem;
    char firstTail;
    char secondTail;
    std::vector<BinaryIndexBytes::Frame> frames;
  };
  std::string magic = std::string("KTFILE\0\0", 8);
  std::uint32_t version = 2006;
  std::vector<std::string> directories;
  std::vector<std::string> extensions;
  std::vector<std::string> stems;
  std::vector<Entry> entries;

  // The header and the three tables.
  BinaryIndexBytes Tables() const;
  // The whole file, frame counts scrambled with key.
  std::string Build(const std::string& key) const;
};

// Four entries, one per key position of "HERO": a three-character name on a
// one-character stem, a one-character name (second tail not used), a
// two-character name without frames, and a longer one; one directory is
// empty and reserved bytes hold junk. The readers' and the tool's tests share
// it, so each reads the same file.
BinaryIndexImage SampleBinaryIndex();

}  // namespace dai_test

#endif  // DAI_TESTS_SUPPORT_BINARY_INDEX_BYTES_H_
