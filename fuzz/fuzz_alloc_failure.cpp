// Hostile input and exhausted memory at once: each reader and conversion runs
// on fuzzed bytes with its k-th allocation (and every later one) failing.
//
// Input layout:
//   bytes 0-1  k - 1, little-endian (k = 1 .. 65536)
//   byte 2     the operation: LoadAni, LoadInx (the bytes as a pack member),
//              ReadAniText, ReadDai (as a plain file), Ani2Dai, Dai2Ani
//   then       the bytes
//
// A run that reaches the failure returns 2, leaves the object empty (the
// conversions: the target as it was, no temporary file), leaks nothing, and
// the same call on the same object then gives what it gives with memory
// enough; a run that does not reach it gives exactly that.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dai/IDai.h"
#include "fuzz_support.h"
#include "index/index_file.h"
#include "index_model.h"
#include "pack_fixture.h"
#include "platform/alloc_testing.h"
#include "platform/endian.h"

namespace {

enum Operation { kLoadAni, kLoadInx, kReadAniText, kReadDai, kAni2Dai, kDai2Ani, kOperations };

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
      case kReadAniText:
        outcome.code = file.ReadAniText(ws_.File("in.ani").c_str());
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
  const Operation op = static_cast<Operation>(data[2] % kOperations);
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
  const long long baseline = dai::testing::LiveBytes();
  {
    std::unique_ptr<dai::CIndexFile> file(new dai::CIndexFile());
    dai::testing::FailAllocationAt(k);
    const Outcome failing = run(*file, *manager);
    const bool reached = dai::testing::AllocationFailureReached();
    dai::testing::ResetAllocationFailure();
    FUZZ_CHECK(dai_fuzz::NoTemporaryFiles(ws.dir()));
    if (!reached) {
      FUZZ_CHECK(failing.code == reference.code);
      FUZZ_CHECK(failing.contents == reference.contents);
    } else {
      FUZZ_CHECK(failing.code == DAI_E_GENERAL);
      FUZZ_CHECK(failing.contents == (run.Converts() ? "keep" : ""));
      // Usable: the same call on the same object, with memory enough.
      const Outcome again = run(*file, *manager);
      FUZZ_CHECK(again.code == reference.code);
      FUZZ_CHECK(again.contents == reference.contents);
    }
  }
  dai::testing::ResetPackCache();
  FUZZ_CHECK(dai::testing::LiveBytes() == baseline);
  manager.reset();
  ws.End();
  return 0;
}
