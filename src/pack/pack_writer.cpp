// The pack writer: lays out and codes the members, then, holding the pack's
// lock, writes the data file and the index file through temporary files that
// replace the final names only when both are complete and on disk.
#include "pack/pack_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "format_config.h"
#include "hash/name_hash.h"
#include "pack/pack_format.h"
#include "pack/pack_layout.h"
#include "pack/pack_lock.h"
#include "platform/ascii_case.h"
#include "platform/atomic_output.h"
#include "platform/env.h"
#include "platform/file.h"

namespace dai {
namespace {

constexpr const char* kDataExt = kPackDataExtension;
constexpr const char* kIndexExt = kPackIndexExtension;
constexpr std::size_t kExtLength = kPackExtensionLength;

std::string Lowered(std::string text) {
  for (char& c : text) c = AsciiLowerChar(c);
  return text;
}

bool EndsInDataExt(const std::string& name) {
  return name.size() >= kExtLength && Lowered(name.substr(name.size() - kExtLength)) == kDataExt;
}

// Where the index file of the data file at dataPath goes: beside it, its file
// name lower-cased with ".idx" in place of ".mpq".
std::string IndexFileBeside(const std::string& dataPath) {
  const std::size_t slash = dataPath.find_last_of("\\/");
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::string fileName = Lowered(dataPath.substr(nameStart));
  fileName.replace(fileName.size() - kExtLength, kExtLength, kIndexExt);
  return dataPath.substr(0, nameStart) + fileName;
}

PackWriteResult Failure(const std::string& error) {
  PackWriteResult result;
  result.error = error;
  return result;
}

PackHeader MakeHeader(const char* magic, std::uint32_t companionHash, std::int32_t memberCount,
                      std::uint16_t pairCheck) {
  PackHeader header = {};
  for (std::size_t i = 0; magic[i] != '\0'; ++i)
    header.magic[i] = static_cast<unsigned char>(magic[i]);
  header.magic[7] = kPairMark;
  header.companionHash = companionHash;
  header.version = kPackVersion;
  header.reserved = pairCheck;
  header.memberCount = memberCount;
  return header;
}

// ": <what the system says>" for the error number, empty for none.
std::string Why(int error) {
  return error != 0 ? ": " + std::string(std::strerror(error)) : std::string();
}

std::string Unchanged(int error) { return Why(error) + "; the pack is unchanged"; }

bool WriteHeader(File* file, const PackHeader& header) {
  unsigned char bytes[kPackHeaderSize];
  EncodePackHeader(header, bytes);
  return file->Write(bytes, sizeof bytes);
}

// The member's first (up to) eight bytes as stored, XORed with the member
// key; returns how many.
std::size_t ScrambledHead(const std::vector<unsigned char>& bytes, unsigned char* scrambled) {
  const std::size_t head = bytes.size() < kScrambledBytes ? bytes.size() : kScrambledBytes;
  for (std::size_t i = 0; i < head; ++i) {
    scrambled[i] = static_cast<unsigned char>(bytes[i] ^ MemberKeyByte(static_cast<unsigned>(i)));
  }
  return head;
}

// Writes the member's bytes, its first eight XORed with the member key.
bool WriteMemberBytes(File* file, const std::vector<unsigned char>& bytes) {
  unsigned char scrambled[kScrambledBytes];
  const std::size_t head = ScrambledHead(bytes, scrambled);
  if (head > 0 && !file->Write(scrambled, head)) return false;
  if (bytes.size() > head && !file->Write(bytes.data() + head, bytes.size() - head)) return false;
  return true;
}

}  // namespace

std::string IndexFileNameFor(const std::string& packName) {
  if (!EndsInDataExt(packName)) return std::string();
  std::string name = Lowered(packName);
  name.replace(name.size() - kExtLength, kExtLength, kIndexExt);
  return name;
}

PackWriteResult WritePack(const std::string& packName, const std::vector<PackMember>& members,
                          const std::string& dataFile) {
  const std::string indexName = IndexFileNameFor(packName);
  if (indexName.empty()) {
    return Failure("pack name '" + packName + "' does not end in \".mpq\"");
  }
  const std::string dataPath = dataFile.empty() ? packName : dataFile;
  if (!EndsInDataExt(dataPath)) {
    return Failure("data file '" + dataPath + "' does not end in \".mpq\"");
  }
  const std::string indexPath = IndexFileBeside(dataPath);

  std::vector<PackLayoutEntry> layout;
  layout.reserve(members.size());
  for (const PackMember& member : members) layout.push_back({member.path, member.bytes.size()});
  std::vector<PackIndexRecord> records;
  PackWriteResult planned = LayOutPack(layout, &records);
  if (!planned.ok) return planned;
  const std::int32_t memberCount = static_cast<std::int32_t>(records.size());

  // The check both headers carry: the records, then the data as stored.
  PairCheck check;
  std::vector<unsigned char> recordBytes(records.size() * kPackRecordSize);
  for (std::size_t i = 0; i < records.size(); ++i) {
    EncodePackRecord(records[i], recordBytes.data() + i * kPackRecordSize);
  }
  check.Add(recordBytes.data(), recordBytes.size());
  for (const PackMember& member : members) {
    unsigned char head[kScrambledBytes];
    const std::size_t n = ScrambledHead(member.bytes, head);
    check.Add(head, n);
    if (member.bytes.size() > n) check.Add(member.bytes.data() + n, member.bytes.size() - n);
  }

  for (const std::string& path : {dataPath, indexPath}) {
    if (const char* kind = NonRegularKind(path.c_str())) {
      return Failure("'" + path + "' is " + kind + "; only a regular file is replaced");
    }
  }
  char resolved[kMaxHostPath];
  if (!Env::Current()->Resolve(dataPath.c_str(), resolved)) {
    return Failure("data file path '" + dataPath + "' is too long");
  }
  PackLock lock;
  switch (lock.Acquire(resolved)) {
    case PackLock::Result::kHeld:
      break;
    case PackLock::Result::kBusy:
      return Failure("another process is writing the pack '" + dataPath + "' (lock file '" +
                     lock.path() + "'); nothing written");
    case PackLock::Result::kFailed:
      // No lock file can be made on the host's file system (a folder that
      // is not there or not writable, a name too long for the suffix): the
      // pack itself then cannot be written there either, and the outputs
      // below say why; a pack on another Env is written unlocked.
      break;
  }

  errno = 0;
  AtomicOutput data;
  if (!data.Open(dataPath.c_str())) {
    return Failure("cannot create data file '" + dataPath + "'" + Why(errno));
  }
  errno = 0;
  bool ok = WriteHeader(
      data.file(), MakeHeader(kDataMagic, NameHash(indexName.c_str()), memberCount, check.Value()));
  for (std::size_t i = 0; ok && i < members.size(); ++i) {
    ok = WriteMemberBytes(data.file(), members[i].bytes);
  }
  if (!ok) return Failure("cannot write data file '" + dataPath + "'" + Unchanged(errno));

  errno = 0;
  AtomicOutput index;
  if (!index.Open(indexPath.c_str())) {
    return Failure("cannot create index file '" + indexPath + "'" + Why(errno));
  }
  errno = 0;
  ok = WriteHeader(index.file(),
                   MakeHeader(kIndexMagic, NameHash(packName.c_str()), memberCount, check.Value()));
  ok = ok && index.file()->Write(recordBytes.data(), recordBytes.size());
  if (!ok) return Failure("cannot write index file '" + indexPath + "'" + Unchanged(errno));

  // Both files complete and on disk before either replaces anything: a full
  // disk or a write error leaves the old pack as it was.
  errno = 0;
  if (!data.Finish())
    return Failure("cannot write data file '" + dataPath + "'" + Unchanged(errno));
  if (!index.Finish()) {
    return Failure("cannot write index file '" + indexPath + "'" + Unchanged(errno));
  }
  // The data file goes first and the index file, which lists the members,
  // last. Between the two (or if the second cannot be moved) the new data
  // file stands beside the old index file; the pair check tells it.
  errno = 0;
  if (!data.Publish()) {
    return Failure("cannot replace data file '" + dataPath + "'" + Unchanged(errno));
  }
  if (!index.Publish()) {
    return Failure("cannot replace index file '" + indexPath + "'" + Why(errno) +
                   "; the data file is new and the index file old: write the pack again");
  }
  return PackWriteResult{true, std::string()};
}

}  // namespace dai
