// The tool's memory stays within three times its input plus a constant:
// list and verify of a pack with a million records, dump of a binary and of
// a text index of a few megabytes, and check (and the check pack makes of a
// text index member) of text indexes of several shapes, measured as the peak
// resident size
// of the daitool process (getrusage through wait4), against the same
// commands on a pack of one record or an index of one entry or section.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "hash/name_hash.h"
#include "support/binary_index_bytes.h"
#include "support/test_support.h"
#include "tool_harness.h"

#if defined(__linux__)
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace dai_tool_test {
namespace {

#if defined(__linux__)
// Peak resident size in KiB of daitool args... run in dir (through
// dai_peak_rss, so that the test process's own memory is not counted); -1
// when it did not exit with status.
long PeakKiB(const std::string& dir, const std::vector<std::string>& args, int status = 0) {
  int out[2];
  if (pipe(out) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    if (chdir(dir.c_str()) != 0) _exit(127);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(DAI_PEAK_RSS_PATH));
    argv.push_back(const_cast<char*>(DAITOOL_PATH));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(DAI_PEAK_RSS_PATH, argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string report;
  char buffer[256];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) {
    report.append(buffer, static_cast<std::size_t>(n));
  }
  close(out[0]);
  int waited = 0;
  if (child < 0 || waitpid(child, &waited, 0) != child) return -1;
  if (!WIFEXITED(waited) || WEXITSTATUS(waited) != 0) return -1;
  int exited = -1;
  long kib = -1;
  if (std::sscanf(report.c_str(), "%d %ld", &exited, &kib) != 2 || exited != status) return -1;
  return kib;
}

void WritePackOf(std::size_t members, const std::string& dir) {
  RawPack pack;
  pack.hostName = "p.mpq";
  pack.members.reserve(members);
  // Names of distinct hashes, so the pack verifies.
  std::unordered_set<std::uint32_t> hashes;
  for (std::size_t i = 0; pack.members.size() < members; ++i) {
    const std::string name = "m" + std::to_string(i);
    if (hashes.insert(dai::NameHash(name.c_str())).second) pack.members.push_back({name, ""});
  }
  pack.Build();
  pack.Write(dir + "/p.mpq", dir + "/p.idx");
}

TEST(MemoryBound, ListAndVerifyOfAMillionRecords) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory and redzones are no measure of the tool's own";
#endif
  dai_test::TempDir small;
  dai_test::TempDir big;
  WritePackOf(1, small.path());
  WritePackOf(1000000, big.path());
  const long inputKiB = static_cast<long>(12000000 + 20 + 20) / 1024;
  for (const char* command : {"list", "verify"}) {
    SCOPED_TRACE(command);
    const long base = PeakKiB(small.path(), {command, "p.mpq"});
    const long peak = PeakKiB(big.path(), {command, "p.mpq"});
    ASSERT_GT(base, 0);
    ASSERT_GT(peak, 0);
    // 1 MiB of slack for the allocator's own rounding.
    EXPECT_LE(peak, 3 * inputKiB + base + 1024) << "base " << base << " KiB";
  }
}

// A binary index of entries entries, two frames each, every name distinct
// (stem and two tails), every path decodable.
std::string BinaryIndexOf(std::size_t entries) {
  dai_test::BinaryIndexBytes b("I");
  std::vector<std::string> stems;
  for (int i = 0; i < 1000; ++i) stems.push_back("stem" + std::to_string(i));
  b.Table({"art", "art\\hero"}).Table({".bmp", ".tga"}, true).Table(stems);
  b.EntryCount(static_cast<std::uint32_t>(entries));
  for (std::size_t i = 0; i < entries; ++i) {
    const auto stem = static_cast<std::uint16_t>(i % 1000);
    const char first = static_cast<char>('a' + i / 1000 % 26);
    const char second = static_cast<char>('a' + i / 26000 % 26);
    b.Entry(static_cast<std::uint32_t>(i), stem, first, second,
            {{0, 0, stem, second, first}, {1, 1, stem, first, second}});
  }
  return b.bytes();
}

// Peak of daitool args... on the file name in big against the same on it in
// small, within three times bigBytes plus the small run and 1 MiB of slack
// for the allocator's own rounding.
void ExpectWithinThreeTimes(const std::string& small, const std::string& big, std::size_t bigBytes,
                            const std::vector<std::string>& args, int status = 0) {
  const long base = PeakKiB(small, args, status);
  const long peak = PeakKiB(big, args, status);
  ASSERT_GT(base, 0);
  ASSERT_GT(peak, 0);
  const long inputKiB = static_cast<long>(bigBytes / 1024);
  EXPECT_LE(peak, 3 * inputKiB + base + 1024) << "base " << base << " KiB";
}

TEST(MemoryBound, DumpOfALargeBinaryIndex) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory and redzones are no measure of the tool's own";
#endif
  dai_test::TempDir small;
  dai_test::TempDir big;
  WriteFile(small.path() + "/i.inx", BinaryIndexOf(1));
  const std::string bytes = BinaryIndexOf(200000);
  ASSERT_GT(bytes.size(), 4000000u);
  WriteFile(big.path() + "/i.inx", bytes);
  for (const bool json : {true, false}) {
    SCOPED_TRACE(json ? "--json" : "text");
    std::vector<std::string> args = {"dump", "i.inx"};
    if (json) args.push_back("--json");
    ExpectWithinThreeTimes(small.path(), big.path(), bytes.size(), args);
  }
}

// A text index of sections sections, two frames each, names distinct.
std::string TextIndexOf(std::size_t sections) {
  std::vector<std::pair<std::string, std::vector<std::string>>> all;
  all.reserve(sections);
  for (std::size_t i = 0; i < sections; ++i) {
    const std::string n = std::to_string(i);
    all.push_back({"s" + n,
                   {"art\\d" + std::to_string(i % 50) + "\\f" + n + ".bmp",
                    "art\\d" + std::to_string(i % 50) + "\\g" + n + ".bmp"}});
  }
  return AniText(all);
}

TEST(MemoryBound, DumpOfALargeTextIndex) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory and redzones are no measure of the tool's own";
#endif
  dai_test::TempDir small;
  dai_test::TempDir big;
  WriteFile(small.path() + "/t.ani", TextIndexOf(1));
  const std::string text = TextIndexOf(54000);
  ASSERT_GT(text.size(), 3500000u);
  WriteFile(big.path() + "/t.ani", text);
  for (const bool json : {true, false}) {
    SCOPED_TRACE(json ? "--json" : "text");
    std::vector<std::string> args = {"dump", "t.ani"};
    if (json) args.push_back("--json");
    ExpectWithinThreeTimes(small.path(), big.path(), text.size(), args);
  }
}

// A text index of sections sections with no frames: the most sections that
// a few megabytes hold.
std::string FramelessIndexOf(std::size_t sections) {
  std::string text = "; sections without frames\n";
  for (std::size_t i = 0; i < sections; ++i) {
    text += "[s" + std::to_string(i) + "]\nFrameAmount=0\n";
  }
  return text;
}

// A text index of sections sections whose frame paths all have a drive
// letter: a finding on every frame line, the findings longer than the file.
std::string DriveLettersOf(std::size_t sections) {
  std::string text = "; drive letters everywhere\n";
  for (std::size_t i = 0; i < sections; ++i) {
    const std::string n = std::to_string(i);
    text += "[s" + n + "]\nFrameAmount=2\nFrame0=C:\\art\\f" + n + ".bmp\nFrame1=C:\\art\\g" + n +
            ".bmp\n";
  }
  return text;
}

// sections sections on one line, as only conversion reads them (a pack load
// fails: its frame count is not on a line of its own).
std::string OneLineOf(std::size_t sections) {
  std::string text = "; one line of many sections\n";
  for (std::size_t i = 0; i < sections; ++i) {
    const std::string n = std::to_string(i);
    text += "[s" + n + "] FrameAmount=1 Frame0=f" + n + ".bmp ";
  }
  return text + "\n";
}

// One section and then lines blank lines: the most lines.
std::string BlankLinesOf(std::size_t lines) {
  return "; one section and blank lines\n[A]\nFrameAmount=0\n" + std::string(lines, '\n');
}

TEST(MemoryBound, CheckOfLargeIndexes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "AddressSanitizer's shadow memory and redzones are no measure of the tool's own";
#endif
  struct Case {
    const char* what;
    std::function<std::string(std::size_t)> index;
    std::size_t count;  // for the large input, of about 4 MB
    const char* file;
    std::vector<std::string> args;
    int status;
  };
  const Case cases[] = {
      {"many sections", TextIndexOf, 54000, "t.ani", {"check", "t.ani"}, 0},
      {"many sections, text only",
       TextIndexOf,
       54000,
       "t.ani",
       {"check", "t.ani", "--text-only"},
       0},
      {"sections without frames", FramelessIndexOf, 190000, "t.ani", {"check", "t.ani"}, 0},
      {"blank lines", BlankLinesOf, 4000000, "t.ani", {"check", "t.ani"}, 0},
      {"a finding on every frame line", DriveLettersOf, 55000, "t.ani", {"check", "t.ani"}, 0},
      {"one line of many sections", OneLineOf, 110000, "t.ani", {"check", "t.ani"}, 1},
      // Refused: not a text index.
      {"a binary index", BinaryIndexOf, 200000, "i.inx", {"check", "i.inx"}, 1},
      // pack checks the text index members it packs.
      {"a pack's text index member", TextIndexOf, 54000, "ani/t.ani", {"pack", "p.mpq", "ani"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    dai_test::TempDir small;
    dai_test::TempDir big;
    WriteFile(small.path() + "/" + c.file, c.index(1));
    const std::string bytes = c.index(c.count);
    ASSERT_GT(bytes.size(), 3500000u);
    WriteFile(big.path() + "/" + c.file, bytes);
    ExpectWithinThreeTimes(small.path(), big.path(), bytes.size(), c.args, c.status);
  }
}
#endif

}  // namespace
}  // namespace dai_tool_test
