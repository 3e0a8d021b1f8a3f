// daitool hash NAME...: the 32-bit name hash under which packs store members
// and index files store sections, for debugging look-ups.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "hash/name_hash.h"
#include "tool.h"

namespace daitool {

// Hashes its arguments with the same NameHash that extract and locate use for look-ups, so a
// printed value can be compared with the hashes in their messages and in listings. No pack is
// opened, and the callback returns success whatever the names are.
Command AddHashCommand(CLI::App& tool) {
  auto names = std::make_shared<std::vector<std::string>>();
  CLI::App* app = tool.add_subcommand(
      "hash", "Print the name hash of each NAME (member paths, pack names, section names)");
  app->add_option("NAME", *names,
                  "Names to hash; case, '/' versus '\\' and doubled '\\' do "
                  "not change the hash")
      ->required();
  app->footer(
      "Output: one line per NAME, the hash in hex, two spaces, the name.\n"
      "Example:\n"
      "  daitool hash abc 'Data/Ani/Hero.ANI' 'DATA\\ANI\\HERO.ANI'\n"
      "  0x26075E1F  abc\n"
      "  0xFF7801BB  Data/Ani/Hero.ANI\n"
      "  0xFF7801BB  DATA\\ANI\\HERO.ANI");
  // Capturing the shared pointer by value keeps the vector alive until the callback reads the
  // names the parser put there.
  return Command{app, [names] {
                   for (const std::string& name : *names) {
                     std::printf("%s  %s\n", Hex32(dai::NameHash(name.c_str())).c_str(),
                                 name.c_str());
                   }
                   return kExitOk;
                 }};
}

}  // namespace daitool
