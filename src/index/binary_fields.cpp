// The fields both readers of the binary index form share.
#include "index/binary_fields.h"

#include "platform/ascii_case.h"
#include "platform/path_split.h"

namespace dai {
namespace binary_fields {

std::size_t MakeKey(const char* text, char* key) {
  std::size_t length = 0;
  while (length + 1 < kPartCapacity && text[length] != '\0') {
    key[length] = AsciiUpperChar(text[length]);
    ++length;
  }
  key[length] = '\0';
  return length;
}

}  // namespace binary_fields
}  // namespace dai
