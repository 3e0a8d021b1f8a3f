// Counts of the shortcuts taken, so that a test can tell that a fast path
// ran and not only that the results came out right (a shortcut that always
// declines leaves every result as it was).
//
// The counts are kept in builds without NDEBUG only (the Debug builds, the
// sanitizer leg among them); elsewhere CountFastPath compiles to nothing and
// kCountsFastPaths is false. Like the rest of the library they assume one
// thread at a time.
#ifndef DAI_PLATFORM_FAST_PATH_H_
#define DAI_PLATFORM_FAST_PATH_H_

#include <cstddef>

namespace dai {

enum class FastPath {
  kVectorNameHash,     // eight section names hashed at once in AVX2 registers
  kSplitOfPathBefore,  // a frame path took the split of the one before
  kFrameLikePrevious,  // a frame path was taken in the scan that found its end
  kCount
};

#if defined(NDEBUG)
constexpr bool kCountsFastPaths = false;
inline void CountFastPath(FastPath) {}
#else
constexpr bool kCountsFastPaths = true;
void CountFastPath(FastPath path);
#endif

// The count of path since the process began (0 where nothing is counted).
std::size_t FastPathCount(FastPath path);

}  // namespace dai

#endif  // DAI_PLATFORM_FAST_PATH_H_
