// daitool locate PACK.mpq INDEX NAME... [--inx] [--json]: loads INDEX out of
// the pack through the library's exported manager, as a host does, and
// prints each animation's frame paths, one per line. When the load fails it
// says why: which pack file or member is missing or wrong, or where in the
// index member the loader stopped.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "binary_model.h"
#include "dai/IDai.h"
#include "dai/IFrameSet.h"
#include "hash/name_hash.h"
#include "inputs.h"
#include "pack_file.h"
#include "text_model.h"
#include "tool.h"

namespace daitool {
namespace {

// Loads an index member through the library's manager, then has it locate each requested animation
// and prints the frames as text or JSON. The load has to succeed before any look-up. When it
// fails, the returned code selects an explanation, which opens the pack files afresh and looks for
// the cause: in the pack and its records if the member could not be opened, in the member's own
// text or binary content if it could not be read. An animation that fails is reported and skipped,
// and the exit status records it.
struct Options {
  std::string pack;
  std::string name;  // --name: the pack name hosts pass
  std::string index;
  std::vector<std::string> names;
  bool inx = false;
  bool json = false;
  int codePage = -1;
};

// Strips every trailing CR and LF, so "Walk\r\n" becomes "Walk" and quoted text stays on one
// message line. A line holding only its line end becomes empty, which ExplainLoadFailure words as
// an empty line.
std::string WithoutLineEnd(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// Why the pack member could not be opened (code 5) under the pack name
// hostName.
void ExplainCannotOpen(const Options& o, const std::string& hostName, const std::string& member) {
  // The tests go from the pack as a whole down to one record, and the first that fails is the one
  // reported.
  if (!HasPackExtension(o.pack)) {
    Error(o.pack, "not a pack name: it must end in .mpq");
    return;
  }
  PackFiles pack;
  // The result is not needed, because the two opened flags tell more. With just one file missing,
  // the run goes on to CheckPack.
  OpenPackFiles(o.pack, &pack);
  if (!pack.dataOpened && !pack.indexOpened) {
    Error(o.pack, "cannot open the pack: " + WhyCannotRead(o.pack));
    return;
  }
  NameBook none;
  for (const PackProblem& p : CheckPack(pack, hostName, none)) {
    // Only problems that keep the whole pack from opening count here. Record problems do so only
    // when marked as errors; other kinds, such as overlaps, are passed over.
    if (p.kind == PackProblem::kFile || p.kind == PackProblem::kHeader ||
        p.kind == PackProblem::kName || (p.kind == PackProblem::kRecords && p.error)) {
      Error(p.where, p.message + "; hosts cannot open the pack");
      return;
    }
  }
  const std::uint32_t hash = dai::NameHash(member.c_str());
  const PackEntry* entry = FindEntry(pack, hash);
  if (entry == nullptr) {
    Error(o.pack, "no member " + Quoted(member) + " (hash " + Hex32(hash) +
                      "); 'daitool list' shows the members");
    return;
  }
  // Reached by elimination: the pack opens under this name and has the member, which leaves its
  // byte range. Offset 100 and size 50 in a 120-byte file print as 100 to 150. The sum is made in
  // long long so that two 32-bit values cannot overflow it.
  Error(AtOffset(pack.indexPath, entry->RecordOffset()),
        "member " + Quoted(member) + " lies at " + std::to_string(entry->offset) + " to " +
            std::to_string(static_cast<long long>(entry->offset) + entry->size) +
            ", outside the data file (" + std::to_string(pack.dataSize) + " bytes)");
}

int RunLocate(const Options& o) {
  ApplyCodePage(o.codePage);
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  std::unique_ptr<IFrameSet> frames(IFrameSet::CreateNew());
  // A null from either factory is treated as running out of memory.
  if (!manager || !frames) throw std::bad_alloc();
  // The path that is really loaded, used in messages: with --inx, ani\hero.ani becomes
  // ani\hero.INX.
  const std::string member = LoadedMemberPath(o.index, o.inx);
  PackName host;
  unsigned long loaded = DAI_E_CANNOT_OPEN;
  // Two outcomes are kept apart: false ends the command with no further message here, while true
  // means loaded holds the library's code, which may still be a failure.
  if (!LoadAsHostDoes(manager.get(), o.pack, o.name, o.index, o.inx,
                      ": run locate on the pack where hosts find it", &host, &loaded)) {
    return kExitFailed;
  }
  if (loaded != DAI_OK) {
    if (loaded == DAI_E_CANNOT_OPEN) {
      ExplainCannotOpen(o, host.name, member);
    } else if (loaded == DAI_E_UNSUPPORTED_KIND) {
      Error(o.index, "not an index file: the extension must be .ani or .inx (or give --inx): " +
                         CodeText(loaded));
    } else {
      ExplainLoadFailure(o.pack, member, loaded);
    }
    return kExitFailed;
  }

  int status = kExitOk;
  Json json;
  json.BeginObject().Field("pack", o.pack).Field("index", member);
  json.Key("animations").BeginArray();
  for (const std::string& name : o.names) {
    // Takes the path as it was handed to LoadAsHostDoes, not member; with --inx the two differ.
    const unsigned long code = manager->Locate(o.index.c_str(), name.c_str(), frames.get());
    if (code == DAI_E_NOT_FOUND) {
      Error(o.pack + ":" + member,
            "no animation " + Quoted(name) + " (hash " + Hex32(dai::NameHash(name.c_str())) + ")");
      status = kExitFailed;
      continue;
    }
    if (code != DAI_OK) {
      // The amount held after a failure serves as the number of the failing frame, counted from
      // zero: with 3 frames decoded, frame 3 is the one named.
      Error(o.pack + ":" + member, "animation " + Quoted(name) + ": frame " +
                                       std::to_string(frames->GetFrameAmount()) +
                                       " cannot be decoded: " + CodeText(code));
      status = kExitFailed;
      continue;
    }
    const unsigned long n = frames->GetFrameAmount();
    // Only animations that were located get here, so failed ones are absent from the JSON array
    // and show up in the error messages and the exit status.
    if (o.json) {
      json.BeginObject().Field("name", name).Key("frames").BeginArray();
      for (unsigned long i = 0; i < n; ++i)
        json.String(frames->GetFrameByIndex(static_cast<int>(i)));
      json.EndArray().EndObject();
      continue;
    }
    if (o.names.size() > 1) std::printf("[%s]\n", name.c_str());
    for (unsigned long i = 0; i < n; ++i) {
      std::printf("%s\n", frames->GetFrameByIndex(static_cast<int>(i)));
    }
  }
  json.EndArray().EndObject();
  // The JSON is closed and printed even after some names failed, so the output stays well formed.
  if (o.json) std::fputs(json.Text().c_str(), stdout);
  return status;
}

}  // namespace

// The code alone carries no position, so the member is read again and parsed by the model for its
// extension. The text branch gives a position only if its model arrives at the same code as the
// library; when no branch finds a place, the last line reports the code alone.
void ExplainLoadFailure(const std::string& packPath, const std::string& member,
                        unsigned long code) {
  PackFiles pack;
  std::string bytes;
  std::string error;
  const PackEntry* entry = nullptr;
  if (OpenPackFiles(packPath, &pack)) entry = FindEntry(pack, dai::NameHash(member.c_str()));
  const std::string where = packPath + ":" + member;
  if (entry == nullptr || !ReadMemberBytes(pack, *entry, &bytes, &error)) {
    Error(where, "cannot load the index: " + CodeText(code));
    return;
  }
  if (UpperExtension(member) == ".ANI") {
    const ModelReading r = ModelPackLoader(bytes);
    if (r.code == code) {
      // back() needs at least one section, so lastIncomplete must never be set while the list is
      // empty.
      const std::string section =
          !r.lastIncomplete ? std::string() : "section " + Quoted(r.sections.back().name) + ": ";
      Error(AtLine(where, r.failHeaderLine), section + CodeText(code));
      if (r.failLine != r.failHeaderLine || code != DAI_E_BAD_HEADER) {
        Note(AtLine(where, r.failLine != 0 ? r.failLine : r.failHeaderLine),
             "the loader stopped at " +
                 (r.failLine == 0                      ? std::string("the end of the member")
                  : WithoutLineEnd(r.failText).empty() ? std::string("an empty line")
                                                       : Quoted(WithoutLineEnd(r.failText))) +
                 "; 'daitool extract' the member and run 'daitool check' on it");
      }
      return;
    }
  } else {
    BinIndex index;
    ParseBinaryIndex(bytes, FrameCountKeyOf(member), &index);
    // Tested before the entries, since their layout cannot be relied on under another version.
    if (code == DAI_E_WRONG_VERSION) {
      Error(AtOffset(where, 8), "version " + std::to_string(index.version) + ": " + CodeText(code));
      return;
    }
    // The key for the frame counts comes from the member's file name, so a renamed file yields
    // wrong counts that can run past the end; hence the question in the message.
    if (!index.truncatedIn.empty()) {
      Error(AtOffset(where, index.truncatedAt),
            "the member ends inside " + index.truncatedIn + ": " + CodeText(code) +
                " (frame counts are read with the key " + Quoted(index.key) +
                ", the member's stem: was the file renamed?)");
      return;
    }
    for (std::size_t i = 0; i < index.entries.size(); ++i) {
      std::string name;
      const unsigned long nameCode = DecodeEntryName(index, index.entries[i], 256, &name);
      // Entries whose names decode, or fail with another code, are passed over; the first one to
      // give the library's code is reported.
      if (nameCode == code) {
        Error(AtOffset(where, index.entries[i].offset + 1),
              "entry " + std::to_string(i) + ": the name cannot be decoded: " + CodeText(code));
        return;
      }
    }
  }
  Error(where, "cannot load the index: " + CodeText(code));
}

Command AddLocateCommand(CLI::App& tool) {
  auto o = std::make_shared<Options>();
  CLI::App* app = tool.add_subcommand(
      "locate", "Load an index file out of a pack, as hosts do, and print animations' frames");
  app->add_option("PACK", o->pack, "The pack's data file (.mpq); its .idx lies beside it")
      ->required();
  app->add_option("--name", o->name,
                  "The pack name hosts pass to Load (its hash is in the index header); "
                  "default: PACK, or the spelling of it that opens the pack");
  app->add_option("INDEX", o->index, "The index member's path in the pack (.ani or .inx)")
      ->required();
  // Positionals are filled in the order they are added, and NAME takes all that remain, so it has
  // to come after PACK and INDEX.
  app->add_option("NAME", o->names, "Animation names (letter case does not matter)")->required();
  app->add_flag("--inx", o->inx,
                "Load the binary form: the last three characters of INDEX become INX, as hosts "
                "ask with asInx");
  app->add_flag("--json", o->json, "Write the frames as JSON");
  AddCodePageOption(app, &o->codePage);
  app->footer(
      "Output: the frame paths of each NAME, one per line; with several NAMEs each block\n"
      "starts with a [NAME] line. A NAME that is not found is an error (exit status 1).\n"
      "Examples:\n"
      "  daitool locate build/hero.mpq 'ani\\hero.ani' Walk\n"
      "  daitool locate build/hero.mpq 'ani\\hero.ani' Walk --inx     (loads ani\\hero.INX)\n"
      "  daitool locate game/data/anim.mpq 'ani\\hero.ani' Walk --name 'data\\anim.mpq'");
  return Command{app, [o] { return RunLocate(*o); }};
}

}  // namespace daitool
