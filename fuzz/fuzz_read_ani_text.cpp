// The text-to-binary conversion (Ani2Dai, one pass over the text) on
// arbitrary text, against the reference conversion that reads the whole text
// into sections and then encodes them (tests/support/conversion_oracle.h).
//
// Beyond "no crash, no leak": the one-pass conversion and the reference agree
// on the code, the error line and every byte written, under the single-byte
// code page and under code page 932; a failure leaves an existing target
// untouched and no temporary file; the sections the reference reads keep the
// reader's limits; a text that converts converts back (Dai2Ani) into a text
// that reads as the same sections, paths without their drive.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dai/IDai.h"
#include "fuzz_support.h"
#include "index/index_file.h"
#include "index/plain_conversion.h"
#include "index_model.h"
#include "platform/codepage.h"
#include "support/conversion_oracle.h"

namespace {

void CheckSectionLimits(const std::vector<dai_test::OracleSection>& sections) {
  for (const dai_test::OracleSection& s : sections) {
    FUZZ_CHECK(s.name.size() <= 259);
    FUZZ_CHECK(s.name.find(']') == std::string::npos);
    FUZZ_CHECK(s.frames.size() <= 255);
    // A path is a run of non-whitespace text; a NUL in it ends the stored
    // copy, which may then be empty.
    for (const std::string& frame : s.frames) {
      FUZZ_CHECK(frame.empty() || dai_fuzz::IsPlainWord(frame, 259));
    }
  }
}

dai_fuzz::Sections Plain(const std::vector<dai_test::OracleSection>& sections) {
  dai_fuzz::Sections out;
  for (const dai_test::OracleSection& s : sections) out.push_back({s.name, s.frames});
  return out;
}

bool Holds(const std::string& path, const std::string& bytes) {
  std::string kept;
  return dai_fuzz::ReadBytes(path, &kept) && kept == bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dai_fuzz::Workspace& ws = dai_fuzz::Workspace::Get();
  ws.Begin();
  const std::string in = ws.File("in.ani");
  dai_fuzz::WriteBytes(in, data, size);

  // The reference, into a target of the same stem (the stem keys the frame
  // counts).
  const std::string referenceTarget = ws.File("keep.ref");
  dai_fuzz::WriteBytes(referenceTarget, "keep", 4);
  const dai_test::OracleConversion reference =
      dai_test::OracleConvert(in.c_str(), referenceTarget.c_str());
  const dai_test::OracleRead read =
      dai_test::OracleReadText(std::string(reinterpret_cast<const char*>(data), size));
  FUZZ_CHECK(read.code == (reference.setsErrorLine ? reference.code : DAI_OK));
  if (read.code == DAI_OK) {
    CheckSectionLimits(read.sections);
  } else {
    FUZZ_CHECK(read.code == DAI_E_BAD_HEADER || read.code == DAI_E_NO_FRAME_COUNT ||
               read.code == DAI_E_TOO_MANY_FRAMES || read.code == DAI_E_NO_FRAME_LINE);
    FUZZ_CHECK(read.errorLine >= 1);
  }

  // The library's conversion on a file object, then through the manager.
  const std::string target = ws.File("keep.dai");
  dai_fuzz::WriteBytes(target, "keep", 4);
  {
    dai::CIndexFile file;
    const unsigned long code = dai::ReadAniTextAndWriteDai(&file, in.c_str(), target.c_str());
    FUZZ_CHECK(code == reference.code);
    FUZZ_CHECK(file.errorLine == (reference.setsErrorLine ? reference.errorLine : 0));
    FUZZ_CHECK(!file.aniTable && !file.lookupIndex);
  }
  std::string written;
  FUZZ_CHECK(dai_fuzz::ReadBytes(target, &written));
  std::string referenceWritten;
  FUZZ_CHECK(dai_fuzz::ReadBytes(referenceTarget, &referenceWritten));
  FUZZ_CHECK(written == referenceWritten);

  // Under a double-byte code page the byte after a lead byte is neither a
  // separator nor a dot: the two conversions split every path alike there
  // too.
  {
    FUZZ_CHECK(dai::SetCodePageOverride(932));
    const std::string wide = ws.File("wide.dai");
    const std::string wideReference = ws.File("wide.ref");
    const dai_test::OracleConversion expected =
        dai_test::OracleConvert(in.c_str(), wideReference.c_str());
    dai::CIndexFile file;
    FUZZ_CHECK(dai::ReadAniTextAndWriteDai(&file, in.c_str(), wide.c_str()) == expected.code);
    FUZZ_CHECK(file.errorLine == (expected.setsErrorLine ? expected.errorLine : 0));
    dai::SetCodePageOverride(-1);
    std::string a;
    std::string b;
    FUZZ_CHECK(dai_fuzz::Exists(wide) == (expected.code == DAI_OK));
    if (expected.code == DAI_OK) {
      FUZZ_CHECK(dai_fuzz::ReadBytes(wide, &a) && dai_fuzz::ReadBytes(wideReference, &b) && a == b);
    }
  }

  std::unique_ptr<IDai> manager(IDai::CreateNew());
  FUZZ_CHECK(manager != nullptr);
  const std::string managed = ws.File("keep.out");  // the same key
  dai_fuzz::WriteBytes(managed, "keep", 4);
  unsigned long line = 12345;
  const unsigned long code = manager->Ani2Dai(in.c_str(), managed.c_str(), line);
  FUZZ_CHECK(code == reference.code);
  FUZZ_CHECK(line == static_cast<unsigned long>(reference.setsErrorLine ? reference.errorLine : 0));
  FUZZ_CHECK(dai_fuzz::NoTemporaryFiles(ws.dir()));
  if (code != DAI_OK) {
    FUZZ_CHECK(Holds(target, "keep") && Holds(managed, "keep"));
    FUZZ_CHECK(code == DAI_E_GENERAL || code == DAI_E_BAD_HEADER || code == DAI_E_NO_FRAME_COUNT ||
               code == DAI_E_TOO_MANY_FRAMES || code == DAI_E_NO_FRAME_LINE ||
               code == DAI_E_BAD_DIRECTORY || code == DAI_E_BAD_EXTENSION ||
               code == DAI_E_BAD_STEM);
    ws.End();
    return 0;
  }
  FUZZ_CHECK(Holds(managed, written));

  // What was written reads back, and converts back to the same sections.
  {
    dai::CIndexFile binary;
    FUZZ_CHECK(binary.ReadDai(target.c_str()) == DAI_OK);
    FUZZ_CHECK(binary.conversionIndex);
    FUZZ_CHECK(binary.conversionIndex->entries.size() == read.sections.size());
  }
  const std::string back = ws.File("back.ani");
  FUZZ_CHECK(manager->Dai2Ani(target.c_str(), back.c_str(), line) == DAI_OK);
  FUZZ_CHECK(line == 0);
  std::string backText;
  FUZZ_CHECK(dai_fuzz::ReadBytes(back, &backText));
  const dai_test::OracleRead again = dai_test::OracleReadText(backText);
  FUZZ_CHECK(again.code == DAI_OK);
  dai_fuzz::Sections expected = Plain(read.sections);
  for (dai_fuzz::Section& s : expected) {
    for (std::string& frame : s.frames) frame = dai_fuzz::WithoutDrive(frame);
  }
  FUZZ_CHECK(Plain(again.sections) == expected);
  FUZZ_CHECK(dai_fuzz::NoTemporaryFiles(ws.dir()));
  ws.End();
  return 0;
}
