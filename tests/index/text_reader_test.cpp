#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dai/DaiResult.h"
#include "hash/name_hash.h"
#include "index/index_file.h"
#include "index/name_decode.h"
#include "index/plain_conversion.h"
#include "pack/pack_cache.h"
#include "pack/pack_writer.h"
#include "platform/codepage.h"
#include "platform/fast_path.h"
#include "support/conversion_oracle.h"
#include "support/counting_allocator.h"
#include "support/fault_env.h"
#include "support/fault_loop.h"
#include "support/host_files.h"
#include "support/test_support.h"

namespace dai {
namespace {

constexpr char kMember[] = "ani\\hero.ani";
// errorLine before a reader runs; a reader that must leave it alone keeps it.
constexpr std::int32_t kUntouched = -5;

std::vector<unsigned char> Bytes(const std::string& s) {
  return std::vector<unsigned char>(s.begin(), s.end());
}

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// text with every LF turned into CR LF.
std::string CrLf(const std::string& text) {
  std::string out;
  for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
  return out;
}

// A section as the writer lays it out, with LF line ends.
std::string Section(const std::string& name, const std::vector<std::string>& frames) {
  std::string s = "[" + name + "]\nFrameAmount=" + std::to_string(frames.size()) + "\n";
  for (std::size_t k = 0; k < frames.size(); ++k) {
    s += "Frame" + std::to_string(k) + "=" + frames[k] + "\n";
  }
  return s + "\n";
}

std::vector<std::string> NumberedFrames(int n) {
  std::vector<std::string> frames;
  for (int k = 0; k < n; ++k) frames.push_back("f\\" + std::to_string(k) + ".bmp");
  return frames;
}

std::string Join(const std::vector<std::string>& v) {
  std::string s;
  for (std::size_t i = 0; i < v.size(); ++i) s += (i ? "," : "") + v[i];
  return s;
}

std::string Describe(const FrameList& frames) {
  std::vector<std::string> v;
  for (std::size_t i = 0; i < frames.Count(); ++i) v.push_back(frames.Get(i));
  return Join(v);
}

// The binary index file at path, read back and decoded, as
// "name:frame,frame;name:...".
std::string DescribeBinary(const std::string& path) {
  CIndexFile back;
  EXPECT_EQ(back.ReadDai(path.c_str()), DAI_OK) << path;
  if (!back.conversionIndex) return "";
  const CompactIndex& index = *back.conversionIndex;
  std::string s;
  for (std::size_t i = 0; i < index.entries.size(); ++i) {
    const IndexEntry& entry = index.entries[i];
    char name[260];
    EXPECT_EQ(
        DecodeName(&index, name, sizeof name, entry.stemIndex, entry.firstTail, entry.secondTail),
        DAI_OK);
    std::vector<std::string> frames;
    for (const FrameRef& ref : entry.frames) {
      char framePath[512];
      EXPECT_EQ(DecodeFramePath(&index, ref, framePath, sizeof framePath), DAI_OK);
      frames.push_back(framePath);
    }
    s += (i ? ";" : "") + std::string(name) + ":" + Join(frames);
  }
  return s;
}

// Checks that table holds exactly the sections of expected, written as for
// DescribeBinary; names are looked up by their hash.
void ExpectTable(const AniTable& table, const std::string& expected) {
  std::size_t sections = 0;
  std::stringstream in(expected);
  std::string item;
  while (std::getline(in, item, ';')) {
    if (item.empty()) continue;
    ++sections;
    const std::size_t colon = item.find(':');
    const std::string name = item.substr(0, colon);
    const FrameList* found = table.Find(NameHash(name.c_str()));
    ASSERT_NE(found, nullptr) << "section " << name;
    EXPECT_EQ(Describe(*found), item.substr(colon + 1)) << "section " << name;
  }
  EXPECT_EQ(table.size(), sections);
}

// What a text-to-binary conversion left: its code, the file object's
// errorLine, and the output file (when there is one).
struct Conversion {
  unsigned long code = 0;
  std::int32_t errorLine = 0;
  bool written = false;
  std::string output;
};

bool operator==(const Conversion& a, const Conversion& b) {
  return a.code == b.code && a.errorLine == b.errorLine && a.written == b.written &&
         a.output == b.output;
}

void PrintTo(const Conversion& c, std::ostream* os) {
  *os << "code " << c.code << ", errorLine " << c.errorLine << ", "
      << (c.written ? std::to_string(c.output.size()) + " bytes written" : "nothing written");
}

Conversion Outcome(const CIndexFile& file, unsigned long code, const std::string& out) {
  Conversion c;
  c.code = code;
  c.errorLine = file.errorLine;
  c.written = !out.empty() && dai_test::FileExists(out);
  if (c.written) c.output = dai_test::ReadFile(out);
  return c;
}

// The reference conversion: the whole text read into sections, then encoded.
Conversion ByOracle(const std::string& in, const std::string& out) {
  CIndexFile file;
  const dai_test::OracleConversion o =
      dai_test::OracleConvert(in.c_str(), out.empty() ? nullptr : out.c_str());
  if (o.setsErrorLine) file.errorLine = o.errorLine;
  return Outcome(file, o.code, out);
}

Conversion InOnePass(const std::string& in, const std::string& out) {
  CIndexFile file;
  const unsigned long code =
      ReadAniTextAndWriteDai(&file, in.c_str(), out.empty() ? nullptr : out.c_str());
  return Outcome(file, code, out);
}

class TextReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ResetPackCache();
    dai_test::ResetAllocationFailure();
    dai_test::ResetIoFaults();
    file.errorLine = kUntouched;
  }
  void TearDown() override {
    dai_test::ResetAllocationFailure();
    dai_test::ResetIoFaults();
    testing::ResetPackCache();
  }

  // Writes a fresh pack whose member kMember holds text (followed by the
  // other members) and returns the pack's name.
  std::string WriteTextPack(const std::string& text, const std::vector<PackMember>& others = {}) {
    testing::ResetPackCache();
    std::vector<PackMember> members{{kMember, Bytes(text)}};
    members.insert(members.end(), others.begin(), others.end());
    const std::string pack = dai_test::Backslashed(tmp.File("data.mpq"));
    const PackWriteResult result = WritePack(pack, members);
    EXPECT_TRUE(result.ok) << result.error;
    return pack;
  }
  unsigned long LoadText(const std::string& text) {
    const std::string pack = WriteTextPack(text);
    return file.LoadAni(kMember, pack.c_str());
  }
  std::string WritePlain(const std::string& text, const std::string& name = "plain.ani") {
    const std::string path = tmp.File(name);
    dai_test::WriteFile(path, text);
    return path;
  }
  // Converts text with the library's conversion into tmp's "read.dai";
  // *read (when not null) receives the sections written, as DescribeBinary
  // gives them, on success.
  unsigned long ConvertText(const std::string& text, std::string* read = nullptr) {
    return ConvertFile(WritePlain(text), read);
  }
  unsigned long ConvertFile(const std::string& in, std::string* read = nullptr) {
    const std::string out = tmp.File("read.dai");
    std::remove(out.c_str());
    const unsigned long code = ReadAniTextAndWriteDai(&file, in.c_str(), out.c_str());
    if (read != nullptr) *read = code == DAI_OK ? DescribeBinary(out) : "";
    return code;
  }
  // Converts text with the library's conversion and with the reference, into
  // outputs of one name in two directories (the name keys the frame counts),
  // and expects the same outcome. Returns it.
  Conversion ExpectOnePassAgrees(const std::string& text, const std::string& what) {
    const std::string in = WritePlain(text, "conversion.ani");
    const std::string name = "/hero.dai";
    dai_test::WriteFile(tmp.File("a/keep"), "");
    dai_test::WriteFile(tmp.File("b/keep"), "");
    std::remove((tmp.File("a") + name).c_str());
    std::remove((tmp.File("b") + name).c_str());
    const Conversion expected = ByOracle(in, tmp.File("a") + name);
    EXPECT_EQ(InOnePass(in, tmp.File("b") + name), expected) << what;
    return expected;
  }
  void ExpectCleared() {
    EXPECT_FALSE(file.aniTable);
    EXPECT_FALSE(file.lookupIndex);
    EXPECT_FALSE(file.conversionIndex);
  }

  dai_test::TempDir tmp;
  CIndexFile file;
};

// One text read by both readings: LoadAni, and the conversion of a plain
// file (whose sections are those its output reads back as). A code of 0
// expects errorLine untouched and the contents given (for LoadAni: a
// repeated name shows only its last list); any other code expects errorLine
// as given, and the object cleared when a section of the text failed (the
// encoding's failures, which leave errorLine untouched, keep the index the
// conversion built).
struct BothCase {
  const char* what;
  std::string text;
  unsigned long loadCode;
  std::int32_t loadLine;
  std::string loaded;
  unsigned long readCode;
  std::int32_t readLine;
  std::string read;
};

void PrintTo(const BothCase& c, std::ostream* os) { *os << c.what; }

class BothReadersTest : public TextReaderTest, public ::testing::WithParamInterface<BothCase> {};

TEST_P(BothReadersTest, LoadAni) {
  const BothCase& c = GetParam();
  EXPECT_EQ(LoadText(c.text), c.loadCode);
  if (c.loadCode == DAI_OK) {
    EXPECT_EQ(file.errorLine, kUntouched);
    ASSERT_TRUE(file.aniTable);
    EXPECT_FALSE(file.conversionIndex);
    ExpectTable(*file.aniTable, c.loaded);
  } else {
    EXPECT_EQ(file.errorLine, c.loadLine);
    ExpectCleared();
  }
}

TEST_P(BothReadersTest, PlainFileConversion) {
  const BothCase& c = GetParam();
  file.aniTable = MakeOwned<AniTable>();
  std::string read;
  EXPECT_EQ(ConvertText(c.text, &read), c.readCode);
  EXPECT_FALSE(file.aniTable);
  if (c.readCode == DAI_OK) {
    EXPECT_EQ(file.errorLine, kUntouched);
    ASSERT_TRUE(file.conversionIndex);
    EXPECT_EQ(read, c.read);
  } else {
    EXPECT_EQ(file.errorLine, c.readLine);
    if (c.readLine != kUntouched) ExpectCleared();
  }
}

TEST_P(BothReadersTest, OnePassConversionAgreesWithTheReference) {
  ExpectOnePassAgrees(GetParam().text, GetParam().what);
}

// Members are stored with their first eight bytes scrambled, and the line
// read tests line ends as stored, so every member text below starts with a
// line of at least eight characters.
const std::string kNineLines =
    "[anim_a]|FrameAmount=1|Frame0=a.bmp||; comment|[anim_b]|"
    "FrameAmount=2|Frame0=b.bmp|Frame2=c.bmp|";
std::string Lines(const std::string& text, const std::string& end) {
  std::string out;
  for (char c : text) out += c == '|' ? end : std::string(1, c);
  return out;
}
const std::string kName259 = Repeat('n', 259);
// Paths at the reader's limit whose parts the encoder takes whole.
std::string PathOf(std::size_t n) { return Repeat('p', n - 9) + "\\qqqq.bmp"; }
const std::string kPath259 = PathOf(259);
const std::string kLongNoHeader = Repeat('x', 1023) + "[evil]";

INSTANTIATE_TEST_SUITE_P(
    Cases, BothReadersTest,
    ::testing::Values(
        BothCase{"empty", "", 0, 0, "", 0, 0, ""},
        BothCase{"comments and blank lines", "; a comment line\n\n;another\r\n\r\n\n   \n", 0, 0,
                 "", 0, 0, ""},
        BothCase{"header inside a comment", "; older: [old]\n", 0, 0, "", 7, 3, ""},
        BothCase{"one section", Section("walking", {"a\\w0.bmp", "a\\w1.bmp"}), 0, 0,
                 "walking:a\\w0.bmp,a\\w1.bmp", 0, 0, "walking:a\\w0.bmp,a\\w1.bmp"},
        BothCase{"a repeated name: the later section answers",
                 Section("walking", {"a.bmp", "b.bmp"}) + Section("running", {"r.bmp"}) +
                     Section("walking", {"c.bmp"}),
                 0, 0, "walking:c.bmp;running:r.bmp", 0, 0,
                 "walking:a.bmp,b.bmp;running:r.bmp;walking:c.bmp"},
        BothCase{"FrameAmount=0, then a header",
                 Section("standing", {}) + Section("running", {"r.bmp"}), 0, 0,
                 "standing:;running:r.bmp", 0, 0, "standing:;running:r.bmp"},
        BothCase{"254 frames", Section("walking", NumberedFrames(254)), 0, 0,
                 "walking:" + Join(NumberedFrames(254)), 0, 0,
                 "walking:" + Join(NumberedFrames(254))},
        // Read, but more than an entry of the binary form holds.
        BothCase{"255 frames", Section("walking", NumberedFrames(255)), 0, 0,
                 "walking:" + Join(NumberedFrames(255)), 8, kUntouched, ""},
        BothCase{"256 frames", Section("walking", NumberedFrames(256)), 8, 1, "", 8, 1, ""},
        BothCase{"negative count", "[walking]\nFrameAmount=-1\n", 8, 1, "", 8, 1, ""},
        BothCase{"count beyond 32 bits", "[walking]\nFrameAmount=4294967296\n", 8, 1, "", 8, 1, ""},
        BothCase{"count missing at the end", "[walking]\n", 7, 1, "", 7, 1, ""},
        BothCase{"count keyword in lower case", "[walking]\nframeamount=1\nFrame0=a\n", 7, 1, "", 7,
                 1, ""},
        BothCase{"frames 0, 2, 1", "[walking]\nFrameAmount=3\nFrame0=a\nFrame2=c\nFrame1=b\n", 9, 1,
                 "", 9, 1, ""},
        BothCase{"frame 0 written 00", "[walking]\nFrameAmount=1\nFrame00=a\n", 9, 1, "", 9, 1, ""},
        BothCase{"entry missing at the end", "[walking]\nFrameAmount=2\nFrame0=a\n", 9, 1, "", 9, 1,
                 ""},
        BothCase{"header without ]",
                 Section("walking", {"w.bmp"}) + "ignored line\n[broken\nFrameAmount=0\n", 6, 4, "",
                 6, 4, ""},
        BothCase{"nine lines, LF", Lines(kNineLines, "\n"), 9, 3, "", 9, 4, ""},
        BothCase{"nine lines, CR LF", Lines(kNineLines, "\r\n"), 9, 2, "", 9, 4, ""},
        BothCase{"CR LF throughout", CrLf(Section("walking", {"a.bmp", "b.bmp"})), 0, 0,
                 "walking:a.bmp,b.bmp", 0, 0, "walking:a.bmp,b.bmp"},
        BothCase{"path with a space",
                 "[walking]\nFrameAmount=2\nFrame0=my file.bmp\nFrame1=b.bmp\n", 0, 0,
                 "walking:my,b.bmp", 9, 1, ""},
        BothCase{"last path with a space", "[walking]\nFrameAmount=1\nFrame0=my file.bmp\n", 0, 0,
                 "walking:my", 0, 0, "walking:my"},
        BothCase{"two sections, one name",
                 Section("walking", {"first.bmp"}) + Section("WALKING", {"second.bmp"}), 0, 0,
                 "walking:second.bmp", 0, 0, "walking:first.bmp;WALKING:second.bmp"},
        BothCase{"header preceded by spaces",
                 Section("standing", {}) + "   [running]\nFrameAmount=1\nFrame0=r.bmp\n", 0, 0,
                 "standing:", 0, 0, "standing:;running:r.bmp"},
        BothCase{"header written [ name]", "[ walking]\nFrameAmount=1\nFrame0=w.bmp\n", 0, 0,
                 "walking:w.bmp", 0, 0, ""},
        BothCase{"count on the header's line", "[walking] FrameAmount=1 Frame0=w.bmp\n", 7, 1, "",
                 0, 0, "walking:w.bmp"},
        BothCase{"text after the ] of a header", "[walking]tail\nFrameAmount=0\n", 0, 0,
                 "walking:", 0, 0, "walking:"},
        BothCase{"entry with nothing after =", "[walking]\nFrameAmount=1\nFrame0=\nb.bmp\n", 9, 1,
                 "", 0, 0, "walking:b.bmp"},
        BothCase{"LF empty line inside a section", "[walking]\nFrameAmount=1\n\nFrame0=a.bmp\n", 9,
                 1, "", 0, 0, "walking:a.bmp"},
        BothCase{"CR LF empty line inside a section",
                 "[walking]\r\nFrameAmount=1\r\n\r\nFrame0=a.bmp\r\n", 0, 0, "walking:a.bmp", 0, 0,
                 "walking:a.bmp"},
        BothCase{"comment inside a section", "[walking]\nFrameAmount=1\n;note\nFrame0=a.bmp\n", 0,
                 0, "walking:a.bmp", 9, 1, ""},
        // Limits.
        BothCase{"name of 259 characters", Section(kName259, {"a"}), 0, 0, kName259 + ":a", 0, 0,
                 kName259 + ":a"},
        BothCase{"name of 260 characters", Section(Repeat('n', 260), {"a"}), 6, 1, "", 6, 1, ""},
        BothCase{"path of 259 characters", Section("walking", {kPath259}), 0, 0,
                 "walking:" + kPath259, 0, 0, "walking:" + kPath259},
        BothCase{"path of 260 characters", Section("walking", {PathOf(260)}), 9, 1, "", 9, 1, ""},
        // LoadAni gets a line of more than 1022 characters in pieces; the
        // second piece stands where the count is due.
        BothCase{"header word of 1023 characters",
                 "[walking]" + Repeat('x', 1014) + "\nFrameAmount=0\n", 7, 1, "", 0, 0, "walking:"},
        BothCase{"header word of 1024 characters",
                 "[walking]" + Repeat('x', 1015) + "\nFrameAmount=0\n", 7, 1, "", 7, 1, ""},
        BothCase{"over-long word that is no header", Section("walking", {}) + kLongNoHeader + "\n",
                 0, 0, "walking:", 0, 0, "walking:"}),
    [](const ::testing::TestParamInfo<BothCase>& info) {
      return dai_test::CaseName(info.index, info.param.what);
    });

TEST_F(TextReaderTest, MissingPathGives3AndLeavesErrorLine) {
  file.conversionIndex = MakeOwned<CompactIndex>();
  EXPECT_EQ(file.LoadAni(nullptr, "x.mpq"), DAI_E_MISSING_ARGUMENT);
  ExpectCleared();
  file.aniTable = MakeOwned<AniTable>();
  EXPECT_EQ(ReadAniTextAndWriteDai(&file, nullptr, tmp.File("x.dai").c_str()),
            DAI_E_MISSING_ARGUMENT);
  ExpectCleared();
  EXPECT_EQ(file.errorLine, kUntouched);
  EXPECT_FALSE(dai_test::FileExists(tmp.File("x.dai")));
}

TEST_F(TextReaderTest, UnopenableSourceGives5) {
  const std::string pack = WriteTextPack(Section("walking", {"w.bmp"}));
  EXPECT_EQ(file.LoadAni("ani\\other.ani", pack.c_str()), DAI_E_CANNOT_OPEN);
  EXPECT_EQ(file.LoadAni(kMember, nullptr), DAI_E_CANNOT_OPEN);
  EXPECT_EQ(file.LoadAni(kMember, tmp.File("missing.mpq").c_str()), DAI_E_CANNOT_OPEN);
  EXPECT_EQ(ConvertFile(tmp.File("missing.ani")), DAI_E_CANNOT_OPEN);
  ExpectCleared();
  EXPECT_EQ(file.errorLine, kUntouched);
  EXPECT_FALSE(dai_test::FileExists(tmp.File("read.dai")));
}

TEST_F(TextReaderTest, ReadersStartByClearingTheObject) {
  file.conversionIndex = MakeOwned<CompactIndex>();
  ASSERT_EQ(LoadText(Section("walking", {"w.bmp"})), DAI_OK);
  EXPECT_TRUE(file.aniTable);
  EXPECT_FALSE(file.conversionIndex);

  file.lookupIndex = MakeOwned<CompactIndex>();
  ASSERT_EQ(ConvertText(Section("walking", {"w.bmp"})), DAI_OK);
  EXPECT_TRUE(file.conversionIndex);
  EXPECT_FALSE(file.aniTable);
  EXPECT_FALSE(file.lookupIndex);
}

TEST_F(TextReaderTest, MemberIsStoredScrambledAndReadDescrambled) {
  const std::string text = Section("walking", {"w.bmp"});
  const std::string pack = WriteTextPack(text);
  // The fixture really scrambles: the header is not in the data file as text,
  // while the bytes after the first eight are.
  const std::string stored = dai_test::ReadFile(tmp.File("data.mpq"));
  EXPECT_EQ(stored.find("[walking]"), std::string::npos);
  EXPECT_NE(stored.find(text.substr(8)), std::string::npos);
  ASSERT_EQ(file.LoadAni(kMember, pack.c_str()), DAI_OK);
  ExpectTable(*file.aniTable, "walking:w.bmp");
}

TEST_F(TextReaderTest, LoadAniReadsOnlyItsOwnMember) {
  // The member's last line has no line end; the next member's text must not
  // run into its last path, nor its sections into the table.
  const std::string text = Section("walking", {"w.bmp"}) + "[running]\nFrameAmount=1\nFrame0=r.bmp";
  const std::string pack =
      WriteTextPack(text, {
                              {"ani\\next.ani", Bytes("[standing]\nFrameAmount=1\nFrame0=s.bmp\n")},
                          });
  ASSERT_EQ(file.LoadAni(kMember, pack.c_str()), DAI_OK);
  ExpectTable(*file.aniTable, "walking:w.bmp;running:r.bmp");
  // The member that follows reads as itself from the same pack.
  ASSERT_EQ(file.LoadAni("ani\\next.ani", pack.c_str()), DAI_OK);
  ExpectTable(*file.aniTable, "standing:s.bmp");
}

TEST_F(TextReaderTest, MemberEndingInsideAnEntryFailsThatEntry) {
  const std::string text = "[walking]\nFrameAmount=1\nFrame0=";
  const std::string pack = WriteTextPack(text, {{"ani\\next.ani", Bytes("w.bmp\n")}});
  EXPECT_EQ(file.LoadAni(kMember, pack.c_str()), DAI_E_NO_FRAME_LINE);
  EXPECT_EQ(file.errorLine, 1);
  ExpectCleared();
}

TEST_F(TextReaderTest, PlainFileLastWordWithoutLineEnd) {
  std::string read;
  EXPECT_EQ(ConvertText("[walking] FrameAmount=1 Frame0=w.bmp", &read), DAI_OK);
  EXPECT_EQ(read, "walking:w.bmp");
}

TEST_F(TextReaderTest, PlainFilePathMayHoldSpacesAndBackslashes) {
  const std::string path = WritePlain(Section("walking", {"w.bmp"}), "my dir/my file.ani");
  std::string read;
  ASSERT_EQ(ConvertFile(dai_test::Backslashed(path), &read), DAI_OK);
  EXPECT_EQ(read, "walking:w.bmp");
}

TEST_F(TextReaderTest, PlainFileReadFailureGives5AndShortReadsAreCompleted) {
  const std::string path = WritePlain(Section("walking", {"w.bmp"}));
  const std::string out = tmp.File("read.dai");
  dai_test::FailReadAt(1, dai_test::IoFault::kShort);
  ASSERT_EQ(ReadAniTextAndWriteDai(&file, path.c_str(), out.c_str()), DAI_OK);
  EXPECT_TRUE(dai_test::IoFaultReached());
  dai_test::ResetIoFaults();
  EXPECT_EQ(DescribeBinary(out), "walking:w.bmp");

  std::remove(out.c_str());
  dai_test::FailReadAt(1, dai_test::IoFault::kFail);
  EXPECT_EQ(ReadAniTextAndWriteDai(&file, path.c_str(), out.c_str()), DAI_E_CANNOT_OPEN);
  EXPECT_TRUE(dai_test::IoFaultReached());
  EXPECT_EQ(file.errorLine, kUntouched);
  ExpectCleared();
  EXPECT_FALSE(dai_test::FileExists(out));
}

TEST_F(TextReaderTest, PlainFileIsClosedOnEveryReturn) {
  // An open file keeps its File object on the allocation seam (and, on
  // Windows, cannot be removed).
  const long long before = dai_test::LiveBytes();
  const std::string path = WritePlain("[walking]\nFrameAmount=1\nFrame0=\n");
  EXPECT_EQ(ConvertFile(path), DAI_E_NO_FRAME_LINE);
  EXPECT_EQ(dai_test::LiveBytes(), before);
  EXPECT_TRUE(dai_test::RemoveHostFile(path.c_str()));
  dai_test::WriteFile(path, Section("walking", {"w.bmp"}));
  EXPECT_EQ(ConvertFile(path), DAI_OK);
  file.Clear();
  EXPECT_EQ(dai_test::LiveBytes(), before);
  EXPECT_TRUE(dai_test::RemoveHostFile(path.c_str()));
}

// Every allocation of LoadAni, made to fail in turn until a run completes:
// each failing run returns 2 with the object cleared and released, and the
// same call then succeeds.
TEST_F(TextReaderTest, LoadAniAllocationFailures) {
  const std::string pack = WriteTextPack(
      "[walking]\nFrameAmount=2\nFrame0=w0.bmp\nFrame1=w1.bmp\n[running]\nFrameAmount=1\n"
      "Frame0=r0.bmp\n");
  // The pack is opened twice beforehand (the second open makes its member
  // table), so the runs below exercise the reader's own allocations.
  ASSERT_EQ(file.LoadAni(kMember, pack.c_str()), DAI_OK);
  ASSERT_EQ(file.LoadAni(kMember, pack.c_str()), DAI_OK);
  file.Clear();
  const long long before = dai_test::LiveBytes();
  const long failed = dai_test::ForEachFault(
      dai_test::Fault::kAllocation, [&] { file.errorLine = kUntouched; },
      [&] { return file.LoadAni(kMember, pack.c_str()); },
      [&](bool reached, unsigned long code) {
        if (!reached) {
          ASSERT_EQ(code, DAI_OK);
          return;
        }
        ASSERT_EQ(code, DAI_E_GENERAL);
        EXPECT_FALSE(file.aniTable);
        EXPECT_EQ(dai_test::LiveBytes(), before);
        // Untouched before the scan; once it has begun, the count of the
        // failing section's header (the second section's header is line 2).
        EXPECT_TRUE(file.errorLine == kUntouched || file.errorLine == 1 || file.errorLine == 2)
            << file.errorLine;
      });
  EXPECT_GT(failed, 2);  // the table, a list and a path at least
  ASSERT_TRUE(file.aniTable);
  ExpectTable(*file.aniTable, "walking:w0.bmp,w1.bmp;running:r0.bmp");
}

const std::string kTwoSections =
    "[walking]\nFrameAmount=2\nFrame0=w0.bmp\nFrame1=w1.bmp\n[running]\nFrameAmount=1\n"
    "Frame0=r0.bmp\n";

// A 0x1A byte ends the text of a plain file wherever it stands: nothing
// after it is read.
TEST_F(TextReaderTest, PlainFileEndsAtTheEndOfTextMark) {
  struct Case {
    const char* what;
    std::string text;
    unsigned long code;
    std::int32_t errorLine;
    std::string read;
  };
  const Case cases[] = {
      {"before a broken header", Section("walk", {"a\\b01.bmp"}) + "\x1A[broken\n", 0, kUntouched,
       "walk:a\\b01.bmp"},
      {"inside a path",
       "[walk]\nFrameAmount=1\nFrame0=a\\b0\x1A"
       "1.bmp\n",
       0, kUntouched, "walk:a\\b0"},
      {"inside an entry", "[walk]\nFrameAmount=1\nFra\x1Ame0=a.bmp\n", 9, 1, ""},
      {"inside a count",
       "[walk]\nFrameAmount=\x1A"
       "1\n",
       7, 1, ""},
      {"first", "\x1A[walk]\nFrameAmount=1\nFrame0=a.bmp\n", 0, kUntouched, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    file.errorLine = kUntouched;
    std::string read;
    EXPECT_EQ(ConvertText(c.text, &read), c.code);
    EXPECT_EQ(file.errorLine, c.errorLine);
    EXPECT_EQ(read, c.read);
  }
}

// Sections whose frames bring n distinct extensions.
std::string ManyExtensions(int n) {
  std::string text;
  std::vector<std::string> frames;
  for (int i = 0; i < n; ++i) {
    frames.push_back("art\\walk.e" + std::to_string(i));
    if (frames.size() == 200 || i == n - 1) {
      text += Section("walk" + std::to_string(i), frames);
      frames.clear();
    }
  }
  return text;
}

// Three hundred sections named with 259 characters, in CR LF lines, their
// frames spread over a few directories and stems.
std::string ManyLongSections() {
  std::string text;
  for (int i = 0; i < 300; ++i) {
    std::vector<std::string> frames;
    for (int k = 0; k < i % 7; ++k) {
      frames.push_back("art\\set" + std::to_string(i % 5) + "\\take" + std::to_string(i % 11) +
                       "_" + std::to_string(k) + (k % 2 ? ".bmp" : ".tga"));
    }
    text += Section(Repeat('n', 256) + std::to_string(100 + i), frames);
  }
  return CrLf(text);
}

// The conversion in one pass and the reference (read whole, then written),
// on texts made to fail in either step, or in both (a failed read then
// counts, and an output that cannot be made counts before a failure of the
// encoding).
TEST_F(TextReaderTest, OnePassConversionKeepsTheOrderOfFailures) {
  const std::string many = Section("many", std::vector<std::string>(255, "a\\b01.bmp"));
  // A path as the reader takes it (at most 259 characters) that the encoder
  // refuses: its file name is empty.
  const std::string unnamed = Section("deep", {"a\\b01.bmp", "a\\b\\"});
  struct Case {
    const char* what;
    std::string text;
    bool outputMissing;  // the output's directory does not exist
    long code = -1;      // the code both give, where the case pins it
  };
  const Case cases[] = {
      {"255 frames", Section("walk", {"a\\b01.bmp"}) + many, false, DAI_E_TOO_MANY_FRAMES},
      {"255 frames, then a header without ]", many + "[broken\n", false, DAI_E_BAD_HEADER},
      {"no file name, then a wrong frame number",
       unnamed + "[next]\nFrameAmount=2\nFrame0=a.bmp\nFrame2=b.bmp\n", false},
      {"no file name, no output directory", unnamed, true},
      {"no file name", unnamed, false, DAI_E_BAD_STEM},
      {"an empty name", Section("", {"a\\b01.bmp"}), false, DAI_E_BAD_STEM},
      {"fine, no output directory", Section("walk", {"a\\b01.bmp"}), true},
      {"empty", "", false},
      // Paths as long as the one before whose start differs and holds a
      // space: the path ends there (the rest is an ignored word, each being
      // the last of its section), of lengths on both sides of 32.
      {"a space early in a path as long as the one before",
       Section("a", {"abcdefghijkl\\walk0000.bmp", "abXde ghijkl\\walk0001.bmp"}) +
           Section("b", {"abcdefghijklmnopqrstuv\\walk0000.bmp",
                         "abXdefghijklmno qrstuv\\walk0001.bmp"}) +
           Section("c", {"abcdefghijklmnopqrstuvwxyz0123\\walk0000.bmp",
                         "abXdefghijklmnopqrs uvwxyz0123\\walk0001.bmp"}),
       false},
      // Stems of two characters and of one, which the stem table does not
      // hold, between stems it does, in paths of one length.
      {"short stems",
       Section("short",
               {"longdirectory\\x1.bmp", "longdirectory\\x2.bmp", "longdirectory\\walk.bmp",
                "longdirectoryy\\a.bmp", "longdirectoryy\\b.bmp", "longdirectory\\wa1.bmp",
                "longdirectory\\wa2.bmp", "longdirectory\\ab.tga"}),
       false},
      {"a space late in a path as long as the one before",
       Section("walk", {"abcdefghijkl\\walk0000.bmp", "abcdefghijkl\\walk0 01.bmp"}), false},
      // The 0x1A byte ends the text: a broken header after it is never
      // read, and a path it stands in ends there.
      {"the end-of-text mark before a broken header",
       Section("walk", {"a\\b01.bmp"}) + "\x1A[broken\n", false, DAI_OK},
      {"the end-of-text mark inside a path",
       "[walk]\nFrameAmount=1\nFrame0=a\\b0\x1A"
       "1.bmp\n",
       false},
      {"the end-of-text mark inside an entry", "[walk]\nFrameAmount=1\nFra\x1Ame0=a.bmp\n", false},
      {"many sections with long names, CR LF", ManyLongSections(), false, DAI_OK},
      // Parts of a path longer than the 255 characters the splitter keeps,
      // each with the code of its table; and one extension too many.
      {"a directory of 256 characters", Section("d", {Repeat('d', 255) + "\\a.b"}), false,
       DAI_E_BAD_DIRECTORY},
      {"an extension of 256 characters", Section("e", {"a." + Repeat('e', 255)}), false,
       DAI_E_BAD_EXTENSION},
      {"a stem of 256 characters", Section("s", {Repeat('s', 256) + ".b"}), false, DAI_E_BAD_STEM},
      {"a stem of 255 characters", Section("s", {Repeat('s', 255) + ".b"}), false, DAI_OK},
      {"256 extensions", ManyExtensions(256), false, DAI_E_BAD_EXTENSION},
      {"255 extensions", ManyExtensions(255), false, DAI_OK},
  };
  for (const Case& c : cases) {
    const std::string in = WritePlain(c.text, "order.ani");
    if (c.outputMissing) {
      const Conversion expected = ByOracle(in, tmp.File("none/hero.dai"));
      EXPECT_EQ(expected.code, DAI_E_CANNOT_OPEN) << c.what;
      EXPECT_EQ(InOnePass(in, tmp.File("none/hero.dai")), expected) << c.what;
    } else {
      const Conversion outcome = ExpectOnePassAgrees(c.text, c.what);
      if (c.code >= 0) {
        EXPECT_EQ(outcome.code, static_cast<unsigned long>(c.code)) << c.what;
      }
    }
    // Without an output path the text is read all the same.
    EXPECT_EQ(InOnePass(in, ""), ByOracle(in, "")) << c.what << ", no output path";
  }
  CIndexFile none;
  none.errorLine = kUntouched;
  EXPECT_EQ(ReadAniTextAndWriteDai(&none, nullptr, tmp.File("x.dai").c_str()),
            DAI_E_MISSING_ARGUMENT);
  EXPECT_EQ(none.errorLine, kUntouched);
  EXPECT_FALSE(dai_test::FileExists(tmp.File("x.dai")));
}

// Texts made of sections whose frame paths are mostly like the one before
// (a character or two changed, often one that decides how a path splits:
// a separator, a dot, a colon, a byte that may start a double-byte
// character), laid out with every kind of whitespace, now and then with a
// NUL in a path, an entry in error or a word that is no header.
class OnePassConversionTest : public TextReaderTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    TextReaderTest::SetUp();
    ASSERT_TRUE(SetCodePageOverride(GetParam()));
  }
  void TearDown() override {
    SetCodePageOverride(-1);
    TextReaderTest::TearDown();
  }
};

TEST_P(OnePassConversionTest, AgreesWithTheReferenceOnVariedTexts) {
  static const char kSpecial[] = ".\\/:\x81\xE0\xA5_";
  static const char* const kSpaces[] = {"\n", "\r\n", " ", "\t", "\n\n", "\r", "\n \n"};
  static const char* const kDirs[] = {
      "art\\hero\\walk\\", "C:\\art\\", "a/b.c/", "", "\\:x\\", "data\\actors\\actor017\\attack\\",
      "\x81\\x\\"};
  static const char* const kExts[] = {".bmp", ".tga", "", ".", ".b.c"};
  std::size_t written = 0;
  for (std::uint32_t seed = 1; seed <= 80; ++seed) {
    std::mt19937 random(seed);
    auto below = [&random](std::size_t n) { return n == 0 ? 0 : random() % n; };
    auto space = [&] { return std::string(below(4) == 0 ? kSpaces[below(7)] : "\n"); };
    // Now and then a text holds an entry in error or a path with a NUL.
    const bool entryInError = below(6) == 0;
    const bool nul = below(6) == 0;
    const bool destructive = below(3) == 0;  // changes often enough to leave a file name empty
    std::string text;
    const std::size_t sections = 1 + below(12);
    for (std::size_t s = 0; s < sections; ++s) {
      if (below(6) == 0) text += "junk" + space();
      const std::size_t frames = below(60);
      text += "[sec" + std::to_string(below(20)) + "]" + space() +
              "FrameAmount=" + std::to_string(frames) + space();
      const std::string dir = kDirs[below(7)] + std::string(below(3) == 0 ? below(40) : 0, 'd');
      const std::string stem = "walk_" + std::string(1, "abc"[below(3)]) + "0000";
      const std::string ext = kExts[below(5)];
      for (std::size_t k = 0; k < frames; ++k) {
        // The frame number in the stem, then now and then one character
        // changed to one that may decide the split.
        std::string path = dir + stem + ext;
        const std::size_t digits = dir.size() + stem.size();
        path[digits - 1] = static_cast<char>('0' + k % 10);
        path[digits - 2] = static_cast<char>('0' + k / 10 % 10);
        if (below(destructive ? 4 : 12) == 0) {
          path[path.size() - 1 - below(std::min<std::size_t>(path.size(), 20))] =
              kSpecial[below(sizeof kSpecial - 1)];
        }
        if (nul && below(30) == 0) path.insert(path.size() - below(4), 1, '\0');
        const std::size_t number = entryInError && below(100) == 0 ? k + 1 : k;
        text += "Frame" + std::to_string(number) + "=" + path + space();
      }
      if (below(4) == 0) text += "stray ";  // after the last entry: no header
    }
    if (below(5) == 0) text.pop_back();  // no line end after the last word
    if (ExpectOnePassAgrees(text, "seed " + std::to_string(seed)).code == DAI_OK) ++written;
  }
  EXPECT_GT(written, 30u);  // many texts convert, so their outputs compare
}

INSTANTIATE_TEST_SUITE_P(CodePages, OnePassConversionTest, ::testing::Values(0, 932),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return "CodePage" + std::to_string(info.param);
                         });

// The shortcuts of the conversion run, and as often as their inputs ask for:
// a frame that differs from the one before only in its stem's tails is
// taken in the scan that finds its end, and one whose directory changed
// into another of the same shape takes the split before. A shortcut that
// always declined would leave every output above as it is.
TEST_F(TextReaderTest, OnePassConversionTakesItsShortcuts) {
  if (!kCountsFastPaths) GTEST_SKIP() << "fast paths are counted in builds without NDEBUG";
  std::string text = "[walk]\nFrameAmount=40\n";
  for (int k = 0; k < 40; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "Frame%d=art\\hero\\walk\\walk%04d.bmp\n", k, k);
    text += line;
  }
  text += "[run]\nFrameAmount=10\n";
  for (int k = 0; k < 10; ++k) {
    char line[64];
    std::snprintf(line, sizeof line, "Frame%d=art\\hero\\runs%d\\walk%04d.bmp\n", k, k, k);
    text += line;
  }
  const std::size_t like = FastPathCount(FastPath::kFrameLikePrevious);
  const std::size_t split = FastPathCount(FastPath::kSplitOfPathBefore);
  const Conversion c = InOnePass(WritePlain(text), tmp.File("out.dai"));
  ASSERT_EQ(c.code, DAI_OK);
  // walk0001 to walk0039, then every frame of run but the first (whose path
  // is one character shorter) in the scan as well; run1 to run9 with the
  // split of the frame before.
  EXPECT_EQ(FastPathCount(FastPath::kFrameLikePrevious) - like, 39u + 9u);
  EXPECT_EQ(FastPathCount(FastPath::kSplitOfPathBefore) - split, 9u);
}

// Every allocation of the conversion in one pass failing in turn: 2 (the
// text is fine, so errorLine stays 0), no output, nothing left allocated.
TEST_F(TextReaderTest, OnePassConversionAllocationFailures) {
  const std::string in = WritePlain(kTwoSections);
  const std::string out = tmp.File("hero.dai");
  const long long before = dai_test::LiveBytes();
  CIndexFile converting;  // as a fresh one for every run: empty, errorLine 0
  const long reached = dai_test::ForEachFault(
      dai_test::Fault::kAllocation,
      [&] {
        converting.Clear();
        converting.errorLine = 0;
      },
      [&] { return ReadAniTextAndWriteDai(&converting, in.c_str(), out.c_str()); },
      [&](bool reached, unsigned long code) {
        if (!reached) {
          EXPECT_EQ(code, DAI_OK);
          return;
        }
        ASSERT_EQ(code, DAI_E_GENERAL);
        EXPECT_EQ(converting.errorLine, 0);
        EXPECT_FALSE(dai_test::FileExists(out));
        converting.Clear();
        EXPECT_EQ(dai_test::LiveBytes(), before);
      });
  EXPECT_GT(reached, 4);  // the file, the text, the index and its tables at least
  EXPECT_EQ(InOnePass(in, out), ByOracle(in, out));
}

// Many distinct directories and stems (a new one every second frame, as in
// a large conversion input), and beyond what the directory table holds: the
// tables are sized ahead once the pace is known, which changes nothing.
TEST_F(TextReaderTest, OnePassConversionOfManyDistinctStrings) {
  struct Case {
    std::size_t frames;
    bool distinctStems;  // else one stem throughout: the directories run out first
    unsigned long code;
  };
  const Case cases[] = {{6000, true, DAI_OK}, {2 * 65536, false, DAI_E_BAD_DIRECTORY}};
  for (const Case& c : cases) {
    std::string text;
    for (std::size_t i = 0; i < c.frames; ++i) {
      if (i % 200 == 0) {
        const std::size_t n = std::min<std::size_t>(200, c.frames - i);
        text += "[take" + std::to_string(i / 200) + "]\nFrameAmount=" + std::to_string(n) + "\n";
      }
      const std::size_t clip = i / 2;
      char path[160];
      std::snprintf(path, sizeof path, "clips\\set%03zu\\clip%06zu\\c%06zu_%02zu.bmp", clip / 1000,
                    clip, c.distinctStems ? clip : 0, i % 2);
      text += "Frame" + std::to_string(i % 200) + "=" + path + "\n";
    }
    const Conversion outcome = ExpectOnePassAgrees(text, std::to_string(c.frames) + " frames");
    EXPECT_EQ(outcome.code, c.code);
  }
}

// Once the first frames are read, the frame records' block is sized for the
// frames the rest of the text will hold at the same pace. Texts whose pace
// changes after that point (many more frames later, or none at all) make the
// block grow past the estimate, or stay larger than needed; neither may
// change a frame. Read back through the binary reader and written as text
// again, each gives back the text it came from, which is laid out as the
// text writer lays it out.
TEST_F(TextReaderTest, OnePassConversionKeepsEveryFrameWhateverThePace) {
  struct Case {
    const char* what;
    std::size_t sections;
    std::size_t (*frames)(std::size_t section);  // frames of section i
  };
  const Case cases[] = {
      {"an even pace", 300, [](std::size_t) -> std::size_t { return 40; }},
      // 2,100 frames in single-frame sections, then 250 a section: ten
      // times the frames of the estimate, so the block grows again and again.
      {"a pace that rises", 2300, [](std::size_t i) -> std::size_t { return i < 2100 ? 1 : 250; }},
      {"a pace that falls", 400, [](std::size_t i) -> std::size_t { return i < 10 ? 250 : 1; }},
  };
  for (const Case& c : cases) {
    std::string text;
    for (std::size_t i = 0; i < c.sections; ++i) {
      const std::size_t frames = c.frames(i);
      text += "[sec" + std::to_string(i) + "]\nFrameAmount=" + std::to_string(frames) + "\n";
      for (std::size_t k = 0; k < frames; ++k) {
        char path[96];
        std::snprintf(path, sizeof path, "art\\set%03zu\\walk_%zu_%03zu.bmp", i % 97, i % 13, k);
        text += "Frame" + std::to_string(k) + "=" + path + "\n";
      }
      text += "\n";
    }
    const std::string in = WritePlain(text, "paced.ani");
    const std::string binary = tmp.File("paced.dai");
    CIndexFile converting;
    ASSERT_EQ(ReadAniTextAndWriteDai(&converting, in.c_str(), binary.c_str()), DAI_OK) << c.what;
    CIndexFile back;
    ASSERT_EQ(back.ReadDai(binary.c_str()), DAI_OK) << c.what;
    const std::string again = tmp.File("again.ani");
    ASSERT_EQ(back.WriteAni(again.c_str()), DAI_OK) << c.what;
    EXPECT_TRUE(dai_test::ReadFile(again) == text) << c.what;
  }
}

// Header words as the word scan holds them: cut at a NUL, the name taken
// from the first 260 characters after '[' and the word from its first 1023.
TEST_F(TextReaderTest, PlainFileHeaderWordsWithNulsAndAtTheLimits) {
  using std::string;
  struct Case {
    const char* what;
    string header;
    unsigned long code;
    std::int32_t errorLine;
    string read;
  };
  const string frames = "\nFrameAmount=1\nFrame0=a.bmp\n";
  const Case cases[] = {
      {"a NUL inside the name", string("[wa\0lk]", 7), 6, 1, ""},
      {"a NUL after the ]", string("[walk]\0x", 8), 0, 0, "walk:a.bmp"},
      {"a NUL right after the [", string("[\0walk]", 7), 0, 0, ""},
      {"a lone [", "[", 0, 0, ""},
      {"the ] as character 260 of the name", "[" + string(259, 'n') + "]", 0, 0,
       string(259, 'n') + ":a.bmp"},
      {"the ] as character 261", "[" + string(260, 'n') + "]", 6, 1, ""},
      {"a word of 1023 characters", "[w]" + string(1020, 'x'), 0, 0, "w:a.bmp"},
      {"a word of 1024 characters", "[w]" + string(1021, 'x'), 7, 1, ""},
      {"its 1024th character a NUL", "[w]" + string(1020, 'x') + string(1, '\0'), 7, 1, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const string text = c.header + frames;
    file.errorLine = kUntouched;
    std::string read;
    EXPECT_EQ(ConvertText(text, &read), c.code);
    if (c.code == DAI_OK) {
      EXPECT_EQ(read, c.read);
    } else {
      EXPECT_EQ(file.errorLine, c.errorLine);
    }
    ExpectOnePassAgrees(text, c.what);
  }
}

}  // namespace
}  // namespace dai
