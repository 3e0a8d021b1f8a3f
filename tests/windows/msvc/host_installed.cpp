// A Microsoft-ABI host built from an installed dai alone: compiled against
// <prefix>/include, linked against <prefix>/lib/dai.lib and run with nothing
// but <prefix>/bin on the DLL search path (msvc_install.cmake). It checks
// that what is installed is all a host needs: both factories, a look-up's
// frame set of the library's and of the host's own, a conversion, deletion.
//
// Exits with 0 when every check holds, 1 otherwise.
#include <dai/IDai.h>
#include <dai/IFrameSet.h>

#include "freestanding.h"

namespace {

class CountingFrameSet : public IFrameSet {
 public:
  void InsertFrame(const char*) override { ++inserted; }
  int inserted = 0;
};

}  // namespace

extern "C" void HostMain() {
  IDai* dai = IDai::CreateNew();
  IFrameSet* set = IFrameSet::CreateNew();
  HOST_CHECK(dai != nullptr && set != nullptr);
  if (dai != nullptr && set != nullptr) {
    set->InsertFrame("art\\a.bmp");
    HOST_CHECK(set->GetFrameAmount() == 1 && host::Same(set->GetFrameByIndex(0), "art\\a.bmp"));
    HOST_CHECK(host::WriteWholeFile("installed.ani", "[Walk]\nFrameAmount=1\nFrame0=a.bmp\n"));
    unsigned long line = 7;
    HOST_CHECK_CODE(dai->Ani2Dai("installed.ani", "installed.dai", line), 0);
    HOST_CHECK(line == 0 && host::FileExists("installed.dai"));
    HOST_CHECK_CODE(dai->Locate("none\\x.ani", "walk", set), 17);
    CountingFrameSet own;
    HOST_CHECK_CODE(dai->Locate("none\\x.ani", "walk", &own), 17);
    HOST_CHECK(own.inserted == 0);
  }
  delete set;
  delete dai;
  host::Finish("host_installed");
}
