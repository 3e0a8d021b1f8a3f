// The library's way to the file system.
//
// Every file the library opens, writes, replaces or removes goes through the
// installed Env. The default one is the host's file system (host_env.cpp);
// a program can install another one, for example one that makes the k-th read
// fail or one that keeps its files in memory, and everything above this seam
// behaves as it would on those files.
//
// Paths come in two kinds. A host path is what hosts pass in: '\' separators,
// letter case not significant. Resolve turns it into a local path, the one
// the Env's own file system uses; the operations that take a local path say
// so. Open resolves for itself.
#ifndef DAI_PLATFORM_ENV_H_
#define DAI_PLATFORM_ENV_H_

#include <cstddef>

#include "platform/file.h"

namespace dai {

class Env {
 public:
  Env() = default;
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;
  virtual ~Env() = default;

  // The host's file system. Never null; lives as long as the program.
  static Env* Default();
  // The Env the library uses now: the installed one, else Default().
  static Env* Current();
  // Installs env for all later file operations (null: Default() again) and
  // returns the one installed before. Files already open keep the Env that
  // opened them, so env must outlive them; install it before the library
  // runs, not while an operation is under way.
  static Env* Install(Env* env);

  // Resolves hostPath into out (kMaxHostPath bytes). False when the path
  // cannot be resolved (too long).
  virtual bool Resolve(const char* hostPath, char* out) = 0;
  // Opens hostPath for binary reading, or for binary writing (created or
  // truncated). Returns null when the file cannot be opened or no memory is
  // left; *why (why not null) then receives DAI_E_CANNOT_OPEN or
  // DAI_E_GENERAL.
  virtual File* Open(const char* hostPath, File::Mode mode, unsigned long* why) = 0;

  // Atomic replacement, for AtomicOutput. All paths are local paths.
  //
  // False when target exists and cannot be replaced (a directory, a file that
  // may not be written).
  virtual bool CanReplace(const char* target) = 0;
  // Creates a new, exclusive file beside target, open for writing; its local
  // path goes to temp (kMaxHostPath bytes). streamBuffer (bufferSize bytes,
  // may be null) buffers the writes and must outlive the file. Returns null
  // when no file can be created there, *why then being DAI_E_CANNOT_OPEN, or
  // DAI_E_GENERAL when no memory was left (no file is then left behind).
  virtual File* CreateBeside(const char* target, char* temp, char* streamBuffer,
                             std::size_t bufferSize, unsigned long* why) = 0;
  // Moves the closed file from over target in one step, target keeping the
  // permissions it had (a new target gets the default ones). False when it
  // could not be moved; from then still exists.
  virtual bool Replace(const char* from, const char* target) = 0;
  // Removes the file path; false if it could not be removed.
  virtual bool Remove(const char* path) = 0;
};

}  // namespace dai

#endif  // DAI_PLATFORM_ENV_H_
