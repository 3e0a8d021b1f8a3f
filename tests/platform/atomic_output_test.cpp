// The atomic output: what it replaces and how it names its temporary file.
#include "platform/atomic_output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "dai/DaiResult.h"
#include "dai/IDai.h"
#include "support/test_support.h"

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

namespace dai {
namespace {

using dai_test::DirNames;
using dai_test::ReadFile;
using dai_test::TempDir;
using dai_test::WriteFile;

// The temporary file lies beside the target, its name never longer than the
// target's own, and two outputs to one target get different names.
TEST(AtomicOutput, TemporaryNamesFitBesideTheTarget) {
  TempDir dir;
  for (std::size_t length : {1u, 2u, 5u, 6u, 12u, 40u, 255u}) {
    SCOPED_TRACE(length);
    const std::string name(length, 'n');
    AtomicOutput first;
    AtomicOutput second;
    ASSERT_TRUE(first.Open(dir.File(name).c_str()));
    ASSERT_TRUE(second.Open(dir.File(name).c_str()));
    const std::vector<std::string> temps = DirNames(dir.path());
    ASSERT_EQ(temps.size(), 2u);
    for (const std::string& temp : temps) {
      EXPECT_LE(temp.size(), length);
      if (length >= 6) {
        EXPECT_EQ(temp.substr(0, 3), ".dt");
      }
    }
    ASSERT_TRUE(first.file()->Write("1", 1));
    ASSERT_TRUE(first.Commit());
    second.Abort();
    EXPECT_EQ(DirNames(dir.path()), std::vector<std::string>{name});
    EXPECT_EQ(ReadFile(dir.File(name)), "1");
    std::filesystem::remove(dir.File(name));
  }
}

// Finish puts everything on disk without replacing the target; Publish then
// replaces it. An output destroyed between the two leaves the target alone.
TEST(AtomicOutput, FinishThenPublish) {
  TempDir dir;
  const std::string target = dir.File("t.inx");
  WriteFile(target, "old");
  {
    AtomicOutput out;
    ASSERT_TRUE(out.Open(target.c_str()));
    ASSERT_TRUE(out.file()->Write("new", 3));
    ASSERT_TRUE(out.Finish());
    EXPECT_EQ(ReadFile(target), "old");
  }
  EXPECT_EQ(DirNames(dir.path()), std::vector<std::string>{"t.inx"});
  AtomicOutput out;
  ASSERT_TRUE(out.Open(target.c_str()));
  ASSERT_TRUE(out.file()->Write("new", 3));
  EXPECT_FALSE(out.Publish());  // not finished
  ASSERT_TRUE(out.Finish());
  ASSERT_TRUE(out.Publish());
  EXPECT_EQ(ReadFile(target), "new");
  EXPECT_EQ(DirNames(dir.path()), std::vector<std::string>{"t.inx"});
}

#if !defined(_WIN32)
// (On Windows a file that is open cannot be removed, so there the clean-up
// on a signal cannot take the temporary files away.)
TEST(AtomicOutput, RemoveOpenTemporaries) {
  TempDir dir;
  AtomicOutput a;
  AtomicOutput b;
  ASSERT_TRUE(a.Open(dir.File("a.inx").c_str()));
  ASSERT_TRUE(b.Open(dir.File("b.inx").c_str()));
  EXPECT_EQ(DirNames(dir.path()).size(), 2u);
  RemoveOpenTemporaries();
  EXPECT_TRUE(DirNames(dir.path()).empty());
}

// What is not a regular file is refused, by the output and by the library's
// conversions (code 5), and stays what it was.
TEST(AtomicOutput, SpecialFilesAndRefusedLinks) {
  TempDir dir;
  ASSERT_EQ(mkfifo(dir.File("fifo.inx").c_str(), 0666), 0);
  std::filesystem::create_directory(dir.File("dir.inx"));
  std::filesystem::create_symlink("fifo.inx", dir.File("to-fifo.inx"));
  WriteFile(dir.File("plain.inx"), "plain");
  std::filesystem::create_symlink("plain.inx", dir.File("to-plain.inx"));
  EXPECT_STREQ(NonRegularKind(dir.File("fifo.inx").c_str()), "a FIFO (named pipe)");
  EXPECT_STREQ(NonRegularKind(dir.File("dir.inx").c_str()), "a directory");
  EXPECT_STREQ(NonRegularKind(dir.File("to-fifo.inx").c_str()), "a FIFO (named pipe)");
  EXPECT_EQ(NonRegularKind(dir.File("plain.inx").c_str()), nullptr);
  EXPECT_EQ(NonRegularKind(dir.File("missing.inx").c_str()), nullptr);
  const std::vector<std::string> before = DirNames(dir.path());
  for (const char* name : {"fifo.inx", "dir.inx", "to-fifo.inx"}) {
    AtomicOutput out;
    EXPECT_FALSE(out.Open(dir.File(name).c_str())) << name;
  }
  AtomicOutput refused;
  EXPECT_FALSE(
      refused.Open(dir.File("to-plain.inx").c_str(), nullptr, AtomicOutput::Links::kRefuse));
  AtomicOutput followed;
  ASSERT_TRUE(followed.Open(dir.File("to-plain.inx").c_str()));
  EXPECT_EQ(std::string(followed.target()), dir.File("plain.inx"));
  followed.Abort();

  WriteFile(dir.File("a.ani"), "[Walk]\nFrameAmount=1\nFrame0=w.bmp\n");
  IDai* dai = IDai::CreateNew();
  ASSERT_NE(dai, nullptr);
  unsigned long line = 0;
  EXPECT_EQ(dai->Ani2Dai(dir.File("a.ani").c_str(), dir.File("fifo.inx").c_str(), line),
            DAI_E_CANNOT_OPEN);
  delete dai;
  EXPECT_EQ(DirNames(dir.path()).size(), before.size() + 1);  // a.ani only
  struct stat st;
  ASSERT_EQ(stat(dir.File("fifo.inx").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}
#endif

}  // namespace
}  // namespace dai
