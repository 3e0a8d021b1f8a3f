// PLACEHOLDER: replaced by the real implementation (work in progress).
#include "dai/DaiResult.h"
#include "pack/member_read.h"

namespace dai {
std::uint32_t ReadMember(void*, std::uint32_t, std::uint32_t, File*, std::uint32_t, std::uint32_t, bool) { return 0; }
char* ReadMemberLine(char* line, File*, std::uint32_t, std::uint32_t, bool) { line[0] = '\0'; return line; }
}  // namespace dai
