// A host built with the Microsoft C++ ABI against the exported headers and
// dai.lib alone: it runs the whole contract of the two interface classes
// through dai.dll under Wine. Every object of the library is reached through
// its Microsoft virtual table (scalar deleting destructor first, then the
// operations in declared order); every member the host calls directly is one
// of the DLL's decorated exports.
//
//   host_contract.exe   (in a directory that holds anim.mpq and anim.idx, as
//                        host_pack_fixture.exe writes them; it writes its own
//                        files there too)
//
// Exits with 0 when every check holds, 1 otherwise (each failure is printed).
#include <dai/IDai.h>
#include <dai/IFrameSet.h>

#include "freestanding.h"
#include "host_objects.h"

namespace {

using host::Same;

// The host's own frame set: keeps copies of at most kMax frames and logs
// the calls the library makes on it ('C' Clear, 'I' InsertFrame, 'A'
// GetFrameAmount, 'G' GetFrameByIndex). Counts its destructions.
class HostFrameSet : public IFrameSet {
 public:
  static constexpr int kMax = 8;
  static int destroyed;

  HostFrameSet() = default;
  ~HostFrameSet() override { ++destroyed; }

  void InsertFrame(const char* frame) override {
    Log('I');
    if (frame != nullptr && count_ < kMax)
      host::CopyText(frames_[count_++], sizeof frames_[0], frame);
  }
  void Clear() override {
    Log('C');
    count_ = 0;
  }
  unsigned long GetFrameAmount() override {
    Log('A');
    return static_cast<unsigned long>(count_);
  }
  char* GetFrameByIndex(int index) override {
    Log('G');
    return index >= 0 && index < count_ ? frames_[index] : nullptr;
  }

  // Frame i as stored, without logging.
  const char* Frame(int i) const { return i < count_ ? frames_[i] : nullptr; }
  int Count() const { return count_; }
  const char* Calls() const { return calls_; }
  void ForgetCalls() { calls_[ncalls_ = 0] = '\0'; }

 private:
  void Log(char call) {
    if (ncalls_ + 1 < static_cast<int>(sizeof calls_)) {
      calls_[ncalls_++] = call;
      calls_[ncalls_] = '\0';
    }
  }

  char frames_[kMax][64] = {};
  int count_ = 0;
  char calls_[32] = {};
  int ncalls_ = 0;
};
int HostFrameSet::destroyed = 0;

// Derived from the interfaces, overriding nothing: every call runs the
// exported default body.
class PlainDai : public IDai {};
class PlainFrameSet : public IFrameSet {};

// A manager of the host's own that counts its destructions.
class CountedDai : public IDai {
 public:
  static int destroyed;
  ~CountedDai() override { ++destroyed; }
};
int CountedDai::destroyed = 0;

// True when set holds exactly the frames given (read through the interface).
bool HoldsFrames(IFrameSet& set, const char* const* frames, int n) {
  if (set.GetFrameAmount() != static_cast<unsigned long>(n)) return false;
  for (int i = 0; i < n; ++i) {
    if (!Same(set.GetFrameByIndex(i), frames[i])) return false;
  }
  return set.GetFrameByIndex(n) == nullptr && set.GetFrameByIndex(-1) == nullptr;
}

const char* const kWalk[] = {"art\\walk0.bmp", "art\\walk1.bmp"};
const char* const kIdle[] = {"art\\idle.bmp"};

void DefaultBodies() {
  PlainDai plain;
  IDai& dai = plain;
  HostFrameSet set;
  set.InsertFrame("kept");
  set.ForgetCalls();
  unsigned long line = 77;
  HOST_CHECK_CODE(dai.Load("text\\hero.ani", 0, "anim.mpq"), 0);
  HOST_CHECK_CODE(dai.Load(nullptr, 0, nullptr), 0);
  dai.UnLoad("text\\hero.ani");
  dai.Clear();
  HOST_CHECK_CODE(dai.Locate("text\\hero.ani", "walking", &set), 0);
  HOST_CHECK_CODE(dai.Locate(nullptr, nullptr, nullptr), 0);
  dai.ClearBuffer(&set);
  HOST_CHECK_CODE(dai.Ani2Dai("hero.ani", "plain.dai", line), 0);
  HOST_CHECK_CODE(dai.Dai2Ani("hero.dai", "plain.ani", line), 0);
  HOST_CHECK(line == 77);             // errorLine untouched
  HOST_CHECK(Same(set.Calls(), ""));  // the set is not touched
  HOST_CHECK(set.Count() == 1 && Same(set.Frame(0), "kept"));
  HOST_CHECK(!host::FileExists("plain.dai") && !host::FileExists("plain.ani"));

  PlainFrameSet plainSet;
  IFrameSet& frames = plainSet;
  frames.InsertFrame("a.bmp");
  frames.Clear();
  frames.InsertFrame("b.bmp");
  HOST_CHECK(frames.GetFrameAmount() == 0);
  HOST_CHECK(frames.GetFrameByIndex(0) == nullptr);
  HOST_CHECK(frames.GetFrameByIndex(-1) == nullptr);
}

void OwnConstructorsAndAssignment() {
  // The interfaces by themselves, made by the exported constructors.
  IFrameSet set;
  IFrameSet setCopy(set);
  IFrameSet& setAssigned = (setCopy = set);
  HOST_CHECK(&setAssigned == &setCopy);
  // Through volatile pointers the compiler cannot know the objects' type, so
  // the calls go through the virtual tables that the exported constructors
  // installed: the DLL's own.
  IFrameSet* volatile sets[] = {&set, &setCopy};
  for (IFrameSet* s : sets) {
    s->InsertFrame("a.bmp");
    HOST_CHECK(s->GetFrameAmount() == 0);
    HOST_CHECK(s->GetFrameByIndex(0) == nullptr);
  }

  IDai dai;
  IDai daiCopy(dai);
  IDai& daiAssigned = (daiCopy = dai);
  HOST_CHECK(&daiAssigned == &daiCopy);
  HostFrameSet host;
  unsigned long line = 5;
  IDai* volatile dais[] = {&dai, &daiCopy};
  for (IDai* d : dais) {
    HOST_CHECK_CODE(d->Load("text\\hero.ani", 0, "anim.mpq"), 0);
    HOST_CHECK_CODE(d->Locate("text\\hero.ani", "walking", &host), 0);
    HOST_CHECK_CODE(d->Ani2Dai("hero.ani", "own.dai", line), 0);
  }
  HOST_CHECK(line == 5 && Same(host.Calls(), "") && !host::FileExists("own.dai"));

  // Copying and assigning derived objects goes through the exported copy
  // constructor and assignment of the base; they copy no state and the
  // copy keeps its own virtual table.
  HostFrameSet filled;
  filled.InsertFrame("x.bmp");
  PlainFrameSet plain;
  PlainFrameSet plainCopy(plain);
  plainCopy = plain;
  HOST_CHECK(plainCopy.GetFrameAmount() == 0);
  IFrameSet& base = filled;
  IFrameSet& assignedBase = (base = plain);  // IFrameSet::operator=: copies nothing
  HOST_CHECK(&assignedBase == &base);
  HOST_CHECK(filled.Count() == 1 && Same(filled.Frame(0), "x.bmp"));
}

void LibraryFrameSet() {
  IFrameSet* set = IFrameSet::CreateNew();
  HOST_CHECK(set != nullptr);
  if (set == nullptr) return;
  IFrameSet* other = IFrameSet::CreateNew();
  HOST_CHECK(other != nullptr && other != set);
  HOST_CHECK(set->GetFrameAmount() == 0 && set->GetFrameByIndex(0) == nullptr);
  char frame[] = "art\\walk0.bmp";
  set->InsertFrame(frame);
  set->InsertFrame(nullptr);  // ignored
  set->InsertFrame("art\\walk1.bmp");
  frame[0] = 'X';  // the set keeps its own copy
  HOST_CHECK(HoldsFrames(*set, kWalk, 2));
  char* first = set->GetFrameByIndex(0);
  set->InsertFrame("");
  set->InsertFrame("art\\walk1.bmp");  // duplicates are kept
  HOST_CHECK(set->GetFrameAmount() == 4);
  HOST_CHECK(set->GetFrameByIndex(0) == first);  // the set's own copy, not moved
  HOST_CHECK(Same(set->GetFrameByIndex(2), "") && Same(set->GetFrameByIndex(3), kWalk[1]));
  HOST_CHECK(set->GetFrameByIndex(4) == nullptr);
  set->Clear();
  HOST_CHECK(set->GetFrameAmount() == 0 && set->GetFrameByIndex(0) == nullptr);
  set->InsertFrame("art\\idle.bmp");  // refilled after Clear
  HOST_CHECK(HoldsFrames(*set, kIdle, 1));
  if (other != nullptr) HOST_CHECK(other->GetFrameAmount() == 0);  // independent
  delete other;
  delete set;  // through the interface, with a frame still held
}

void ManagerOnPack() {
  IDai* dai = nullptr;
  IFrameSet* set = nullptr;
  if (!host::MakeManagerAndSet(&dai, &set)) return;
  HostFrameSet host;
  host.InsertFrame("kept");
  host.ForgetCalls();

  // Nothing loaded yet; bad input.
  HOST_CHECK_CODE(dai->Locate("text\\hero.ani", "walking", &host), 17);
  HOST_CHECK(Same(host.Calls(), "") && host.Count() == 1);  // no such file: set untouched
  HOST_CHECK_CODE(dai->Locate(nullptr, "walking", &host), 2);
  HOST_CHECK_CODE(dai->Load(nullptr, 0, "anim.mpq"), 3);
  HOST_CHECK_CODE(dai->Load("text\\hero.ani", 0, nullptr), 5);
  HOST_CHECK_CODE(dai->Load("text\\hero.txt", 0, "anim.mpq"), 4);
  HOST_CHECK_CODE(dai->Load("text\\hero.ani", 0, "anim.idx"), 5);  // not a ".mpq"
  HOST_CHECK_CODE(dai->Load("text\\hero.ani", 0, "none.mpq"), 5);  // no such pack
  HOST_CHECK_CODE(dai->Load("text\\none.ani", 0, "anim.mpq"), 5);  // no such member

  // Both forms out of the pack.
  HOST_CHECK_CODE(dai->Load("text\\hero.ani", 0, "anim.mpq"), 0);
  HOST_CHECK_CODE(dai->Load("TEXT/HERO.ANI", 0, "anim.mpq"), 0);   // loaded already
  HOST_CHECK_CODE(dai->Load("text\\hero.ani", 0, "none.mpq"), 0);  // same identity
  HOST_CHECK_CODE(dai->Load("bin\\hero.ani", 1, "anim.mpq"), 0);   // asInx: bin\hero.INX

  // The host's own set: one Clear, then one InsertFrame per frame, in order,
  // and nothing else.
  HOST_CHECK_CODE(dai->Locate("text\\hero.ani", "walking", &host), 0);
  HOST_CHECK(Same(host.Calls(), "CII"));
  HOST_CHECK(host.Count() == 2 && Same(host.Frame(0), kWalk[0]) && Same(host.Frame(1), kWalk[1]));
  host.ForgetCalls();
  HOST_CHECK_CODE(dai->Locate("bin\\hero.inx", "WALKING", &host), 0);
  HOST_CHECK(Same(host.Calls(), "CII"));
  HOST_CHECK(host.Count() == 2 && Same(host.Frame(0), kWalk[0]) && Same(host.Frame(1), kWalk[1]));
  host.ForgetCalls();
  HOST_CHECK_CODE(dai->Locate("text\\hero.ani", "run", &host), 17);  // no such animation
  HOST_CHECK(Same(host.Calls(), "C") && host.Count() == 0);
  host.ForgetCalls();
  HOST_CHECK_CODE(dai->Locate("text\\hero.ani", nullptr, &host), 2);
  HOST_CHECK_CODE(dai->Locate("text\\hero.ani", "walking", nullptr), 2);
  HOST_CHECK(Same(host.Calls(), ""));

  // The library's own set, from either form.
  HOST_CHECK_CODE(dai->Locate("BIN/HERO.INX", "idle", set), 0);
  HOST_CHECK(HoldsFrames(*set, kIdle, 1));
  HOST_CHECK_CODE(dai->Locate("text\\hero.ani", "Walking", set), 0);
  HOST_CHECK(HoldsFrames(*set, kWalk, 2));
  dai->ClearBuffer(set);  // does nothing
  dai->ClearBuffer(&host);
  dai->ClearBuffer(nullptr);
  HOST_CHECK(HoldsFrames(*set, kWalk, 2));
  HOST_CHECK(Same(host.Calls(), ""));

  // UnLoad by another spelling, then Clear, then load again.
  dai->UnLoad("Text/Hero.ani");
  dai->UnLoad("text\\never.ani");
  dai->UnLoad(nullptr);
  HOST_CHECK_CODE(dai->Locate("text\\hero.ani", "walking", &host), 17);
  HOST_CHECK(Same(host.Calls(), ""));
  HOST_CHECK_CODE(dai->Locate("bin\\hero.inx", "idle", set), 0);
  dai->Clear();
  HOST_CHECK_CODE(dai->Locate("bin\\hero.inx", "idle", set), 17);
  HOST_CHECK_CODE(dai->Load("bin\\hero.inx", 0, "anim.mpq"), 0);
  HOST_CHECK_CODE(dai->Locate("bin\\hero.inx", "walking", set), 0);
  HOST_CHECK(HoldsFrames(*set, kWalk, 2));

  // A second manager is independent of the first.
  IDai* second = IDai::CreateNew();
  HOST_CHECK(second != nullptr);
  if (second != nullptr) {
    HOST_CHECK_CODE(second->Locate("bin\\hero.inx", "walking", set), 17);
    delete second;
  }

  delete set;
  delete dai;  // with a file still loaded
}

void Conversions() {
  IDai* dai = IDai::CreateNew();
  HOST_CHECK(dai != nullptr);
  if (dai == nullptr) return;
  const char* const text =
      "[Walking]\nFrameAmount=2\nFrame0=art\\walk0.bmp\nFrame1=art\\walk1.bmp\n"
      "[Idle]\nFrameAmount=1\nFrame0=art\\idle.bmp\n";
  HOST_CHECK(host::WriteWholeFile("hero.ani", text));
  unsigned long line = 77;
  HOST_CHECK_CODE(dai->Ani2Dai("hero.ani", "hero.dai", line), 0);
  HOST_CHECK(line == 0);
  line = 77;
  HOST_CHECK_CODE(dai->Dai2Ani("hero.dai", "back.ani", line), 0);
  HOST_CHECK(line == 0);
  char back[512];
  HOST_CHECK(host::ReadWholeFile("back.ani", back, sizeof back));
  HOST_CHECK(Same(back,
                  "[Walking]\nFrameAmount=2\nFrame0=art\\walk0.bmp\nFrame1=art\\walk1.bmp\n\n"
                  "[Idle]\nFrameAmount=1\nFrame0=art\\idle.bmp\n\n"));

  // Failures: the code, and errorLine through the reference.
  HOST_CHECK(host::WriteWholeFile("bad.ani", "w [a]\nFrameAmount=2\nFrame0=a\nFrame2=b\n"));
  line = 77;
  HOST_CHECK_CODE(dai->Ani2Dai("bad.ani", "bad.dai", line), 9);
  HOST_CHECK(line == 2);
  HOST_CHECK(!host::FileExists("bad.dai"));
  line = 77;
  HOST_CHECK_CODE(dai->Ani2Dai("missing.ani", "missing.dai", line), 5);
  HOST_CHECK(line == 0);
  HOST_CHECK_CODE(dai->Dai2Ani("missing.dai", "missing.ani", line), 5);
  HOST_CHECK_CODE(dai->Dai2Ani("hero.ani", "wrong.ani", line), 11);  // text is no binary file
  line = 77;
  HOST_CHECK_CODE(dai->Ani2Dai(nullptr, nullptr, line), 3);
  HOST_CHECK_CODE(dai->Dai2Ani(nullptr, nullptr, line), 3);
  HOST_CHECK(line == 77);
  delete dai;
}

void DeleteThroughInterfaces() {
  // Host objects: the host's own destructor runs (through slot 0 of the
  // host's virtual table) and then the exported base destructor.
  IFrameSet* hostSet = new HostFrameSet();
  hostSet->InsertFrame("a.bmp");
  const int setsBefore = HostFrameSet::destroyed;
  delete hostSet;
  HOST_CHECK(HostFrameSet::destroyed == setsBefore + 1);
  IDai* hostDai = new CountedDai();
  delete hostDai;
  HOST_CHECK(CountedDai::destroyed == 1);

  // Plain interface objects made by the host: the DLL's own scalar deleting
  // destructors (slot 0 of the DLL's virtual tables) free them, on the
  // process heap where the host's operator new took them.
  IFrameSet* volatile bareSet = new IFrameSet();
  delete bareSet;
  IDai* volatile bareDai = new IDai();
  delete bareDai;

  // Library objects: through the interface, into the library's allocator.
  IDai* dai = IDai::CreateNew();
  IFrameSet* set = IFrameSet::CreateNew();
  HOST_CHECK(dai != nullptr && set != nullptr);
  if (dai != nullptr && set != nullptr) {
    HOST_CHECK_CODE(dai->Load("text\\hero.ani", 0, "anim.mpq"), 0);
    HOST_CHECK_CODE(dai->Locate("text\\hero.ani", "walking", set), 0);
  }
  delete set;
  delete dai;
}

}  // namespace

extern "C" void HostMain() {
  DefaultBodies();
  OwnConstructorsAndAssignment();
  LibraryFrameSet();
  ManagerOnPack();
  Conversions();
  DeleteThroughInterfaces();
  host::Finish("host_contract");
}
