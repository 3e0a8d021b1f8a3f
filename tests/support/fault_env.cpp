/*
 * Spoils a chosen read or write of the library by wrapping its default Env during static
 * initialisation. FaultEnv puts the files it opens or creates inside FaultFile objects, which ask
 * the shared g_faults about each Read, ReadLine, Write and first Close before or instead of
 * calling the real file. Reads and writes are counted separately, but across all files together.
 * Other operations pass straight through.
 */
#include "support/fault_env.h"

#include <cstddef>
#include <cstdint>
#include <new>

#include "dai/DaiResult.h"
#include "platform/env.h"

namespace dai_test {
namespace {

struct Faults {
  long readCalls = 0;
  long writeCalls = 0;
  long readAt = 0;
  long writeAt = 0;
  IoFault readFault = IoFault::kNone;
  IoFault writeFault = IoFault::kNone;
  // Shared by both directions, so arming either one clears it.
  bool reached = false;

  // The fault to apply to the read (write) call being made now, if any.
  IoFault Next(long& calls, long at, IoFault fault) {
    ++calls;
    // Equality makes the fault strike once: with at = 2, call 1 passes, call 2 is spoiled and call
    // 3 passes again.
    if (at != 0 && calls == at && fault != IoFault::kNone) {
      reached = true;
      return fault;
    }
    return IoFault::kNone;
  }
  IoFault NextRead() { return Next(readCalls, readAt, readFault); }
  IoFault NextWrite() { return Next(writeCalls, writeAt, writeFault); }
};

Faults g_faults;

// A file of the wrapped Env, its calls passed through the fault counters.
// Its own memory comes from the C++ heap, not the library's allocator, so
// the library's allocation counts are those of the host file system.
class FaultFile final : public dai::File {
 public:
  // Being noexcept, a null result here skips the constructor and reaches Wrap as a null pointer.
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return ::operator new(size, std::nothrow);
  }
  static void operator delete(void* p) noexcept { ::operator delete(p); }

  explicit FaultFile(dai::File* inner) : inner_(inner) {}
  ~FaultFile() override { delete inner_; }

  std::size_t Read(void* buffer, std::size_t size) override {
    switch (g_faults.NextRead()) {
      case IoFault::kFail:
        return 0;
      case IoFault::kShort:
        // The caller sees fewer bytes than it asked for: a request for 4096 reads at most 2048,
        // and one for 1 byte reads none.
        size /= 2;
        break;
      case IoFault::kNone:
        break;
    }
    return inner_->Read(buffer, size);
  }

  bool ReadLine(char* buffer, int limit, std::size_t* length) override {
    switch (g_faults.NextRead()) {
      case IoFault::kFail:
        return false;
      case IoFault::kShort:
        // A limit of 80 becomes 40; limits of 2 or less stay as they are, though the fault still
        // counts as reached.
        if (limit > 2) limit /= 2;
        break;
      case IoFault::kNone:
        break;
    }
    return inner_->ReadLine(buffer, limit, length);
  }

  bool Write(const void* data, std::size_t size) override {
    switch (g_faults.NextWrite()) {
      case IoFault::kFail:
        return false;
      case IoFault::kShort:
        // Half of the data really goes to the file before failure is reported, so 101 bytes leave
        // 50 behind, like a disk that fills up midway.
        inner_->Write(data, size / 2);
        return false;
      case IoFault::kNone:
        break;
    }
    return inner_->Write(data, size);
  }

  bool Seek(std::int64_t offset) override { return inner_->Seek(offset); }
  std::int64_t Tell() override { return inner_->Tell(); }
  std::int64_t Size() override { return inner_->Size(); }
  bool Stamp(dai::FileStamp* stamp) override { return inner_->Stamp(stamp); }

  bool Close() override {
    // Only the first Close counts as a write call; repeats go to the inner file without moving the
    // counter.
    if (closed_) return inner_->Close();
    closed_ = true;
    // The fault is drawn first but the inner file is closed regardless, so a simulated failure
    // does not leave it open. Here kShort and kFail act alike.
    const bool faulted = g_faults.NextWrite() != IoFault::kNone;
    const bool ok = inner_->Close();
    return ok && !faulted;
  }

 private:
  dai::File* inner_;
  bool closed_ = false;
};

// Wraps the file inner (null passes through); closes it when no memory is
// left for the wrapper.
dai::File* Wrap(dai::File* inner, unsigned long* why) {
  if (inner == nullptr) return nullptr;
  dai::File* file = new (std::nothrow) FaultFile(inner);
  if (file == nullptr) {
    delete inner;
    if (why != nullptr) *why = DAI_E_GENERAL;
  }
  return file;
}

class FaultEnv final : public dai::Env {
 public:
  explicit FaultEnv(dai::Env* base) : base_(base) {}

  bool Resolve(const char* hostPath, char* out) override { return base_->Resolve(hostPath, out); }
  dai::File* Open(const char* hostPath, dai::File::Mode mode, unsigned long* why) override {
    return Wrap(base_->Open(hostPath, mode, why), why);
  }
  bool CanReplace(const char* target) override { return base_->CanReplace(target); }
  dai::File* CreateBeside(const char* target, char* temp, char* streamBuffer,
                          std::size_t bufferSize, unsigned long* why) override {
    dai::File* file = Wrap(base_->CreateBeside(target, temp, streamBuffer, bufferSize, why), why);
    // Null may also mean that the file was created but its wrapper could not be allocated; a name
    // in temp lets that leftover be removed.
    if (file == nullptr && temp[0] != '\0') base_->Remove(temp);
    return file;
  }
  bool Replace(const char* from, const char* target) override {
    return base_->Replace(from, target);
  }
  bool Remove(const char* path) override { return base_->Remove(path); }

 private:
  dai::Env* base_;
};

// Never destroyed: files may be closed while the program exits.
[[maybe_unused]] const bool g_installed =
    (dai::Env::Install(new FaultEnv(dai::Env::Default())), true);

}  // namespace

// Counting restarts here, so k = 1 spoils the very next read.
void FailReadAt(long k, IoFault fault) {
  g_faults.readCalls = 0;
  g_faults.readAt = k;
  g_faults.readFault = fault;
  g_faults.reached = false;
}

void FailWriteAt(long k, IoFault fault) {
  g_faults.writeCalls = 0;
  g_faults.writeAt = k;
  g_faults.writeFault = fault;
  g_faults.reached = false;
}

void ResetIoFaults() {
  // Position 0 disarms, and both counts restart, so a run without faults can then show how many
  // calls there are to spoil.
  FailReadAt(0, IoFault::kNone);
  FailWriteAt(0, IoFault::kNone);
}

long ReadCallCount() { return g_faults.readCalls; }
long WriteCallCount() { return g_faults.writeCalls; }
bool IoFaultReached() { return g_faults.reached; }

}  // namespace dai_test
