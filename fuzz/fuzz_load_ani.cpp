// The in-pack text loader (LoadAni, through CIndexFile::Load and the manager)
// with the fuzzed bytes as the pack member.
//
// Beyond "no crash, no leak": the loader leaves exactly its table after
// success and nothing after a failure, with the error line set; it reads only
// its own member (the same member followed by another one in its pack loads
// identically); and a look-up through the manager finds exactly the frames of
// the table, or 17.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/manager.h"
#include "dai/IDai.h"
#include "dai/IFrameSet.h"
#include "fuzz_support.h"
#include "hash/name_hash.h"
#include "index/index_file.h"
#include "index_model.h"
#include "pack_fixture.h"

namespace {

constexpr char kMember[] = "anim\\in.ani";
// A member that a reader running past its own member's end would take for
// sections of it.
const std::string kTrailer =
    "[zz]\r\nFrameAmount=1\r\nFrame0=trail.bmp\r\n[a]\nFrameAmount=0\n[b]\nFrameAmount=9\n";

struct Loaded {
  unsigned long code;
  std::int32_t errorLine;
  std::map<std::uint32_t, std::vector<std::string>> table;
};

Loaded LoadFrom(const std::string& pack) {
  dai::CIndexFile file;
  Loaded result;
  result.code = file.Load(kMember, pack.c_str());
  result.errorLine = file.errorLine;
  FUZZ_CHECK(!file.lookupIndex && !file.conversionIndex);
  FUZZ_CHECK(std::string(file.stem) == "IN" && std::string(file.directory) == "ANIM\\");
  if (result.code == DAI_OK) {
    FUZZ_CHECK(file.aniTable);
    FUZZ_CHECK(result.errorLine == 0);
    result.table = dai_fuzz::TableOf(*file.aniTable);
    // The hash finds every section where the plain search does, and no two
    // entries share a name hash.
    FUZZ_CHECK(result.table.size() == file.aniTable->size());
    for (const dai::AniEntry& entry : *file.aniTable) {
      FUZZ_CHECK(file.aniTable->Find(entry.hash) == &entry.frames);
      FUZZ_CHECK(file.aniTable->FindLinear(entry.hash) == &entry.frames);
    }
    for (const auto& entry : result.table) {
      FUZZ_CHECK(entry.second.size() <= 255);
      for (const std::string& frame : entry.second) {
        FUZZ_CHECK(!frame.empty() && frame.size() <= 259);
      }
    }
  } else {
    FUZZ_CHECK(!file.aniTable);
    FUZZ_CHECK(result.code == DAI_E_BAD_HEADER || result.code == DAI_E_NO_FRAME_COUNT ||
               result.code == DAI_E_TOO_MANY_FRAMES || result.code == DAI_E_NO_FRAME_LINE);
    FUZZ_CHECK(result.errorLine >= 1);
  }
  return result;
}

// Names that the member may hold: what follows '[' at a line start, up to ']'
// or the line's end.
std::vector<std::string> CandidateNames(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < size && names.size() < 16; ++i) {
    if (data[i] != '[' || (i > 0 && data[i - 1] != '\n')) continue;
    std::string name;
    for (std::size_t j = i + 1; j < size && data[j] != ']' && data[j] != '\n' && data[j] != '\0';
         ++j) {
      name.push_back(static_cast<char>(data[j]));
    }
    names.push_back(name);
  }
  names.push_back("zz");
  names.push_back("no such section");
  return names;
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
  FUZZ_CHECK(first.errorLine == second.errorLine);
  FUZZ_CHECK(first.table == second.table);

  std::unique_ptr<IDai> manager(IDai::CreateNew());
  std::unique_ptr<IFrameSet> set(IFrameSet::CreateNew());
  FUZZ_CHECK(manager != nullptr && set != nullptr);
  FUZZ_CHECK(manager->Load("anim/in.ani", 0, followed.c_str()) == first.code);
  const std::size_t loaded = static_cast<dai::CDai*>(manager.get())->LoadedCount();
  FUZZ_CHECK(loaded == (first.code == DAI_OK ? 1u : 0u));
  if (first.code == DAI_OK) {
    for (const std::string& name : CandidateNames(data, size)) {
      set->InsertFrame("stale");
      const unsigned long code = manager->Locate("Anim\\IN.ani", name.c_str(), set.get());
      auto it = first.table.find(dai::NameHash(name.c_str()));
      if (it == first.table.end()) {
        FUZZ_CHECK(code == DAI_E_NOT_FOUND);
        FUZZ_CHECK(set->GetFrameAmount() == 0);
      } else {
        FUZZ_CHECK(code == DAI_OK);
        FUZZ_CHECK(set->GetFrameAmount() == it->second.size());
        for (std::size_t k = 0; k < it->second.size(); ++k) {
          FUZZ_CHECK(it->second[k] == set->GetFrameByIndex(static_cast<int>(k)));
        }
      }
    }
    // Loaded already: nothing happens, whatever the pack.
    FUZZ_CHECK(manager->Load("ANIM\\IN.INX", 0, "nowhere.mpq") == DAI_OK);
    manager->UnLoad("anim/in.ani");
    FUZZ_CHECK(static_cast<dai::CDai*>(manager.get())->LoadedCount() == 0);
  }
  set.reset();
  manager.reset();
  ws.End();
  return 0;
}
