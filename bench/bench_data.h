// Generated data for the benchmarks.
//
//   index      a text index of 5,000 x scale sections with 40 frames each
//              (200,000 x scale frame paths; 2,500 x scale directories, at
//              most 60,000), as a plain file, as a member of a pack, and
//              converted into the binary form (also as a plain file and as a
//              member of the pack); one set per scale (1x, 10x, 50x)
//   distinct   a conversion input of 100,000 frames in which every second
//              frame brings a new directory and a new stem (100,000 distinct
//              strings), as a text file and converted into a binary file (1x
//              only: 10x would overflow the format's 65,535 directories)
//   packs      packs of n members of 8 bytes each (1k, 100k, 1M)
//   manager    a pack of 1,000 small text indexes, for the manager with 1 or
//              1,000 files loaded
//
// The data is made in DAI_BENCH_DATA when that is set (and kept there for
// the next process: bench/run measures first loads in fresh processes), else
// in a scratch directory removed at exit. Which scales and pack sizes exist
// is set by DAI_BENCH_SCALES ("1,10") and DAI_BENCH_PACKS
// ("1000,100000,1000000").
//
// Every path here is a host path as the library takes it; the data
// directory's name should be lower case so that the pack's derived index file
// name resolves without a case-insensitive search.
#ifndef DAI_BENCH_BENCH_DATA_H_
#define DAI_BENCH_BENCH_DATA_H_

#include <cstdint>
#include <string>
#include <vector>

namespace dai_bench {

// One index in its forms on disk.
struct IndexFiles {
  std::string aniPath;  // plain text file
  std::string daiPath;  // plain binary file, converted from aniPath
  std::string outDir;   // where benchmarks write their outputs
  std::uint64_t aniBytes = 0;
  std::uint64_t daiBytes = 0;
};

struct PackedIndex {
  std::string packName;   // the data file, as hosts pass it
  std::string aniMember;  // member path of the text index
  std::string inxMember;  // member path of the binary index
  std::uint32_t aniMemberSize = 0;
  std::uint32_t inxMemberSize = 0;
  std::int64_t aniMemberOffset = 0;  // in the data file
  std::int64_t inxMemberOffset = 0;
};

struct BenchData {
  int scale = 1;
  IndexFiles index;
  IndexFiles distinct;  // scale 1 only
  PackedIndex pack;
  std::vector<std::string> sectionNames;  // of the index, in file order
  int sections = 0;
  int framesPerSection = 0;
  // Empty when everything was made; otherwise what failed. Benchmarks that
  // need a missing piece skip with this message.
  std::string textError;    // text files and the pack
  std::string binaryError;  // the binary conversions
};

// A pack of members "m\NNNNNNN.bin" of 8 bytes each (numbers whose path
// hashes like an earlier one's are left out: a pack holds one member per
// hash).
struct MemberPack {
  int members = 0;
  std::string packName;
  std::string indexFile;  // the pack's index file, as the cache derives it
  std::string error;
  std::vector<std::string> paths;  // of the members, in pack order
};

// The manager's data: 1,000 text members "files\fNNNN.ani" of one pack, each
// with a section "walk" of two frames.
struct ManagerPack {
  int files = 0;
  std::string packName;
  std::string error;
  std::string FilePath(int i) const;
};

// The scales and pack sizes this run measures (DAI_BENCH_SCALES,
// DAI_BENCH_PACKS).
const std::vector<int>& Scales();
const std::vector<int>& PackSizes();

// The data of one scale (1 when none is given), made at the first call.
const BenchData& Data(int scale = 1);
const MemberPack& Pack(int members);
const ManagerPack& Manager();
// Makes every set this run measures (only the index sets when loadsOnly is
// set), so that no timing includes it.
void MakeAll(bool loadsOnly = false);

// Frame paths of the encoder and conversion inputs: frame i lies in
// directory i / 2 and has stem i / 2, so n frames hold n distinct strings
// (n / 2 directories and n / 2 stems) besides two extensions.
std::string DistinctFramePath(int i);

// A name of exactly length characters, mixing case and both separators.
std::string MixedName(int length);

// The whole file, or empty when it cannot be read.
std::vector<char> ReadWholeFile(const std::string& path);

// Printf into a std::string.
std::string Format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));

}  // namespace dai_bench

#endif  // DAI_BENCH_BENCH_DATA_H_
