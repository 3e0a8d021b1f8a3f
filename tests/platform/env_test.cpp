// The file-system seam: every file operation of the library goes through the
// installed Env, shown on an in-memory file system, and the host Env is the
// default.
#include "platform/env.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dai/DaiResult.h"
#include "platform/atomic_output.h"
#include "support/host_files.h"
#include "support/memory_env.h"

namespace dai {
namespace {

using dai_test::MemoryEnv;
using dai_test::RemoveHostFile;
using dai_test::ScopedEnv;

std::string ReadAll(const char* hostPath) {
  std::unique_ptr<File> f(File::Open(hostPath, File::Mode::kRead));
  if (!f) return "<cannot open>";
  std::string out;
  char buf[3];
  std::size_t n;
  while ((n = f->Read(buf, sizeof buf)) > 0) out.append(buf, n);
  return out;
}

TEST(Env, InstallReturnsThePreviousAndNullRestoresTheDefault) {
  MemoryEnv memory;
  Env* before = Env::Install(&memory);
  EXPECT_EQ(Env::Current(), &memory);
  EXPECT_EQ(Env::Install(nullptr), &memory);
  EXPECT_EQ(Env::Current(), Env::Default());
  Env::Install(before);
  EXPECT_EQ(Env::Current(), before);
}

TEST(Env, OpenAndRemoveGoThroughTheInstalledEnv) {
  MemoryEnv memory;
  memory.files["dir/a.ani"] = "line one\nline two";
  ScopedEnv scoped(&memory);

  EXPECT_EQ(ReadAll("dir\\a.ani"), "line one\nline two");
  unsigned long why = 0;
  EXPECT_EQ(File::Open("dir\\missing", File::Mode::kRead, &why), nullptr);
  EXPECT_EQ(why, static_cast<unsigned long>(DAI_E_CANNOT_OPEN));
  why = 0;
  EXPECT_EQ(File::Open(nullptr, File::Mode::kRead, &why), nullptr);
  EXPECT_EQ(why, static_cast<unsigned long>(DAI_E_CANNOT_OPEN));

  {
    std::unique_ptr<File> w(File::Open("dir\\b.dai", File::Mode::kWrite));
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->Write("xyz", 3));
    EXPECT_TRUE(w->Close());
  }
  EXPECT_EQ(memory.files["dir/b.dai"], "xyz");

  EXPECT_TRUE(RemoveHostFile("dir\\a.ani"));
  EXPECT_EQ(memory.files.count("dir/a.ani"), 0u);
  EXPECT_FALSE(RemoveHostFile("dir\\a.ani"));
}

// AtomicOutput: the target appears only on Commit, in one move; Abort and a
// failed move leave the target as it was and no temporary file behind.
TEST(Env, AtomicOutputReplacesThroughTheEnv) {
  MemoryEnv memory;
  memory.files["out/x.dai"] = "old";
  ScopedEnv scoped(&memory);

  {
    AtomicOutput out;
    ASSERT_TRUE(out.Open("out\\x.dai"));
    ASSERT_TRUE(out.file()->Write("new", 3));
    EXPECT_EQ(memory.files.size(), 2u);  // the target and the temporary file
    EXPECT_EQ(memory.files["out/x.dai"], "old");
    ASSERT_TRUE(out.Commit());
  }
  EXPECT_EQ(memory.files.size(), 1u);
  EXPECT_EQ(memory.files["out/x.dai"], "new");

  {
    AtomicOutput out;
    ASSERT_TRUE(out.Open("out\\x.dai"));
    ASSERT_TRUE(out.file()->Write("lost", 4));
  }  // destroyed without Commit
  EXPECT_EQ(memory.files.size(), 1u);
  EXPECT_EQ(memory.files["out/x.dai"], "new");

  memory.failReplace = true;
  {
    AtomicOutput out;
    ASSERT_TRUE(out.Open("out\\x.dai"));
    ASSERT_TRUE(out.file()->Write("lost", 4));
    EXPECT_FALSE(out.Commit());
  }
  EXPECT_EQ(memory.files.size(), 1u);
  EXPECT_EQ(memory.files["out/x.dai"], "new");

  memory.readOnly.insert("out/x.dai");
  AtomicOutput refused;
  unsigned long why = 0;
  EXPECT_FALSE(refused.Open("out\\x.dai", &why));
  EXPECT_EQ(why, static_cast<unsigned long>(DAI_E_CANNOT_OPEN));
  EXPECT_EQ(memory.files.size(), 1u);
}

}  // namespace
}  // namespace dai
