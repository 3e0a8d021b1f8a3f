// File operations of the tests that go through the installed Env, as the
// library's own file operations do (the library itself never removes a file
// by name).
#ifndef DAI_TESTS_SUPPORT_HOST_FILES_H_
#define DAI_TESTS_SUPPORT_HOST_FILES_H_

namespace dai_test {

// Removes the file hostPath (resolved by the installed Env); false if it
// could not be removed.
bool RemoveHostFile(const char* hostPath);

}  // namespace dai_test

#endif  // DAI_TESTS_SUPPORT_HOST_FILES_H_
