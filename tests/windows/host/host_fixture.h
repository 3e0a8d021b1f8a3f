// Fixture for the host-play test: the one thing a host program cannot do
// through the library's interface is write a pack archive. Kept apart so that
// host_play.cpp itself sees nothing but the exported headers.
#ifndef DAI_TESTS_WINDOWS_HOST_HOST_FIXTURE_H_
#define DAI_TESTS_WINDOWS_HOST_HOST_FIXTURE_H_

#include <string>
#include <utility>
#include <vector>

// Writes the pack packName (".mpq", with its ".idx" beside it) holding the
// members given as (path, bytes). Returns an empty string on success, else
// what went wrong.
std::string WriteHostPack(const std::string& packName,
                          const std::vector<std::pair<std::string, std::string>>& members);

#endif  // DAI_TESTS_WINDOWS_HOST_HOST_FIXTURE_H_
