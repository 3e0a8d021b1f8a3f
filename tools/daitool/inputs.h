// What the files named on the command line are, why one cannot be read or
// written, and the name under which a pack opens.
#ifndef DAITOOL_INPUTS_H_
#define DAITOOL_INPUTS_H_

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "dai/IDai.h"
#include "pack_file.h"

namespace daitool {

// The kind of a file, told by its first bytes.
enum class FileKind {
  kText,         // anything else: read as a text index
  kBinaryIndex,  // "KTFILE" magic, or a NUL byte among the first bytes
  kPackData,     // "pack.m" and a NUL byte
  kPackIndex,    // "pack.i" and a NUL byte
};
FileKind KindOfBytes(const std::string& bytes);
// KindOfBytes looks at no more than this many leading bytes.
constexpr std::size_t kKindBytes = 512;
// The kind a file's extension names: .ani text, .inx/.dai binary, .mpq/.idx
// pack files; kText with *known false for any other extension.
FileKind KindOfName(const std::string& path, bool* known);
// "a binary index file", "a pack's data file", ...
std::string KindText(FileKind kind);

// What check finds in a text index (bytes), in line order: the places where
// a load out of a pack and a conversion read it differently, and (unless
// textOnly) what the binary form cannot hold.
struct LintFinding {
  long line = 0;
  bool error = false;
  std::string message;
};
// Tells each to every finding, in line order; false when some were lost (a
// temporary file could not be read back).
bool LintText(std::string_view bytes, bool textOnly,
              const std::function<void(const LintFinding&)>& each);

// Why path cannot be opened for reading, in a few words: "no such file",
// "no such folder 'ani'", "it is a folder, not a file", or the system's
// text for the failure ("permission denied").
std::string WhyCannotRead(const std::string& path);
// Why path cannot be written: "no such folder 'ani'", "'x' is not a folder",
// "it is a folder, not a file", "permission denied", ...
std::string WhyCannotWrite(const std::string& path);
// Makes the folder that path lies in when it is missing; false with the
// reason when it cannot be made.
bool MakeParentFolder(const std::string& path, std::string* why);

// The name a pack is opened under, as hosts pass it, and the folder from
// which that name leads to the pack's data file.
struct PackName {
  std::string name;
  // Where the library must run for name to reach the file: empty for the
  // current folder. Only meaningful when reachable.
  std::string folder;
  bool reachable = true;
};

// Chooses the name for the pack whose data file is path. With given (the
// --name option) that name; otherwise the spelling of path whose hash the
// index header holds, among those a host might have used: the path as given,
// the bare file name (from the file's folder), the path relative to the
// current folder and the absolute path. When another spelling than the path
// as given opens the pack, a note says which. When none does, the path as
// given (and the header check then says what is wrong).
PackName ChoosePackName(const std::string& path, const std::string& given, const PackFiles& pack);

// The member path Load reads for index: '/' taken as '\', and with inx (the
// binary form asked for) the last three characters INX.
std::string LoadedMemberPath(const std::string& index, bool inx);

// Loads index out of the pack at path into manager as a host does: under the
// name ChoosePackName picks (given: --name), run from the folder that name
// leads from. *host is that name, *loaded the code Load returns. False, with
// a one-line message on standard error (advice, when not empty, at its end),
// when the name leads to the pack from no folder above it or that folder
// cannot be entered; Load is not called then.
bool LoadAsHostDoes(IDai* manager, const std::string& path, const std::string& given,
                    const std::string& index, bool inx, const std::string& advice, PackName* host,
                    unsigned long* loaded);

// Warns when hosts cannot open the pack at path under hostName (its index
// holds the hash of another name); members read straight from the files do
// not mind.
void WarnIfNotOpening(const PackFiles& pack, const std::string& path, const std::string& hostName);

// Explains why the index member of the pack at packPath did not load
// (code, not DAI_E_CANNOT_OPEN): the line where a text member's loader
// stopped, the offset in a binary member, or a binary member read under
// another stem than it was written with.
void ExplainLoadFailure(const std::string& packPath, const std::string& member, unsigned long code);

// Runs the current folder in folder while it lives (nothing for an empty
// folder), and goes back after.
class InFolder {
 public:
  explicit InFolder(const std::string& folder);
  ~InFolder();
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;
  bool ok() const { return ok_; }

 private:
  std::string previous_;
  bool ok_ = true;
};

}  // namespace daitool

#endif  // DAITOOL_INPUTS_H_
