// PLACEHOLDER: replaced by the real implementation (work in progress).
#include "dai/DaiResult.h"
#include "pack/pack_writer.h"

namespace dai {
PackWriteResult WritePack(const std::string&, const std::vector<PackMember>&, const std::string&) { return PackWriteResult(); }
std::string IndexFileNameFor(const std::string&) { return std::string(); }
}  // namespace dai
