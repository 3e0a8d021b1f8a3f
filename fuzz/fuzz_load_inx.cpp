// The in-pack binary loader (LoadInx, through CIndexFile::Load and the
// manager) with the fuzzed bytes as the pack member.
//
// Beyond "no crash, no leak": the loader leaves exactly its look-up index
// after success (an empty one after a wrong version) and nothing after any
// other failure; it reads only its own member (the same member followed by
// another one loads identically); it agrees with the plain-file reader on the
// same bytes (a member that loads reads as a plain file, with the same
// entries, the later of two equal names winning); and every look-up through
// the manager gives the frames that the decoder gives, or a decoding code.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "api/manager.h"
#include "dai/IDai.h"
#include "dai/IFrameSet.h"
#include "fuzz_support.h"
#include "hash/name_hash.h"
#include "index/index_file.h"
#include "index/name_decode.h"
#include "index_model.h"
#include "pack_fixture.h"
#include "support/lookup_entries.h"

namespace {

constexpr char kMember[] = "anim\\in.inx";
// Bytes that a reader running past its member's end would take as more
// strings and entries.
const std::string kTrailer(64, '\x01');

struct Frames {
  unsigned long code = DAI_OK;     // the first decoding failure, if any
  std::vector<std::string> paths;  // the frames before it
  bool operator==(const Frames& o) const { return code == o.code && paths == o.paths; }
};

Frames DecodeEntry(const dai::CompactIndex& compact, const dai::IndexEntry& entry) {
  Frames frames;
  FUZZ_CHECK(entry.frames.size() == entry.frameCount);
  for (std::size_t j = 0; j < entry.frameCount; ++j) {
    char path[256];
    std::memset(path, 0x55, sizeof path);
    const unsigned long code = dai::DecodeFramePath(&compact, entry.frames[j], path, sizeof path);
    if (code != DAI_OK) {
      FUZZ_CHECK(code == DAI_E_BAD_DIRECTORY || code == DAI_E_BAD_EXTENSION ||
                 code == DAI_E_BAD_STEM || code == DAI_E_BUFFER_TOO_SMALL);
      // A failing decoder leaves its destination untouched.
      for (unsigned char c : path) FUZZ_CHECK(c == 0x55);
      frames.code = code;
      break;
    }
    frames.paths.emplace_back(path);
  }
  return frames;
}

struct Loaded {
  unsigned long code;
  std::map<std::uint32_t, Frames> lookup;
};

Loaded LoadFrom(const std::string& pack) {
  dai::CIndexFile file;
  Loaded result;
  result.code = file.Load(kMember, pack.c_str());
  FUZZ_CHECK(!file.aniTable && !file.conversionIndex);
  FUZZ_CHECK(file.errorLine == 0);
  if (result.code == DAI_OK) {
    FUZZ_CHECK(file.lookupIndex);
    for (const dai::LookupEntry& entry : file.lookupIndex->lookup) {
      result.lookup[entry.hash] =
          DecodeEntry(*file.lookupIndex, dai_test::ToIndexEntry(file.lookupIndex->lookup, entry));
    }
  } else if (result.code == DAI_E_WRONG_VERSION) {
    FUZZ_CHECK(file.lookupIndex && file.lookupIndex->lookup.empty());
  } else {
    FUZZ_CHECK(result.code == DAI_E_GENERAL || result.code == DAI_E_BAD_STEM ||
               result.code == DAI_E_BUFFER_TOO_SMALL);
    FUZZ_CHECK(!file.lookupIndex);
  }
  return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dai_fuzz::Workspace& ws = dai_fuzz::Workspace::Get();
  ws.Begin();
  const std::string alone = ws.File("alone.mpq");
  const std::string followed = ws.File("followed.mpq");
  dai_fuzz::WriteMemberPack(alone, kMember, data, size, std::string());
  dai_fuzz::WriteMemberPack(followed, kMember, data, size, kTrailer);

  const Loaded first = LoadFrom(alone);
  const Loaded second = LoadFrom(followed);
  FUZZ_CHECK(first.code == second.code);
  FUZZ_CHECK(first.lookup == second.lookup);

  // The same bytes as a plain file under the same stem.
  const std::string plain = ws.File("in.dai");
  dai_fuzz::WriteBytes(plain, data, size);
  dai::CIndexFile file;
  const unsigned long plainCode = file.ReadDai(plain.c_str());
  if (first.code == DAI_OK || first.code == DAI_E_WRONG_VERSION) {
    FUZZ_CHECK(plainCode == first.code);
  }
  if (plainCode == DAI_E_WRONG_VERSION) FUZZ_CHECK(first.code == DAI_E_WRONG_VERSION);

  std::vector<std::string> names;
  if (first.code == DAI_OK) {
    // The look-up holds, under each name's hash, the last entry of that hash.
    std::map<std::uint32_t, Frames> expected;
    for (const dai::IndexEntry& entry : file.conversionIndex->entries) {
      char name[256];
      FUZZ_CHECK(dai::DecodeName(file.conversionIndex.get(), name, sizeof name, entry.stemIndex,
                                 entry.firstTail, entry.secondTail) == DAI_OK);
      expected[dai::NameHash(name)] = DecodeEntry(*file.conversionIndex, entry);
      if (names.size() < 32) names.emplace_back(name);
    }
    FUZZ_CHECK(expected == first.lookup);
  }

  std::unique_ptr<IDai> manager(IDai::CreateNew());
  std::unique_ptr<IFrameSet> set(IFrameSet::CreateNew());
  FUZZ_CHECK(manager != nullptr && set != nullptr);
  FUZZ_CHECK(manager->Load("anim/in.ani", 1, followed.c_str()) == first.code);
  FUZZ_CHECK(static_cast<dai::CDai*>(manager.get())->LoadedCount() ==
             (first.code == DAI_OK ? 1u : 0u));
  if (first.code == DAI_OK) {
    names.push_back("no such entry");
    for (const std::string& name : names) {
      set->InsertFrame("stale");
      const unsigned long code = manager->Locate("ANIM/in.inx", name.c_str(), set.get());
      auto it = first.lookup.find(dai::NameHash(name.c_str()));
      if (it == first.lookup.end()) {
        FUZZ_CHECK(code == DAI_E_NOT_FOUND);
        FUZZ_CHECK(set->GetFrameAmount() == 0);
        continue;
      }
      FUZZ_CHECK(code == it->second.code);
      FUZZ_CHECK(set->GetFrameAmount() == it->second.paths.size());
      for (std::size_t k = 0; k < it->second.paths.size(); ++k) {
        FUZZ_CHECK(it->second.paths[k] == set->GetFrameByIndex(static_cast<int>(k)));
      }
    }
    manager->Clear();
    FUZZ_CHECK(static_cast<dai::CDai*>(manager.get())->LoadedCount() == 0);
  }
  set.reset();
  manager.reset();
  ws.End();
  return 0;
}
