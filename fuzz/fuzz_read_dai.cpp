// The plain binary reader (ReadDai) and the whole binary-to-text conversion
// (Dai2Ani) on arbitrary bytes.
//
// Beyond "no crash, no leak": the reader leaves exactly its conversion index
// after success (an empty one after a wrong version) and nothing after any
// other failure; the text writer leaves an existing target untouched and no
// temporary file when it fails, and clears the object; Dai2Ani gives the same
// code and the same bytes as the two steps run by hand; and when every
// decoded name and path is a plain word, the written text reads back as the
// same sections.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dai/IDai.h"
#include "fuzz_support.h"
#include "index/index_file.h"
#include "index_model.h"
#include "support/conversion_oracle.h"

namespace {

bool IsWriterFailure(unsigned long code) {
  return code == DAI_E_GENERAL || code == DAI_E_BAD_ENTRY_NAME || code == DAI_E_BAD_DIRECTORY ||
         code == DAI_E_BAD_EXTENSION || code == DAI_E_BAD_STEM || code == DAI_E_BUFFER_TOO_SMALL;
}

// True when the text form can carry these sections word for word.
bool Survives(const dai_fuzz::Sections& sections) {
  for (const dai_fuzz::Section& s : sections) {
    if (!dai_fuzz::IsPlainWord(s.name, 259) || s.name.find(']') != std::string::npos) return false;
    for (const std::string& frame : s.frames) {
      if (!dai_fuzz::IsPlainWord(frame, 259)) return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  dai_fuzz::Workspace& ws = dai_fuzz::Workspace::Get();
  ws.Begin();
  const std::string in = ws.File("in.dai");
  dai_fuzz::WriteBytes(in, data, size);

  dai::CIndexFile file;
  const unsigned long readCode = file.ReadDai(in.c_str());
  FUZZ_CHECK(!file.aniTable && !file.lookupIndex);
  FUZZ_CHECK(file.errorLine == 0);
  if (readCode == DAI_OK) {
    FUZZ_CHECK(file.conversionIndex);
    FUZZ_CHECK(std::string(file.stem) == "IN");
    for (const dai::IndexEntry& entry : file.conversionIndex->entries) {
      FUZZ_CHECK(entry.frames.size() == entry.frameCount);
    }
  } else if (readCode == DAI_E_WRONG_VERSION) {
    FUZZ_CHECK(file.conversionIndex);
    FUZZ_CHECK(file.conversionIndex->entries.empty());
  } else {
    FUZZ_CHECK(readCode == DAI_E_GENERAL);
    FUZZ_CHECK(!file.conversionIndex);
  }

  std::string written;
  unsigned long writeCode = readCode;
  const std::string out = ws.File("out.ani");
  if (readCode == DAI_OK) {
    dai_fuzz::Sections decoded;
    const bool decodes = dai_fuzz::DecodeSections(*file.conversionIndex, &decoded);
    writeCode = file.WriteAni(out.c_str());
    FUZZ_CHECK(dai_fuzz::NoTemporaryFiles(ws.dir()));
    if (writeCode == DAI_OK) {
      FUZZ_CHECK(decodes);
      FUZZ_CHECK(file.conversionIndex);
      FUZZ_CHECK(dai_fuzz::ReadBytes(out, &written));
      if (Survives(decoded)) {
        // As the reference reading of the conversion sees it.
        const dai_test::OracleRead text = dai_test::OracleReadText(written);
        FUZZ_CHECK(text.code == DAI_OK);
        dai_fuzz::Sections read;
        for (const dai_test::OracleSection& s : text.sections) read.push_back({s.name, s.frames});
        FUZZ_CHECK(read == decoded);
      }
    } else {
      FUZZ_CHECK(IsWriterFailure(writeCode));
      FUZZ_CHECK(!file.conversionIndex);
      FUZZ_CHECK(!dai_fuzz::Exists(out));
    }
  }

  // The entry point does the same two steps; a failure keeps the target.
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  FUZZ_CHECK(manager != nullptr);
  const std::string target = ws.File("keep.ani");
  dai_fuzz::WriteBytes(target, "keep", 4);
  unsigned long line = 12345;
  const unsigned long code = manager->Dai2Ani(in.c_str(), target.c_str(), line);
  FUZZ_CHECK(line == 0);
  FUZZ_CHECK(code == writeCode);
  FUZZ_CHECK(dai_fuzz::NoTemporaryFiles(ws.dir()));
  std::string kept;
  FUZZ_CHECK(dai_fuzz::ReadBytes(target, &kept));
  FUZZ_CHECK(code == DAI_OK ? kept == written : kept == "keep");
  ws.End();
  return 0;
}
