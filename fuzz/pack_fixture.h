// Packs built once per input with the library's own pack writer: the fuzzed
// bytes as one member, optionally followed by another member that a reader
// must never see as part of the first.
#ifndef DAI_FUZZ_PACK_FIXTURE_H_
#define DAI_FUZZ_PACK_FIXTURE_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "pack/pack_writer.h"

namespace dai_fuzz {

// Writes the pack packName holding member memberPath with the given bytes,
// and after it, when trailer is not empty, the member "trailer.bin" with
// those bytes.
inline void WriteMemberPack(const std::string& packName, const std::string& memberPath,
                            const std::uint8_t* data, std::size_t size,
                            const std::string& trailer) {
  std::vector<dai::PackMember> members;
  members.push_back(dai::PackMember{memberPath, std::vector<unsigned char>(data, data + size)});
  if (!trailer.empty()) {
    members.push_back(
        dai::PackMember{"trailer.bin", std::vector<unsigned char>(trailer.begin(), trailer.end())});
  }
  const dai::PackWriteResult result = dai::WritePack(packName, members);
  if (!result.ok) {
    std::fprintf(stderr, "pack writer: %s\n", result.error.c_str());
    Fail(__FILE__, __LINE__, "cannot write the pack");
  }
}

}  // namespace dai_fuzz

#endif  // DAI_FUZZ_PACK_FIXTURE_H_
