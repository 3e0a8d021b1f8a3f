// Animations and their frames' pictures for preview and sheet (see
// frame_source.h).
#include "frame_source.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "binary_model.h"
#include "dai/IDai.h"
#include "dai/IFrameSet.h"
#include "hash/name_hash.h"
#include "inputs.h"
#include "output_file.h"
#include "platform/file.h"
#include "text_model.h"
#include "tool.h"

namespace daitool {
namespace {

// One line saying why the index member did not load out of the pack at
// packName, opened under hostName ('daitool locate' says more).
void SayWhyNotLoaded(const std::string& packName, const std::string& hostName,
                     const std::string& member, unsigned long code) {
  // The causes are tried from the outside in: name, index file, pack checks, then the member. The
  // first one found is reported alone, since those after it would only follow from it.
  if (!HasPackExtension(packName)) {
    Error(packName, "not a pack name: it must end in .mpq");
    return;
  }
  PackFiles pack;
  if (!OpenPackFiles(packName, &pack)) {
    Error(pack.indexPath.empty() ? packName : pack.indexPath, "cannot open the pack's index file");
    return;
  }
  // This code fits both a pack that can't be opened and a member that isn't there, so the pack is
  // checked first to tell them apart.
  if (code == DAI_E_CANNOT_OPEN) {
    NameBook none;
    for (const PackProblem& p : CheckPack(pack, hostName, none)) {
      // Only the first problem of these kinds is given as the cause; a mere warning about the
      // records is passed over.
      if (p.kind == PackProblem::kFile || p.kind == PackProblem::kHeader ||
          p.kind == PackProblem::kName || (p.kind == PackProblem::kRecords && p.error)) {
        Error(p.where, p.message + "; hosts cannot open it as a pack");
        return;
      }
    }
    // If the member does exist, the function falls through to the general message at the end.
    if (FindEntry(pack, dai::NameHash(member.c_str())) == nullptr) {
      Error(packName, "no member " + Quoted(member) + "; 'daitool list' shows the members");
      return;
    }
  }
  if (code == DAI_E_UNSUPPORTED_KIND) {
    Error(member, "not an index file: the extension must be .ani or .inx (or give --inx)");
    return;
  }
  Error(packName + ":" + member,
        "the index does not load: " + CodeText(code) + "; 'daitool locate' says where it stops");
}

// Every animation name in the member, in file order, each once.
bool AnimationNames(const std::string& packName, const std::string& member,
                    std::vector<std::string>* names) {
  // Names are read from the member's raw bytes in a second opening of the pack, apart from the
  // library's load.
  PackFiles pack;
  std::string bytes, error;
  const PackEntry* entry = nullptr;
  // The entry points into the pack object, which must therefore outlive it. It stays null both
  // when the pack doesn't open and when the member is absent.
  if (OpenPackFiles(packName, &pack)) entry = FindEntry(pack, dai::NameHash(member.c_str()));
  if (entry == nullptr || !ReadMemberBytes(pack, *entry, &bytes, &error)) {
    Error(packName + ":" + member, "the index member cannot be read again");
    return false;
  }
  std::vector<std::string> found;
  // The extension picks the reader: text sections for .ANI, binary entries for anything else.
  if (UpperExtension(member) == ".ANI") {
    for (const ModelSection& s : ModelPackLoader(bytes).sections) found.push_back(s.name);
  } else {
    BinIndex index;
    ParseBinaryIndex(bytes, FrameCountKeyOf(member), &index);
    for (const BinEntry& e : index.entries) {
      std::string name;
      if (DecodeEntryName(index, e, 256, &name) == DAI_OK) found.push_back(name);
    }
  }
  std::set<std::string> seen;
  for (const std::string& name : found) {
    // Names that normalise alike count as one, and the first spelling is kept. The set only tests
    // for repeats; the order comes from the member.
    if (seen.insert(NormalisedName(name)).second) names->push_back(name);
  }
  return true;
}

}  // namespace

// Appends to out in the order asked. A name that fails is reported and skipped, and the rest are
// still tried, so one run shows all the bad names; the result is then false although out may hold
// some animations.
bool LoadAnimations(const std::string& pack, const std::string& hostName, const std::string& index,
                    bool inx, const std::vector<std::string>& names, std::vector<Animation>* out) {
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  std::unique_ptr<IFrameSet> frames(IFrameSet::CreateNew());
  // A null from either factory is treated as a lack of memory.
  if (!manager || !frames) throw std::bad_alloc();
  const std::string member = LoadedMemberPath(index, inx);
  // The name hosts open the pack under, chosen as locate chooses it.
  PackName host;
  unsigned long loaded = DAI_E_CANNOT_OPEN;
  // Two failures are kept apart: false ends the call without a further message here, while true
  // with a code other than DAI_OK means the load itself failed and is explained below.
  if (!LoadAsHostDoes(manager.get(), pack, hostName, index, inx, "", &host, &loaded)) return false;
  if (loaded != DAI_OK) {
    SayWhyNotLoaded(pack, host.name, member, loaded);
    return false;
  }
  std::vector<std::string> wanted = names;
  if (wanted.empty() && !AnimationNames(pack, member, &wanted)) return false;
  bool ok = true;
  for (const std::string& name : wanted) {
    // The one frame set is filled anew for each name, so its paths are copied into the Animation
    // before the next round.
    const unsigned long code = manager->Locate(index.c_str(), name.c_str(), frames.get());
    if (code == DAI_E_NOT_FOUND) {
      Error(pack + ":" + member, "no animation " + Quoted(name) + " in the index");
      ok = false;
      continue;
    }
    // After such a failure the set's frame count is used as the number of the failing frame: with
    // frames 0 to 2 in the set, the message says frame 3.
    if (code != DAI_OK) {
      Error(pack + ":" + member, "animation " + Quoted(name) + ": frame " +
                                     std::to_string(frames->GetFrameAmount()) +
                                     " cannot be decoded: " + CodeText(code));
      ok = false;
      continue;
    }
    Animation a;
    a.name = name;
    for (unsigned long i = 0; i < frames->GetFrameAmount(); ++i) {
      a.frames.push_back(frames->GetFrameByIndex(static_cast<int>(i)));
    }
    out->push_back(std::move(a));
  }
  return ok;
}

FrameLibrary::FrameLibrary(std::vector<std::string> packs, std::vector<std::string> folders,
                           bool colourKey, std::uint32_t key)
    : packNames_(std::move(packs)),
      folders_(std::move(folders)),
      colourKey_(colourKey),
      key_(key) {}

// Goes through all packs and folders even after a failure, so that each bad one is reported in the
// same run.
bool FrameLibrary::Open() {
  bool ok = true;
  for (const std::string& name : packNames_) {
    auto pack = std::make_unique<PackFiles>();
    if (!HasPackExtension(name)) {
      Error(name, "not a pack name: it must end in .mpq");
      ok = false;
    } else if (!OpenPackFiles(name, pack.get())) {
      Error(pack->indexPath, "cannot open the pack's index file");
      ok = false;
    } else if (!pack->dataOpened) {
      Error(name, "cannot open the pack's data file");
      ok = false;
    }
    // A pack that failed is added as well: ReadFrame takes the name for packs_[i] from
    // packNames_[i], so the two lists must stay in step.
    packs_.push_back(std::move(pack));
  }
  for (const std::string& folder : folders_) {
    std::error_code ec;
    // With the error code passed in, a path that can't be examined gives false instead of an
    // exception.
    if (!std::filesystem::is_directory(folder, ec)) {
      Error(folder, "not a folder");
      ok = false;
    }
  }
  return ok;
}

// The first source that yields the bytes wins: packs in their given order, then folders. An entry
// that is found but can't be read doesn't end the search.
bool FrameLibrary::ReadFrame(const std::string& path, std::string* bytes, std::string* from) {
  const std::uint32_t hash = dai::NameHash(path.c_str());
  for (std::size_t i = 0; i < packs_.size(); ++i) {
    if (!packs_[i]->dataOpened) continue;
    const PackEntry* entry = FindEntry(*packs_[i], hash);
    std::string error;
    if (entry != nullptr && ReadMemberBytes(*packs_[i], *entry, bytes, &error)) {
      *from = packNames_[i] + ":" + path;
      return true;
    }
  }
  std::string relative = path;
  // Frame paths use backslashes, so under the folder art the frame ani\walk0.bmp is looked for as
  // art/ani/walk0.bmp.
  for (char& c : relative) {
    if (c == '\\') c = '/';
  }
  for (const std::string& folder : folders_) {
    const std::string file = folder + "/" + relative;
    if (ReadWholeFile(file, bytes)) {
      *from = file;
      return true;
    }
  }
  return false;
}

// Each frame is read and decoded at most once, under its normalised name. The reference is to the
// stored picture, so callers may keep it while the library lives.
const FramePicture& FrameLibrary::Get(const std::string& path) {
  const std::string key = NormalisedName(path);
  auto found = pictures_.find(key);
  if (found != pictures_.end()) return found->second;
  // Only the first request for a frame gets here, so the list holds each one once, in order of
  // first use and in its first spelling.
  order_.push_back(path);
  // The entry is made before the read, so a failure is remembered too and later calls don't search
  // or decode again.
  FramePicture& picture = pictures_[key];
  std::string bytes;
  if (!ReadFrame(path, &bytes, &picture.from)) {
    std::string searched;
    for (const std::string& p : packNames_) searched += (searched.empty() ? "" : ", ") + p;
    for (const std::string& f : folders_) searched += (searched.empty() ? "" : ", ") + f + "/";
    // The source name stays empty in this case, which tells LoadPictures to report the frame's own
    // path instead.
    picture.reason = "not found in " + searched;
    return picture;
  }
  picture.ok = DecodeImage(bytes, &picture.image, &picture.reason);
  // Applied once to the stored picture, so each later user sees the keyed pixels already changed.
  if (picture.ok && colourKey_) ApplyColourKey(key_, &picture.image);
  return picture;
}

// Counts uses, not distinct frames: a bad frame shown three times adds 3 to the result but is
// reported once, at its first use.
std::size_t LoadPictures(const std::vector<Animation>& animations, FrameLibrary* library,
                         bool allowMissing) {
  std::size_t total = 0;
  for (const Animation& a : animations) total += a.frames.size();
  // Progress is shown for 50 frames or more, and only on a terminal, so the rewritten line never
  // fills a log file.
  const bool progress = total >= 50 && StderrIsTerminal();
  std::size_t done = 0, missing = 0;
  std::set<std::string> reported;
  for (const Animation& a : animations) {
    for (std::size_t i = 0; i < a.frames.size(); ++i) {
      const FramePicture& picture = library->Get(a.frames[i]);
      ++done;
      // The last frame also updates the line: 60 frames print at 25, 50 and 60.
      if (progress && (done % 25 == 0 || done == total)) {
        std::fprintf(stderr, "\rdecoding frames: %zu/%zu", done, total);
        if (done == total) std::fputc('\n', stderr);
      }
      if (picture.ok) continue;
      ++missing;
      if (!reported.insert(NormalisedName(a.frames[i])).second) continue;
      // The progress line is left open, so it is ended first to keep the message off it. After the
      // last frame that has already been done.
      if (progress && done != total) std::fputc('\n', stderr);
      Report(picture.from.empty() ? a.frames[i] : picture.from, allowMissing ? "warning" : "error",
             "frame " + std::to_string(i) + " of " + Quoted(a.name) + ": " + picture.reason);
    }
  }
  return missing;
}

bool ParseCellSize(const std::string& text, int* width, int* height) {
  int w = 0, h = 0;
  char end = 0;
  // The trailing %c catches leftovers: "64x48" fills two values and passes, "64x48p" fills three
  // and "64" only one, so both are refused.
  if (std::sscanf(text.c_str(), "%dx%d%c", &w, &h, &end) != 2) return false;
  if (w < 8 || h < 8 || w > kMaxImageSide || h > kMaxImageSide) return false;
  *width = w;
  *height = h;
  return true;
}

// Takes six hex digits in either letter case, with or without a leading '#'. The result is written
// only on success.
bool ParseColour(const std::string& text, std::uint32_t* colour) {
  std::string hex = !text.empty() && text[0] == '#' ? text.substr(1) : text;
  if (hex.size() != 6) return false;
  std::uint32_t value = 0;
  for (char c : hex) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return false;
    // Each digit moves the earlier ones up four bits, so "FF8000" becomes 0xFF8000 with red in the
    // highest of the three bytes.
    value = value << 4 | static_cast<std::uint32_t>(digit);
  }
  *colour = value;
  return true;
}

// The parser keeps pointers into the options, so they must live until parsing is done.
void AddPackAndIndexArguments(CLI::App* app, FrameSourceOptions* o) {
  app->add_option("PACK", o->pack, "The pack's data file, named as hosts name it")->required();
  app->add_option("INDEX", o->index, "The index member's path in the pack (.ani or .inx)")
      ->required();
}

void AddFrameSourceOptions(CLI::App* app, FrameSourceOptions* o) {
  app->add_flag("--inx", o->inx, "Load the binary form, as hosts ask with asInx (see locate)");
  app->add_option("--name", o->hostName,
                  "The pack name hosts pass to Load (its hash is in the index header); "
                  "default: PACK, or the spelling of it that opens the pack");
  app->add_option("--frames", o->framePacks,
                  "A further pack to read frames from, searched after PACK (repeatable, in "
                  "order)")
      ->type_name("PACK");
  app->add_option("--images", o->imageDirs,
                  "A folder to read frames from, searched after the packs: a frame path's '\\' "
                  "is taken as '/', letter case is ignored (repeatable)")
      ->type_name("DIR");
  app->add_option("--key", o->key,
                  "A colour key: pixels of this colour are shown as transparent (RRGGBB in "
                  "hex); without it every colour is shown as stored")
      ->type_name("RRGGBB");
  app->add_flag("--allow-missing", o->allowMissing,
                "Exit with status 0 even when frames are missing or cannot be decoded");
  AddCodePageOption(app, &o->codePage);
}

std::uint32_t KeyColour(const FrameSourceOptions& o) {
  std::uint32_t key = 0;
  if (!o.key.empty() && !ParseColour(o.key, &key)) {
    throw UsageError{"--key " + Quoted(o.key) + " must be a colour RRGGBB in hex"};
  }
  // Without --key this is 0, the same value as black, so whether a key was given has to be told
  // separately.
  return key;
}

std::unique_ptr<FrameLibrary> OpenFrames(const FrameSourceOptions& o, std::uint32_t key,
                                         const std::vector<Animation>& animations,
                                         std::size_t* missing) {
  // PACK goes in front of the --frames packs, which gives it the first say when several hold the
  // same frame.
  std::vector<std::string> packs{o.pack};
  packs.insert(packs.end(), o.framePacks.begin(), o.framePacks.end());
  // The flag comes from the option's text and not from the colour, so "--key 000000" still makes
  // black transparent.
  auto library = std::make_unique<FrameLibrary>(packs, o.imageDirs, !o.key.empty(), key);
  // Null means a pack or folder couldn't be used; the errors are already printed and the missing
  // count is left untouched. Missing frames alone still give a library.
  if (!library->Open()) return nullptr;
  *missing = LoadPictures(animations, library.get(), o.allowMissing);
  return library;
}

bool WriteOutput(const std::string& path, const std::string& bytes) {
  // As every output: through a temporary file, never over a special file.
  std::string error;
  if (!WriteFileAtomically(path, bytes, true, &error)) {
    // Flushing first puts what was already printed ahead of the error when both streams go to one
    // place.
    std::fflush(stdout);
    std::fprintf(stderr, "%s\n", error.c_str());
    return false;
  }
  return true;
}

}  // namespace daitool
