// daitool verify PACK.mpq [--name NAME] [--names FILE|DIR]: checks a pack the
// way hosts will open it: both headers and their companion hashes, the record
// area, every member's range inside the data file, repeated hashes. With
// --names, index members (.ani, .inx) are also loaded through the library.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "dai/IDai.h"
#include "inputs.h"
#include "pack_file.h"
#include "tool.h"

namespace daitool {
namespace {

// Checks a pack in two stages and counts the errors of both. RunVerify first collects the known
// member names and reports what CheckPack finds in the pack's files. Only if that gave no error,
// names were supplied and the pack can be reached by its host name does it load the named index
// members through the library. A hash leads back to a name only through the name book, so without
// --names the second stage has nothing to load.
struct Options {
  std::string pack;
  std::string name;
  std::vector<std::string> names;
};

int RunVerify(const Options& o) {
  if (!HasPackExtension(o.pack)) throw UsageError{"PACK " + Quoted(o.pack) + " must end in .mpq"};
  NameBook book;
  for (const std::string& source : o.names) {
    std::string error;
    // A name source that can't be taken ends the run before the pack is opened.
    if (!book.AddSource(source, &error)) {
      std::fprintf(stderr, "daitool verify: error: %s\n", error.c_str());
      return kExitFailed;
    }
  }
  PackFiles pack;
  OpenPackFiles(o.pack, &pack);
  pack.checkContents = true;
  const PackName host = ChoosePackName(o.pack, o.name, pack);
  int errors = 0;
  for (const PackProblem& p : CheckPack(pack, host.name, book)) {
    Report(p.where, p.error ? "error" : "warning", p.message);
    // Warnings are printed but not counted, so they neither fail the run nor hold back the loading
    // stage.
    if (p.error) ++errors;
  }

  // Index members load as hosts load them, from the folder where the pack
  // name leads to the pack.
  std::size_t loaded = 0;
  if (errors == 0 && !book.Empty() && !host.reachable) {
    Warning(o.pack, "index members not loaded: the library opens a pack by its name, and " +
                        Quoted(host.name) + " does not lead to this file from any folder above it");
  }
  if (errors == 0 && !book.Empty() && host.reachable) {
    std::unique_ptr<IDai> manager(IDai::CreateNew());
    if (!manager) throw std::bad_alloc();
    for (const PackEntry& e : pack.entries) {
      // The pack's records are matched by hash, so the book supplies the names that could belong
      // to this one.
      for (const std::string& member : book.Lookup(e.record.nameHash)) {
        const std::string ext = UpperExtension(member);
        if (ext != ".ANI" && ext != ".INX") continue;
        // Compares addresses: when records share a hash, only the one that a lookup finds is
        // tried, as loading by name goes through the hash.
        if (FindEntry(pack, e.record.nameHash) != &e) continue;
        // Empties the manager so that each member is loaded without the previous one's contents.
        manager->Clear();
        // This value stands if the folder can't be entered, so that case is reported as a failed
        // load too.
        unsigned long code = DAI_E_CANNOT_OPEN;
        {
          // The host name leads to the pack from this folder. The block ends the object's life
          // right after the load, before messages are written.
          InFolder there(host.folder);
          if (there.ok()) code = manager->Load(member.c_str(), 0, host.name.c_str());
        }
        if (code == DAI_OK) {
          ++loaded;
          continue;
        }
        // This code is reported directly; the other failures go to ExplainLoadFailure for the
        // details.
        if (code == DAI_E_CANNOT_OPEN) {
          Error(o.pack + ":" + member, "the index member does not load: " + CodeText(code));
        } else {
          ExplainLoadFailure(o.pack, member, code);
        }
        ++errors;
      }
    }
  }
  // Failures are summed up on standard error, and standard output gets a line only for a good
  // pack.
  if (errors > 0) {
    std::fprintf(stderr, "%s: %d error%s\n", o.pack.c_str(), errors, errors == 1 ? "" : "s");
    return kExitFailed;
  }
  std::printf("%s: ok, %zu member%s", o.pack.c_str(), pack.entries.size(),
              pack.entries.size() == 1 ? "" : "s");
  if (loaded > 0) std::printf(", %zu index member%s loaded", loaded, loaded == 1 ? "" : "s");
  std::printf("\n");
  return kExitOk;
}

}  // namespace

Command AddVerifyCommand(CLI::App& tool) {
  auto o = std::make_shared<Options>();
  CLI::App* app = tool.add_subcommand("verify", "Check a pack archive as hosts will open it");
  app->add_option("PACK", o->pack, "The pack's data file (.mpq); its .idx lies beside it")
      ->required();
  app->add_option("--name", o->name,
                  "The pack name hosts pass (its hash must be in the index header); "
                  "default: PACK, or the spelling of it that opens the pack");
  // Each --names takes exactly one value, so a PACK written after it is not swallowed as another
  // source.
  app->add_option("--names", o->names,
                  "Name members in messages, from a name list or the packed directory; index "
                  "members found this way (.ani, .inx) are also loaded through the library; "
                  "may be repeated")
      ->allow_extra_args(false);
  app->footer(
      "Checks both headers (magic, companion hash, version), the record area, that every\n"
      "member lies inside the data file, and that no two records share a hash. Each problem\n"
      "is reported with its file and offset; the exit status is 1 when there is an error.\n"
      "Example:\n"
      "  daitool verify build/hero.mpq --names examples/data");
  return Command{app, [o] { return RunVerify(*o); }};
}

}  // namespace daitool
