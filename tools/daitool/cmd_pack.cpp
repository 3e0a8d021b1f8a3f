// daitool pack OUT.mpq [--name NAME] [-C DIR] PATH...: writes a pack archive
// (OUT.mpq and its index file) from files and directories, with the pack
// writer hosts' packs are made with.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "hash/name_hash.h"
#include "inputs.h"
#include "names.h"
#include "pack/pack_format.h"
#include "pack/pack_writer.h"
#include "pack_file.h"
#include "tool.h"

namespace daitool {
namespace {

// Files above this count get a progress line (when standard error is a terminal).
constexpr std::size_t kProgressThreshold = 20;

// Longest member path a host can name (Load refuses longer paths).
constexpr std::size_t kMaxMemberPath = 259;

struct Options {
  std::string out;
  std::string name;
  std::vector<std::string> dirs;
  std::vector<std::string> paths;
  // The base directory of each PATH: the -C given last before it, as with
  // tar (empty: the current directory).
  std::vector<std::string> baseOf;
  bool verbose = false;
  bool strict = false;  // lint findings in text index members fail the pack
  bool followLinks = false;
};

bool ReadBytes(const std::string& path, std::vector<unsigned char>* bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  // Room for the whole file where its size is known, so the bytes are not
  // regrown (and held up to three times) as they come.
  bytes->clear();
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size > 0) bytes->reserve(static_cast<std::size_t>(size));
  in.clear();
  in.seekg(0, std::ios::beg);
  in.clear();
  bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

class Progress {
 public:
  explicit Progress(std::size_t total)
      : total_(total), on_(total > kProgressThreshold && StderrIsTerminal()) {}
  ~Progress() { Done(); }
  void Step(std::size_t done) {
    if (!on_) return;
    std::fprintf(stderr, "\rpacking: %zu/%zu files", done, total_);
    std::fflush(stderr);
    shown_ = true;
  }
  void Done() {
    if (!shown_) return;
    std::fprintf(stderr, "\r%40s\r", "");
    std::fflush(stderr);
    shown_ = false;
  }

 private:
  std::size_t total_;
  bool on_;
  bool shown_ = false;
};

int RunPack(const Options& o) {
  if (!HasPackExtension(o.out)) throw UsageError{"OUT " + Quoted(o.out) + " must end in .mpq"};
  const std::string hostName = o.name.empty() ? o.out : o.name;
  if (!HasPackExtension(hostName)) {
    throw UsageError{"--name " + Quoted(hostName) + " must end in .mpq, as hosts pass it"};
  }
  const std::string indexOut = IndexPathBeside(o.out);

  // Collect the files, leaving out the pack's own two files.
  std::vector<MemberFile> files;
  for (std::size_t i = 0; i < o.paths.size(); ++i) {
    const std::string& path = o.paths[i];
    std::string error;
    if (!CollectMemberFiles(o.baseOf[i], path, {o.out, indexOut}, &files, &error, o.followLinks)) {
      std::fprintf(stderr, "daitool pack: error: %s\n", error.c_str());
      return kExitFailed;
    }
  }

  // One member per path; the same file named twice is packed once.
  std::vector<MemberFile> members;
  std::map<std::uint32_t, std::size_t> byHash;
  bool refused = false;
  for (const MemberFile& f : files) {
    const std::uint32_t hash = dai::NameHash(f.memberPath.c_str());
    auto it = byHash.find(hash);
    if (it != byHash.end()) {
      const MemberFile& other = members[it->second];
      std::error_code ec;
      if (other.memberPath == f.memberPath &&
          std::filesystem::equivalent(other.diskPath, f.diskPath, ec)) {
        continue;  // the same file named twice
      }
      if (other.memberPath == f.memberPath) {
        Error(f.diskPath, "member " + Quoted(f.memberPath) + " is also given as " + other.diskPath +
                              ", a different file: a pack holds one file per "
                              "member path");
        refused = true;
        continue;
      }
      Error(f.diskPath, "member " + Quoted(f.memberPath) + " has the same hash " + Hex32(hash) +
                            " as member " + Quoted(other.memberPath) + " (" + other.diskPath +
                            "): hosts could only ever open one of them");
      refused = true;
      continue;
    }
    if (f.memberPath.size() > kMaxMemberPath) {
      Error(f.diskPath, "member path " + Quoted(f.memberPath) + " is " +
                            std::to_string(f.memberPath.size()) +
                            " characters long; hosts can name at most 259");
      refused = true;
      continue;
    }
    byHash.emplace(hash, members.size());
    members.push_back(f);
  }
  if (members.empty() && !refused) {
    std::fprintf(stderr, "daitool pack: error: no files found under the given paths\n");
    return kExitFailed;
  }

  // Read them, checking that every size and offset can be coded.
  std::vector<dai::PackMember> contents;
  contents.reserve(members.size());
  std::uint64_t offset = dai::kPackHeaderSize;
  Progress progress(members.size());
  for (std::size_t i = 0; i < members.size(); ++i) {
    progress.Step(i + 1);
    dai::PackMember m;
    m.path = members[i].memberPath;
    if (!ReadBytes(members[i].diskPath, &m.bytes)) {
      progress.Done();
      Error(members[i].diskPath, "cannot read the file: " + WhyCannotRead(members[i].diskPath));
      return kExitFailed;
    }
    dai::PackIndexRecord record;
    if (!dai::EncodeMemberRecord(dai::NameHash(m.path.c_str()), m.bytes.size(), offset, &record)) {
      progress.Done();
      Error(members[i].diskPath,
            "member " + Quoted(m.path) + " cannot be coded in the pack index: " +
                std::to_string(m.bytes.size()) + " bytes at offset " + std::to_string(offset) +
                " (sizes shifted by the hash's low two bits must fit 32 bits, offsets 31 bits)");
      refused = true;
    }
    offset += m.bytes.size();
    contents.push_back(std::move(m));
  }
  progress.Done();

  // Text index members get the lint check makes (without what only the
  // binary form cannot hold): a pack load is what will read them.
  std::size_t findings = 0;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    if (UpperExtension(contents[i].path) != ".ANI") continue;
    const std::vector<unsigned char>& bytes = contents[i].bytes;
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const bool told = LintText(text, true, [&](const LintFinding& f) {
      Warning(AtLine(members[i].diskPath, f.line), f.message);
      ++findings;
    });
    if (!told) {
      Warning(members[i].diskPath,
              "some findings of the check were lost: the temporary file they were kept in "
              "could not be read back");
      ++findings;
    }
  }
  if (findings > 0 && o.strict) {
    std::fprintf(stderr, "daitool pack: error: %zu warning%s and --strict; nothing written\n",
                 findings, findings == 1 ? "" : "s");
    return kExitFailed;
  }
  if (refused) {
    std::fprintf(stderr, "daitool pack: error: nothing written\n");
    return kExitFailed;
  }

  // The pack's directory is made when it is missing.
  const std::filesystem::path parent = std::filesystem::path(o.out).parent_path();
  std::error_code ec;
  if (!parent.empty()) std::filesystem::create_directories(parent, ec);
  const dai::PackWriteResult result =
      dai::WritePack(hostName, contents, o.name.empty() ? std::string() : o.out);
  if (!result.ok) {
    std::fprintf(stderr, "daitool pack: error: %s\n",
                 result.error.empty() ? "the pack could not be written" : result.error.c_str());
    return kExitFailed;
  }
  if (o.verbose) {
    for (const dai::PackMember& m : contents) {
      std::printf("%s  %10zu  %s\n", Hex32(dai::NameHash(m.path.c_str())).c_str(), m.bytes.size(),
                  m.path.c_str());
    }
  }
  std::printf("%s: %zu member%s, %llu bytes; index %s; hosts open it as %s\n", o.out.c_str(),
              contents.size(), contents.size() == 1 ? "" : "s",
              static_cast<unsigned long long>(offset), indexOut.c_str(), hostName.c_str());
  return kExitOk;
}

}  // namespace

Command AddPackCommand(CLI::App& tool) {
  auto o = std::make_shared<Options>();
  CLI::App* app = tool.add_subcommand("pack", "Write a pack archive (OUT.mpq and its .idx index)");
  app->add_option("OUT", o->out, "The pack's data file, ending in .mpq")->required();
  app->add_option("PATH", o->paths,
                  "Files and directories to pack, relative to -C; directories are added "
                  "recursively")
      ->required();
  app->add_option("--name", o->name,
                  "The pack name as hosts will pass it to Load (its hash goes into the index "
                  "header); default: OUT as given");
  CLI::Option* paths = app->get_option("PATH");
  CLI::Option* dirs = app->add_option(
      "-C,--directory", o->dirs,
      "Base directory of the PATHs after it: member paths are the paths relative to it, "
      "with '\\' separators (default: the current directory); may be given again for later "
      "PATHs, as with tar");
  dirs->type_name("DIR")->allow_extra_args(false);
  app->add_flag("-v,--verbose", o->verbose, "List every member (hash, size, path)");
  app->add_flag("--strict", o->strict,
                "Fail, writing nothing, when a text index member draws a warning (the findings "
                "of 'daitool check --text-only')");
  app->add_flag("--follow-links", o->followLinks,
                "Pack the files that symbolic links name even when they lie outside the base "
                "directory (refused by default)");
  app->footer(
      "Refuses, naming them, member paths with one hash and members whose size or offset\n"
      "cannot be coded; then nothing is written. Text index members (.ani) are checked as\n"
      "'daitool check --text-only' checks them; findings are warnings (errors with --strict).\n"
      "Example:\n"
      "  daitool pack build/hero.mpq -C examples/data ani\n"
      "  (members ani\\hero.ani, ...; hosts open it as build/hero.mpq)\n"
      "  daitool pack game.mpq -C art . -C build ani --name 'data\\game.mpq'");
  return Command{app, [o, app, paths, dirs] {
                   // Pair every PATH with the -C before it on the command line.
                   std::size_t nextDir = 0;
                   std::string base;
                   for (const CLI::Option* opt : app->parse_order()) {
                     if (opt == dirs && nextDir < o->dirs.size()) base = o->dirs[nextDir++];
                     if (opt == paths) o->baseOf.push_back(base);
                   }
                   o->baseOf.resize(o->paths.size(), base);
                   return RunPack(*o);
                 }};
}

}  // namespace daitool
