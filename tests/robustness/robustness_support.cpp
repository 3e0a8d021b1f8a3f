/*
 * Builds the sample index files and pack that the robustness tests run on, and turns frame sets
 * and loaded index objects into plain values they can compare. One text constant is the source: it
 * is written out as text, converted to binary through Ani2Dai, and both forms go into the pack.
 * The fault settings, pack cache and code page override are shared by the whole process, so the
 * fixture resets them both before and after each test.
 */
#include "robustness_support.h"

#include <filesystem>
#include <memory>

#include "pack/pack_cache.h"
#include "pack/pack_writer.h"
#include "platform/codepage.h"
#include "support/counting_allocator.h"
#include "support/fault_env.h"
#include "support/lookup_entries.h"

namespace dai_robustness {

const char kSampleText[] =
    "; the hero's animations\r\n"
    "[Walk]\r\nFrameAmount=3\r\nFrame0=hero\\walk0001.bmp\r\nFrame1=hero\\walk0002.bmp\r\n"
    "Frame2=hero/walk0003.bmp\r\n\r\n"
    "[Run]\r\nFrameAmount=2\r\nFrame0=C:\\art\\run01.tga\r\nFrame1=hero\\walk0001.bmp\r\n\r\n"
    "[a]\r\nFrameAmount=1\r\nFrame0=x\r\n\r\n"
    "[bc]\r\nFrameAmount=0\r\n\r\n"
    "[Idle]\r\nFrameAmount=1\r\nFrame0=ab.c\r\n";

const char kTextMember[] = "anim\\walker.ani";
const char kBinaryMember[] = "anim\\hero.inx";

// Kept by hand in step with kSampleText, in the same section and frame order. The two lists differ
// only for Run, where "C:\art\run01.tga" loses its "C:" in the binary form; the forward slash in
// "hero/walk0003.bmp" stays in both.
const std::vector<Expected>& SampleSections() {
  static const std::vector<Expected> sections = {
      {"Walk",
       {"hero\\walk0001.bmp", "hero\\walk0002.bmp", "hero/walk0003.bmp"},
       {"hero\\walk0001.bmp", "hero\\walk0002.bmp", "hero/walk0003.bmp"}},
      {"Run",
       {"C:\\art\\run01.tga", "hero\\walk0001.bmp"},
       {"\\art\\run01.tga", "hero\\walk0001.bmp"}},
      {"a", {"x"}, {"x"}},
      {"bc", {}, {}},
      {"Idle", {"ab.c"}, {"ab.c"}},
  };
  return sections;
}

RobustnessTest::RobustnessTest() { ResetAll(); }

// dir_ is destroyed only after this body, so the pack cache is emptied while the test's directory
// object still exists.
RobustnessTest::~RobustnessTest() { ResetAll(); }

void RobustnessTest::ResetAll() {
  // Faults are disarmed first, so that none left armed by a test can hit the resets that follow.
  dai_test::ResetAllocationFailure();
  dai_test::ResetIoFaults();
  dai::testing::ResetPackCache();
  dai::SetCodePageOverride(-1);
}

std::string RobustnessTest::WriteSampleText(const std::string& name) {
  const std::string path = Path(name + ".ani");
  dai_test::WriteFile(path, kSampleText);
  return path;
}

// The source gets its own name, so WriteSampleBinary("x") writes x-source.ani and x.dai and leaves
// an x.ani alone. A failed conversion is recorded, but the path is still returned.
std::string RobustnessTest::WriteSampleBinary(const std::string& name) {
  const std::string text = WriteSampleText(name + "-source");
  const std::string path = Path(name + ".dai");
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  unsigned long line = 0;
  EXPECT_EQ(manager->Ani2Dai(text.c_str(), path.c_str(), line), DAI_OK);
  return path;
}

std::string RobustnessTest::WriteSamplePack() {
  const std::string binary = WriteSampleBinary("hero");
  const std::string text(kSampleText);
  const std::string bytes = dai_test::ReadFile(binary);
  const std::string pack = Path("sample.mpq");
  const dai::PackWriteResult result = dai::WritePack(
      pack, {dai::PackMember{"other\\first.bin", {1, 2, 3, 4, 5, 6, 7, 8, 9}},
             dai::PackMember{kTextMember, std::vector<unsigned char>(text.begin(), text.end())},
             dai::PackMember{kBinaryMember, std::vector<unsigned char>(bytes.begin(), bytes.end())},
             dai::PackMember{"other\\last.bin", {9, 8, 7}}});
  EXPECT_TRUE(result.ok) << result.error;
  return pack;
}

// A directory that cannot be opened sets ec and gives an empty list instead of an exception.
std::vector<std::string> RobustnessTest::TemporaryFiles() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir_.path(), ec)) {
    const std::string name = entry.path().filename().string();
    // The atomic output's temporary files begin with ".dt" for targets of six
    // characters or more, as all these tests' are.
    if (name.rfind(".dt", 0) == 0) names.push_back(name);
  }
  return names;
}

std::vector<std::string> FramesOf(IFrameSet* set) {
  std::vector<std::string> frames;
  for (unsigned long i = 0; i < set->GetFrameAmount(); ++i) {
    const char* frame = set->GetFrameByIndex(static_cast<int>(i));
    // A std::string must not be built from null; the placeholder also keeps later frames at their
    // own index.
    frames.emplace_back(frame != nullptr ? frame : "(null)");
  }
  return frames;
}

namespace {

// The bar after each string keeps the boundaries visible: "ab", "c" gives [ab|c|], while "a", "bc"
// gives [a|bc|].
void Put(std::string* out, const dai::StringTable& table) {
  *out += "[";
  for (std::size_t i = 0; i < table.Count(); ++i) {
    *out += std::string(table.Get(i)) + "|";
  }
  *out += "]";
}

// Tail characters are printed as numbers from 0 to 255, so a zero tail shows as 0 and byte 0xE4 as
// 228, whether or not char is signed.
void Put(std::string* out, const dai::IndexEntry& entry) {
  *out += "(" + std::to_string(entry.frameCount) + " " + std::to_string(entry.stemIndex) + " " +
          std::to_string(static_cast<unsigned char>(entry.firstTail)) + " " +
          std::to_string(static_cast<unsigned char>(entry.secondTail));
  for (const dai::FrameRef& r : entry.frames) {
    *out += " " + std::to_string(r.directoryIndex) + "/" + std::to_string(r.extensionIndex) + "/" +
            std::to_string(r.stemIndex) + "/" +
            std::to_string(static_cast<unsigned char>(r.firstTail)) + "/" +
            std::to_string(static_cast<unsigned char>(r.secondTail));
  }
  *out += ")";
}

// The string tables are printed too because entries hold only indices into them: equal indices
// mean equal paths only if the tables match.
void Put(std::string* out, const dai::CompactIndex& compact) {
  Put(out, compact.directories);
  Put(out, compact.extensions);
  Put(out, compact.stems);
  for (const dai::LookupEntry& entry : compact.lookup) {
    *out += std::to_string(entry.hash) + ":";
    Put(out, dai_test::ToIndexEntry(compact.lookup, entry));
  }
  for (const dai::IndexEntry& entry : compact.entries) Put(out, entry);
}

}  // namespace

// Each table present is labelled even when it has no entries, so one left behind by a failed read
// gives "aniTable{}" and not "".
std::string Snapshot(const dai::CIndexFile& file) {
  std::string out;
  if (file.aniTable) {
    out += "aniTable{";
    for (const auto& entry : *file.aniTable) {
      out += std::to_string(entry.hash) + ":";
      for (std::size_t i = 0; i < entry.frames.Count(); ++i) {
        out += std::string(entry.frames.Get(i)) + "|";
      }
      out += ";";
    }
    out += "}";
  }
  if (file.lookupIndex) {
    out += "lookupIndex{";
    Put(&out, *file.lookupIndex);
    out += "}";
  }
  if (file.conversionIndex) {
    out += "conversionIndex{";
    Put(&out, *file.conversionIndex);
    out += "}";
  }
  return out;
}

}  // namespace dai_robustness
