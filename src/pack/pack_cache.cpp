// PLACEHOLDER: replaced by the real implementation (work in progress).
#include "dai/DaiResult.h"
#include "pack/pack_cache.h"

namespace dai {
File* OpenMember(const char*, const char*, std::uint32_t*) { return nullptr; }
namespace testing {
void ResetPackCache() {}
std::size_t PackCacheSize() { return 0; }
long PackStreamsClosed() { return 0; }
}  // namespace testing
}  // namespace dai
