// Kinds of input files, reasons a file cannot be used, and pack names (see
// inputs.h).
#include "inputs.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "hash/name_hash.h"
#include "index/binary_format.h"
#include "pack/pack_format.h"
#include "platform/env.h"
#include "tool.h"

#if defined(_WIN32)
#include <io.h>
#else
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace daitool {
namespace {

// How many first bytes tell text from binary.

bool StartsWithBytes(const std::string& bytes, const char* prefix, std::size_t n) {
  // The length is passed explicitly because the pack prefixes end in a NUL byte that has to match
  // too; a length taken from the C string would leave it out.
  return bytes.size() >= n && bytes.compare(0, n, prefix, n) == 0;
}

// The path as the library would open it (on POSIX: '/' separators, letter
// case resolved against what exists).
std::string HostPath(const std::string& path) {
  std::unique_ptr<char[]> out(new char[dai::kMaxHostPath]);
  // When the path cannot be resolved it is used as given, so messages can still name it and the
  // checks that follow find the reason.
  if (!dai::Env::Current()->Resolve(path.c_str(), out.get())) return path;
  return out.get();
}

// The system's text for an errno value, starting in lower case as the rest
// of a message does.
std::string ErrnoText(int error) {
  std::string text = std::strerror(error);
  // Lowers the first letter only when a lower-case letter follows, or nothing: "No such file"
  // becomes "no such file", while "I/O error" stays as it is.
  if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && (text.size() < 2 || text[1] > 'Z')) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

// The first missing folder on the way to path's folder, or an empty path.
fs::path MissingFolder(const fs::path& path, bool* notFolder) {
  *notFolder = false;
  // Goes from the outermost folder inwards, so the first one at fault is reported and not those
  // below it. For /a/b/c.txt it tests /, /a and /a/b. A bare file name has no parent parts and
  // gives an empty path.
  fs::path so_far;
  const fs::path parent = path.parent_path();
  for (const fs::path& part : parent) {
    so_far /= part;
    std::error_code ec;
    const fs::file_status st = fs::status(so_far, ec);
    if (!fs::exists(st)) return so_far;
    if (!fs::is_directory(st)) {
      *notFolder = true;
      return so_far;
    }
  }
  return fs::path();
}

std::string FolderProblem(const fs::path& path) {
  bool notFolder = false;
  const fs::path missing = MissingFolder(path, &notFolder);
  // An empty text means the folders are there. MakeParentFolder looks for the words "is not a
  // folder" in this text, so the two must change together.
  if (missing.empty()) return std::string();
  return notFolder ? Quoted(missing.string()) + " is not a folder"
                   : "no such folder " + Quoted(missing.string());
}

bool IsAbsoluteHostName(const std::string& name) {
  // Both separators and a drive letter's colon count on every platform, since these are names as
  // hosts write them.
  return (!name.empty() && (name[0] == '/' || name[0] == '\\')) ||
         (name.size() >= 2 && name[1] == ':');
}

// Asks whether both paths reach the same file on disk, so spelling and links do not matter. An
// error, such as a path that does not exist, counts as different.
bool SameFile(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec);
}

}  // namespace

FileKind KindOfBytes(const std::string& bytes) {
  // The pack prefixes come before the NUL test below because they contain a NUL themselves and
  // would otherwise be taken for a binary index.
  if (StartsWithBytes(bytes, "pack.m\0", 7)) return FileKind::kPackData;
  if (StartsWithBytes(bytes, "pack.i\0", 7)) return FileKind::kPackIndex;
  if (StartsWithBytes(bytes, dai::kDaiMagic, 6)) return FileKind::kBinaryIndex;
  // Writers put the magic in, but readers never look at it: without it, a
  // file is binary when its first bytes hold a NUL byte, which text index
  // files never do (the version and every table count start with one).
  if (bytes.find('\0') < kKindBytes) return FileKind::kBinaryIndex;
  return FileKind::kText;
}

FileKind KindOfName(const std::string& path, bool* known) {
  // The extension is compared in upper case. When it is none of these, known is false and the
  // returned text kind is only a filler.
  const std::string ext = UpperExtension(path);
  *known = true;
  if (ext == ".ANI") return FileKind::kText;
  if (ext == ".INX" || ext == ".DAI") return FileKind::kBinaryIndex;
  if (ext == ".MPQ") return FileKind::kPackData;
  if (ext == ".IDX") return FileKind::kPackIndex;
  *known = false;
  return FileKind::kText;
}

std::string KindText(FileKind kind) {
  switch (kind) {
    case FileKind::kText:
      return "a text index file";
    case FileKind::kBinaryIndex:
      return "a binary index file";
    case FileKind::kPackData:
      return "a pack's data file";
    case FileKind::kPackIndex:
      return "a pack's index file";
  }
  // Reached only by a value outside the four kinds. Each text carries its article so that it fits
  // into a sentence.
  return "a file";
}

namespace {
// The system's reason when asking about a path failed for another reason
// than its absence (a loop of links, a folder that cannot be searched), or
// empty.
std::string StatusProblem(const std::error_code& ec) {
  // Absence is left out because the callers word it themselves and can name the folder that is
  // missing.
  if (!ec || ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
    return std::string();
  }
  return ErrnoText(ec.value());
}
}  // namespace

// Works out a reason by going from the general to the particular: status errors, a folder in place
// of a file, absence, then an actual attempt to open it.
std::string WhyCannotRead(const std::string& path) {
  const fs::path host = HostPath(path);
  std::error_code ec;
  const fs::file_status st = fs::status(host, ec);
  if (!StatusProblem(ec).empty()) return StatusProblem(ec);
  if (fs::is_directory(st)) return "it is a folder, not a file";
  if (!fs::exists(st)) {
    const std::string folder = FolderProblem(host);
    return folder.empty() ? "no such file" : folder;
  }
  // Cleared so that an error left by an earlier call is not reported, and copied right after the
  // open, before another call can change it.
  errno = 0;
  std::FILE* f = std::fopen(host.string().c_str(), "rb");
  const int error = errno;
  if (f != nullptr) {
    std::fclose(f);
    // Opening works, so the trouble lies in the reading and no system reason is at hand.
    return "it cannot be read";
  }
  return error != 0 ? ErrnoText(error) : "it cannot be opened";
}

std::string WhyCannotWrite(const std::string& path) {
  const fs::path host = HostPath(path);
  std::error_code ec;
  const fs::file_status st = fs::status(host, ec);
  if (fs::is_directory(st)) return "it is a folder, not a file";
  const std::string folder = FolderProblem(host);
  if (!folder.empty()) return folder;
  fs::path parent = host.parent_path();
  // A bare file name lies in the current folder, and an empty path cannot be asked about.
  if (parent.empty()) parent = ".";
#if defined(_WIN32)
  const bool writable = _access(parent.string().c_str(), 2) == 0 &&
                        (!fs::exists(st) || _access(host.string().c_str(), 2) == 0);
#else
  // The folder must be writable, and so must the file if it already exists; a new file depends on
  // the folder alone.
  const bool writable =
      access(parent.c_str(), W_OK) == 0 && (!fs::exists(st) || access(host.c_str(), W_OK) == 0);
#endif
  if (!writable) return ErrnoText(errno != 0 ? errno : EACCES);
  return "it cannot be written";
}

bool MakeParentFolder(const std::string& path, std::string* why) {
  const fs::path parent = fs::path(HostPath(path)).parent_path();
  if (parent.empty()) return true;
  std::error_code ec;
  if (fs::is_directory(parent, ec)) return true;
  // Taken before any folder is made, because create_directories may make some of them before it
  // fails and the text would then describe a different state.
  const std::string problem = FolderProblem(fs::path(HostPath(path)));
  fs::create_directories(parent, ec);
  if (!ec) return true;
  *why = problem.find("is not a folder") != std::string::npos
             ? "cannot make its folder: " + problem
             : "cannot make the folder " + Quoted(parent.string()) + ": " + ec.message();
  return false;
}

PackName ChoosePackName(const std::string& path, const std::string& given, const PackFiles& pack) {
  std::error_code ec;
  // Made absolute and freed of "." and ".." so that the walk below climbs real ancestors one at a
  // time.
  const fs::path file = fs::absolute(fs::path(HostPath(path)), ec).lexically_normal();
  PackName result;
  if (!given.empty()) {
    // The folder from which given leads to the file: an ancestor of the
    // file's folder (or any folder, for an absolute name that names it).
    result.name = given;
    // Only a match below sets this again. LoadAsHostDoes refuses to load when it stays false.
    result.reachable = false;
    if (IsAbsoluteHostName(given)) {
      result.reachable = SameFile(HostPath(given), file);
      return result;
    }
    // Climbs from the file's own folder to the root. For /g/data/x.mpq and the name data/x.mpq,
    // /g/data fails and /g matches, so /g becomes the folder to load from.
    for (fs::path folder = file.parent_path();; folder = folder.parent_path()) {
      const std::string candidate = (folder / given).string();
      if (SameFile(HostPath(candidate), file)) {
        result.folder = folder.string();
        result.reachable = true;
        break;
      }
      // The root is its own parent, which ends the walk.
      if (folder == folder.parent_path()) break;
    }
    return result;
  }

  result.name = path;
  // Without a whole index header and its magic there is no stored hash to compare, so the path as
  // typed remains the name.
  if (!pack.indexHeaderWhole || !dai::MagicIs(pack.indexHeader.magic, dai::kIndexMagic)) {
    return result;
  }
  const std::uint32_t want = pack.indexHeader.companionHash;
  if (dai::NameHash(path.c_str()) == want) return result;

  struct Spelling {
    std::string name;
    std::string folder;
  };
  // Candidates in order of trial: the file name from its own folder, the path relative to the
  // current folder, and the absolute path. Only the first needs a change of folder, and not even
  // that when the file is in the current one.
  std::vector<Spelling> spellings;
  const fs::path given_path(path);
  const fs::path folder = given_path.parent_path();
  spellings.push_back(
      {given_path.filename().string(), folder == "." ? std::string() : folder.string()});
  const fs::path relative = fs::relative(file, fs::current_path(ec), ec);
  if (!ec && !relative.empty()) spellings.push_back({relative.string(), std::string()});
  spellings.push_back({file.string(), std::string()});
  for (const Spelling& s : spellings) {
    // The index holds only a hash of the name, so a spelling is recognised by hashing it. The
    // first match wins and is announced, since it differs from what was typed.
    if (s.name.empty() || dai::NameHash(s.name.c_str()) != want) continue;
    result.name = s.name;
    result.folder = s.folder;
    std::string from = s.folder.empty() ? std::string() : " from the folder " + Quoted(s.folder);
    Note(path, "the pack opens under the name " + Quoted(s.name) + from +
                   ", the name in its index (hosts pass that name)");
    return result;
  }
  return result;
}

std::string LoadedMemberPath(const std::string& index, bool inx) {
  std::string path = index;
  // Swaps the last three characters for INX without looking for a dot, then turns the separators:
  // data/walk.ani gives data\walk.INX.
  if (inx && path.size() >= 3) path.replace(path.size() - 3, 3, "INX");
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

bool LoadAsHostDoes(IDai* manager, const std::string& path, const std::string& given,
                    const std::string& index, bool inx, const std::string& advice, PackName* host,
                    unsigned long* loaded) {
  // Opened only so that ChoosePackName can read the index header; the manager opens the pack
  // itself by name.
  PackFiles probe;
  OpenPackFiles(path, &probe);
  *host = ChoosePackName(path, given, probe);
  if (!host->reachable) {
    Error(path, "the library opens a pack by its name, and " + Quoted(given) +
                    " does not lead to this file from any folder above it" + advice);
    return false;
  }
  // The pack name may be relative to this folder, so the current folder is changed until the
  // function returns. True means that the load was attempted; its outcome is in loaded, which is
  // not set on a false return.
  InFolder there(host->folder);
  if (!there.ok()) {
    Error(host->folder, "cannot go to the folder the pack name starts from");
    return false;
  }
  *loaded = manager->Load(index.c_str(), inx ? 1 : 0, host->name.c_str());
  return true;
}

void WarnIfNotOpening(const PackFiles& pack, const std::string& path, const std::string& hostName) {
  // An empty book is enough, as only the problem with the pack's own name is of interest; other
  // kinds are passed over and at most one warning is given.
  NameBook none;
  for (const PackProblem& p : CheckPack(pack, hostName, none)) {
    if (p.kind != PackProblem::kName) continue;
    Warning(path, "hosts cannot open the pack under the name " + Quoted(hostName) +
                      ": it was made under another name (give the name hosts pass with --name)");
    return;
  }
}

InFolder::InFolder(const std::string& folder) {
  // With no folder nothing changes, and the empty previous_ tells the destructor that there is
  // nothing to restore.
  if (folder.empty()) return;
  std::error_code ec;
  // Remembered before the change. Both failure paths clear it again, so the destructor goes back
  // only after a change that worked. The current folder belongs to the whole process, so other
  // threads see the change too.
  previous_ = fs::current_path(ec).string();
  if (ec) {
    ok_ = false;
    previous_.clear();
    return;
  }
  fs::current_path(folder, ec);
  if (ec) {
    ok_ = false;
    previous_.clear();
  }
}

InFolder::~InFolder() {
  if (previous_.empty()) return;
  // Passing an error code keeps a failed return from throwing out of the destructor.
  std::error_code ec;
  fs::current_path(previous_, ec);
}

}  // namespace daitool
