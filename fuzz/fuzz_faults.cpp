// Hostile input and failing resources at once: each reader and conversion
// runs on fuzzed bytes with its k-th allocation (and every later one) failing,
// or its k-th read or write call failing or coming up short.
//
// Input layout:
//   bytes 0-1  k - 1, little-endian (k = 1 .. 65536)
//   byte 2     bits 0-2: the operation, LoadAni, LoadInx (the bytes as a pack
//              member), the conversion's reading of a plain text file (the
//              conversion without an output path), ReadDai, Ani2Dai,
//              Dai2Ani (modulo 6); bits 4-6: the fault, an allocation, a read
//              failing, a read coming up short, a write failing, a write coming
//              up short (modulo 5)
//   then       the bytes
//
// A run that an allocation failure reaches returns 2; one that an I/O fault
// changes returns 5. Either leaves the object empty (the conversions: the
// target as it was, no temporary file), leaks nothing, and the same call on
// the same object then gives what it gives without the fault. A run that the
// fault does not reach, or does not change, gives exactly that.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

#include "dai/IDai.h"
#include "fuzz_support.h"
#include "index/index_file.h"
#include "index/plain_conversion.h"
#include "index_model.h"
#include "pack_fixture.h"
#include "platform/endian.h"
#include "support/counting_allocator.h"

namespace {

enum Operation { kLoadAni, kLoadInx, kReadText, kReadDai, kAni2Dai, kDai2Ani, kOperations };
enum Fault { kAllocation, kReadFails, kReadShort, kWriteFails, kWriteShort, kFaults };

void Arm(Fault fault, long k) {
  using dai_test::IoFault;
  switch (fault) {
    case kAllocation:
      dai_test::FailAllocationAt(k);
      break;
    case kReadFails:
      dai_test::FailReadAt(k, IoFault::kFail);
      break;
    case kReadShort:
      dai_test::FailReadAt(k, IoFault::kShort);
      break;
    case kWriteFails:
      dai_test::FailWriteAt(k, IoFault::kFail);
      break;
    default:
      dai_test::FailWriteAt(k, IoFault::kShort);
      break;
  }
}

// Disarms fault; true when it was reached.
bool Disarm(Fault fault) {
  bool reached;
  if (fault == kAllocation) {
    reached = dai_test::AllocationFailureReached();
    dai_test::ResetAllocationFailure();
  } else {
    reached = dai_test::IoFaultReached();
    dai_test::ResetIoFaults();
  }
  return reached;
}

struct Outcome {
  unsigned long code;
  std::string contents;  // the object's tables, or the conversion's target
};

class Run {
 public:
  Run(Operation op, dai_fuzz::Workspace& ws) : op_(op), ws_(ws) {}

  Outcome operator()(dai::CIndexFile& file, IDai& manager) const {
    Outcome outcome;
    const std::string pack = ws_.File("p.mpq");
    unsigned long line = 0;
    switch (op_) {
      case kLoadAni:
        outcome.code = file.Load("anim\\in.ani", pack.c_str());
        break;
      case kLoadInx:
        outcome.code = file.Load("anim\\in.inx", pack.c_str());
        break;
      case kReadText:
        outcome.code = dai::ReadAniTextAndWriteDai(&file, ws_.File("in.ani").c_str(), nullptr);
        break;
      case kReadDai:
        outcome.code = file.ReadDai(ws_.File("in.dai").c_str());
        break;
      case kAni2Dai:
        outcome.code =
            manager.Ani2Dai(ws_.File("in.ani").c_str(), ws_.File("out.dai").c_str(), line);
        break;
      default:
        outcome.code =
            manager.Dai2Ani(ws_.File("in.dai").c_str(), ws_.File("out.ani").c_str(), line);
        break;
    }
    if (op_ == kAni2Dai || op_ == kDai2Ani) {
      FUZZ_CHECK(dai_fuzz::ReadBytes(Target(), &outcome.contents));
    } else {
      outcome.contents = dai_fuzz::Snapshot(file);
    }
    return outcome;
  }

  std::string Target() const { return ws_.File(op_ == kAni2Dai ? "out.dai" : "out.ani"); }
  bool Converts() const { return op_ == kAni2Dai || op_ == kDai2Ani; }

 private:
  Operation op_;
  dai_fuzz::Workspace& ws_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  dai_fuzz::Workspace& ws = dai_fuzz::Workspace::Get();
  ws.Begin();
  const long k = 1 + static_cast<long>(dai::LoadLE16(data));
  const Operation op = static_cast<Operation>((data[2] & 7) % kOperations);
  const Fault fault = static_cast<Fault>(((data[2] >> 4) & 7) % kFaults);
  const std::uint8_t* bytes = data + 3;
  const std::size_t length = size - 3;
  dai_fuzz::WriteBytes(ws.File("in.ani"), bytes, length);
  dai_fuzz::WriteBytes(ws.File("in.dai"), bytes, length);
  dai_fuzz::WriteMemberPack(ws.File("p.mpq"), op == kLoadAni ? "anim\\in.ani" : "anim\\in.inx",
                            bytes, length, std::string());
  const Run run(op, ws);

  std::unique_ptr<IDai> manager(IDai::CreateNew());
  FUZZ_CHECK(manager != nullptr);
  if (run.Converts()) dai_fuzz::WriteBytes(run.Target(), "keep", 4);
  Outcome reference;
  {
    dai::CIndexFile file;
    reference = run(file, *manager);
  }
  if (run.Converts() && reference.code != DAI_OK) FUZZ_CHECK(reference.contents == "keep");

  dai::testing::ResetPackCache();
  if (run.Converts()) dai_fuzz::WriteBytes(run.Target(), "keep", 4);
  const long long baseline = dai_test::LiveBytes();
  {
    std::unique_ptr<dai::CIndexFile> file(new (std::nothrow) dai::CIndexFile());
    FUZZ_CHECK(file != nullptr);
    Arm(fault, k);
    const Outcome failing = run(*file, *manager);
    const bool reached = Disarm(fault);
    FUZZ_CHECK(dai_fuzz::NoTemporaryFiles(ws.dir()));
    const bool unchanged = failing.code == reference.code && failing.contents == reference.contents;
    // An I/O fault may hit a call that does not matter (the close of a file
    // that was read, a short read that is read on from); then nothing changes.
    if (!reached || (fault != kAllocation && unchanged)) {
      FUZZ_CHECK(unchanged);
    } else {
      FUZZ_CHECK(failing.code == (fault == kAllocation ? DAI_E_GENERAL : DAI_E_CANNOT_OPEN));
      FUZZ_CHECK(failing.contents == (run.Converts() ? "keep" : ""));
      // Usable: the same call on the same object, without the fault.
      const Outcome again = run(*file, *manager);
      FUZZ_CHECK(again.code == reference.code);
      FUZZ_CHECK(again.contents == reference.contents);
    }
  }
  dai::testing::ResetPackCache();
  FUZZ_CHECK(dai_test::LiveBytes() == baseline);
  manager.reset();
  ws.End();
  return 0;
}
