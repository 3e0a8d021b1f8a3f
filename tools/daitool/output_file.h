// Writing daitool's output files safely: through the library's atomic output
// (a temporary file beside the target, moved over it when complete), never
// over a file the command is reading, never over a special file, and never
// left behind half-written on SIGINT, SIGTERM or a file-size limit.
#ifndef DAITOOL_OUTPUT_FILE_H_
#define DAITOOL_OUTPUT_FILE_H_

#include <string>

namespace daitool {

// True when the host paths a and b (resolved as the library resolves them:
// '\' as '/', letter case on POSIX, links followed) name one existing file.
bool SameFile(const std::string& a, const std::string& b);

// The local path the library opens for hostPath: '\' as '/' and, on POSIX,
// missing components matched case-insensitively. Empty when too long.
std::string ResolvedPath(const std::string& hostPath);

// Writes bytes to hostPath through a temporary file that replaces it only
// when complete and on disk. False with a message (naming the file and what
// went wrong) when hostPath is not a regular file or cannot be written.
// followLinks false refuses a target that is a symbolic link.
bool WriteFileAtomically(const std::string& hostPath, const std::string& bytes, bool followLinks,
                         std::string* error);

// Writes bytes to dir/relative (relative: a checked member path, '/'
// separators) as WriteFileAtomically does, making the folders it needs, and
// never through a symbolic link inside dir: a folder or file of relative
// that is a link is refused, with no folder made. dir itself, and its
// parents when missing, are made and used as given. On POSIX every folder
// below dir is made and opened relative to the one above it (no link
// followed), and the file is created, flushed and renamed inside its
// folder's open descriptor, so nothing below dir is looked up by name again
// after it was checked: a link planted meanwhile is refused too. On Windows
// the path is checked component by component, then written.
bool WriteBelowDirectory(const std::string& dir, const std::string& relative,
                         const std::string& bytes, std::string* error);

// For tests: hook(context) runs in WriteBelowDirectory after the path below
// dir was checked and before any folder or file is made there (null: none).
void SetAfterCheckHook(void (*hook)(void* context), void* context);

// Makes SIGINT, SIGTERM and SIGHUP remove the temporary files of outputs
// being written before the tool ends, and a file-size limit (SIGXFSZ) a
// write error instead of death by signal.
void InstallSignalCleanup();

// Flushes and checks standard output at the end of a command: a write that
// failed (a full disk, a closed pipe, /dev/full) turns status into a failure
// with a message. Returns the exit status to use.
int FinishStandardOutput(int status);

}  // namespace daitool

#endif  // DAITOOL_OUTPUT_FILE_H_
