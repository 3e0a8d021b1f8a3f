// Reading a pack archive's two files directly (see pack_file.h).
#include "pack_file.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "format_config.h"
#include "hash/name_hash.h"
#include "inputs.h"
#include "pack/pack_writer.h"
#include "tool.h"

namespace daitool {
namespace {

std::string MagicText(const unsigned char* magic) {
  std::string text;
  for (int i = 0; i < 8; ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%s%02X", i == 0 ? "" : " ", magic[i]);
    text += hex;
  }
  return text;
}

std::string Plural(std::uint64_t n, const char* one, const char* many) {
  return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

std::string IndexPathBeside(const std::string& dataPath) {
  if (!HasPackExtension(dataPath)) return std::string();
  const std::size_t slash = dataPath.find_last_of("\\/");
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  return dataPath.substr(0, start) + dai::IndexFileNameFor(dataPath.substr(start));
}

bool OpenPackFiles(const std::string& dataPath, PackFiles* pack) {
  pack->dataPath = dataPath;
  pack->indexPath = IndexPathBeside(dataPath);
  if (pack->indexPath.empty()) return false;
  pack->indexOpened = ReadWholeFile(pack->indexPath, &pack->indexBytes);

  pack->data.reset(dai::File::Open(dataPath.c_str(), dai::File::Mode::kRead));
  if (pack->data) {
    pack->dataOpened = true;
    pack->dataSize = pack->data->Size();
    unsigned char header[dai::kPackHeaderSize];
    if (pack->data->Read(header, sizeof header) == sizeof header) {
      pack->dataHeaderWhole = true;
      pack->dataHeader = dai::DecodePackHeader(header);
    }
  }
  if (!pack->indexOpened) return false;

  const std::string& bytes = pack->indexBytes;
  if (bytes.size() < dai::kPackHeaderSize) return true;
  pack->indexHeaderWhole = true;
  pack->indexHeader = dai::DecodePackHeader(reinterpret_cast<const unsigned char*>(bytes.data()));
  pack->recordsAnnounced = pack->indexHeader.memberCount > 0
                               ? static_cast<std::size_t>(pack->indexHeader.memberCount)
                               : 0;
  const std::size_t available = (bytes.size() - dai::kPackHeaderSize) / dai::kPackRecordSize;
  const std::size_t n = std::min(available, pack->recordsAnnounced);
  pack->entries.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    PackEntry e;
    e.number = i;
    e.recordOffset = dai::kPackHeaderSize + i * dai::kPackRecordSize;
    e.record = dai::DecodePackRecord(reinterpret_cast<const unsigned char*>(bytes.data()) +
                                     e.recordOffset);
    e.offset = dai::MemberOffset(e.record);
    e.size = dai::MemberSize(e.record);
    pack->entries.push_back(e);
  }
  return true;
}

const PackEntry* FindEntry(const PackFiles& pack, std::uint32_t hash) {
  for (const PackEntry& e : pack.entries) {
    if (e.record.nameHash == hash) return &e;
  }
  return nullptr;
}

bool ReadMemberBytes(PackFiles& pack, const PackEntry& entry, std::string* bytes,
                     std::string* error) {
  if (!pack.data) {
    *error = pack.dataPath + ": error: cannot open the pack's data file";
    return false;
  }
  const std::int64_t end = static_cast<std::int64_t>(entry.offset) + entry.size;
  if (entry.offset < 0 || end > pack.dataSize) {
    *error = AtOffset(pack.indexPath, entry.recordOffset) + ": error: the member lies at " +
             std::to_string(entry.offset) + " to " + std::to_string(end) +
             ", outside the data file (" + std::to_string(pack.dataSize) + " bytes)";
    return false;
  }
  bytes->assign(entry.size, '\0');
  if (!pack.data->Seek(entry.offset) ||
      (entry.size > 0 && pack.data->Read(&(*bytes)[0], entry.size) != entry.size)) {
    *error = AtOffset(pack.dataPath, static_cast<std::uint64_t>(entry.offset)) +
             ": error: cannot read the member's bytes";
    return false;
  }
  for (std::size_t k = 0; k < 8 && k < bytes->size(); ++k) {
    (*bytes)[k] = static_cast<char>((*bytes)[k] ^ dai::MemberKeyByte(static_cast<unsigned>(k)));
  }
  return true;
}

std::string DescribeEntry(const PackEntry& entry, const NameBook& names) {
  std::string text =
      "record " + std::to_string(entry.number) + " (hash " + Hex32(entry.record.nameHash);
  const std::string name = names.Display(entry.record.nameHash);
  if (!name.empty()) text += ", " + name;
  return text + ")";
}

std::vector<PackProblem> CheckPack(const PackFiles& pack, const std::string& hostName,
                                   const NameBook& names) {
  std::vector<PackProblem> problems;
  auto add = [&problems](PackProblem::Kind kind, bool error, std::string where,
                         std::string message) {
    problems.push_back(PackProblem{kind, error, std::move(where), std::move(message)});
  };
  const std::string hostIndexName = dai::IndexFileNameFor(hostName);

  // The index file.
  if (!pack.indexOpened) {
    add(PackProblem::kFile, true, pack.indexPath,
        "cannot open the pack's index file: " + WhyCannotRead(pack.indexPath));
  } else if (!pack.indexHeaderWhole) {
    add(PackProblem::kHeader, true, AtOffset(pack.indexPath, 0),
        "the file holds " + Plural(pack.indexBytes.size(), "byte", "bytes") +
            ", too few for the 20-byte header");
  } else {
    const dai::PackHeader& h = pack.indexHeader;
    // A header without its magic is corrupt, and its other fields say
    // nothing about the name.
    const bool magic = dai::MagicIs(h.magic, dai::kIndexMagic);
    if (!magic) {
      add(PackProblem::kHeader, true, AtOffset(pack.indexPath, 0),
          "the header is corrupt: magic is " + MagicText(h.magic) +
              ", not \"pack.i\" and a NUL byte");
    }
    const std::uint32_t want = dai::NameHash(hostName.c_str());
    if (magic && h.companionHash != want) {
      add(PackProblem::kName, true, AtOffset(pack.indexPath, 8),
          "companion hash " + Hex32(h.companionHash) + " is not the hash of the pack name " +
              Quoted(hostName) + " (" + Hex32(want) +
              "): the pack was made under another name (hosts must pass that name; give it "
              "with --name)");
    }
    if (h.version != dai::kPackVersion) {
      add(PackProblem::kHeader, true, AtOffset(pack.indexPath, 12),
          "version " + std::to_string(h.version) + ", not 1001");
    }
    if (h.memberCount < 0) {
      add(PackProblem::kRecords, true, AtOffset(pack.indexPath, 16),
          "member count " + std::to_string(h.memberCount) +
              " is negative: hosts find no member at all");
    }
    const std::uint64_t wantSize =
        dai::kPackHeaderSize +
        static_cast<std::uint64_t>(pack.recordsAnnounced) * dai::kPackRecordSize;
    if (pack.indexBytes.size() < wantSize) {
      add(PackProblem::kRecords, true, AtOffset(pack.indexPath, pack.indexBytes.size()),
          "the header announces " + Plural(pack.recordsAnnounced, "record", "records") +
              " but the file ends after " +
              Plural(pack.entries.size(), "whole record", "whole records"));
    } else if (pack.indexBytes.size() > wantSize) {
      add(PackProblem::kRecords, false, AtOffset(pack.indexPath, wantSize),
          Plural(pack.indexBytes.size() - wantSize, "byte", "bytes") +
              " after the last announced record are never read");
    }
  }

  // The data file.
  if (!pack.dataOpened) {
    add(PackProblem::kFile, true, pack.dataPath,
        "cannot open the pack's data file: " + WhyCannotRead(pack.dataPath));
  } else if (!pack.dataHeaderWhole) {
    add(PackProblem::kHeader, true, AtOffset(pack.dataPath, 0),
        "the file holds " +
            Plural(static_cast<std::uint64_t>(std::max<std::int64_t>(pack.dataSize, 0)), "byte",
                   "bytes") +
            ", too few for the 20-byte header");
  } else {
    const dai::PackHeader& h = pack.dataHeader;
    const bool magic = dai::MagicIs(h.magic, dai::kDataMagic);
    if (!magic) {
      add(PackProblem::kHeader, true, AtOffset(pack.dataPath, 0),
          "the header is corrupt: magic is " + MagicText(h.magic) +
              ", not \"pack.m\" and a NUL byte");
    }
    const std::uint32_t want = dai::NameHash(hostIndexName.c_str());
    if (magic && h.companionHash != want) {
      add(PackProblem::kName, true, AtOffset(pack.dataPath, 8),
          "companion hash " + Hex32(h.companionHash) + " is not the hash of the index file name " +
              Quoted(hostIndexName) + " (" + Hex32(want) + ")");
    }
    if (h.version != dai::kPackVersion) {
      add(PackProblem::kHeader, true, AtOffset(pack.dataPath, 12),
          "version " + std::to_string(h.version) + ", not 1001");
    }
  }

  // The members.
  std::map<std::uint32_t, const PackEntry*> firstByHash;
  for (const PackEntry& e : pack.entries) {
    const std::string where = AtOffset(pack.indexPath, e.recordOffset);
    const std::string what = DescribeEntry(e, names);
    const std::int64_t end = static_cast<std::int64_t>(e.offset) + e.size;
    if (e.offset < 0) {
      add(PackProblem::kRange, true, where,
          what + ": member offset " + std::to_string(e.offset) + " is negative");
    } else if (e.offset < static_cast<std::int64_t>(dai::kPackHeaderSize)) {
      add(PackProblem::kRange, true, where,
          what + ": member at offset " + std::to_string(e.offset) +
              " lies inside the data file's 20-byte header");
    } else if (pack.dataOpened && end > pack.dataSize) {
      add(PackProblem::kRange, true, where,
          what + ": member bytes " + std::to_string(e.offset) + " to " + std::to_string(end) +
              " run past the end of the data file (" +
              Plural(static_cast<std::uint64_t>(pack.dataSize), "byte", "bytes") + ")");
    }
    const unsigned shift = e.record.nameHash & 3u;
    if ((e.record.sizeCode & ((1u << shift) - 1u)) != 0) {
      add(PackProblem::kCode, false, where,
          what + ": size code " + Hex32(e.record.sizeCode) + " has bits below bit " +
              std::to_string(shift) + " set, which the size decoding drops");
    }
    auto first = firstByHash.emplace(e.record.nameHash, &e);
    if (!first.second) {
      add(PackProblem::kDuplicate, true, where,
          what + " has the same hash as record " + std::to_string(first.first->second->number) +
              ": hosts only ever find record " + std::to_string(first.first->second->number));
    }
  }

  // Overlapping members (sorted by offset; each against the furthest end so far).
  std::vector<const PackEntry*> byOffset;
  for (const PackEntry& e : pack.entries) {
    if (e.offset >= 0 && e.size > 0) byOffset.push_back(&e);
  }
  std::sort(byOffset.begin(), byOffset.end(), [](const PackEntry* a, const PackEntry* b) {
    return a->offset != b->offset ? a->offset < b->offset : a->number < b->number;
  });
  const PackEntry* reach = nullptr;
  for (const PackEntry* e : byOffset) {
    if (reach != nullptr && static_cast<std::int64_t>(e->offset) <
                                static_cast<std::int64_t>(reach->offset) + reach->size) {
      add(PackProblem::kOverlap, false, AtOffset(pack.indexPath, e->recordOffset),
          DescribeEntry(*e, names) + " overlaps " + DescribeEntry(*reach, names) +
              " in the data file (from offset " + std::to_string(e->offset) + ")");
    }
    if (reach == nullptr || static_cast<std::int64_t>(e->offset) + e->size >
                                static_cast<std::int64_t>(reach->offset) + reach->size) {
      reach = e;
    }
  }

  // Names that hash alike.
  for (std::uint32_t hash : names.Collisions()) {
    if (FindEntry(pack, hash) == nullptr) continue;
    add(PackProblem::kDuplicate, false, pack.indexPath,
        "the names " + names.Display(hash) + " all hash to " + Hex32(hash) +
            ": the pack can hold only one of them");
  }
  return problems;
}

}  // namespace daitool
