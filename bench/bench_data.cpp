#include "bench_data.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "dai/IDai.h"
#include "pack/pack_cache.h"
#include "pack/pack_writer.h"
#include "platform/file.h"

namespace dai_bench {
namespace {

constexpr int kActors = 250;
constexpr const char* kActions[] = {"walk", "run", "attack", "cast",  "idle",
                                    "hurt", "die", "jump",   "guard", "taunt"};
constexpr int kActionCount = sizeof kActions / sizeof kActions[0];
constexpr int kVariants = 2;
constexpr int kFramesPerSection = 40;
constexpr int kDistinctFrames = 100000;

std::string Format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* pattern, ...) {
  char text[512];
  va_list args;
  va_start(args, pattern);
  std::vsnprintf(text, sizeof text, pattern, args);
  va_end(args);
  return text;
}

// Appends one section as the text writer lays it out.
void AppendSection(std::string* text, const std::string& name,
                   const std::vector<std::string>& frames) {
  *text += "[" + name + "]\n";
  *text += Format("FrameAmount=%d\n", static_cast<int>(frames.size()));
  for (std::size_t k = 0; k < frames.size(); ++k) {
    *text += Format("Frame%d=%s\n", static_cast<int>(k), frames[k].c_str());
  }
  *text += "\n";
}

bool WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  return std::fclose(file) == 0 && written;
}

// The text of the index of kActors x kActionCount x kVariants sections.
std::string IndexText(std::vector<std::string>* names) {
  std::string text;
  text.reserve(10u << 20);
  std::vector<std::string> frames(kFramesPerSection);
  for (int actor = 0; actor < kActors; ++actor) {
    for (int action = 0; action < kActionCount; ++action) {
      const std::string dir = Format("data\\art\\actor%03d\\%s\\", actor, kActions[action]);
      const char* ext = actor % 2 == 0 ? ".bmp" : ".tga";
      for (int variant = 0; variant < kVariants; ++variant) {
        const char v = static_cast<char>('a' + variant);
        for (int k = 0; k < kFramesPerSection; ++k) {
          frames[k] = dir + Format("%s_%c%04d%s", kActions[action], v, k, ext);
        }
        names->push_back(Format("actor%03d_%s_%c", actor, kActions[action], v));
        AppendSection(&text, names->back(), frames);
      }
    }
  }
  return text;
}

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

std::uint64_t FileBytes(const std::string& path) {
  std::error_code error;
  const auto size = std::filesystem::file_size(path, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

// Where the member lies in the data file, found through the pack cache.
bool LocateMember(const PackedIndex& pack, const std::string& member, std::uint32_t* size,
                  std::int64_t* offset) {
  dai::File* stream = dai::OpenMember(member.c_str(), pack.packName.c_str(), size);
  if (stream == nullptr) return false;
  *offset = stream->Tell();
  return *offset >= 0;
}

class Holder {
 public:
  Holder() {
    root_ = (std::filesystem::temp_directory_path() /
             ("dai-bench-" + std::to_string(static_cast<long>(getpid()))))
                .string();
    std::error_code error;
    std::filesystem::remove_all(root_, error);
    std::filesystem::create_directories(root_ + "/out/index", error);
    std::filesystem::create_directories(root_ + "/out/distinct", error);
    if (error) {
      data_.textError = data_.binaryError = "cannot create " + root_;
      return;
    }
    Make();
  }
  ~Holder() {
    dai::testing::ResetPackCache();
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }
  const BenchData& data() const { return data_; }

 private:
  void Make() {
    data_.sections = kActors * kActionCount * kVariants;
    data_.framesPerSection = kFramesPerSection;
    IndexFiles& index = data_.index;
    index.aniPath = root_ + "/heroes.ani";
    index.daiPath = root_ + "/heroes.dai";
    index.outDir = root_ + "/out/index";
    IndexFiles& distinct = data_.distinct;
    distinct.aniPath = root_ + "/clips.ani";
    distinct.daiPath = root_ + "/clips.dai";
    distinct.outDir = root_ + "/out/distinct";

    const std::string indexText = IndexText(&data_.sectionNames);
    if (!WriteWholeFile(index.aniPath, indexText) ||
        !WriteWholeFile(distinct.aniPath, DistinctText())) {
      data_.textError = data_.binaryError = "cannot write the text inputs in " + root_;
      return;
    }
    index.aniBytes = FileBytes(index.aniPath);
    distinct.aniBytes = FileBytes(distinct.aniPath);

    data_.binaryError = Convert(index);
    if (data_.binaryError.empty()) data_.binaryError = Convert(distinct);
    index.daiBytes = FileBytes(index.daiPath);
    distinct.daiBytes = FileBytes(distinct.daiPath);

    // The pack: a small member first, then the text index, then the binary
    // index (when it could be made), so neither index starts the data file.
    PackedIndex& pack = data_.pack;
    pack.packName = root_ + "/anim.mpq";
    pack.aniMember = "anim\\heroes.ani";
    pack.inxMember = "anim\\heroes.inx";
    std::vector<dai::PackMember> members;
    members.push_back({"anim\\readme.txt", {'d', 'a', 'i', '\n'}});
    members.push_back(
        {pack.aniMember, std::vector<unsigned char>(indexText.begin(), indexText.end())});
    if (data_.binaryError.empty()) {
      const std::vector<char> binary = ReadWholeFile(index.daiPath);
      members.push_back({pack.inxMember, std::vector<unsigned char>(binary.begin(), binary.end())});
    }
    const dai::PackWriteResult written = dai::WritePack(pack.packName, members);
    if (!written.ok) {
      data_.textError = "WritePack: " + written.error;
      if (data_.binaryError.empty()) data_.binaryError = data_.textError;
      return;
    }
    dai::testing::ResetPackCache();
    if (!LocateMember(pack, pack.aniMember, &pack.aniMemberSize, &pack.aniMemberOffset)) {
      data_.textError = "OpenMember cannot find " + pack.aniMember;
    }
    if (data_.binaryError.empty() &&
        !LocateMember(pack, pack.inxMember, &pack.inxMemberSize, &pack.inxMemberOffset)) {
      data_.binaryError = "OpenMember cannot find " + pack.inxMember;
    }
    dai::testing::ResetPackCache();
  }

  std::string root_;
  BenchData data_;
};

}  // namespace

const BenchData& Data() {
  static Holder holder;
  return holder.data();
}

std::string DistinctFramePath(int i) {
  const int clip = i / 2;
  return Format("clips\\set%03d\\clip%06d\\clip%06d_%02d%s", clip / 1000, clip, clip, i % 2,
                clip % 2 == 0 ? ".bmp" : ".tga");
}

std::string MixedName(int length) {
  static const char kPattern[] = "Anim/Heroes\\Walk_Cycle/frame0123\\";
  std::string name;
  for (int i = 0; i < length; ++i) name += kPattern[i % (sizeof kPattern - 1)];
  return name;
}

std::vector<char> ReadWholeFile(const std::string& path) {
  std::vector<char> bytes;
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return bytes;
  char block[1 << 16];
  std::size_t got;
  while ((got = std::fread(block, 1, sizeof block, file)) > 0) {
    bytes.insert(bytes.end(), block, block + got);
  }
  std::fclose(file);
  return bytes;
}

}  // namespace dai_bench
