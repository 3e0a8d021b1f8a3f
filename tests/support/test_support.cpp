/*
 * Gives tests scratch directories and whole-file reads and writes that report trouble as test
 * failures rather than through return codes, so callers go on without checking. The other
 * functions look at what is on the disk or shape names and paths.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace dai_test {

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  const char* base = std::getenv("DAI_TEST_TMP");
  fs::path root = (base != nullptr && base[0] != '\0') ? fs::path(base) : fs::temp_directory_path();
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (;;) {
    fs::path candidate =
        root / ("dai-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
    std::error_code ec;
    fs::create_directories(root, ec);
    if (fs::create_directory(candidate, ec)) {
      path_ = candidate.generic_string();
      break;
    }
    // A candidate that exists already makes create_directory return false, and the loop tries the
    // next counter value. Other errors would come again with the next name, so they end the loop
    // with a test failure.
    if (ec && ec != std::errc::file_exists) {
      ADD_FAILURE() << "cannot create a temporary directory under " << root << ": " << ec.message();
      path_ = candidate.generic_string();
      break;
    }
  }
}

TempDir::~TempDir() {
  std::error_code ec;
  // A failed removal is dropped rather than thrown out of the destructor.
  fs::remove_all(path_, ec);
}

std::string TempDir::File(const std::string& name) const { return path_ + "/" + name; }

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::path p(path);
  std::error_code ec;
  if (p.has_parent_path()) fs::create_directories(p.parent_path(), ec);
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so the test below also sees errors that show only then.
  out.close();
  if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return std::string();
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool FileExists(const std::string& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

std::vector<std::string> DirNames(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

std::string CaseName(std::size_t index, const std::string& text) {
  std::string name = std::to_string(index);
  // Starting with a gap puts '_' between the index and the text. The '_' is written only ahead of
  // a kept character, so index 3 with "a=(b)" gives "3_a_b", with nothing for the closing bracket.
  bool gap = true;
  for (unsigned char c : text) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!keep) {
      gap = true;
      continue;
    }
    if (name.size() >= 48) break;
    if (gap) name += '_';
    gap = false;
    name += static_cast<char>(c);
  }
  return name;
}

std::string Backslashed(std::string path) {
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

}  // namespace dai_test
