// The pack opener (OpenMember) and the member reads on fuzzed index and data
// files.
//
// Input layout:
//   byte 0     flags: bit 0 puts the right companion hash into the index
//              header, bit 1 into the data header, bit 2 the right magic and
//              version into the index header, bit 3 into the data header (so
//              that the fuzzer reaches the record search and the reads without
//              having to guess hashes); bits 4-5 choose the member to open
//   bytes 1-2  length L of the index file (little-endian, cut to what is left)
//   then       L bytes: the index file; the rest: the data file
//
// Beyond "no crash, no leak": a member that opens lies wholly inside the data
// file, its stream stands at its first byte, and the reads deliver exactly its
// bytes and never one beyond it; a failed open leaves the size untouched;
// opening the same member again (also after another one) gives the same
// stream, size and bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "format_config.h"
#include "fuzz_support.h"
#include "hash/name_hash.h"
#include "pack/member_read.h"
#include "pack/pack_cache.h"
#include "pack/pack_format.h"
#include "platform/endian.h"

namespace {

const char* const kMembers[] = {"anim\\in.ani", "anim\\in.inx", "a", "data\\x\\walk0001.bmp"};

void Patch(std::vector<unsigned char>* file, bool hash, bool magic, const char* wantMagic,
           std::uint32_t companion) {
  if (file->size() < dai::kPackHeaderSize) return;
  unsigned char* b = file->data();
  if (hash) dai::StoreLE32(b + 8, companion);
  if (magic) {
    std::memcpy(b, wantMagic, 7);
    dai::StoreLE16(b + 12, dai::kPackVersion);
  }
}

// The member's bytes through ReadMember, in pieces of the given size, up to
// what the reads deliver (at most size + 16 bytes are asked for).
std::string ReadWhole(dai::File* stream, std::uint32_t start, std::uint32_t size,
                      std::uint32_t piece) {
  std::string bytes;
  unsigned char buffer[64];
  for (;;) {
    const std::uint32_t got = dai::ReadMember(buffer, 1, piece, stream, start, size, true);
    FUZZ_CHECK(got <= piece);
    bytes.append(reinterpret_cast<const char*>(buffer), got);
    if (got < piece || bytes.size() > static_cast<std::size_t>(size) + 16) break;
  }
  return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  dai_fuzz::Workspace& ws = dai_fuzz::Workspace::Get();
  ws.Begin();
  const unsigned flags = data[0];
  std::size_t indexLength = dai::LoadLE16(data + 1);
  if (indexLength > size - 3) indexLength = size - 3;
  std::vector<unsigned char> index(data + 3, data + 3 + indexLength);
  std::vector<unsigned char> bytes(data + 3 + indexLength, data + size);

  const std::string pack = ws.File("p.mpq");
  const std::string indexName = ws.File("p.idx");
  Patch(&index, flags & 1, flags & 4, dai::kIndexMagic, dai::NameHash(pack.c_str()));
  Patch(&bytes, flags & 2, flags & 8, dai::kDataMagic, dai::NameHash(indexName.c_str()));
  dai_fuzz::WriteBytes(indexName, index.data(), index.size());
  dai_fuzz::WriteBytes(pack, bytes.data(), bytes.size());

  const char* member = kMembers[(flags >> 4) & 3];
  const char* other = kMembers[((flags >> 4) + 1) & 3];
  std::uint32_t memberSize = 0xDEADBEEF;
  dai::File* stream = dai::OpenMember(member, pack.c_str(), &memberSize);
  FUZZ_CHECK(dai::testing::PackCacheSize() <= 2);
  if (stream == nullptr) {
    FUZZ_CHECK(memberSize == 0xDEADBEEF);
    ws.End();
    return 0;
  }
  FUZZ_CHECK(dai::testing::PackCacheSize() == 2);
  const std::int64_t start = stream->Tell();
  FUZZ_CHECK(start >= 0);
  FUZZ_CHECK(static_cast<std::uint64_t>(start) + memberSize <= bytes.size());
  std::string expected(bytes.begin() + start, bytes.begin() + start + memberSize);
  for (std::size_t i = 0; i < expected.size() && i < 8; ++i) {
    expected[i] = static_cast<char>(expected[i] ^ dai::MemberKeyByte(static_cast<unsigned>(i)));
  }
  const std::uint32_t memberStart = static_cast<std::uint32_t>(start);
  const std::uint32_t piece = 1 + (flags & 7) * 5;
  FUZZ_CHECK(ReadWhole(stream, memberStart, memberSize, piece) == expected);

  // Another member of the pack, then this one again.
  std::uint32_t otherSize = 0xDEADBEEF;
  dai::File* otherStream = dai::OpenMember(other, pack.c_str(), &otherSize);
  if (otherStream != nullptr) {
    FUZZ_CHECK(otherStream == stream);
    FUZZ_CHECK(static_cast<std::uint64_t>(otherStream->Tell()) + otherSize <= bytes.size());
  } else {
    FUZZ_CHECK(otherSize == 0xDEADBEEF);
  }
  std::uint32_t againSize = 0;
  dai::File* again = dai::OpenMember(member, pack.c_str(), &againSize);
  FUZZ_CHECK(again == stream);
  FUZZ_CHECK(againSize == memberSize);
  FUZZ_CHECK(again->Tell() == start);

  // Line by line: every delivered line is a piece of the member, never more.
  std::size_t delivered = 0;
  char line[dai::kMemberLineBuffer];
  for (int n = 0; n < 100000; ++n) {
    const char* text = dai::ReadMemberLine(line, again, memberStart, memberSize, true);
    const std::size_t length = std::strlen(text);
    if (length == 0) break;
    FUZZ_CHECK(length <= 1022);
    FUZZ_CHECK(again->Tell() <= start + static_cast<std::int64_t>(memberSize));
    delivered += length;
  }
  FUZZ_CHECK(delivered <= memberSize);
  FUZZ_CHECK(again->Tell() <= start + static_cast<std::int64_t>(memberSize));
  ws.End();
  return 0;
}
