// Output that replaces its target only when it is complete.
//
// The conversions, the pack writer and daitool write into a temporary file
// beside the target and move it over the target once everything is written
// and flushed to disk (through the Env installed at Open), so a failed write
// leaves an existing file of that name exactly as it was and no partial
// output behind.
//
// What is replaced (on the host's file system, host_env.cpp):
// - A target that exists must be a regular file. A directory, FIFO, device or
//   socket is refused (NonRegularKind says which), so a write never turns a
//   special file into a plain one.
// - A symbolic link is followed (on POSIX): the temporary file goes beside the
//   file the link names and replaces that file, so the link stays a link. With
//   Links::kRefuse a target that is a link is refused instead.
// - A file with several hard links is replaced by a new file under this one
//   name; its other names keep the old contents.
// - The new file gets the old file's permission bits without set-user-ID,
//   set-group-ID and sticky bits (a new target: 0666 less the umask).
//
// The temporary file's name is no longer than the target's own file name,
// so every target that can be created can be written: ".dt" and random
// letters and digits (for a name under six characters: random characters
// only, as many as the name has). A process killed outright (SIGKILL, power
// loss) can leave one behind; RemoveOpenTemporaries covers the signals that
// can be caught.
#ifndef DAI_PLATFORM_ATOMIC_OUTPUT_H_
#define DAI_PLATFORM_ATOMIC_OUTPUT_H_

#include <cstddef>

#if !defined(_WIN32)
#include <sys/types.h>
#endif

#include "platform/file.h"

namespace dai {

class Env;

class AtomicOutput {
 public:
  enum class Links { kFollow, kRefuse };

  AtomicOutput() = default;
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;
  ~AtomicOutput();  // Abort unless committed

  // Creates the temporary file beside targetHostPath (resolved as the file
  // layer resolves host paths, then through symbolic links). Returns false
  // (nothing created) when the target exists and is not a regular file, is
  // a link and links is kRefuse, cannot be written, or its directory cannot
  // take a new file; why (when not null) then receives DAI_E_CANNOT_OPEN, or
  // DAI_E_GENERAL when no memory was left.
  bool Open(const char* targetHostPath, unsigned long* why = nullptr, Links links = Links::kFollow);
  // The temporary file to write into; null unless open.
  File* file() { return file_; }
  // The file that Commit replaces: the resolved target. Empty unless open.
  const char* target() const { return target_; }

  // Finish then Publish.
  bool Commit();
  // Flushes the temporary file to disk, sets its permissions and closes it.
  // Returns false, and removes the temporary file, when anything could not
  // be stored. Publish must follow.
  bool Finish();
  // Moves the finished temporary file over the target (precondition: Finish
  // succeeded). Returns false, and removes the temporary file, when it could
  // not be moved; the target is then untouched.
  bool Publish();
  // Closes and removes the temporary file; the target is untouched.
  void Abort();

 private:
  // The temporary file's stream buffer. The writers make many short writes,
  // and with the runtime's default buffer of a few kilobytes the system calls
  // cost more than the conversion itself. The stream is closed before the
  // object goes, so the buffer outlives it.
  static constexpr std::size_t kStreamBuffer = 64 * 1024;

  void Forget();  // takes temp_ out of the list RemoveOpenTemporaries uses

  Env* env_ = nullptr;  // the Env of the open temporary file
  File* file_ = nullptr;
  bool finished_ = false;
  int slot_ = -1;  // where temp_ is listed for RemoveOpenTemporaries
  char target_[kMaxHostPath] = {};
  char temp_[kMaxHostPath] = {};
  char buffer_[kStreamBuffer];
};

// What hostPath (resolved, links followed) is when it exists and is not a
// regular file: "a directory", "a FIFO (named pipe)", "a character device",
// "a block device", "a socket" or "not a regular file". Null when it is a
// regular file or does not exist.
const char* NonRegularKind(const char* hostPath);

#if !defined(_WIN32)
// The same for a file's mode as stat gives it: null for a regular file.
const char* NonRegularModeKind(mode_t mode);
#endif

// Fills temp (kMaxHostPath bytes) with a fresh name for a temporary file
// beside target, made as AtomicOutput makes them (same folder part, a name
// no longer than target's own). For writers that create the file
// themselves, relative to an open directory. False when no random bits
// were to be had.
bool MakeTemporaryName(const char* target, char* temp);

// Removes the temporary file of every AtomicOutput that is open now. Makes
// only async-signal-safe calls, so a program's handler of SIGINT or SIGTERM
// may call it before it exits. (On Windows an open file cannot be removed:
// there a temporary file that is open when the signal arrives stays.)
void RemoveOpenTemporaries();

}  // namespace dai

#endif  // DAI_PLATFORM_ATOMIC_OUTPUT_H_
