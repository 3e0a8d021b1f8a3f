// daitool extract PACK.mpq MEMBER... [-o DIR]: writes members out of a pack,
// their first eight bytes descrambled, as hosts read them.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "hash/name_hash.h"
#include "inputs.h"
#include "member_path.h"
#include "output_file.h"
#include "pack_file.h"
#include "tool.h"

namespace fs = std::filesystem;

namespace daitool {
namespace {

// Registers a subcommand and returns the callback that takes each requested member from name to
// hash, to index entry, to bytes, and then to standard output or a file below the output
// directory. A pack that cannot be opened ends the run before any member is looked up. A failure
// on one member is reported and kept in the exit status, and the loop goes on, so one bad name
// does not hold back the rest.
struct Options {
  std::string pack;
  std::string name;  // --name: the pack name hosts pass
  std::vector<std::string> members;
  std::string out = ".";
};

int RunExtract(const Options& o) {
  if (!HasPackExtension(o.pack)) throw UsageError{"PACK " + Quoted(o.pack) + " must end in .mpq"};
  const bool toStdout = o.out == "-";
  PackFiles pack;
  if (!OpenPackFiles(o.pack, &pack)) {
    // indexPath may still be empty when opening fails; the message then names the path the user
    // gave.
    const std::string index = pack.indexPath.empty() ? o.pack : pack.indexPath;
    Error(index, "cannot open the pack's index file: " + WhyCannotRead(index));
    return kExitFailed;
  }
  // OpenPackFiles can succeed with the index alone, but member bytes come from the data file, so
  // that one is tested separately.
  if (!pack.dataOpened) {
    Error(o.pack, "cannot open the pack's data file: " + WhyCannotRead(o.pack));
    return kExitFailed;
  }
  // Members are read straight from the files, whatever the name; a pack
  // that hosts cannot open under it is worth a word.
  WarnIfNotOpening(pack, o.pack, ChoosePackName(o.pack, o.name, pack).name);
  // Must come before the first fwrite: in text mode some platforms rewrite line ends, which would
  // alter member bytes.
  if (toStdout) SetStdoutBinary();
  int status = kExitOk;
  for (const std::string& member : o.members) {
    // Look-up goes by hash, so any spelling that hashes alike finds the entry; the output path is
    // built from the spelling given here.
    const std::uint32_t hash = dai::NameHash(member.c_str());
    const PackEntry* entry = FindEntry(pack, hash);
    if (entry == nullptr) {
      Error(o.pack, "no member " + Quoted(member) + " (hash " + Hex32(hash) + ")");
      status = kExitFailed;
      continue;
    }
    std::string bytes;
    std::string error;
    if (!ReadMemberBytes(pack, *entry, &bytes, &error)) {
      std::fprintf(stderr, "%s (member %s)\n", error.c_str(), Quoted(member).c_str());
      status = kExitFailed;
      continue;
    }
    // Members follow one another with no separator: 10 bytes and then 5 give 15. No file is
    // created, so the path checks below do not apply.
    if (toStdout) {
      std::fwrite(bytes.data(), 1, bytes.size(), stdout);
      continue;
    }
    std::string relative;
    // The Windows rules are used on every platform. relative is used only when the returned
    // problem text is empty.
    const std::string problem = CheckMemberPath(member, kWindowsRules, &relative);
    if (!problem.empty()) {
      Error(o.pack, "member path " + Quoted(member) + " is not written: " + problem);
      status = kExitFailed;
      continue;
    }
    const fs::path target = fs::path(o.out) / fs::path(relative);
    // The output directory and member path can together name the pack itself, such as member
    // hero.mpq written beside hero.mpq; writing it would destroy the data still being read.
    if (SameFile(target.string(), pack.dataPath) || SameFile(target.string(), pack.indexPath)) {
      Error(target.string(), "this is a file of the pack being read; not overwritten (member " +
                                 Quoted(member) + ")");
      status = kExitFailed;
      continue;
    }
    if (!WriteBelowDirectory(o.out, relative, bytes, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      status = kExitFailed;
      continue;
    }
    std::printf("%s -> %s (%zu bytes)\n", member.c_str(), target.string().c_str(), bytes.size());
  }
  return status;
}

}  // namespace

Command AddExtractCommand(CLI::App& tool) {
  // The parser fills these fields after this function has returned, so they live on the heap and
  // the callback's copy of the pointer keeps them alive.
  auto o = std::make_shared<Options>();
  CLI::App* app = tool.add_subcommand("extract", "Write members of a pack archive to files");
  app->add_option("PACK", o->pack, "The pack's data file (.mpq); its .idx lies beside it")
      ->required();
  app->add_option("MEMBER", o->members,
                  "Member paths as packed (letter case and '/' versus '\\' do not matter)")
      ->required();
  app->add_option("--name", o->name,
                  "The pack name hosts pass (a pack made under another name is warned "
                  "about); default: PACK, or the spelling of it that opens the pack");
  app->add_option("-o,--output", o->out,
                  "Directory to write into, member paths below it (default: the current "
                  "directory); '-' writes the members' bytes to standard output");
  app->footer(
      "Members are written descrambled, byte for byte as hosts read them.\n"
      "Example:\n"
      "  daitool extract build/hero.mpq 'ani\\hero.ani' -o out\n"
      "  ani\\hero.ani -> out/ani/hero.ani (449 bytes)");
  return Command{app, [o] { return RunExtract(*o); }};
}

}  // namespace daitool
