// A small host program: creates a manager and a frame set through the
// exported classes, asks for an animation and prints what happened.
#include <dai/IDai.h>
#include <dai/IFrameSet.h>

#include <cstdio>

int main() {
  IDai* manager = IDai::CreateNew();
  IFrameSet* frames = IFrameSet::CreateNew();
  if (manager == nullptr || frames == nullptr) {
    std::fprintf(stderr, "example_host: out of memory\n");
    return 1;
  }
  unsigned long code = manager->Locate("data\\ani\\hero.ani", "walk", frames);
  std::printf("Locate(data\\ani\\hero.ani, walk) = %lu (%s), %lu frames\n", code,
              DaiResultText(code), frames->GetFrameAmount());
  delete frames;
  delete manager;
  return 0;
}
