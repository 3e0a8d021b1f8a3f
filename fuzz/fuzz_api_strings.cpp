// The exported operations with fuzzed strings: paths, animation names and
// pack names of any length and content, in every combination, against a
// manager that holds real files.
//
// Input: byte 0 holds flags, the rest is cut at NUL bytes into a path, a
// name, a pack name and a file name for the conversions.
//   bit 0  load from the real pack instead of the fuzzed pack name
//   bit 1  asInx for Load
//   bit 2  the path is taken relative to the real pack's directory
// Files are only ever read under the scratch directory (".." is defused) and
// written there under a name without separators.
//
// Beyond "no crash": every code is one the operation can return; the
// manager's count moves only as Load and UnLoad say; a file that loaded is
// found by Locate under the same path and gone after UnLoad of it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/manager.h"
#include "dai/IDai.h"
#include "dai/IFrameSet.h"
#include "fuzz_support.h"
#include "index/index_file.h"
#include "index/plain_conversion.h"
#include "pack_fixture.h"

namespace {

// A path under the scratch directory that cannot leave it.
std::string Inside(const dai_fuzz::Workspace& ws, std::string path) {
  for (std::size_t i = path.find(".."); i != std::string::npos; i = path.find("..", i)) {
    path.replace(i, 2, "__");
  }
  return ws.dir() + "/" + path;
}

bool OneOf(unsigned long code, std::initializer_list<unsigned long> codes) {
  for (unsigned long c : codes) {
    if (c == code) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  dai_fuzz::Workspace& ws = dai_fuzz::Workspace::Get();
  ws.Begin();
  const unsigned flags = data[0];
  std::vector<std::string> parts(4);
  std::size_t part = 0;
  for (std::size_t i = 1; i < size && part < parts.size(); ++i) {
    if (data[i] == 0) {
      ++part;
    } else {
      parts[part].push_back(static_cast<char>(data[i]));
    }
  }
  const std::string realPack = ws.File("p.mpq");
  const std::string text = "; sample members\n[Walk]\nFrameAmount=1\nFrame0=w.bmp\n";
  dai_fuzz::WriteMemberPack(realPack, "anim\\hero.ani",
                            reinterpret_cast<const std::uint8_t*>(text.data()), text.size(),
                            std::string());
  const std::string path = (flags & 4) ? Inside(ws, parts[0]) : parts[0];
  const std::string pack = (flags & 1) ? realPack : Inside(ws, parts[2]);
  const std::string& name = parts[1];

  std::unique_ptr<IDai> manager(IDai::CreateNew());
  std::unique_ptr<IFrameSet> set(IFrameSet::CreateNew());
  FUZZ_CHECK(manager != nullptr && set != nullptr);
  auto* cdai = static_cast<dai::CDai*>(manager.get());
  FUZZ_CHECK(manager->Load("anim/hero.ani", 0, realPack.c_str()) == DAI_OK);

  const unsigned long load = manager->Load(path.c_str(), (flags & 2) ? 1 : 0, pack.c_str());
  FUZZ_CHECK(OneOf(
      load, {DAI_OK, DAI_E_GENERAL, DAI_E_UNSUPPORTED_KIND, DAI_E_CANNOT_OPEN, DAI_E_BAD_HEADER,
             DAI_E_NO_FRAME_COUNT, DAI_E_TOO_MANY_FRAMES, DAI_E_NO_FRAME_LINE, DAI_E_WRONG_VERSION,
             DAI_E_BAD_STEM, DAI_E_BUFFER_TOO_SMALL}));
  const std::size_t loaded = cdai->LoadedCount();
  FUZZ_CHECK(loaded == 1 || (load == DAI_OK && loaded == 2));

  const unsigned long locate = manager->Locate(path.c_str(), name.c_str(), set.get());
  FUZZ_CHECK(OneOf(locate, {DAI_OK, DAI_E_GENERAL, DAI_E_BAD_DIRECTORY, DAI_E_BAD_EXTENSION,
                            DAI_E_BAD_STEM, DAI_E_BUFFER_TOO_SMALL, DAI_E_NOT_FOUND}));
  if (load == DAI_OK && locate == DAI_E_NOT_FOUND) {
    // Found the file (loaded now or before), not the section: the set is empty.
    FUZZ_CHECK(set->GetFrameAmount() == 0);
  }
  FUZZ_CHECK(manager->Locate(path.c_str(), nullptr, set.get()) == DAI_E_GENERAL);
  // The real file answers for the fuzzed name: its one section, or nothing.
  const unsigned long hero = manager->Locate("anim\\hero.ani", name.c_str(), set.get());
  FUZZ_CHECK(hero == DAI_OK || hero == DAI_E_NOT_FOUND);
  if (hero == DAI_OK) {
    FUZZ_CHECK(set->GetFrameAmount() == 1 && std::string(set->GetFrameByIndex(0)) == "w.bmp");
  }

  manager->UnLoad(path.c_str());
  FUZZ_CHECK(cdai->LoadedCount() <= loaded);
  if (cdai->LoadedCount() < loaded) {
    FUZZ_CHECK(manager->Locate(path.c_str(), "walk", set.get()) == DAI_E_NOT_FOUND);
  }
  manager->ClearBuffer(set.get());
  manager->ClearBuffer(nullptr);

  // The plain readers on a file of that name (inside the scratch directory).
  {
    dai::CIndexFile file;
    const std::string plain = Inside(ws, parts[0]);
    // The conversion's reading alone: without an output path it stops after
    // the text (3 when the text read fine).
    const unsigned long textCode = dai::ReadAniTextAndWriteDai(&file, plain.c_str(), nullptr);
    FUZZ_CHECK(OneOf(textCode, {DAI_E_MISSING_ARGUMENT, DAI_E_CANNOT_OPEN, DAI_E_BAD_HEADER,
                                DAI_E_NO_FRAME_COUNT, DAI_E_TOO_MANY_FRAMES, DAI_E_NO_FRAME_LINE}));
    const unsigned long binaryCode = file.ReadDai(plain.c_str());
    FUZZ_CHECK(OneOf(binaryCode, {DAI_OK, DAI_E_GENERAL, DAI_E_CANNOT_OPEN, DAI_E_WRONG_VERSION}));
  }

  // The conversions, from the pack's own files and into a file of the
  // fuzzed name (no separators, so it lands in the scratch directory).
  std::string target = parts[3];
  for (char& c : target) {
    if (c == '/' || c == '\\') c = '_';
  }
  const std::string out = ws.dir() + "/" + (target == "." || target == ".." ? "x" : target);
  const std::string source = ws.File("source.ani");
  dai_fuzz::WriteBytes(source, text.data(), text.size());
  unsigned long line = 99;
  // The fuzzed name may itself look like a temporary file's, so what is
  // checked is that nothing but the target and back.ani appears.
  std::vector<std::string> allowed = dai_fuzz::ListDirectory(ws.dir());
  allowed.push_back(out.substr(ws.dir().size() + 1));
  allowed.push_back("back.ani");
  const unsigned long toBinary = manager->Ani2Dai(source.c_str(), out.c_str(), line);
  FUZZ_CHECK(OneOf(toBinary, {DAI_OK, DAI_E_CANNOT_OPEN}));
  FUZZ_CHECK(line == 0);
  if (toBinary == DAI_OK) {
    const std::string back = ws.File("back.ani");
    FUZZ_CHECK(manager->Dai2Ani(out.c_str(), back.c_str(), line) == DAI_OK);
  }
  for (const std::string& entry : dai_fuzz::ListDirectory(ws.dir())) {
    FUZZ_CHECK(std::find(allowed.begin(), allowed.end(), entry) != allowed.end());
  }
  FUZZ_CHECK(manager->Ani2Dai(nullptr, nullptr, line) == DAI_E_MISSING_ARGUMENT);
  manager->Clear();
  FUZZ_CHECK(cdai->LoadedCount() == 0);
  set.reset();
  manager.reset();
  ws.End();
  return 0;
}
