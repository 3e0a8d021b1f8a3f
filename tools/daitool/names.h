// Member paths: collecting the files under a directory the way `pack` names
// them, and name books that turn member hashes back into paths.
#ifndef DAITOOL_NAMES_H_
#define DAITOOL_NAMES_H_

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace daitool {

// name as the hash sees it: '/' turned into '\', a doubled '\' merged, ASCII
// letters upper-cased. Two names with one normal form are the same name.
std::string NormalisedName(const std::string& name);

// One file found for a pack: its member path ('\' separators, relative to the
// base directory) and where it lies on disk.
struct MemberFile {
  std::string memberPath;
  std::string diskPath;
};

// Adds the files that path (relative to baseDir, or absolute) names: the file
// itself, or every regular file below a directory, in byte order of their
// member paths. Files equal to one in skip (pack outputs) are left out.
// Links to directories are not entered. A link to a file outside baseDir is
// refused unless followLinks is set (a link within it is packed as the file
// it names). Returns false with a message when path does not exist, lies
// outside baseDir or holds such a link.
bool CollectMemberFiles(const std::string& baseDir, const std::string& path,
                        const std::vector<std::string>& skip, std::vector<MemberFile>* out,
                        std::string* error, bool followLinks = false);

// Hash -> the names known for it.
class NameBook {
 public:
  // Adds one name (empty names are ignored; a name already present, in any
  // spelling with the same normal form, is kept once).
  void Add(const std::string& name);
  // Adds the names of source: a directory (every file below it, named as
  // `pack -C source .` names it) or a file holding one path per line (line
  // ends and surrounding blanks are dropped; empty lines and lines starting
  // with '#' are skipped). False with a message when it cannot be read.
  bool AddSource(const std::string& source, std::string* error);
  // The names known for hash (empty when none).
  const std::vector<std::string>& Lookup(std::uint32_t hash) const;
  // The display name for hash: the single name, "a | b" when several names
  // hash alike, empty when none.
  std::string Display(std::uint32_t hash) const;
  bool Empty() const { return names_.empty(); }
  // Every hash that more than one different name maps to.
  std::vector<std::uint32_t> Collisions() const;

 private:
  std::map<std::uint32_t, std::vector<std::string>> names_;
};

}  // namespace daitool

#endif  // DAITOOL_NAMES_H_
