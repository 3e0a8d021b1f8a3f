// Where daitool writes: never over its own input or the pack it reads, never
// over a special file, through symbolic links to their targets (convert) or
// not at all (inside extract's output directory), without set-ID bits, with
// temporary names that fit wherever the target fits; standard output
// failures, signals and file-size limits end the run with a message and no
// temporary file left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "output_file.h"
#include "platform/atomic_output.h"
#include "support/test_support.h"
#include "tool_harness.h"

#if !defined(_WIN32)
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace dai_tool_test {
namespace {

class Outputs : public ::testing::Test {
 protected:
  void SetUp() override {
    text_ = AniText({{"Walk", {"hero\\w1.bmp", "hero\\w2.bmp"}}});
    WriteFile(dir_.File("a.ani"), text_);
  }
  ToolRun Tool(const std::vector<std::string>& args) { return Daitool(args, dir_.path()); }

  TempDir dir_;
  std::string text_;
};

// The same file under another spelling, as the library would open it.
TEST_F(Outputs, ConvertRefusesItsOwnInput) {
  WriteFile(dir_.File("d/h.ani"), text_);
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"a.ani", "A.ANI"},
      {"d/h.ani", "d\\h.ani"},
      {"a.ani", "./a.ani"},
      {"d/h.ani", "D\\H.Ani"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool({"convert", c.in, c.out, "--to-binary"});
    EXPECT_EQ(run.status, 2) << c.out;
    EXPECT_CONTAINS(run.err, "IN and OUT are the same file");
  }
  EXPECT_EQ(ReadFile(dir_.File("a.ani")), text_);
  EXPECT_EQ(ReadFile(dir_.File("d/h.ani")), text_);
}

// A pack's own files are never extracted over, whatever their member names.
TEST_F(Outputs, ExtractRefusesToOverwriteThePackItReads) {
  WriteFile(dir_.File("stage/p.mpq"), "a member named like the pack");
  WriteFile(dir_.File("stage/p.idx"), "a member named like its index");
  ASSERT_EQ(Tool({"pack", "p.mpq", "-C", "stage", "p.mpq", "p.idx"}).status, 0);
  const std::string data = ReadFile(dir_.File("p.mpq"));
  const std::string index = ReadFile(dir_.File("p.idx"));
  const ToolRun run = Tool({"extract", "p.mpq", "p.mpq", "P.IDX", "-o", "."});
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.err,
                  "this is a file of the pack being read; not overwritten (member "
                  "'p.mpq')");
  EXPECT_CONTAINS(run.err, "(member 'P.IDX')");
  EXPECT_EQ(ReadFile(dir_.File("p.mpq")), data);
  EXPECT_EQ(ReadFile(dir_.File("p.idx")), index);
  EXPECT_EQ(Tool({"verify", "p.mpq"}).status, 0);
}

// Whatever the platform allows as a file name, convert can write: the
// temporary name is never longer than the target's own.
TEST_F(Outputs, LongestFileNameConverts) {
  const std::string name = std::string(251, 'n') + ".inx";  // 255, the usual limit
  const ToolRun run = Tool({"convert", "a.ani", name});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(DirNames(dir_.path()), (std::vector<std::string>{"a.ani", name}));
}

// Two bases that both hold a member path: an error naming both files, unless
// it is the one file named twice.
TEST_F(Outputs, OneMemberPathFromTwoFilesIsAnError) {
  WriteFile(dir_.File("A/ani/hero.ani"), "hero of A");
  WriteFile(dir_.File("B/ani/hero.ani"), "hero of B");
  ToolRun run = Tool({"pack", "p.mpq", "-C", "A", "ani", "-C", "B", "ani"});
  EXPECT_EQ(run.status, 1);
  EXPECT_CONTAINS(run.err, Native("B/ani/hero.ani") +
                               ": error: member 'ani\\hero.ani' is also given as " +
                               Native("A/ani/hero.ani") + ", a different file");
  EXPECT_CONTAINS(run.err, "nothing written");
  EXPECT_FALSE(FileExists(dir_.File("p.mpq")));
  run = Tool({"pack", "p.mpq", "-C", "A", "ani", "-C", "A", "ani/hero.ani"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_CONTAINS(run.out, "p.mpq: 1 member,");
}

#if !defined(_WIN32)
// Existing outputs that are not regular files are left alone, each named for
// what it is; nothing is written beside them.
TEST_F(Outputs, SpecialFilesAreRefused) {
  ASSERT_EQ(mkfifo(dir_.File("fifo.inx").c_str(), 0666), 0);
  ASSERT_EQ(mkfifo(dir_.File("fifo.mpq").c_str(), 0666), 0);
  int s = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string sock = dir_.File("sock.inx");
  ASSERT_LT(sock.size(), sizeof addr.sun_path);
  sock.copy(addr.sun_path, sock.size());
  ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  fs::create_directory(dir_.File("ani"));
  ASSERT_EQ(mkfifo(dir_.File("ani/x.txt").c_str(), 0666), 0);
  WriteFile(dir_.File("stage/ani/x.txt"), "member");
  ASSERT_EQ(Tool({"pack", "p.mpq", "-C", "stage", "ani"}).status, 0);
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  std::vector<Case> cases = {
      {{"convert", "a.ani", "fifo.inx"},
       "fifo.inx: error: the file is a FIFO (named pipe); only a regular file is replaced"},
      {{"convert", "a.ani", "sock.inx"}, "sock.inx: error: the file is a socket"},
      {{"pack", "fifo.mpq", "a.ani"}, "'fifo.mpq' is a FIFO (named pipe)"},
      {{"extract", "p.mpq", "ani\\x.txt", "-o", "."},
       "ani/x.txt: error: the file is a FIFO (named pipe)"},
  };
  // A device node (a copy of /dev/full, made here) needs root.
  if (mknod(dir_.File("full.inx").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0) {
    cases.push_back({{"convert", "a.ani", "full.inx"},
                     "full.inx: error: the file is a character "
                     "device"});
  }
  const std::vector<std::string> before = DirNames(dir_.path());
  for (const Case& c : cases) {
    const ToolRun run = Tool(c.args);
    EXPECT_EQ(run.status, 1) << c.args[1];
    EXPECT_CONTAINS(run.err, c.message);
  }
  EXPECT_EQ(DirNames(dir_.path()), before);
  struct stat st;
  ASSERT_EQ(stat(dir_.File("fifo.inx").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  ASSERT_EQ(stat(dir_.File("ani/x.txt").c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  close(s);
}

// convert through a symbolic link writes the file it names, beside it, and
// the link stays; a replaced file keeps its permissions without set-ID bits.
TEST_F(Outputs, LinksStayLinksAndSetIdBitsGo) {
  fs::create_directory(dir_.File("real"));
  WriteFile(dir_.File("real/target.inx"), "old");
  ASSERT_EQ(chmod(dir_.File("real/target.inx").c_str(), 06750), 0);
  fs::create_symlink("real/target.inx", dir_.File("link.inx"));
  fs::create_symlink("real/missing.inx", dir_.File("dangling.inx"));
  ASSERT_EQ(Tool({"convert", "a.ani", "link.inx"}).status, 0);
  ASSERT_EQ(Tool({"convert", "a.ani", "dangling.inx"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(dir_.File("link.inx")));
  EXPECT_TRUE(fs::is_symlink(dir_.File("dangling.inx")));
  EXPECT_EQ(ReadFile(dir_.File("real/target.inx")).substr(0, 6), "KTFILE");
  EXPECT_EQ(ReadFile(dir_.File("real/missing.inx")).substr(0, 6), "KTFILE");
  EXPECT_EQ(DirNames(dir_.File("real")), (std::vector<std::string>{"missing.inx", "target.inx"}));
  struct stat st;
  ASSERT_EQ(stat(dir_.File("real/target.inx").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0750u);
}

// Inside extract's output directory no symbolic link is followed, to a
// folder, a file or nowhere; a refused member makes no folders.
TEST_F(Outputs, ExtractFollowsNoLinkInsideTheOutputDirectory) {
  WriteFile(dir_.File("stage/ani/hero.ani"), "hero");
  WriteFile(dir_.File("stage/ani/deep/x.ani"), "deep");
  WriteFile(dir_.File("stage/top.txt"), "top");
  WriteFile(dir_.File("stage/gone.txt"), "gone");
  ASSERT_EQ(Tool({"pack", "p.mpq", "-C", "stage", "ani", "top.txt", "gone.txt"}).status, 0);
  fs::create_directories(dir_.File("out"));
  fs::create_directories(dir_.File("elsewhere"));
  WriteFile(dir_.File("secret.txt"), "secret");
  fs::create_symlink("../elsewhere", dir_.File("out/ani"));
  fs::create_symlink("../secret.txt", dir_.File("out/top.txt"));
  fs::create_symlink("../made.txt", dir_.File("out/gone.txt"));
  const struct {
    const char* member;
    const char* message;
  } cases[] = {
      {"ani\\hero.ani", "out/ani: error: the path is a symbolic link"},
      {"ani\\deep\\x.ani", "out/ani: error: the path is a symbolic link"},
      {"top.txt", "out/top.txt: error: the path is a symbolic link"},
      {"gone.txt", "out/gone.txt: error: the path is a symbolic link"},
  };
  for (const auto& c : cases) {
    const ToolRun run = Tool({"extract", "p.mpq", c.member, "-o", "out"});
    EXPECT_EQ(run.status, 1) << c.member;
    EXPECT_CONTAINS(run.err, c.message);
  }
  EXPECT_TRUE(DirNames(dir_.File("elsewhere")).empty());
  EXPECT_EQ(ReadFile(dir_.File("secret.txt")), "secret");
  EXPECT_FALSE(FileExists(dir_.File("made.txt")));
  EXPECT_EQ(DirNames(dir_.File("out")), (std::vector<std::string>{"ani", "gone.txt", "top.txt"}));
}

// A folder or file of the member's path replaced by a link once the path was
// checked (before anything is made) is not followed either: what extract
// checked is not looked up by name again, and nothing lands outside DIR.
struct Swap {
  std::string path;  // replaced by a symbolic link ...
  std::string link;  // ... to this
};

void SwapForLink(void* context) {
  const Swap* swap = static_cast<const Swap*>(context);
  fs::remove_all(swap->path);
  fs::create_symlink(swap->link, swap->path);
}

TEST_F(Outputs, ExtractFollowsNoLinkPlantedAfterTheCheck) {
  fs::create_directories(dir_.File("elsewhere"));
  WriteFile(dir_.File("secret.txt"), "secret");
  const fs::path out = dir_.File("out");
  const struct {
    const char* relative;
    const char* swapped;  // below out
    const char* link;
  } cases[] = {
      {"ani/hero.ani", "ani", "../elsewhere"},           {"ani/deep/x.ani", "ani", "../elsewhere"},
      {"ani/deep/x.ani", "ani/deep", "../../elsewhere"}, {"top.txt", "top.txt", "../secret.txt"},
      {"gone.txt", "gone.txt", "../made.txt"},
  };
  const auto fresh = [&] {
    fs::remove_all(out);
    fs::create_directories(out / "ani" / "deep");
    WriteFile((out / "top.txt").string(), "old top");
  };
  for (const auto& c : cases) {
    fresh();
    Swap swap{(out / c.swapped).string(), c.link};
    daitool::SetAfterCheckHook(SwapForLink, &swap);
    std::string error;
    const bool written = daitool::WriteBelowDirectory(out.string(), c.relative, "member", &error);
    daitool::SetAfterCheckHook(nullptr, nullptr);
    EXPECT_FALSE(written) << c.relative;
    EXPECT_CONTAINS(error, swap.path + ": error: the path is a symbolic link");
    EXPECT_TRUE(DirNames(dir_.File("elsewhere")).empty()) << c.relative;
    EXPECT_EQ(ReadFile(dir_.File("secret.txt")), "secret") << c.relative;
    EXPECT_FALSE(FileExists(dir_.File("made.txt"))) << c.relative;
  }
  // Unswapped, the same members are written where they belong.
  for (const auto& c : cases) {
    fresh();
    std::string error;
    EXPECT_TRUE(daitool::WriteBelowDirectory(out.string(), c.relative, "member", &error))
        << c.relative << ": " << error;
    EXPECT_EQ(ReadFile((out / c.relative).string()), "member");
  }
  EXPECT_TRUE(DirNames(dir_.File("elsewhere")).empty());
}

// pack follows no link out of its base directory unless asked to; a link
// within the base is packed as the file it names.
TEST_F(Outputs, PackRefusesLinksOutOfItsBase) {
  WriteFile(dir_.File("outside/secret.txt"), "secret");
  WriteFile(dir_.File("base/d/real.txt"), "real");
  fs::create_symlink("../../outside/secret.txt", dir_.File("base/d/leak.txt"));
  fs::create_symlink("real.txt", dir_.File("base/d/alias.txt"));
  for (const std::vector<std::string>& paths :
       {std::vector<std::string>{"d"}, std::vector<std::string>{"d/leak.txt"}}) {
    std::vector<std::string> args = {"pack", "p.mpq", "-C", "base"};
    args.insert(args.end(), paths.begin(), paths.end());
    const ToolRun run = Tool(args);
    EXPECT_EQ(run.status, 1) << paths[0];
    EXPECT_CONTAINS(run.err, "leak.txt: a symbolic link to ");
    EXPECT_CONTAINS(run.err, "outside the base directory base; give --follow-links");
    EXPECT_FALSE(FileExists(dir_.File("p.mpq")));
  }
  ToolRun run = Tool({"pack", "p.mpq", "-C", "base", "d/alias.txt", "d/real.txt"});
  EXPECT_EQ(run.status, 0) << run.err;
  run = Tool({"pack", "p.mpq", "-C", "base", "d", "--follow-links"});
  ASSERT_EQ(run.status, 0) << run.err;
  run = Tool({"extract", "p.mpq", "d\\leak.txt", "-o", "-"});
  EXPECT_EQ(run.out, "secret");
}

// A write to standard output that fails is an error, for every command
// that writes there.
TEST_F(Outputs, FailedStandardOutputIsAnError) {
  ASSERT_EQ(Tool({"convert", "a.ani", "a.inx"}).status, 0);
  WriteFile(dir_.File("stage/ani/a.ani"), text_);
  ASSERT_EQ(Tool({"pack", "p.mpq", "-C", "stage", "ani"}).status, 0);
  const std::vector<std::string> commands = {
      "hash abc",
      "list p.mpq",
      "dump a.inx",
      "extract p.mpq ani/a.ani -o -",
      "locate p.mpq ani/a.ani Walk",
  };
  for (const std::string& command : commands) {
    const std::string line =
        "cd '" + dir_.path() + "' && '" DAITOOL_PATH "' " + command + " >/dev/full 2>err.txt";
    const int status = std::system(line.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << command;
    EXPECT_EQ(WEXITSTATUS(status), 1) << command;
    EXPECT_CONTAINS(ReadFile(dir_.File("err.txt")),
                    "daitool: error: cannot write standard output: No space left on device");
  }
}

// Past a file-size limit the write fails with a message instead of the
// signal killing the tool; the old file stays and no temporary is left.
TEST_F(Outputs, FileSizeLimitIsAnError) {
  std::vector<std::pair<std::string, std::vector<std::string>>> sections;
  for (int i = 0; i < 2000; ++i) {
    sections.push_back({"Anim" + std::to_string(i), {"dir" + std::to_string(i) + "\\f.bmp"}});
  }
  WriteFile(dir_.File("big.ani"), AniText(sections));
  WriteFile(dir_.File("big.inx"), "old");
  const std::string line = "cd '" + dir_.path() +
                           "' && ulimit -f 8 && '" DAITOOL_PATH
                           "' convert big.ani big.inx 2>err.txt";
  const int status = std::system(line.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_CONTAINS(ReadFile(dir_.File("err.txt")), "big.inx: error: cannot write the file");
  EXPECT_EQ(ReadFile(dir_.File("big.inx")), "old");
  EXPECT_EQ(DirNames(dir_.path()),
            (std::vector<std::string>{"a.ani", "big.ani", "big.inx", "err.txt"}));
}

// SIGINT or SIGTERM while an output is being written removes its temporary
// file before the process ends by the signal.
TEST_F(Outputs, SignalsRemoveTemporaryFiles) {
  for (int signal : {SIGINT, SIGTERM}) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      daitool::InstallSignalCleanup();
      dai::AtomicOutput out;
      if (!out.Open(dir_.File("out.inx").c_str())) _exit(3);
      out.file()->Write("partial", 7);
      raise(signal);
      _exit(4);  // not reached
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal);
    EXPECT_EQ(DirNames(dir_.path()), (std::vector<std::string>{"a.ani"}));
  }
}
#endif

}  // namespace
}  // namespace dai_tool_test
