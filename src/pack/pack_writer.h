// The pack writer: builds a pack archive (data file and index file) from a list
// of members. Used by the tests and by daitool; not exported from the library.
#ifndef DAI_PACK_PACK_WRITER_H_
#define DAI_PACK_PACK_WRITER_H_

#include <cstdint>
#include <string>
#include <vector>

namespace dai {

struct PackMember {
  std::string path;                  // the member's path as hosts will name it
  std::vector<unsigned char> bytes;  // its contents, as they should read back
};

struct PackWriteResult {
  bool ok = false;
  std::string error;  // what went wrong, naming the member or file
};

// Writes the pack whose data file is packName, exactly as hosts will pass it
// to Load (its hash goes into the index header), resolved like every host path
// (file.h). The index file is written beside it, named by the lower-cased
// file name with ".idx". Refuses members whose size or offset cannot be coded,
// two member paths with one hash, and a name not ending in ".mpq"; on any
// failure neither file is left under its final name.
//
// dataFile, when not empty, is where the data file is written instead of
// packName (the index file then goes beside it); packName still names the
// pack in the headers.
PackWriteResult WritePack(const std::string& packName, const std::vector<PackMember>& members,
                          const std::string& dataFile = std::string());

// The index file name that belongs to packName: lower-cased, ".mpq" replaced
// by ".idx". Empty when packName does not end in ".mpq".
std::string IndexFileNameFor(const std::string& packName);

}  // namespace dai

#endif  // DAI_PACK_PACK_WRITER_H_
