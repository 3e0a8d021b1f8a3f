/*
 * Makes the benchmark inputs on disk at their first request and hands out references to structures
 * that describe them. Data, Pack and Manager all go through one Store, which remembers each set
 * for the life of the process and gives it a directory of its own under a common root. A set is
 * generated, written and packed, and an index set is also converted; meta.txt comes last and
 * decides whether a later process reuses the directory or empties it. Names and paths are computed
 * again for a reused set, so the generators must stay deterministic. Failures to write, convert or
 * pack end up as messages in the structures.
 */
#include "bench_data.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_set>

#include "dai/IDai.h"
#include "hash/name_hash.h"
#include "pack/pack_cache.h"
#include "pack/pack_writer.h"
#include "platform/file.h"

namespace dai_bench {
namespace {

// With 10 actions and 2 variants this gives 250 x 10 x 2 = 5,000 sections at 1x, and 250 x 10 =
// 2,500 directories, since variants share one.
constexpr int kActors = 250;  // at 1x
// Directories are actor and action: past this many actors they repeat, so
// that the binary form's 65,535 directories hold at every scale.
constexpr int kActorDirectories = 6000;
constexpr const char* kActions[] = {"walk", "run", "attack", "cast",  "idle",
                                    "hurt", "die", "jump",   "guard", "taunt"};
constexpr int kActionCount = sizeof kActions / sizeof kActions[0];
constexpr int kVariants = 2;
constexpr int kFramesPerSection = 40;
// A multiple of kFramesPerSection, so the last section is full: 100,000 / 40 = 2,500 sections.
constexpr int kDistinctFrames = 100000;
constexpr int kManagerFiles = 1000;
// Written last into a set's directory: a set with it is complete and is
// reused. Changing how the data is made changes the tag.
constexpr const char* kMetaTag = "dai-bench-data 2";

// Unset and empty variables give the fallback. Empty items are skipped, so "1,,10" gives 1 and 10.
std::vector<int> ListFromEnvironment(const char* name, std::vector<int> fallback) {
  const char* text = std::getenv(name);
  if (text == nullptr || *text == '\0') return fallback;
  std::vector<int> values;
  std::stringstream in(text);
  std::string item;
  while (std::getline(in, item, ',')) {
    if (!item.empty()) values.push_back(std::atoi(item.c_str()));
  }
  return values;
}

// Appends one section as the text writer lays it out.
void AppendSection(std::string* text, const std::string& name,
                   const std::vector<std::string>& frames) {
  *text += "[" + name + "]\n";
  *text += Format("FrameAmount=%d\n", static_cast<int>(frames.size()));
  // Frame keys count from 0, so a section with FrameAmount=40 ends at Frame39.
  for (std::size_t k = 0; k < frames.size(); ++k) {
    *text += Format("Frame%d=%s\n", static_cast<int>(k), frames[k].c_str());
  }
  *text += "\n";
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its result counts
  // because buffered bytes may reach the disk only here.
  return std::fclose(file) == 0 && written;
}

// The section names of the index at scale, in file order.
std::vector<std::string> IndexNames(int scale) {
  std::vector<std::string> names;
  for (int actor = 0; actor < kActors * scale; ++actor) {
    for (int action = 0; action < kActionCount; ++action) {
      for (int variant = 0; variant < kVariants; ++variant) {
        // The order is actor, then action, then variant: actor000_walk_a, actor000_walk_b,
        // actor000_run_a. IndexText takes these names one by one and must loop in the same order.
        names.push_back(
            Format("actor%03d_%s_%c", actor, kActions[action], static_cast<char>('a' + variant)));
      }
    }
  }
  return names;
}

// The text of the index of kActors x scale x kActionCount x kVariants sections.
std::string IndexText(int scale) {
  std::string text;
  // Only spares reallocations: a 1x index has 200,000 frame lines of roughly 46 bytes, about 9.2
  // MB, which fits in 10 MiB.
  text.reserve(static_cast<std::size_t>(scale) * (10u << 20));
  std::vector<std::string> frames(kFramesPerSection);
  const std::vector<std::string> names = IndexNames(scale);
  std::size_t next = 0;
  for (int actor = 0; actor < kActors * scale; ++actor) {
    for (int action = 0; action < kActionCount; ++action) {
      // Only the directory wraps, not the section name: actor 6000 uses actor000 again. That caps
      // the directories at 6,000 x 10 = 60,000.
      const std::string dir =
          Format("data\\art\\actor%03d\\%s\\", actor % kActorDirectories, kActions[action]);
      // kActorDirectories is even, so actors that share a directory also share the extension: 1
      // and 6001 both get .tga.
      const char* ext = actor % 2 == 0 ? ".bmp" : ".tga";
      for (int variant = 0; variant < kVariants; ++variant) {
        const char v = static_cast<char>('a' + variant);
        for (int k = 0; k < kFramesPerSection; ++k) {
          // Actor 1, walk, variant b, frame 7 becomes data\art\actor001\walk\walk_b0007.tga.
          frames[k] = dir + Format("%s_%c%04d%s", kActions[action], v, k, ext);
        }
        AppendSection(&text, names[next++], frames);
      }
    }
  }
  return text;
}

// Frame numbers run on across sections: take00000 holds frames 0 to 39 and take00001 starts at
// frame 40, so no path comes twice.
std::string DistinctText() {
  std::string text;
  text.reserve(6u << 20);
  std::vector<std::string> frames(kFramesPerSection);
  for (int section = 0; section * kFramesPerSection < kDistinctFrames; ++section) {
    for (int k = 0; k < kFramesPerSection; ++k) {
      frames[k] = DistinctFramePath(section * kFramesPerSection + k);
    }
    AppendSection(&text, Format("take%05d", section), frames);
  }
  return text;
}

// Returns an empty string on success and a message otherwise, so that the result can go straight
// into binaryError.
std::string Convert(const IndexFiles& files) {
  std::unique_ptr<IDai> manager(IDai::CreateNew());
  if (!manager) return "IDai::CreateNew failed";
  unsigned long errorLine = 0;
  const unsigned long code =
      manager->Ani2Dai(files.aniPath.c_str(), files.daiPath.c_str(), errorLine);
  if (code != 0) {
    return Format("Ani2Dai(%s) returned %lu at line %lu", files.aniPath.c_str(), code, errorLine);
  }
  return std::string();
}

// A file whose size cannot be read counts as 0 bytes; the error_code overload keeps this from
// throwing.
std::uint64_t FileBytes(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// Where the member lies in the data file, found through the pack cache.
bool LocateMember(const PackedIndex& pack, const std::string& member, std::uint32_t* size,
                  std::int64_t* offset) {
  // The position right after opening is taken as the member's offset, so nothing may be read from
  // the stream before Tell.
  dai::File* stream = dai::OpenMember(member.c_str(), pack.packName.c_str(), size);
  if (stream == nullptr) return false;
  *offset = stream->Tell();
  return *offset >= 0;
}

// The metadata of a complete set: the tag, then name=value lines.
using Meta = std::map<std::string, std::string>;

// False when the file is missing or empty or its first line is not exactly the current tag. Later
// lines are split at their first equals sign, and lines without one are skipped.
bool ReadMeta(const std::string& dir, Meta* meta) {
  std::ifstream in(dir + "/meta.txt");
  std::string line;
  if (!std::getline(in, line) || line != kMetaTag) return false;
  while (std::getline(in, line)) {
    const std::size_t eq = line.find('=');
    if (eq != std::string::npos) (*meta)[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return true;
}

void WriteMeta(const std::string& dir, const Meta& meta) {
  std::ofstream out(dir + "/meta.txt.new");
  out << kMetaTag << "\n";
  for (const auto& entry : meta) out << entry.first << "=" << entry.second << "\n";
  out.close();
  std::error_code error;
  std::filesystem::rename(dir + "/meta.txt.new", dir + "/meta.txt", error);
}

// A missing key reads as 0.
long long MetaNumber(const Meta& meta, const std::string& key) {
  auto it = meta.find(key);
  return it == meta.end() ? 0 : std::atoll(it->second.c_str());
}

// Owns all the sets and their root directory. Sets are never dropped before the store itself goes,
// so the references it returns stay valid while others are added.
class Store {
 public:
  Store() {
    const char* given = std::getenv("DAI_BENCH_DATA");
    if (given != nullptr && *given != '\0') {
      root_ = given;
      keep_ = true;
    } else {
      // The process id keeps benchmarks running at the same time out of each other's scratch
      // directories.
      root_ = (std::filesystem::temp_directory_path() /
               ("dai-bench-" + std::to_string(static_cast<long>(getpid()))))
                  .string();
      std::error_code error;
      // An earlier process with the same id may have left its directory behind.
      std::filesystem::remove_all(root_, error);
    }
  }
  ~Store() {
    // Comes before the removal, since cached packs may lie in the directory about to go.
    dai::testing::ResetPackCache();
    if (keep_) return;
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }

  // A set's directory, emptied unless it holds a complete set (then true).
  bool Prepare(const std::string& name, std::string* dir, Meta* meta) {
    *dir = root_ + "/" + name;
    // Callers must not put files into the directory before this check, as an incomplete set is
    // deleted whole. Errors in the steps below are not reported here; they show when the set's
    // files are written.
    if (ReadMeta(*dir, meta)) return true;
    std::error_code error;
    std::filesystem::remove_all(*dir, error);
    std::filesystem::create_directories(*dir, error);
    return false;
  }

  // A set that failed is kept too, with its messages, so it is not tried again in this process.
  const BenchData& Index(int scale) {
    auto it = index_.find(scale);
    if (it != index_.end()) return *it->second;
    auto data = std::make_unique<BenchData>();
    MakeIndex(scale, data.get());
    return *(index_[scale] = std::move(data));
  }

  // Keyed by member count, with the same lookup and the same keeping of failures as Index.
  const MemberPack& Members(int members) {
    auto it = packs_.find(members);
    if (it != packs_.end()) return *it->second;
    auto pack = std::make_unique<MemberPack>();
    MakeMembers(members, pack.get());
    return *(packs_[members] = std::move(pack));
  }

  const ManagerPack& Manager() {
    if (!manager_) {
      manager_ = std::make_unique<ManagerPack>();
      MakeManager(manager_.get());
    }
    return *manager_;
  }

 private:
  // Fills in names, paths and counts first, since both a reused and a new set need them. Then it
  // either reads the sizes back or makes the files.
  void MakeIndex(int scale, BenchData* data) {
    data->scale = scale;
    data->sections = kActors * scale * kActionCount * kVariants;
    data->framesPerSection = kFramesPerSection;
    std::string dir;
    Meta meta;
    const bool ready = Prepare(Format("scale-%d", scale), &dir, &meta);
    IndexFiles& index = data->index;
    index.aniPath = dir + "/heroes.ani";
    index.daiPath = dir + "/heroes.dai";
    index.outDir = dir + "/out/index";
    IndexFiles& distinct = data->distinct;
    // At other scales the paths of distinct stay empty.
    if (scale == 1) {
      distinct.aniPath = dir + "/clips.ani";
      distinct.daiPath = dir + "/clips.dai";
      distinct.outDir = dir + "/out/distinct";
    }
    PackedIndex& pack = data->pack;
    pack.packName = dir + "/anim.mpq";
    pack.aniMember = "anim\\heroes.ani";
    pack.inxMember = "anim\\heroes.inx";
    data->sectionNames = IndexNames(scale);
    std::error_code error;
    // Must follow Prepare, which may have emptied the directory. It also runs for a reused set,
    // whose output directories may be gone.
    std::filesystem::create_directories(index.outDir, error);
    if (scale == 1) std::filesystem::create_directories(distinct.outDir, error);

    if (ready) {
      index.aniBytes = FileBytes(index.aniPath);
      index.daiBytes = FileBytes(index.daiPath);
      distinct.aniBytes = scale == 1 ? FileBytes(distinct.aniPath) : 0;
      distinct.daiBytes = scale == 1 ? FileBytes(distinct.daiPath) : 0;
      // Member sizes and offsets come from the metadata, so a reused pack need not be opened here.
      pack.aniMemberSize = static_cast<std::uint32_t>(MetaNumber(meta, "ani_member_size"));
      pack.inxMemberSize = static_cast<std::uint32_t>(MetaNumber(meta, "inx_member_size"));
      pack.aniMemberOffset = MetaNumber(meta, "ani_member_offset");
      pack.inxMemberOffset = MetaNumber(meta, "inx_member_offset");
      return;
    }

    const std::string indexText = IndexText(scale);
    if (!WriteWholeFile(index.aniPath, indexText) ||
        (scale == 1 && !WriteWholeFile(distinct.aniPath, DistinctText()))) {
      // Everything later depends on the text files, so both messages are set and no metadata is
      // written.
      data->textError = data->binaryError = "cannot write the text inputs in " + dir;
      return;
    }
    index.aniBytes = FileBytes(index.aniPath);
    // A failed conversion does not end the work: the text index is still packed, and benchmarks
    // that need only text can run.
    data->binaryError = Convert(index);
    index.daiBytes = FileBytes(index.daiPath);
    if (scale == 1) {
      distinct.aniBytes = FileBytes(distinct.aniPath);
      // Skipped after a failure so that the first message is kept.
      if (data->binaryError.empty()) data->binaryError = Convert(distinct);
      distinct.daiBytes = FileBytes(distinct.daiPath);
    }

    // The pack: a small member first, then the text index, then the binary
    // index (when it could be made), so neither index starts the data file.
    std::vector<dai::PackMember> members;
    members.push_back({"anim\\readme.txt", {'d', 'a', 'i', '\n'}});
    members.push_back(
        {pack.aniMember, std::vector<unsigned char>(indexText.begin(), indexText.end())});
    if (data->binaryError.empty()) {
      const std::vector<char> binary = ReadWholeFile(index.daiPath);
      members.push_back({pack.inxMember, std::vector<unsigned char>(binary.begin(), binary.end())});
    }
    const dai::PackWriteResult written = dai::WritePack(pack.packName, members);
    // Frees the copies of both indexes, which are large at high scales and no longer needed.
    members.clear();
    if (!written.ok) {
      data->textError = "WritePack: " + written.error;
      // An earlier conversion message is kept, as it names the first cause.
      if (data->binaryError.empty()) data->binaryError = data->textError;
      return;
    }
    // Reset before the lookups so that they see the pack just written, and again after them so
    // that benchmarks do not start with it already cached.
    dai::testing::ResetPackCache();
    if (!LocateMember(pack, pack.aniMember, &pack.aniMemberSize, &pack.aniMemberOffset)) {
      data->textError = "OpenMember cannot find " + pack.aniMember;
    }
    // After a failed conversion the pack has no binary member, so there is nothing to look for.
    if (data->binaryError.empty() &&
        !LocateMember(pack, pack.inxMember, &pack.inxMemberSize, &pack.inxMemberOffset)) {
      data->binaryError = "OpenMember cannot find " + pack.inxMember;
    }
    dai::testing::ResetPackCache();
    // A set with any failure gets no metadata, and the next process that finds it makes it anew.
    if (data->textError.empty() && data->binaryError.empty()) {
      WriteMeta(dir, {{"ani_member_size", std::to_string(pack.aniMemberSize)},
                      {"inx_member_size", std::to_string(pack.inxMemberSize)},
                      {"ani_member_offset", std::to_string(pack.aniMemberOffset)},
                      {"inx_member_offset", std::to_string(pack.inxMemberOffset)}});
    }
  }

  void MakeMembers(int count, MemberPack* pack) {
    pack->members = count;
    std::string dir;
    Meta meta;
    const bool ready = Prepare(Format("pack-%d", count), &dir, &meta);
    pack->packName = dir + "/members.mpq";
    pack->indexFile = dir + "/members.idx";
    std::unordered_set<std::uint32_t> hashes;
    // Runs until enough paths are found, not up to count, because a number whose hash is already
    // taken is skipped. If 5 were skipped, the paths would go 0 to 4, then 6, and i would pass
    // count.
    for (int i = 0; static_cast<int>(pack->paths.size()) < count; ++i) {
      std::string path = Format("m\\%07d.bin", i);
      if (hashes.insert(dai::NameHash(path.c_str())).second) pack->paths.push_back(std::move(path));
    }
    // The paths are not stored in the metadata, so they are computed above even for a reused pack.
    if (ready) return;
    std::vector<dai::PackMember> members(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      members[i].path = pack->paths[i];
      // The content is the position in the pack, not the number in the path; the two differ after
      // a skipped number. Position 42 gives the 8 bytes 00000042.
      const std::string bytes = Format("%08d", i);
      members[i].bytes.assign(bytes.begin(), bytes.end());
    }
    const dai::PackWriteResult written = dai::WritePack(pack->packName, members);
    if (!written.ok) {
      pack->error = "WritePack: " + written.error;
      return;
    }
    WriteMeta(dir, {{"members", std::to_string(count)}});
  }

  void MakeManager(ManagerPack* pack) {
    pack->files = kManagerFiles;
    std::string dir;
    Meta meta;
    const bool ready = Prepare("manager", &dir, &meta);
    pack->packName = dir + "/files.mpq";
    if (ready) return;
    std::vector<dai::PackMember> members;
    for (int i = 0; i < kManagerFiles; ++i) {
      std::string text = Format("; file %d of the manager benchmark\n", i);
      // Every file names a directory of its own, so file 7 has art\f0007\walk0.bmp and
      // art\f0007\walk1.bmp.
      AppendSection(&text, "walk",
                    {Format("art\\f%04d\\walk0.bmp", i), Format("art\\f%04d\\walk1.bmp", i)});
      members.push_back({pack->FilePath(i), std::vector<unsigned char>(text.begin(), text.end())});
    }
    const dai::PackWriteResult written = dai::WritePack(pack->packName, members);
    if (!written.ok) {
      pack->error = "WritePack: " + written.error;
      return;
    }
    WriteMeta(dir, {{"files", std::to_string(kManagerFiles)}});
  }

  std::string root_;
  // True only for a root given by the environment, which the destructor then leaves in place.
  bool keep_ = false;
  std::map<int, std::unique_ptr<BenchData>> index_;
  std::map<int, std::unique_ptr<MemberPack>> packs_;
  std::unique_ptr<ManagerPack> manager_;
};

// The store is built at the first call, when DAI_BENCH_DATA is read, and destroyed at normal exit,
// which removes a scratch root.
Store& TheStore() {
  static Store store;
  return store;
}

}  // namespace

// The result holds at most 511 characters and longer output is cut, so use it for short names and
// messages only.
std::string Format(const char* pattern, ...) {
  char text[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

std::string ManagerPack::FilePath(int i) const { return Format("files\\f%04d.ani", i); }

// The environment is read once, at the first call; later changes have no effect.
const std::vector<int>& Scales() {
  static const std::vector<int> scales = ListFromEnvironment("DAI_BENCH_SCALES", {1, 10});
  return scales;
}

const std::vector<int>& PackSizes() {
  static const std::vector<int> sizes =
      ListFromEnvironment("DAI_BENCH_PACKS", {1000, 100000, 1000000});
  return sizes;
}

const BenchData& Data(int scale) { return TheStore().Index(scale); }
const MemberPack& Pack(int members) { return TheStore().Members(members); }
const ManagerPack& Manager() { return TheStore().Manager(); }

void MakeAll(bool loadsOnly) {
  // Made even when 1 is not among the scales, because only this set has the distinct input. A
  // repeat in the loop is just a lookup.
  Data(1);
  for (int scale : Scales()) Data(scale);
  if (loadsOnly) return;
  for (int members : PackSizes()) Pack(members);
  Manager();
}

std::string DistinctFramePath(int i) {
  // Frames 2k and 2k+1 share clip k and differ in the last number. Frame 2003 gives clip 1001:
  // clips\set001\clip001001\clip001001_01.tga.
  const int clip = i / 2;
  return Format("clips\\set%03d\\clip%06d\\clip%06d_%02d%s", clip / 1000, clip, clip, i % 2,
                clip % 2 == 0 ? ".bmp" : ".tga");
}

std::string MixedName(int length) {
  static const char kPattern[] = "Anim/Heroes\\Walk_Cycle/frame0123\\";
  std::string name;
  // The pattern repeats as often as needed; the minus 1 leaves out its terminating null, which
  // would otherwise land inside the name.
  for (int i = 0; i < length; ++i) name += kPattern[i % (sizeof kPattern - 1)];
  return name;
}

std::vector<char> ReadWholeFile(const std::string& path) {
  std::vector<char> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char block[1 << 16];
  std::size_t got;
  // Reads in blocks of 64 KiB until fread returns nothing, so the size need not be known
  // beforehand. An empty file and one that cannot be opened give the same result.
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.insert(bytes.end(), block, block + got);
  }
  std::fclose(file);
  return bytes;
}

}  // namespace dai_bench
