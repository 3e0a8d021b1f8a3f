// Helpers shared by the test suites: scratch directories and whole-file I/O.
#ifndef DAI_TESTS_SUPPORT_TEST_SUPPORT_H_
#define DAI_TESTS_SUPPORT_TEST_SUPPORT_H_

#include <cstddef>
#include <string>
#include <vector>

namespace dai_test {

// A fresh directory, removed with everything in it when the object goes.
// Created under $DAI_TEST_TMP when set, else the system's temporary directory.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // The directory, with '/' separators and no trailing separator.
  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string File(const std::string& name) const;

 private:
  std::string path_;
};

// Writes bytes to path (creating parent directories); fails the test on error.
void WriteFile(const std::string& path, const std::string& bytes);
// The file's bytes; empty and a test failure when it cannot be read.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The names of the entries of directory dir (no path), sorted.
std::vector<std::string> DirNames(const std::string& dir);
// A readable name for case index of a parameterised suite, stable from build
// to build, from text that describes the case: "3_FrameAmount_12" (ASCII
// letters and digits kept, every other run of bytes one '_', at most 48
// characters; the index keeps names apart).
std::string CaseName(std::size_t index, const std::string& text);

// Replaces every '/' by '\', as hosts write paths.
std::string Backslashed(std::string path);

}  // namespace dai_test

#endif  // DAI_TESTS_SUPPORT_TEST_SUPPORT_H_
