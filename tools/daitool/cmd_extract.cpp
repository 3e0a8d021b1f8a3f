// daitool extract PACK.mpq MEMBER... [-o DIR]: writes members out of a pack,
// their first eight bytes descrambled, as hosts read them.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hash/name_hash.h"
#include "inputs.h"
#include "pack_file.h"
#include "tool.h"

namespace fs = std::filesystem;

namespace daitool {
namespace {

struct Options {
  std::string pack;
  std::string name;  // --name: the pack name hosts pass
  std::vector<std::string> members;
  std::string out = ".";
};

// Where member lands under dir, or empty when its path would leave dir.
fs::path OutputPath(const std::string& dir, const std::string& member) {
  std::string relative = member;
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  if (relative.size() >= 2 && relative[1] == ':') return fs::path();  // a drive
  const fs::path rel = fs::path(relative).lexically_normal();
  if (rel.empty() || rel.is_absolute() || rel.has_root_directory() || *rel.begin() == "..") {
    return fs::path();
  }
  return fs::path(dir) / rel;
}

int RunExtract(const Options& o) {
  if (!HasPackExtension(o.pack)) throw UsageError{"PACK " + Quoted(o.pack) + " must end in .mpq"};
  const bool toStdout = o.out == "-";
  PackFiles pack;
  if (!OpenPackFiles(o.pack, &pack)) {
    const std::string index = pack.indexPath.empty() ? o.pack : pack.indexPath;
    Error(index, "cannot open the pack's index file: " + WhyCannotRead(index));
    return kExitFailed;
  }
  if (!pack.dataOpened) {
    Error(o.pack, "cannot open the pack's data file: " + WhyCannotRead(o.pack));
    return kExitFailed;
  }
  // Members are read straight from the files, whatever the name; a pack
  // that hosts cannot open under it is worth a word.
  WarnIfNotOpening(pack, o.pack, ChoosePackName(o.pack, o.name, pack).name);
  if (toStdout) SetStdoutBinary();
  int status = kExitOk;
  for (const std::string& member : o.members) {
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
    if (toStdout) {
      std::fwrite(bytes.data(), 1, bytes.size(), stdout);
      continue;
    }
    const fs::path target = OutputPath(o.out, member);
    if (target.empty()) {
      Error(o.pack, "member path " + Quoted(member) +
                        " would leave the output directory; "
                        "not written");
      status = kExitFailed;
      continue;
    }
    std::error_code ec;
    if (target.has_parent_path()) fs::create_directories(target.parent_path(), ec);
    std::ofstream file(target, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    file.close();
    if (!file) {
      Error(target.string(), "cannot write the file");
      status = kExitFailed;
      continue;
    }
    std::printf("%s -> %s (%zu bytes)\n", member.c_str(), target.string().c_str(), bytes.size());
  }
  return status;
}

}  // namespace

Command AddExtractCommand(CLI::App& tool) {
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
