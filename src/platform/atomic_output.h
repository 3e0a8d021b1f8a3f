// Output that replaces its target only when it is complete.
//
// The conversions write into a temporary file beside the target and move it
// over the target on Commit (through the Env installed at Open), so a failed conversion leaves an
// existing file of that name exactly as it was and no partial output behind.
#ifndef DAI_PLATFORM_ATOMIC_OUTPUT_H_
#define DAI_PLATFORM_ATOMIC_OUTPUT_H_

#include <cstddef>

#include "platform/file.h"

namespace dai {

class Env;

class AtomicOutput {
 public:
  AtomicOutput() = default;
  AtomicOutput(const AtomicOutput&) = delete;
  AtomicOutput& operator=(const AtomicOutput&) = delete;
  ~AtomicOutput();  // Abort unless committed

  // Creates the temporary file beside targetHostPath. Returns false (nothing
  // created) when the target's directory cannot take a new file, or an
  // existing target cannot be written; why (when not null) then receives
  // DAI_E_CANNOT_OPEN, or DAI_E_GENERAL when no memory was left.
  bool Open(const char* targetHostPath, unsigned long* why = nullptr);
  // The temporary file to write into; null unless open.
  File* file() { return file_; }
  // Closes the temporary file and moves it over the target. Returns false, and
  // removes the temporary file, when anything could not be written or moved.
  bool Commit();
  // Closes and removes the temporary file; the target is untouched.
  void Abort();

 private:
  // The temporary file's stream buffer. The writers make many short writes,
  // and with the runtime's default buffer of a few kilobytes the system calls
  // cost more than the conversion itself. The stream is closed before the
  // object goes, so the buffer outlives it.
  static constexpr std::size_t kStreamBuffer = 64 * 1024;

  Env* env_ = nullptr;  // the Env of the open temporary file
  File* file_ = nullptr;
  char target_[kMaxHostPath] = {};
  char temp_[kMaxHostPath] = {};
  char buffer_[kStreamBuffer];
};

}  // namespace dai

#endif  // DAI_PLATFORM_ATOMIC_OUTPUT_H_
