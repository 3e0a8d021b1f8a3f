// I/O-fault injection through the file layer: every read call of the readers
// and the pack opener, and every write call of the writers, fails or comes up
// short in turn. A reader either gives exactly what it gives without the
// fault, or fails with 5 (cannot read) and leaves its object empty; a
// writer fails with 5, leaves an existing target exactly as it was and no
// temporary file behind; the pack opener gives null and then opens the member
// on the next call.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "dai/IDai.h"
#include "index/index_file.h"
#include "index/plain_conversion.h"
#include "index/writer_output.h"
#include "pack/member_read.h"
#include "pack/pack_cache.h"
#include "pack/pack_writer.h"
#include "robustness_support.h"
#include "support/counting_allocator.h"
#include "support/fault_env.h"

namespace dai_robustness {
namespace {

struct Reader {
  const char* what;
  std::function<unsigned long(dai::CIndexFile&)> read;
};

class IoFault : public RobustnessTest, public ::testing::WithParamInterface<bool> {
 protected:
  bool Short() const { return GetParam(); }

  std::vector<Reader> Readers() {
    const std::string pack = WriteSamplePack();
    const std::string text = WriteSampleText();
    const std::string binary = WriteSampleBinary();
    const std::string converted = Path("read.dai");
    return {
        {"LoadAni", [=](dai::CIndexFile& f) { return f.Load(kTextMember, pack.c_str()); }},
        {"LoadInx", [=](dai::CIndexFile& f) { return f.Load(kBinaryMember, pack.c_str()); }},
        // The conversion of a plain text file reads it whole before it writes.
        {"Ani2Dai's reading",
         [=](dai::CIndexFile& f) {
           return dai::ReadAniTextAndWriteDai(&f, text.c_str(), converted.c_str());
         }},
        {"ReadDai", [=](dai::CIndexFile& f) { return f.ReadDai(binary.c_str()); }},
    };
  }
};

std::string FaultName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Short" : "Failing";
}

TEST_P(IoFault, ReadersGiveTheWholeFileOrACleanFailure) {
  const std::string other = WriteSampleBinary("other");
  for (const Reader& r : Readers()) {
    SCOPED_TRACE(r.what);
    std::string reference;
    {
      dai::CIndexFile file;
      ASSERT_EQ(r.read(file), DAI_OK);
      reference = Snapshot(file);
      dai::testing::ResetPackCache();
    }
    std::unique_ptr<dai::CIndexFile> file;
    const long faults = ForEachFault(
        IoFaultOn(false, Short()),
        [&] {
          dai::testing::ResetPackCache();
          file.reset(new (std::nothrow) dai::CIndexFile());
          ASSERT_EQ(file->ReadDai(other.c_str()), DAI_OK);  // to be cleared
        },
        [&] { return r.read(*file); },
        [&](bool faulted, unsigned long code) {
          if (code == DAI_OK) {
            EXPECT_EQ(Snapshot(*file), reference) << "a fault went unnoticed";
          } else {
            EXPECT_TRUE(faulted);
            EXPECT_EQ(code, DAI_E_CANNOT_OPEN);
            EXPECT_EQ(Snapshot(*file), "");
          }
          // The same read then succeeds.
          ASSERT_EQ(r.read(*file), DAI_OK);
          EXPECT_EQ(Snapshot(*file), reference);
        });
    EXPECT_GE(faults, 1);
  }
}

TEST_P(IoFault, OpenMemberGivesNullThenOpens) {
  const std::string pack = WriteSamplePack();
  std::uint32_t expectedSize = 0;
  std::int64_t expectedStart = 0;
  ASSERT_NE(dai::OpenMember(kBinaryMember, pack.c_str(), &expectedSize), nullptr);
  expectedStart = dai::OpenMember(kBinaryMember, pack.c_str(), &expectedSize)->Tell();
  // The pack not yet open, opened once (the next open makes its member
  // table), and opened twice (the table answers).
  for (int opened : {0, 1, 2}) {
    SCOPED_TRACE(::testing::Message() << "pack opened " << opened << " times before");
    std::uint32_t size = 0;
    dai::File* stream = nullptr;
    const long faults = ForEachFault(
        IoFaultOn(false, Short()),
        [&] {
          dai::testing::ResetPackCache();
          for (int i = 0; i < opened; ++i) {
            std::uint32_t otherSize = 0;
            ASSERT_NE(dai::OpenMember("other\\last.bin", pack.c_str(), &otherSize), nullptr);
          }
          size = 0xABCD;
        },
        [&] {
          stream = dai::OpenMember(kBinaryMember, pack.c_str(), &size);
          return stream != nullptr ? DAI_OK : DAI_E_CANNOT_OPEN;
        },
        [&](bool faulted, unsigned long code) {
          if (code != DAI_OK) {
            EXPECT_TRUE(faulted);
            EXPECT_EQ(size, 0xABCDu);
            stream = dai::OpenMember(kBinaryMember, pack.c_str(), &size);
          }
          ASSERT_NE(stream, nullptr);
          EXPECT_EQ(size, expectedSize);
          EXPECT_EQ(stream->Tell(), expectedStart);
          unsigned char magic[8];
          ASSERT_EQ(dai::ReadMember(magic, 1, 8, stream, static_cast<std::uint32_t>(expectedStart),
                                    size, true),
                    8u);
          EXPECT_EQ(std::memcmp(magic, "KTFILE\0\0", 8), 0);
        });
    // The first open reads the two headers and the records, the second the
    // records; once the member table is made, an open reads nothing, so no
    // fault can reach it.
    if (opened == 2) {
      EXPECT_EQ(faults, 0);
    } else {
      EXPECT_GE(faults, opened == 0 ? 3 : 1);
    }
  }
}

struct Writer {
  const char* what;
  std::function<void(dai::CIndexFile&)> prepare;  // reads what is written
  std::function<unsigned long(dai::CIndexFile&, const std::string&)> write;
  const char* target;
};

// The sample and enough further sections that both forms of the index span
// several of the blocks the writers store at once: the faults then hit the
// first block, blocks after stored ones, the last part and the close.
TEST_P(IoFault, WritersFailWithFiveAndKeepTheTarget) {
  std::string large(kSampleText);
  for (int i = 0; i < 3000; ++i) {
    large += "\n[s" + std::to_string(i) + "]\nFrameAmount=10\n";
    for (int j = 0; j < 10; ++j) {
      large += "Frame" + std::to_string(j) + "=art\\d" + std::to_string(i % 40) + "\\w" +
               std::to_string(i % 97) + "f" + std::to_string(j) + ".bmp\n";
    }
  }
  const std::string text = Path("large.ani");
  dai_test::WriteFile(text, large);
  const std::string binary = Path("out.dai");
  {
    std::unique_ptr<IDai> converter(IDai::CreateNew());
    unsigned long line = 0;
    ASSERT_EQ(converter->Ani2Dai(text.c_str(), binary.c_str(), line), DAI_OK);
    ASSERT_GT(dai_test::ReadFile(binary).size(), 3 * dai::kWriterBlockSize);
  }
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  const std::vector<Writer> writers = {
      {"WriteAni", [&](dai::CIndexFile& f) { ASSERT_EQ(f.ReadDai(binary.c_str()), DAI_OK); },
       [](dai::CIndexFile& f, const std::string& out) { return f.WriteAni(out.c_str()); },
       "out.ani"},
      {"Ani2Dai", [](dai::CIndexFile&) {},
       [&](dai::CIndexFile&, const std::string& out) {
         unsigned long line = 7;
         const unsigned long code = manager->Ani2Dai(text.c_str(), out.c_str(), line);
         EXPECT_EQ(line, 0u);
         return code;
       },
       "out.dai"},
      {"Dai2Ani", [](dai::CIndexFile&) {},
       [&](dai::CIndexFile&, const std::string& out) {
         unsigned long line = 7;
         const unsigned long code = manager->Dai2Ani(binary.c_str(), out.c_str(), line);
         EXPECT_EQ(line, 0u);
         return code;
       },
       "out.ani"},
  };
  for (const Writer& w : writers) {
    SCOPED_TRACE(w.what);
    const std::string target = Path(w.target);
    std::string reference;
    {
      dai::CIndexFile file;
      w.prepare(file);
      ASSERT_EQ(w.write(file, target), DAI_OK);
      reference = dai_test::ReadFile(target);
    }
    for (bool exists : {true, false}) {
      SCOPED_TRACE(exists ? "target exists" : "no target");
      std::unique_ptr<dai::CIndexFile> file;
      const long faults = ForEachFault(
          IoFaultOn(true, Short()),
          [&] {
            if (exists) {
              dai_test::WriteFile(target, "keep");
            } else {
              std::remove(target.c_str());
            }
            file.reset(new (std::nothrow) dai::CIndexFile());
            w.prepare(*file);
          },
          [&] { return w.write(*file, target); },
          [&](bool faulted, unsigned long code) {
            EXPECT_TRUE(TemporaryFiles().empty());
            // A fault may hit a call that writes nothing of the output (the
            // close of the file read); then the output must be whole.
            if (code == DAI_OK) {
              EXPECT_EQ(dai_test::ReadFile(target), reference) << "a fault went unnoticed";
            } else {
              EXPECT_TRUE(faulted);
              EXPECT_EQ(code, DAI_E_CANNOT_OPEN);
              if (exists) {
                EXPECT_EQ(dai_test::ReadFile(target), "keep");
              } else {
                EXPECT_FALSE(dai_test::FileExists(target));
              }
            }
          });
      EXPECT_GE(faults, 5);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(FailingAndShort, IoFault, ::testing::Bool(), FaultName);

// The member line read tells a line it could not read from the end of the
// member's text: lines with a NUL byte, a piece of an over-long line and a
// last line without a line end are lines; a failed or short read is not.
TEST_F(RobustnessTest, MemberLineReadTellsAFailedReadFromTheEnd) {
  using namespace std::string_literals;
  const std::string text =
      "first line here\nab\0cd\n"s + std::string(1500, 'x') + "\n\0tail\nlast"s;
  const std::string pack = Path("lines.mpq");
  ASSERT_TRUE(
      dai::WritePack(pack, {{"m.txt", std::vector<unsigned char>(text.begin(), text.end())}}).ok);
  const auto readAll = [&](std::vector<std::string>* lines) {
    std::uint32_t size = 0;
    dai::File* stream = dai::OpenMember("m.txt", pack.c_str(), &size);
    EXPECT_NE(stream, nullptr);
    if (stream == nullptr) return true;
    const std::uint32_t start = static_cast<std::uint32_t>(stream->Tell());
    char line[dai::kMemberLineBuffer];
    bool failed = false;
    for (int n = 0; n < 20; ++n) {
      const char* got = dai::ReadMemberLine(line, stream, start, size, true, &failed);
      if (got[0] == '\0') break;
      lines->push_back(got);
    }
    return failed;
  };
  std::vector<std::string> lines;
  EXPECT_FALSE(readAll(&lines));
  // The NUL-led line ends the text, as the end of the member does.
  EXPECT_EQ(lines, (std::vector<std::string>{"first line here\n", "ab", std::string(1022, 'x'),
                                             std::string(478, 'x') + "\n"}));
  // The open itself makes three reads: the two headers and the one record.
  // A short line read only shows on a line longer than half the limit.
  struct Case {
    dai_test::IoFault fault;
    long line;  // the line read that suffers it, from 1
    bool fails;
    std::size_t linesBefore;
  };
  const Case cases[] = {
      {dai_test::IoFault::kFail, 1, true, 0},   {dai_test::IoFault::kFail, 2, true, 1},
      {dai_test::IoFault::kFail, 3, true, 2},   {dai_test::IoFault::kFail, 5, true, 4},
      {dai_test::IoFault::kShort, 1, false, 4}, {dai_test::IoFault::kShort, 3, true, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line read " + std::to_string(c.line));
    dai::testing::ResetPackCache();
    lines.clear();
    dai_test::FailReadAt(3 + c.line, c.fault);
    EXPECT_EQ(readAll(&lines), c.fails);
    dai_test::ResetIoFaults();
    EXPECT_EQ(lines.size(), c.linesBefore);
  }
}

}  // namespace
}  // namespace dai_robustness
