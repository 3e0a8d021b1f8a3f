// Member files and name books (see names.h).
#include "names.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "hash/name_hash.h"

namespace fs = std::filesystem;

namespace daitool {
namespace {

// Gathers files from disk as pack members and keeps a book of known names by hash.
// CollectMemberFiles resolves a path against a base directory, refuses what lies outside it and
// names each file by its path from that base, with '\' separators. NameBook takes names singly,
// from a list file or from a directory walked by CollectMemberFiles, and files them under
// dai::NameHash. Names that differ only as NormalisedName evens out count as one, so several names
// under one hash are a real collision.
std::string MemberPathOf(const fs::path& relative) {
  std::string text = relative.generic_string();
  std::replace(text.begin(), text.end(), '/', '\\');
  return text;
}

// Compares by file identity, not spelling, so "./a.mpq" matches "a.mpq". An entry that cannot be
// compared, such as one that does not exist, skips nothing.
bool IsSkipped(const fs::path& file, const std::vector<std::string>& skip) {
  for (const std::string& s : skip) {
    std::error_code ec;
    if (fs::equivalent(file, fs::path(s), ec) && !ec) return true;
  }
  return false;
}

}  // namespace

// Folds ASCII letters to upper case and '/' to '\', so "ani/hero.ani" gives "ANI\HERO.ANI". Other
// bytes stay as they are.
std::string NormalisedName(const std::string& name) {
  std::string out;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const char c = name[i];
    if (c == '/') {
      out += '\\';
    } else if (c == '\\') {
      out += '\\';
      if (i + 1 < name.size() && name[i + 1] == '\\') ++i;  // a doubled '\' is one
    } else {
      out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    }
  }
  return out;
}

// Appends to *out only on success; on failure *out is untouched and *error says why. The member
// name comes from the base, not from the path given: "ani" under base "data" yields
// "ani\hero.ani".
bool CollectMemberFiles(const std::string& baseDir, const std::string& path,
                        const std::vector<std::string>& skip, std::vector<MemberFile>* out,
                        std::string* error, bool followLinks) {
  const fs::path base = baseDir.empty() ? fs::path(".") : fs::path(baseDir);
  const fs::path given(path);
  const fs::path full = given.is_absolute() ? given : base / given;
  std::error_code ec;
  const fs::file_status status = fs::status(full, ec);
  if (ec || !fs::exists(status)) {
    *error = path + ": no such file or directory" +
             (given.is_absolute() || baseDir.empty() ? "" : " under " + baseDir);
    return false;
  }
  // Both paths are made absolute and lexically normal first, since lexically_relative only
  // compares components and would be misled by "." or ".." inside them.
  const fs::path absBase = fs::absolute(base, ec).lexically_normal();
  const fs::path absFull = fs::absolute(full, ec).lexically_normal();
  fs::path relative = absFull.lexically_relative(absBase);
  // An empty result means no relative path exists, for instance between two Windows drives; a
  // leading ".." means the path climbs out of the base.
  if (relative.empty() || *relative.begin() == "..") {
    *error = path + ": lies outside the base directory " + (baseDir.empty() ? "." : baseDir) +
             " (member paths are relative to -C)";
    return false;
  }

  // A link to a file outside the base would pack a file the base does not
  // hold (a secret beside it, say): only on request.
  const fs::path realBase = fs::weakly_canonical(absBase, ec);
  // True means refused, with *error set. Link target and base are both resolved before comparing,
  // so a base reached through a link itself still matches. A target that cannot be resolved counts
  // as outside.
  auto linkLeaves = [&](const fs::path& file) {
    std::error_code linkEc;
    if (followLinks || !fs::is_symlink(fs::symlink_status(file, linkEc))) return false;
    const fs::path target = fs::weakly_canonical(file, linkEc);
    const fs::path inside = target.lexically_relative(realBase);
    if (!linkEc && !inside.empty() && *inside.begin() != "..") return false;
    *error = file.string() + ": a symbolic link to " + target.string() +
             ", outside the base directory " + (baseDir.empty() ? "." : baseDir) +
             "; give --follow-links to pack the files such links name";
    return true;
  };

  std::vector<MemberFile> found;
  if (fs::is_directory(status)) {
    fs::recursive_directory_iterator it(full, fs::directory_options::skip_permission_denied, ec);
    if (ec) {
      *error = path + ": cannot read the directory: " + ec.message();
      return false;
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
      if (ec) {
        *error = path + ": cannot read the directory: " + ec.message();
        return false;
      }
      std::error_code fileEc;
      // is_regular_file follows links, so a link to a file gets this far and is left to
      // linkLeaves. Skipped files are dropped first and so cannot cause a refusal.
      if (!it->is_regular_file(fileEc) || IsSkipped(it->path(), skip)) continue;
      if (linkLeaves(it->path())) return false;
      // Made from the link's own path, not its target, so a linked file is packed under the name
      // it has in the tree.
      const fs::path entryAbs = fs::absolute(it->path(), fileEc).lexically_normal();
      found.push_back(
          MemberFile{MemberPathOf(entryAbs.lexically_relative(absBase)), it->path().string()});
    }
  } else if (fs::is_regular_file(status)) {
    if (linkLeaves(full)) return false;
    if (!IsSkipped(full, skip)) found.push_back(MemberFile{MemberPathOf(relative), full.string()});
  } else {
    *error = path + ": not a regular file or directory";
    return false;
  }
  // Directory order is unspecified; sorting makes the result repeatable. Only this call's files
  // are sorted, behind those already in *out.
  std::sort(found.begin(), found.end(),
            [](const MemberFile& a, const MemberFile& b) { return a.memberPath < b.memberPath; });
  out->insert(out->end(), found.begin(), found.end());
  return true;
}

void NameBook::Add(const std::string& name) {
  if (name.empty()) return;
  // Creates the list for a new hash. It never stays empty, as the first name always gets pushed
  // below.
  std::vector<std::string>& list = names_[dai::NameHash(name.c_str())];
  const std::string normalised = NormalisedName(name);
  // The spelling added first is the one kept.
  for (const std::string& known : list) {
    if (NormalisedName(known) == normalised) return;  // the same name, written otherwise
  }
  list.push_back(name);
}

bool NameBook::AddSource(const std::string& source, std::string* error) {
  std::error_code ec;
  if (fs::is_directory(source, ec)) {
    std::vector<MemberFile> files;
    // The directory serves as its own base, so names start below it.
    if (!CollectMemberFiles(source, ".", {}, &files, error)) return false;
    for (const MemberFile& f : files) Add(f.memberPath);
    return true;
  }
  std::ifstream in(source, std::ios::binary);
  if (!in) {
    *error = source + ": cannot read the name list";
    return false;
  }
  std::string line;
  while (std::getline(in, line)) {
    // The file is read as binary, so the '\r' of a CRLF line is trimmed here. Blank lines and
    // lines starting with '#' are passed over; spaces inside a name stay.
    const std::size_t first = line.find_first_not_of(" \t\r\n");
    if (first == std::string::npos || line[first] == '#') continue;
    const std::size_t last = line.find_last_not_of(" \t\r\n");
    Add(line.substr(first, last - first + 1));
  }
  return true;
}

const std::vector<std::string>& NameBook::Lookup(std::uint32_t hash) const {
  // Static, so the reference returned for an unknown hash stays valid; find, unlike [], adds no
  // entry.
  static const std::vector<std::string> kNone;
  auto it = names_.find(hash);
  return it == names_.end() ? kNone : it->second;
}

// Empty for an unknown hash; colliding names are joined as "a | b".
std::string NameBook::Display(std::uint32_t hash) const {
  std::string text;
  for (const std::string& name : Lookup(hash)) {
    if (!text.empty()) text += " | ";
    text += name;
  }
  return text;
}

// Add drops repeated spellings, so more than one entry means different names share the hash.
std::vector<std::uint32_t> NameBook::Collisions() const {
  std::vector<std::uint32_t> hashes;
  for (const auto& entry : names_) {
    if (entry.second.size() > 1) hashes.push_back(entry.first);
  }
  return hashes;
}

}  // namespace daitool
