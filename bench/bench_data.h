// Generated data for the benchmarks, made once per process in a scratch
// directory that is removed at exit.
//
//   index      a text index of 5,000 sections with 40 frames each (200,000
//              frame paths over 2,500 directories and about 2,500 stems), as
//              a plain file, as a member of a pack, and converted into the
//              binary form (also as a plain file and as a member of the pack)
//   distinct   a conversion input of 100,000 frames in which every second
//              frame brings a new directory and a new stem (100,000 distinct
//              strings), as a text file and converted into a binary file
//
// Every path here is a host path as the library takes it; the scratch
// directory's name is lower case so that the pack's derived index file name
// resolves without a case-insensitive search.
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
  IndexFiles index;
  IndexFiles distinct;
  PackedIndex pack;
  std::vector<std::string> sectionNames;  // of the index, in file order
  int sections = 0;
  int framesPerSection = 0;
  // Empty when everything was made; otherwise what failed. Benchmarks that
  // need a missing piece skip with this message.
  std::string textError;    // text files and the pack
  std::string binaryError;  // the binary conversions
};

// The data, made at the first call.
const BenchData& Data();

// Frame paths of the encoder and conversion inputs: frame i lies in
// directory i / 2 and has stem i / 2, so n frames hold n distinct strings
// (n / 2 directories and n / 2 stems) besides two extensions.
std::string DistinctFramePath(int i);

// A name of exactly length characters, mixing case and both separators.
std::string MixedName(int length);

// The whole file, or empty when it cannot be read.
std::vector<char> ReadWholeFile(const std::string& path);

}  // namespace dai_bench

#endif  // DAI_BENCH_BENCH_DATA_H_
