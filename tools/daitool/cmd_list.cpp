// daitool list PACK.mpq [--name NAME] [--names FILE|DIR] [--json]: the member
// records of a pack (hash, offset, size) in index order, named where a name
// list or the packed directory resolves the hashes.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "inputs.h"
#include "pack_file.h"
#include "tool.h"

namespace daitool {
namespace {

// Prints the index records of a pack as text lines or as one JSON object. The name book is filled
// first, because both the pack check and the printing are handed it to work with. A name source
// that fails, an index that cannot be opened or a header cut short ends the run before any
// listing; what the check finds only draws warnings, and the listing still follows with a success
// status.
struct Options {
  std::string pack;
  std::string name;
  std::vector<std::string> names;
  bool json = false;
};

int RunList(const Options& o) {
  if (!HasPackExtension(o.pack)) throw UsageError{"PACK " + Quoted(o.pack) + " must end in .mpq"};
  NameBook book;
  for (const std::string& source : o.names) {
    std::string error;
    if (!book.AddSource(source, &error)) {
      std::fprintf(stderr, "daitool list: error: %s\n", error.c_str());
      return kExitFailed;
    }
  }
  PackFiles pack;
  // Only the index is required. dataOpened is not tested here, unlike in extract, so the records
  // can be listed without the data file.
  if (!OpenPackFiles(o.pack, &pack)) {
    const std::string index = pack.indexPath.empty() ? o.pack : pack.indexPath;
    Error(index, "cannot open the pack's index file: " + WhyCannotRead(index));
    return kExitFailed;
  }
  // The member count printed in the JSON comes from this header, so a partial one leaves nothing
  // dependable to list.
  if (!pack.indexHeaderWhole) {
    Error(AtOffset(pack.indexPath, 0), "the file is too short for the 20-byte header");
    return kExitFailed;
  }

  // Problems that make the listing misleading are shown; verify checks the rest.
  const std::string hostName = ChoosePackName(o.pack, o.name, pack).name;
  // Name problems are gathered into a flag, so however many the check returns, one warning follows
  // the loop and tells the user about --name.
  bool nameProblem = false;
  for (const PackProblem& p : CheckPack(pack, hostName, book)) {
    if (p.kind == PackProblem::kName) {
      nameProblem = true;
      continue;
    }
    if (p.kind == PackProblem::kOverlap || p.kind == PackProblem::kCode) continue;
    // The severity is fixed at warning even for problems the check marks as errors, since the
    // listing goes on and the exit status stays kExitOk.
    Report(p.where, "warning", p.message);
  }
  if (nameProblem) {
    Warning(o.pack, "the pack does not open under the name " + Quoted(hostName) +
                        ": it was made under another name (give the name hosts pass with "
                        "--name; 'daitool verify' shows the hashes)");
  }

  if (o.json) {
    Json j;
    j.BeginObject();
    j.Field("pack", o.pack).Field("index", pack.indexPath);
    j.Field("memberCount", static_cast<long long>(pack.indexHeader.memberCount));
    j.Key("members").BeginArray();
    for (const PackEntry& e : pack.entries) {
      j.BeginObject();
      j.Field("record", static_cast<long long>(e.number));
      j.Field("hash", Hex32(e.record.nameHash));
      j.Field("offset", static_cast<long long>(e.offset));
      j.Field("size", static_cast<long long>(e.size));
      const std::vector<std::string>& names = book.Lookup(e.record.nameHash);
      // The value takes three shapes, which readers of the JSON must tell apart: a string for one
      // known path, null for none, and an array when two or more known paths share the hash.
      j.Key("name");
      if (names.size() == 1) {
        j.String(names[0]);
      } else if (names.empty()) {
        j.Null();
      } else {
        j.BeginArray();
        for (const std::string& n : names) j.String(n);
        j.EndArray();
      }
      j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    std::fputs(j.Text().c_str(), stdout);
    return kExitOk;
  }
  for (const PackEntry& e : pack.entries) {
    const std::string name = book.Display(e.record.nameHash);
    // An unresolved hash gives an empty name, and the two blanks before it are dropped too, so the
    // line ends at the size. The casts match %ld and %lu, whatever integer types the entry uses.
    std::printf("%s  %10ld  %10lu%s%s\n", Hex32(e.record.nameHash).c_str(),
                static_cast<long>(e.offset), static_cast<unsigned long>(e.size),
                name.empty() ? "" : "  ", name.c_str());
  }
  return kExitOk;
}

}  // namespace

Command AddListCommand(CLI::App& tool) {
  auto o = std::make_shared<Options>();
  CLI::App* app = tool.add_subcommand("list", "List the members of a pack archive");
  app->add_option("PACK", o->pack, "The pack's data file (.mpq); its .idx lies beside it")
      ->required();
  app->add_option("--name", o->name,
                  "The pack name hosts pass (checked against the index header); default: PACK, "
                  "or the spelling of it that opens the pack");
  // A vector option would otherwise go on taking arguments: in "--names list.txt hero.mpq" the
  // pack would be read as a second name source. Each --names takes one value.
  app->add_option("--names", o->names,
                  "Resolve hashes to member paths: a file with one path per line, or the "
                  "directory the pack was made from (as with pack -C DIR .); may be repeated")
      ->allow_extra_args(false);
  app->add_flag("--json", o->json, "Write the listing as JSON");
  app->footer(
      "Output: one line per index record, in index order: hash, offset, size, and the\n"
      "member path when --names resolves the hash. Warns about records hosts can never\n"
      "reach (a repeated hash) or whose bytes lie outside the data file.\n"
      "Example:\n"
      "  daitool list build/hero.mpq --names examples/data");
  return Command{app, [o] { return RunList(*o); }};
}

}  // namespace daitool
