// The plain text reader (ReadAniText) and the whole text-to-binary conversion
// (Ani2Dai) on arbitrary text.
//
// Beyond "no crash, no leak": the reader leaves exactly its section list after
// success and nothing after a failure; Ani2Dai fails exactly as the reader
// does (same code, same error line) and otherwise leaves an existing target
// untouched and no temporary file; a text that converts converts back
// (Dai2Ani) into a text that reads as the same sections, paths without their
// drive.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dai/IDai.h"
#include "fuzz_support.h"
#include "index/index_file.h"
#include "index_model.h"

namespace {

void CheckSectionLimits(const dai_fuzz::Sections& sections) {
  for (const dai_fuzz::Section& s : sections) {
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dai_fuzz::Workspace& ws = dai_fuzz::Workspace::Get();
  ws.Begin();
  const std::string in = ws.File("in.ani");
  dai_fuzz::WriteBytes(in, data, size);

  dai_fuzz::Sections read;
  unsigned long readCode;
  std::int32_t readLine;
  {
    dai::CIndexFile file;
    readCode = file.ReadAniText(in.c_str());
    readLine = file.errorLine;
    FUZZ_CHECK(!file.aniTable && !file.lookupIndex && !file.conversionIndex);
    if (readCode == DAI_OK) {
      FUZZ_CHECK(file.sectionList);
      FUZZ_CHECK(readLine == 0);
      read = dai_fuzz::SectionsOf(*file.sectionList);
      CheckSectionLimits(read);
    } else {
      FUZZ_CHECK(!file.sectionList);
      FUZZ_CHECK(readCode == DAI_E_BAD_HEADER || readCode == DAI_E_NO_FRAME_COUNT ||
                 readCode == DAI_E_TOO_MANY_FRAMES || readCode == DAI_E_NO_FRAME_LINE);
      FUZZ_CHECK(readLine >= 1);
    }
    // A second read on the same object gives the same result.
    FUZZ_CHECK(file.ReadAniText(in.c_str()) == readCode);
  }

  std::unique_ptr<IDai> manager(IDai::CreateNew());
  FUZZ_CHECK(manager != nullptr);
  const std::string target = ws.File("keep.dai");
  dai_fuzz::WriteBytes(target, "keep", 4);
  unsigned long line = 12345;
  const unsigned long code = manager->Ani2Dai(in.c_str(), target.c_str(), line);
  FUZZ_CHECK(dai_fuzz::NoTemporaryFiles(ws.dir()));
  if (readCode != DAI_OK) {
    FUZZ_CHECK(code == readCode);
    FUZZ_CHECK(line == static_cast<unsigned long>(readLine));
  } else {
    FUZZ_CHECK(line == 0);
  }
  if (code != DAI_OK) {
    std::string kept;
    FUZZ_CHECK(dai_fuzz::ReadBytes(target, &kept) && kept == "keep");
    FUZZ_CHECK(code == DAI_E_GENERAL || code == DAI_E_BAD_HEADER || code == DAI_E_NO_FRAME_COUNT ||
               code == DAI_E_TOO_MANY_FRAMES || code == DAI_E_NO_FRAME_LINE ||
               code == DAI_E_BAD_DIRECTORY || code == DAI_E_BAD_EXTENSION ||
               code == DAI_E_BAD_STEM);
    ws.End();
    return 0;
  }

  // What was written reads back, and converts back to the same sections.
  {
    dai::CIndexFile binary;
    FUZZ_CHECK(binary.ReadDai(target.c_str()) == DAI_OK);
    FUZZ_CHECK(binary.conversionIndex);
    FUZZ_CHECK(binary.conversionIndex->entries.size() == read.size());
  }
  const std::string back = ws.File("back.ani");
  FUZZ_CHECK(manager->Dai2Ani(target.c_str(), back.c_str(), line) == DAI_OK);
  FUZZ_CHECK(line == 0);
  dai::CIndexFile again;
  FUZZ_CHECK(again.ReadAniText(back.c_str()) == DAI_OK);
  dai_fuzz::Sections expected = read;
  for (dai_fuzz::Section& s : expected) {
    for (std::string& frame : s.frames) frame = dai_fuzz::WithoutDrive(frame);
  }
  FUZZ_CHECK(dai_fuzz::SectionsOf(*again.sectionList) == expected);
  FUZZ_CHECK(dai_fuzz::NoTemporaryFiles(ws.dir()));
  ws.End();
  return 0;
}
