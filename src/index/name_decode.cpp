// PLACEHOLDER: replaced by the real implementation (work in progress).
#include "dai/DaiResult.h"
#include "index/name_codec.h"

namespace dai {
unsigned long DecodeName(const CompactIndex*, char*, std::size_t, std::uint16_t, char, char) { return DAI_E_GENERAL; }
unsigned long DecodeFramePath(const CompactIndex*, const FrameRef&, char*, std::size_t) { return DAI_E_GENERAL; }
}  // namespace dai
