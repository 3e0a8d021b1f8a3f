// Faults the fuzzers found, each shown here on the smallest case; the inputs
// that showed them are kept in fuzz/corpus/ (regress-*).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dai/IDai.h"
#include "index/index_file.h"
#include "robustness_support.h"

namespace dai_robustness {
namespace {

class FuzzRegression : public RobustnessTest {};

// A directory named as an index file: on POSIX it opened for reading, its
// size read as huge, and the text reader asked for that much memory.
TEST_F(FuzzRegression, ADirectoryIsNoIndexFile) {
  const std::string dir = Path("sub.ani");
  dai_test::WriteFile(Path("sub.ani/placeholder"), "x");
  dai::CIndexFile file;
  EXPECT_EQ(file.ReadAniText(dir.c_str()), DAI_E_CANNOT_OPEN);
  EXPECT_EQ(file.ReadDai(dir.c_str()), DAI_E_CANNOT_OPEN);
  EXPECT_EQ(file.ReadAniText((Dir() + "/").c_str()), DAI_E_CANNOT_OPEN);
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  unsigned long line = 7;
  EXPECT_EQ(manager->Ani2Dai(dir.c_str(), Path("out.dai").c_str(), line), DAI_E_CANNOT_OPEN);
  EXPECT_EQ(line, 0u);
  EXPECT_EQ(manager->Dai2Ani(dir.c_str(), Path("out.ani").c_str(), line), DAI_E_CANNOT_OPEN);
  EXPECT_FALSE(dai_test::FileExists(Path("out.dai")));
  EXPECT_FALSE(dai_test::FileExists(Path("out.ani")));
}

}  // namespace
}  // namespace dai_robustness
