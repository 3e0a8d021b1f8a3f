// Compiled, never linked, for the Microsoft ABI: a host's view of the exported
// headers. It calls every member of both classes directly (not through the
// virtual table), so the object file names each member the host imports.
#include "dai/IDai.h"
#include "dai/IFrameSet.h"

// An interface object is its virtual dispatch and nothing else.
static_assert(sizeof(IDai) == sizeof(void*), "IDai holds data besides its vftable pointer");
static_assert(sizeof(IFrameSet) == sizeof(void*),
              "IFrameSet holds data besides its vftable pointer");

unsigned long CallEveryMember() {
  unsigned long sum = 0;
  unsigned long line = 0;

  IFrameSet set;
  IFrameSet setCopy(set);
  setCopy = set;
  set.IFrameSet::InsertFrame("a");
  set.IFrameSet::Clear();
  sum += set.IFrameSet::GetFrameAmount();
  sum += set.IFrameSet::GetFrameByIndex(0) != nullptr;

  IDai dai;
  IDai daiCopy(dai);
  daiCopy = dai;
  sum += dai.IDai::Load("x.ani", 0, "p.mpq");
  dai.IDai::UnLoad("x.ani");
  dai.IDai::Clear();
  sum += dai.IDai::Locate("x.ani", "walk", &set);
  dai.IDai::ClearBuffer(&set);
  sum += dai.IDai::Ani2Dai("a.ani", "a.dai", line);
  sum += dai.IDai::Dai2Ani("a.dai", "a.ani", line);

  IDai* made = IDai::CreateNew();
  IFrameSet* madeSet = IFrameSet::CreateNew();
  delete madeSet;
  delete made;
  return sum + line;
}
