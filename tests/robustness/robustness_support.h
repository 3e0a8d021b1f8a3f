// Fixtures of the robustness suites: a test base that starts and ends with no
// armed faults and an empty pack cache, sample index files and packs made by
// the library's own writers.
#ifndef DAI_TESTS_ROBUSTNESS_ROBUSTNESS_SUPPORT_H_
#define DAI_TESTS_ROBUSTNESS_ROBUSTNESS_SUPPORT_H_

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "dai/IDai.h"
#include "dai/IFrameSet.h"
#include "index/index_file.h"
#include "support/fault_loop.h"
#include "support/test_support.h"

namespace dai_robustness {

// Sizes of the stress tests; smaller where every process runs under an
// emulator.
#if defined(DAI_ROBUSTNESS_SMALL)
constexpr int kScale = 10;
#else
constexpr int kScale = 1;
#endif

// A text index with sections of every shape the readers handle: several
// frames in shared directories, a one- and a two-character name, no frames,
// a path with a drive, and a comment.
extern const char kSampleText[];
// The member paths under which the sample sits in the sample pack, as text
// and (converted by Ani2Dai) as binary index.
extern const char kTextMember[];
extern const char kBinaryMember[];
// Sections of the sample and their frames as a look-up returns them (from the
// text member; the binary member gives the same paths without the drive).
struct Expected {
  const char* name;
  std::vector<std::string> textFrames;
  std::vector<std::string> binaryFrames;
};
const std::vector<Expected>& SampleSections();

// Every test starts and ends with no armed allocation or I/O fault, an empty
// pack cache and the build's own code page, in a fresh directory.
class RobustnessTest : public ::testing::Test {
 protected:
  RobustnessTest();
  ~RobustnessTest() override;
  static void ResetAll();

  // A path in the test's directory ('/' separators).
  std::string Path(const std::string& name) const { return dir_.File(name); }
  const std::string& Dir() const { return dir_.path(); }

  // Writes the sample as plain text file name.ani and, converted, as plain
  // binary file name.dai; returns their paths.
  std::string WriteSampleText(const std::string& name = "sample");
  std::string WriteSampleBinary(const std::string& name = "sample");
  // Writes the pack "sample.mpq" holding kTextMember and kBinaryMember, with
  // the binary member written under its member stem; returns the pack name.
  std::string WriteSamplePack();

  // Names in the directory that a writer left behind as temporary files.
  std::vector<std::string> TemporaryFiles() const;

 private:
  dai_test::TempDir dir_;
};

// The fault loop (support/fault_loop.h).
using dai_test::Fault;
using dai_test::ForEachFault;
using dai_test::IoFaultOn;

// The frames of set, in order.
std::vector<std::string> FramesOf(IFrameSet* set);

// Everything the four tables of file hold, as text, so that two objects
// compare by their contents ("" for an empty object).
std::string Snapshot(const dai::CIndexFile& file);

}  // namespace dai_robustness

#endif  // DAI_TESTS_ROBUSTNESS_ROBUSTNESS_SUPPORT_H_
