// Writes the pack that the Microsoft-ABI host programs load: anim.mpq (with
// anim.idx) in the working directory, holding the same animations as a text
// member, text\hero.ani, and as a binary member, bin\hero.inx. The binary
// form is converted by the library itself (the GCC-ABI libdai.dll). A host
// cannot write packs through the interface, so this runs first, as a
// separate program built with mingw-w64.
//
// Exits with 0 when the pack is written, 1 otherwise (with a message).
#include <dai/IDai.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "../host/host_fixture.h"

int main() {
  const std::string text =
      "[Walking]\nFrameAmount=2\nFrame0=art\\walk0.bmp\nFrame1=art\\walk1.bmp\n"
      "[Idle]\nFrameAmount=1\nFrame0=art\\idle.bmp\n";
  {
    std::ofstream out("fixture.ani", std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) {
      std::fprintf(stderr, "host_pack_fixture: cannot write fixture.ani\n");
      return 1;
    }
  }
  // The frame counts of a binary index are keyed to its stem: convert it
  // under the stem it is packed with.
  IDai* dai = IDai::CreateNew();
  unsigned long line = 0;
  const unsigned long code = dai != nullptr ? dai->Ani2Dai("fixture.ani", "hero.inx", line) : 2;
  delete dai;
  if (code != 0) {
    std::fprintf(stderr, "host_pack_fixture: converting fixture.ani failed with %lu\n", code);
    return 1;
  }
  std::string binary;
  {
    std::ifstream in("hero.inx", std::ios::binary);
    binary.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::string error =
      WriteHostPack("anim.mpq", {{"text\\hero.ani", text}, {"bin\\hero.inx", binary}});
  if (!error.empty()) {
    std::fprintf(stderr, "host_pack_fixture: %s\n", error.c_str());
    return 1;
  }
  std::remove("fixture.ani");
  std::remove("hero.inx");
  return 0;
}
