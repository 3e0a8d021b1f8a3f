// A host that knows the library only from its installed headers and package.
#include <dai/IDai.h>
#include <dai/IFrameSet.h>

#include <cstdio>

int main() {
  IDai* manager = IDai::CreateNew();
  IFrameSet* set = IFrameSet::CreateNew();
  if (manager == nullptr || set == nullptr) return 1;
  set->InsertFrame("a.bmp");
  set->InsertFrame("b.bmp");
  std::printf("frames: %lu\n", set->GetFrameAmount());
  unsigned long code = manager->Locate("none.ani", "walk", set);
  delete set;
  delete manager;
  return code == DAI_E_NOT_FOUND ? 0 : 1;
}
