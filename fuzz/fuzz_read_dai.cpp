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
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "dai/IDai.h"
#include "fuzz_support.h"
#include "index/binary_report.h"
#include "index/index_file.h"
#include "index/tables.h"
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

// Keeps what the report tells of each entry and checks the order of the
// offsets.
class Collect final : public dai::BinaryReadObserver {
 public:
  void Header(const unsigned char*, std::uint32_t) override { Step(8); }
  void TableCount(dai::BinaryTable, std::uint64_t offset, std::uint32_t) override { Step(offset); }
  void String(dai::BinaryTable, std::uint32_t, std::uint64_t offset, std::uint16_t,
              const char*) override {
    Step(offset);
  }
  void EntryCount(std::uint64_t offset, std::uint32_t) override { Step(offset); }
  void FrameCount(std::uint32_t, std::uint64_t offset, std::uint8_t, std::uint8_t count) override {
    Step(offset);
    entries.emplace_back();
    entries.back().frameCount = count;
  }
  void EntryHead(std::uint32_t ordinal, const dai::IndexEntry& head) override {
    FUZZ_CHECK(ordinal + 1 == entries.size() && head.frameCount == entries.back().frameCount);
    entries.back().stemIndex = head.stemIndex;
    entries.back().firstTail = head.firstTail;
    entries.back().secondTail = head.secondTail;
  }
  void Frames(std::uint32_t ordinal, std::uint64_t offset, const dai::FrameRef* refs,
              std::size_t count) override {
    Step(offset);
    FUZZ_CHECK(ordinal + 1 == entries.size() && count == entries.back().frameCount);
    FUZZ_CHECK(entries.back().frames.Append(refs, count));
  }
  void RanOut(dai::BinaryField, dai::BinaryTable, std::uint32_t, std::uint64_t offset) override {
    Step(offset);
    ++ranOut;
  }
  void End(std::uint64_t end) override {
    Step(end);
    ended = true;
  }

  std::vector<dai::IndexEntry> entries;
  int ranOut = 0;
  bool ended = false;

 private:
  // Each call after the first at or after the offset of the one before, and
  // none after the reading ended.
  void Step(std::uint64_t offset) {
    FUZZ_CHECK(ranOut == 0 && !ended);
    FUZZ_CHECK(offset >= last_);
    last_ = offset;
  }
  std::uint64_t last_ = 0;
};

bool SameEntry(const dai::IndexEntry& a, const dai::IndexEntry& b) {
  if (a.frameCount != b.frameCount || a.stemIndex != b.stemIndex || a.firstTail != b.firstTail ||
      a.secondTail != b.secondTail || a.frames.size() != b.frames.size()) {
    return false;
  }
  for (std::size_t k = 0; k < a.frames.size(); ++k) {
    if (std::memcmp(&a.frames[k], &b.frames[k], sizeof(dai::FrameRef)) != 0) return false;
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

  {
    Collect report;
    dai::CompactIndex tables;
    const unsigned long reportCode = dai::ReportDaiBytes(data, size, "in", &tables, &report);
    FUZZ_CHECK(reportCode == readCode);
    FUZZ_CHECK(report.ranOut == (readCode == DAI_E_GENERAL ? 1 : 0));
    FUZZ_CHECK(report.ended == (readCode == DAI_OK));
    if (readCode == DAI_OK) {
      const auto& real = file.conversionIndex->entries;
      FUZZ_CHECK(report.entries.size() == real.size());
      for (std::size_t i = 0; i < real.size(); ++i) {
        FUZZ_CHECK(SameEntry(report.entries[i], real[i]));
      }
      FUZZ_CHECK(tables.stems.Count() == file.conversionIndex->stems.Count());
    }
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
