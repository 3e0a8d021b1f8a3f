/*
 * Checks, on real files in a temporary directory, how File resolves the paths it is given, reads
 * and writes, and how AtomicOutput replaces a target. Each test builds its own directory, so the
 * file names in one cannot disturb another. The fault tests arm a countdown through dai_test that
 * later File calls run into. That state is shared by the whole program rather than held by one
 * File, so it is reset once the faulty calls are done.
 */
#include "platform/file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>

#include "platform/atomic_output.h"
#include "support/fault_env.h"
#include "support/test_support.h"

namespace dai {
namespace {

using dai_test::Backslashed;
using dai_test::ReadFile;
using dai_test::TempDir;
using dai_test::WriteFile;

// A failed open comes back as a marker text, so one comparison covers both outcomes and an empty
// file ("") stays distinct from a missing one. A read that fails returns 0 and ends the loop just
// as the end of the file does.
std::string ReadAll(const std::string& hostPath) {
  std::unique_ptr<File> f(File::Open(hostPath.c_str(), File::Mode::kRead));
  if (!f) return "<cannot open>";
  std::string out;
  char buf[64];
  std::size_t n;
  while ((n = f->Read(buf, sizeof buf)) > 0) out.append(buf, n);
  return out;
}

TEST(HostPath, BackslashesAndLetterCaseAreResolved) {
  TempDir dir;
  WriteFile(dir.File("Data/Ani/Hero.ani"), "hero");
  EXPECT_EQ(ReadAll(dir.File("Data/Ani/Hero.ani")), "hero");
  EXPECT_EQ(ReadAll(Backslashed(dir.File("Data/Ani/Hero.ani"))), "hero");
  EXPECT_EQ(ReadAll(Backslashed(dir.File("DATA/ani/HERO.ANI"))), "hero");
  EXPECT_EQ(ReadAll(dir.File("data/ANI/hero.Ani")), "hero");
  EXPECT_EQ(ReadAll(dir.File("data/ani/hero.anx")), "<cannot open>");
  EXPECT_FALSE(File::Open(nullptr, File::Mode::kRead));
}

#if !defined(_WIN32)
// The three names differ only in letter case, so the test needs a file system that keeps them
// apart. In byte order 'E' (0x45) comes before 'e' (0x65) and 'H' before 'h', which gives HERO,
// Hero, hero.
TEST(HostPath, ExactMatchWinsThenFirstInByteOrder) {
  TempDir dir;
  WriteFile(dir.File("x/HERO.ani"), "upper");
  WriteFile(dir.File("x/hero.ani"), "lower");
  WriteFile(dir.File("x/Hero.ani"), "mixed");
  EXPECT_EQ(ReadAll(dir.File("x/hero.ani")), "lower");
  EXPECT_EQ(ReadAll(dir.File("x/Hero.ani")), "mixed");
  // No exact match: "HERO.ani" sorts first byte for byte.
  EXPECT_EQ(ReadAll(dir.File("x/hERO.ANI")), "upper");
}

TEST(HostPath, WritingResolvesExistingDirectoriesAndFiles) {
  TempDir dir;
  WriteFile(dir.File("Out/Hero.DAI"), "old");
  std::unique_ptr<File> f(
      File::Open(Backslashed(dir.File("OUT/hero.dai")).c_str(), File::Mode::kWrite));
  ASSERT_TRUE(f);
  ASSERT_TRUE(f->Write("new", 3));
  ASSERT_TRUE(f->Close());
  EXPECT_EQ(ReadFile(dir.File("Out/Hero.DAI")), "new");
  // A new file under a resolved directory keeps the name it was given.
  std::unique_ptr<File> g(File::Open(dir.File("OUT/Fresh.Ani").c_str(), File::Mode::kWrite));
  ASSERT_TRUE(g);
  // Closes the file with nothing written; opening it for writing is enough to create it.
  g.reset();
  EXPECT_TRUE(dai_test::FileExists(dir.File("Out/Fresh.Ani")));
}
#endif

TEST(File, ReadLineSeekTellSize) {
  TempDir dir;
  WriteFile(dir.File("f"), "one\ntwo\r\nthree");
  std::unique_ptr<File> f(File::Open(dir.File("f").c_str(), File::Mode::kRead));
  ASSERT_TRUE(f);
  // 4 bytes for "one\n", 5 for "two\r\n" and 5 for "three", which has no line end.
  EXPECT_EQ(f->Size(), 14);
  char line[16];
  ASSERT_TRUE(f->ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "one\n");
  EXPECT_EQ(f->Tell(), 4);
  // The limit counts the closing NUL. The read stops at offset 7, before "\r\n", hence the seek to
  // 9, where "three" starts.
  ASSERT_TRUE(f->ReadLine(line, 4));  // limit: 3 characters
  EXPECT_STREQ(line, "two");
  ASSERT_TRUE(f->Seek(9));
  ASSERT_TRUE(f->ReadLine(line, sizeof line));
  EXPECT_STREQ(line, "three");
  // The last line was returned without a newline; only a call that finds nothing left fails.
  EXPECT_FALSE(f->ReadLine(line, sizeof line));
  EXPECT_FALSE(f->Seek(-1));
}

TEST(FileFaults, ReadAndWriteFaultsHitTheArmedCallOnly) {
  TempDir dir;
  WriteFile(dir.File("f"), "abcdefgh");
  std::unique_ptr<File> f(File::Open(dir.File("f").c_str(), File::Mode::kRead));
  ASSERT_TRUE(f);
  char buf[8];
  // Counting starts when the fault is armed: the first read succeeds, the second fails, the third
  // works again.
  dai_test::FailReadAt(2, dai_test::IoFault::kFail);
  EXPECT_EQ(f->Read(buf, 2), 2u);
  EXPECT_EQ(f->Read(buf, 2), 0u);
  EXPECT_TRUE(dai_test::IoFaultReached());
  EXPECT_EQ(f->Read(buf, 2), 2u);
  dai_test::FailReadAt(1, dai_test::IoFault::kShort);
  // A short fault still delivers something: 2 of the 4 bytes asked for.
  EXPECT_EQ(f->Read(buf, 4), 2u);
  dai_test::ResetIoFaults();

  std::unique_ptr<File> w(File::Open(dir.File("w").c_str(), File::Mode::kWrite));
  ASSERT_TRUE(w);
  dai_test::FailWriteAt(1, dai_test::IoFault::kFail);
  EXPECT_FALSE(w->Write("xy", 2));
  EXPECT_TRUE(w->Write("xy", 2));
  dai_test::FailWriteAt(1, dai_test::IoFault::kFail);
  EXPECT_FALSE(w->Close());  // the flush at close counts as a write call
  dai_test::ResetIoFaults();
}

TEST(AtomicOutput, CommitReplacesAbortLeavesTargetUntouched) {
  TempDir dir;
  const std::string target = dir.File("out.dai");
  WriteFile(target, "old contents");
  {
    AtomicOutput out;
    ASSERT_TRUE(out.Open(Backslashed(target).c_str()));
    ASSERT_TRUE(out.file()->Write("partial", 7));
    out.Abort();
  }
  EXPECT_EQ(ReadFile(target), "old contents");
  {
    AtomicOutput out;  // destroyed without Commit: the same as Abort
    ASSERT_TRUE(out.Open(target.c_str()));
    ASSERT_TRUE(out.file()->Write("partial", 7));
  }
  EXPECT_EQ(ReadFile(target), "old contents");
  {
    AtomicOutput out;
    ASSERT_TRUE(out.Open(target.c_str()));
    ASSERT_TRUE(out.file()->Write("new", 3));
    ASSERT_TRUE(out.Commit());
  }
  EXPECT_EQ(ReadFile(target), "new");
  {
    AtomicOutput out;
    ASSERT_TRUE(out.Open(target.c_str()));
    ASSERT_TRUE(out.file()->Write("lost", 4));
    // Armed after the Write above, so the first write call counted is one made inside Commit.
    dai_test::FailWriteAt(1, dai_test::IoFault::kFail);
    EXPECT_FALSE(out.Commit());
    dai_test::ResetIoFaults();
  }
  EXPECT_EQ(ReadFile(target), "new");
  // Nothing but the target is left in the directory.
  int files = 0;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    (void)e;
    ++files;
  }
  EXPECT_EQ(files, 1);
  AtomicOutput bad;
  // Missing parent directories are not created; the open fails instead.
  EXPECT_FALSE(bad.Open(dir.File("no/such/dir/out.dai").c_str()));
}

}  // namespace
}  // namespace dai
