/*
 * Copies each (path, bytes) pair into a pack member and hands the list to the library's pack
 * writer, whose result becomes an empty string or a message.
 */
#include "host_fixture.h"

#include "pack/pack_writer.h"

std::string WriteHostPack(const std::string& packName,
                          const std::vector<std::pair<std::string, std::string>>& members) {
  std::vector<dai::PackMember> packed;
  for (const auto& member : members) {
    dai::PackMember m;
    m.path = member.first;
    m.bytes.assign(member.second.begin(), member.second.end());
    packed.push_back(m);
  }
  const dai::PackWriteResult result = dai::WritePack(packName, packed);
  return result.ok ? std::string() : "cannot write " + packName + ": " + result.error;
}
