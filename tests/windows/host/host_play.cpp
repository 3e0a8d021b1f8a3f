// Plays a host program: built against the exported headers and the import
// library only (the classes come in through dllimport on Windows), it uses the
// library the way a game does and checks every answer. It creates both kinds
// of object through their factories, calls every virtual operation through the
// interface, derives frame sets and managers of its own (which run the
// library's default bodies) and passes its own frame set to Locate, and
// deletes everything through the interface pointers.
//
//   dai_host_play     (in an empty working directory; it writes its files there)
//
// Exits with 0 when every check holds, 1 otherwise (each mismatch is printed).
#include <dai/IDai.h>
#include <dai/IFrameSet.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "host_fixture.h"

namespace {

int g_checks = 0;
int g_failures = 0;

void Check(bool ok, int line, const char* what) {
  ++g_checks;
  if (!ok) {
    ++g_failures;
    std::fprintf(stderr, "host_play.cpp:%d: check failed: %s\n", line, what);
  }
}
#define CHECK(expr) Check((expr), __LINE__, #expr)

void CheckCode(unsigned long actual, unsigned long expected, int line, const char* what) {
  ++g_checks;
  if (actual != expected) {
    ++g_failures;
    std::fprintf(stderr, "host_play.cpp:%d: %s returned %lu, expected %lu\n", line, what, actual,
                 expected);
  }
}
#define CHECK_CODE(expr, expected) CheckCode((expr), (expected), __LINE__, #expr)

// The host's own frame set: keeps the frames in its own storage and logs the
// calls the library makes on it ('C' for Clear, 'I' for InsertFrame).
class HostFrameSet : public IFrameSet {
 public:
  HostFrameSet() = default;
  HostFrameSet(const HostFrameSet& other) : IFrameSet(other), frames_(other.frames_) {}
  HostFrameSet& operator=(const HostFrameSet& other) {
    IFrameSet::operator=(other);
    frames_ = other.frames_;
    return *this;
  }

  void InsertFrame(const char* frame) override {
    calls += 'I';
    frames_.push_back(frame != nullptr ? frame : "(null)");
  }
  void Clear() override {
    calls += 'C';
    frames_.clear();
  }
  unsigned long GetFrameAmount() override { return static_cast<unsigned long>(frames_.size()); }
  char* GetFrameByIndex(int index) override {
    if (index < 0 || static_cast<std::size_t>(index) >= frames_.size()) return nullptr;
    return &frames_[static_cast<std::size_t>(index)][0];
  }

  std::string calls;

 private:
  std::vector<std::string> frames_;
};

// Classes that override nothing: every call runs the library's default body.
class PlainDai : public IDai {};
class PlainFrameSet : public IFrameSet {};

// The frames of set, read back through the interface.
std::vector<std::string> Frames(IFrameSet& set) {
  std::vector<std::string> frames;
  for (unsigned long i = 0; i < set.GetFrameAmount(); ++i) {
    const char* frame = set.GetFrameByIndex(static_cast<int>(i));
    frames.push_back(frame != nullptr ? frame : "(null)");
  }
  return frames;
}

bool WriteBytes(const char* path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

std::string ReadBytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void PlayDefaultBodies() {
  PlainDai plain;
  IDai& dai = plain;
  HostFrameSet host;
  host.InsertFrame("kept");
  host.calls.clear();
  unsigned long line = 77;
  CHECK_CODE(dai.Load("anim\\hero.ani", 0, "data.mpq"), 0);
  dai.UnLoad("anim\\hero.ani");
  dai.Clear();
  CHECK_CODE(dai.Locate("anim\\hero.ani", "walk", &host), 0);
  dai.ClearBuffer(&host);
  CHECK_CODE(dai.Ani2Dai("hero.ani", "hero.dai", line), 0);
  CHECK_CODE(dai.Dai2Ani("hero.dai", "hero.ani", line), 0);
  CHECK(line == 77);          // errorLine untouched
  CHECK(host.calls.empty());  // the default Locate does not touch the set
  CHECK(Frames(host) == std::vector<std::string>{"kept"});

  PlainDai copy(plain);
  IDai& assigned = (static_cast<IDai&>(copy) = plain);
  CHECK(&assigned == &copy);

  PlainFrameSet plainSet;
  IFrameSet& set = plainSet;
  set.InsertFrame("a.bmp");
  CHECK(set.GetFrameAmount() == 0);
  CHECK(set.GetFrameByIndex(0) == nullptr);
  CHECK(set.GetFrameByIndex(-1) == nullptr);
  set.Clear();
  PlainFrameSet setCopy(plainSet);
  IFrameSet& setAssigned = (static_cast<IFrameSet&>(setCopy) = plainSet);
  CHECK(&setAssigned == &setCopy);

  // A host class deleted through the interface runs its own destructor.
  IFrameSet* owned = new HostFrameSet(host);
  CHECK(owned->GetFrameAmount() == 1);
  delete owned;
}

void PlayLibraryFrameSet() {
  IFrameSet* set = IFrameSet::CreateNew();
  CHECK(set != nullptr);
  if (set == nullptr) return;
  CHECK(set->GetFrameAmount() == 0);
  char frame[] = "art\\walk0.bmp";
  set->InsertFrame(frame);
  set->InsertFrame(nullptr);  // ignored
  set->InsertFrame("art\\walk1.bmp");
  frame[0] = 'X';  // the set keeps its own copy
  CHECK(Frames(*set) == (std::vector<std::string>{"art\\walk0.bmp", "art\\walk1.bmp"}));
  CHECK(set->GetFrameByIndex(2) == nullptr);
  CHECK(set->GetFrameByIndex(-1) == nullptr);
  set->Clear();
  CHECK(set->GetFrameAmount() == 0);
  CHECK(set->GetFrameByIndex(0) == nullptr);
  delete set;
}

void PlayManager() {
  IDai* dai = IDai::CreateNew();
  IFrameSet* set = IFrameSet::CreateNew();
  CHECK(dai != nullptr && set != nullptr);
  if (dai == nullptr || set == nullptr) {
    delete dai;
    delete set;
    return;
  }
  HostFrameSet host;
  host.InsertFrame("kept");
  host.calls.clear();
  unsigned long line = 77;

  // Nothing loaded, nothing written yet.
  CHECK_CODE(dai->Locate("text\\hero.ani", "walk", &host), 17);
  CHECK(host.calls.empty());  // no such file: the set is not touched
  CHECK_CODE(dai->Locate(nullptr, "walk", &host), 2);
  CHECK_CODE(dai->Load(nullptr, 0, "anim.mpq"), 3);
  CHECK_CODE(dai->Load("text\\hero.ani", 0, nullptr), 5);
  CHECK_CODE(dai->Load("text\\hero.txt", 0, "anim.mpq"), 4);
  CHECK_CODE(dai->Ani2Dai(nullptr, nullptr, line), 3);
  CHECK_CODE(dai->Dai2Ani(nullptr, nullptr, line), 3);

  // Convert a text index to the binary form and back. (A member's first eight
  // bytes are stored scrambled, line end included, so a text member starts
  // with a line of at least eight characters.)
  const std::string text =
      "[Walking]\nFrameAmount=2\nFrame0=art\\walk0.bmp\nFrame1=art\\walk1.bmp\n"
      "[Idle]\nFrameAmount=1\nFrame0=art\\idle.bmp\n";
  CHECK(WriteBytes("hero.ani", text));
  line = 77;
  CHECK_CODE(dai->Ani2Dai("hero.ani", "hero.dai", line), 0);
  CHECK(line == 0);
  CHECK_CODE(dai->Ani2Dai("missing.ani", "missing.dai", line), 5);
  CHECK(WriteBytes("bad.ani", "[Walking\n"));
  CHECK_CODE(dai->Ani2Dai("bad.ani", "bad.dai", line), 6);
  CHECK_CODE(dai->Dai2Ani("hero.dai", "back.ani", line), 0);
  CHECK(line == 0);
  CHECK(ReadBytes("back.ani") ==
        "[Walking]\nFrameAmount=2\nFrame0=art\\walk0.bmp\nFrame1=art\\walk1.bmp\n\n"
        "[Idle]\nFrameAmount=1\nFrame0=art\\idle.bmp\n\n");

  // Pack both forms, as a build pipeline would, and load them.
  const std::string packed = WriteHostPack(
      "anim.mpq", {{"text\\hero.ani", text}, {"bin\\hero.inx", ReadBytes("hero.dai")}});
  CHECK(packed.empty());
  if (!packed.empty()) std::fprintf(stderr, "%s\n", packed.c_str());
  CHECK_CODE(dai->Load("text\\hero.ani", 0, "anim.mpq"), 0);
  CHECK_CODE(dai->Load("TEXT/HERO.ANI", 0, "anim.mpq"), 0);  // loaded already
  CHECK_CODE(dai->Load("bin\\hero.ani", 1, "anim.mpq"), 0);  // asInx: bin\hero.INX
  CHECK_CODE(dai->Load("text\\none.ani", 0, "anim.mpq"), 5);
  CHECK_CODE(dai->Load("text\\hero.ani", 0, "none.mpq"), 0);  // same identity: loaded

  const std::vector<std::string> walk{"art\\walk0.bmp", "art\\walk1.bmp"};
  // The host's own set: one Clear, then one InsertFrame per frame, in order.
  CHECK_CODE(dai->Locate("text\\hero.ani", "walking", &host), 0);
  CHECK(host.calls == "CII");
  CHECK(Frames(host) == walk);
  host.calls.clear();
  CHECK_CODE(dai->Locate("bin\\hero.inx", "WALKING", &host), 0);
  CHECK(host.calls == "CII");
  CHECK(Frames(host) == walk);
  host.calls.clear();
  CHECK_CODE(dai->Locate("text\\hero.ani", "run", &host), 17);  // no such animation
  CHECK(host.calls == "C");
  CHECK(host.GetFrameAmount() == 0);
  // The library's set, filled from the binary form.
  CHECK_CODE(dai->Locate("BIN/HERO.INX", "idle", set), 0);
  CHECK(Frames(*set) == std::vector<std::string>{"art\\idle.bmp"});
  dai->ClearBuffer(set);  // does nothing
  CHECK(set->GetFrameAmount() == 1);

  // Unload one file by another spelling, then everything.
  dai->UnLoad("Text/Hero.ani");
  host.calls.clear();
  CHECK_CODE(dai->Locate("text\\hero.ani", "walking", &host), 17);
  CHECK(host.calls.empty());
  CHECK_CODE(dai->Locate("bin\\hero.inx", "walking", set), 0);
  dai->Clear();
  CHECK_CODE(dai->Locate("bin\\hero.inx", "walking", set), 17);
  CHECK_CODE(dai->Load("bin\\hero.inx", 0, "anim.mpq"), 0);  // loads again after Clear
  CHECK_CODE(dai->Locate("bin\\hero.inx", "walking", set), 0);
  CHECK(Frames(*set) == walk);

  delete set;  // through the interface, into the library's allocator
  delete dai;  // with a file still loaded
}

}  // namespace

int main() {
  PlayDefaultBodies();
  PlayLibraryFrameSet();
  PlayManager();
  if (g_failures != 0) {
    std::fprintf(stderr, "host play: %d of %d checks failed\n", g_failures, g_checks);
    return 1;
  }
  std::printf("host play: all %d checks passed\n", g_checks);
  return 0;
}
