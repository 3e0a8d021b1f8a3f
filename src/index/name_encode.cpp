// PLACEHOLDER: replaced by the real implementation (work in progress).
#include "dai/DaiResult.h"
#include "index/name_codec.h"

namespace dai {
unsigned long EncodeName(CompactIndex*, const char*, std::uint16_t*, char*, char*) { return DAI_E_GENERAL; }
unsigned long EncodeFramePath(CompactIndex*, const char*, FrameRef*) { return DAI_E_GENERAL; }
}  // namespace dai
