// Replacing a pack: the two files go together or not at all. verify tells a
// data file and an index file from different writes apart, a full disk
// leaves the old pack (and any file extract or convert would replace) as it
// was, and concurrent writers never mix a pair.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "tool_harness.h"

#if defined(__linux__)
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>
#endif

namespace dai_tool_test {
namespace {

class MixedPair : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteFile(dir_.File("a/ani/x.txt"), "member of write A");
    WriteFile(dir_.File("b/ani/x.txt"), "member of write B, same member path");
    WriteFile(dir_.File("c/ani/x.txt"), "member of write C");
    WriteFile(dir_.File("c/ani/y.txt"), "second member of write C");
    // Three writes of the pack hosts open as p.mpq.
    for (const char* source : {"a", "b", "c"}) {
      const std::string out = std::string(source) + "/p.mpq";
      const ToolRun run =
          Daitool({"pack", Native(out), "--name", "p.mpq", "-C", source, "ani"}, dir_.path());
      ASSERT_EQ(run.status, 0) << run.err;
      data_.push_back(ReadFile(dir_.File(out)));
      index_.push_back(ReadFile(dir_.File(std::string(source) + "/p.idx")));
    }
  }
  ToolRun VerifyPair(const std::string& data, const std::string& index) {
    WriteFile(dir_.File("p.mpq"), data);
    WriteFile(dir_.File("p.idx"), index);
    return Daitool({"verify", "p.mpq"}, dir_.path());
  }

  TempDir dir_;
  std::vector<std::string> data_;   // A, B, C
  std::vector<std::string> index_;  // A, B, C
};

TEST_F(MixedPair, VerifyReportsFilesOfDifferentWrites) {
  for (std::size_t i = 0; i < data_.size(); ++i) {
    const ToolRun run = VerifyPair(data_[i], index_[i]);
    EXPECT_EQ(run.status, 0) << run.err;
  }
  // An index file from before the pair check existed: the header of a pack
  // written byte by byte, with the same member.
  RawPack legacy;
  legacy.hostName = "p.mpq";
  legacy.members = {{"ani\\x.txt", "member of write A"}};
  legacy.Build();
  std::string changed = data_[0];
  changed.back() = static_cast<char>(changed.back() ^ 1);
  const struct {
    const char* what;
    std::string data;
    std::string index;
    std::string message;
  } cases[] = {
      {"same count, other write", data_[0], index_[1],
       "p.mpq: offset 14: error: mixed pair: pair check 0x"},
      {"other count", data_[0], index_[2],
       "p.mpq: offset 16: error: mixed pair: the data file was written with 1 member, the index "
       "file lists 2: the two files come from different writes of the pack"},
      {"index without the check", data_[0], legacy.index,
       "p.idx: offset 7: error: mixed pair: the data file carries the pair check and this file "
       "does not"},
      {"data without the check", legacy.data, index_[0],
       "p.mpq: offset 7: error: mixed pair: the index file carries the pair check"},
      {"data changed after writing", changed, index_[0],
       "p.mpq: offset 14: error: the pack's contents do not match the pair check"},
  };
  for (const auto& c : cases) {
    const ToolRun run = VerifyPair(c.data, c.index);
    EXPECT_EQ(run.status, 1) << c.what;
    EXPECT_CONTAINS(run.err, c.message) << c.what;
    EXPECT_EQ(run.out, "") << c.what;
  }
  // A pack written before the check existed is judged as before.
  const ToolRun run = VerifyPair(legacy.data, legacy.index);
  EXPECT_EQ(run.status, 0) << run.err;
}

#if defined(__linux__)
// A 1 MiB file system of its own (root only), filled on request.
class SmallDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
    if (mount("tmpfs", disk_.path().c_str(), "tmpfs", 0, "size=1m") != 0) {
      GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
    }
    mounted_ = true;
  }
  void TearDown() override {
    if (mounted_) umount2(disk_.path().c_str(), MNT_DETACH);
  }
  // Fills the disk with a file "filler" until room bytes are left.
  void LeaveRoom(std::size_t room) {
    struct statvfs fs;
    ASSERT_EQ(statvfs(disk_.path().c_str(), &fs), 0);
    const std::size_t free = static_cast<std::size_t>(fs.f_bavail) * fs.f_frsize;
    ASSERT_GT(free, room);
    WriteFile(disk_.File("filler"), std::string(free - room, 'f'));
  }

  static constexpr std::size_t kPage = 4096;
  TempDir disk_;
  TempDir tree_;
  bool mounted_ = false;
};

// A pack rewritten on a full disk: wherever the space runs out, the old pack
// stays exactly as it was and nothing else is left beside it.
TEST_F(SmallDisk, PackRewriteKeepsTheOldPack) {
  WriteFile(tree_.File("old/ani/x.txt"), "the old pack's only member");
  for (int i = 0; i < 150; ++i) {
    WriteFile(tree_.File("new/ani/m" + std::to_string(i) + ".bin"),
              std::string(2000, static_cast<char>('a' + i % 26)));
  }
  const std::string pack = disk_.File("p.mpq");
  auto packFrom = [&](const char* source) {
    return Daitool({"pack", pack, "-C", tree_.File(source), "ani"});
  };
  ASSERT_EQ(packFrom("new").status, 0);
  const std::size_t newData = ReadFile(pack).size();
  ASSERT_EQ(packFrom("old").status, 0);
  const std::string oldData = ReadFile(pack);
  const std::string oldIndex = ReadFile(disk_.File("p.idx"));

  // Room left for: nothing, part of the data file, the whole data file but
  // not the index file.
  const std::size_t dataPages = (newData + kPage - 1) / kPage * kPage;
  for (std::size_t room : {std::size_t{0}, kPage, dataPages / 2, dataPages}) {
    SCOPED_TRACE(room);
    LeaveRoom(room);
    const ToolRun run = packFrom("new");
    EXPECT_EQ(run.status, 1);
    EXPECT_CONTAINS(run.err, "No space left on device; the pack is unchanged");
    EXPECT_EQ(ReadFile(pack), oldData);
    EXPECT_EQ(ReadFile(disk_.File("p.idx")), oldIndex);
    EXPECT_EQ(DirNames(disk_.path()), (std::vector<std::string>{"filler", "p.idx", "p.mpq"}));
    EXPECT_EQ(Daitool({"verify", pack}).status, 0);
    std::remove(disk_.File("filler").c_str());
  }
}

// extract and convert on a full disk keep an existing file as it was.
TEST_F(SmallDisk, ExtractAndConvertKeepExistingFiles) {
  std::vector<std::pair<std::string, std::vector<std::string>>> sections;
  for (int i = 0; i < 400; ++i) {
    sections.push_back({"Anim" + std::to_string(i), {"dir" + std::to_string(i) + "\\f.bmp"}});
  }
  WriteFile(tree_.File("src/ani/big.ani"), AniText(sections));
  ASSERT_EQ(Daitool({"pack", tree_.File("p.mpq"), "-C", tree_.File("src"), "ani"}).status, 0);
  WriteFile(disk_.File("ani/big.ani"), "old extracted file");
  WriteFile(disk_.File("big.inx"), "old converted file");
  LeaveRoom(0);
  ToolRun run = Daitool({"extract", tree_.File("p.mpq"), "ani\\big.ani", "-o", disk_.path()});
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.err, "No space left on device; an existing file of that name is unchanged");
  run = Daitool({"convert", tree_.File("src/ani/big.ani"), disk_.File("big.inx")});
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.err, "big.inx: error: cannot write the file");
  EXPECT_EQ(ReadFile(disk_.File("ani/big.ani")), "old extracted file");
  EXPECT_EQ(ReadFile(disk_.File("big.inx")), "old converted file");
  EXPECT_EQ(DirNames(disk_.path()), (std::vector<std::string>{"ani", "big.inx", "filler"}));
  EXPECT_EQ(DirNames(disk_.File("ani")), (std::vector<std::string>{"big.ani"}));
}
#endif

#if !defined(_WIN32)
// Two pack runs into one pack at the same moment, again and again: each run
// either writes its whole pack or refuses because the other holds the lock,
// and the pack on disk is always one run's data file with the same run's
// index file.
TEST(ConcurrentWriters, NeverLeaveAMixedPair) {
  TempDir dir;
  WriteFile(dir.File("a/ani/x.txt"), std::string(300000, 'a'));
  WriteFile(dir.File("a/ani/y.txt"), "second member of A");
  WriteFile(dir.File("b/ani/x.txt"), std::string(200000, 'b'));
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    std::string command = "cd '" + dir.path() + "' || exit 1; ";
    for (const char* source : {"a", "b"}) {
      command += "( '" DAITOOL_PATH "' pack p.mpq -C " + std::string(source) + " ani >out-" +
                 source + " 2>err-" + source + "; echo $? >status-" + source + " ) & ";
    }
    command += "wait";
    ASSERT_EQ(std::system(command.c_str()), 0);
    int written = 0;
    for (const char* source : {"a", "b"}) {
      const std::string status = ReadFile(dir.File(std::string("status-") + source));
      if (status == "0\n") {
        ++written;
        continue;
      }
      EXPECT_EQ(status, "1\n");
      EXPECT_CONTAINS(ReadFile(dir.File(std::string("err-") + source)),
                      "another process is writing the pack 'p.mpq' (lock file 'p.mpq.lock')");
    }
    EXPECT_GE(written, 1);
    const ToolRun verify = Daitool({"verify", "p.mpq"}, dir.path());
    EXPECT_EQ(verify.status, 0) << verify.err;
    const ToolRun x = Daitool({"extract", "p.mpq", "ani\\x.txt", "-o", "-"}, dir.path());
    ASSERT_EQ(x.status, 0) << x.err;
    const bool fromA = x.out == ReadFile(dir.File("a/ani/x.txt"));
    EXPECT_TRUE(fromA || x.out == ReadFile(dir.File("b/ani/x.txt")));
    EXPECT_EQ(verify.out, fromA ? "p.mpq: ok, 2 members\n" : "p.mpq: ok, 1 member\n");
    EXPECT_FALSE(FileExists(dir.File("p.mpq.lock")));
  }
}
#endif

}  // namespace
}  // namespace dai_tool_test
