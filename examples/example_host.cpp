// A small host program. It uses the library the way a game does, through the
// exported classes only, on a pack that daitool made: it loads an index file
// out of the pack in its text form and in its binary form (asInx), prints the
// frames of one animation from each, then converts the text index it was
// given to the binary form and back.
//
//   dai_example_host PACK.mpq INDEX ANIMATION [SAMPLE.ani WORKDIR]
//
// PACK.mpq is the pack name as the pack was made under it, INDEX the index
// member's path in the pack with its text extension (the binary form is
// loaded as the same path ending in .INX).
#include <dai/IDai.h>
#include <dai/IFrameSet.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

bool PrintFrames(IDai& manager, const char* file, const char* animation) {
  std::unique_ptr<IFrameSet> frames(IFrameSet::CreateNew());
  if (!frames) return false;
  const unsigned long code = manager.Locate(file, animation, frames.get());
  std::printf("Locate(%s, %s) = %lu (%s)\n", file, animation, code, DaiResultText(code));
  for (unsigned long i = 0; i < frames->GetFrameAmount(); ++i) {
    std::printf("  frame %lu: %s\n", i, frames->GetFrameByIndex(static_cast<int>(i)));
  }
  return code == DAI_OK;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 && argc != 6) {
    std::fprintf(stderr, "usage: %s PACK.mpq INDEX ANIMATION [SAMPLE.ani WORKDIR]\n", argv[0]);
    return 2;
  }
  const char* pack = argv[1];
  const char* index = argv[2];
  const char* animation = argv[3];
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  if (!manager) return 1;
  bool ok = true;

  // 1. Both forms out of the pack; a loaded file is known by its directory
  // and stem, so the binary form is looked up under its own .INX path.
  unsigned long code = manager->Load(index, 0, pack);
  std::printf("Load(%s) = %lu (%s)\n", index, code, DaiResultText(code));
  ok = ok && code == DAI_OK && PrintFrames(*manager, index, animation);
  manager->UnLoad(index);
  code = manager->Load(index, 1, pack);
  std::printf("Load(%s as .INX) = %lu (%s)\n", index, code, DaiResultText(code));
  ok = ok && code == DAI_OK && PrintFrames(*manager, index, animation);

  // 2. Text to binary and back, through the exported conversions.
  if (argc == 6) {
    const std::string sample = argv[4];
    const std::string binary = std::string(argv[5]) + "/hero.dai";
    const std::string text = std::string(argv[5]) + "/hero-host.ani";
    unsigned long errorLine = 0;
    code = manager->Ani2Dai(sample.c_str(), binary.c_str(), errorLine);
    std::printf("Ani2Dai(%s) = %lu (%s)\n", sample.c_str(), code, DaiResultText(code));
    if (code == DAI_OK) {
      code = manager->Dai2Ani(binary.c_str(), text.c_str(), errorLine);
      std::printf("Dai2Ani(%s) = %lu (%s)\n", binary.c_str(), code, DaiResultText(code));
    }
    ok = ok && code == DAI_OK;
  }
  return ok ? 0 : 1;
}
