/*
 * Keeps one counter per FastPath value, indexed by the enumerator; under NDEBUG the array is gone
 * and counts read 0.
 */
#include "platform/fast_path.h"

namespace dai {
namespace {

#if !defined(NDEBUG)
std::size_t counts[static_cast<int>(FastPath::kCount)] = {};
#endif

}  // namespace

#if !defined(NDEBUG)
void CountFastPath(FastPath path) { ++counts[static_cast<int>(path)]; }
#endif

std::size_t FastPathCount(FastPath path) {
#if defined(NDEBUG)
  (void)path;
  return 0;
#else
  return counts[static_cast<int>(path)];
#endif
}

}  // namespace dai
