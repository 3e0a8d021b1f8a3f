// String: a NUL-terminated text the library owns, on its one growable array,
// that never throws. Assign returns false when the memory cannot be had and
// then leaves the text as it was.
#ifndef DAI_PLATFORM_STRING_H_
#define DAI_PLATFORM_STRING_H_

#include <cassert>
#include <cstddef>
#include <cstring>

#include "platform/array.h"

namespace dai {

class String {
 public:
  // The text, always NUL-terminated ("" when nothing was assigned).
  const char* c_str() const { return chars_.empty() ? "" : chars_.data(); }
  // The same text in place, for an owner that hands it out writable (its
  // size() bytes may change, not its NUL). Requires an assigned text.
  char* data() {
    assert(!chars_.empty());
    return chars_.data();
  }
  // Its length, without the NUL.
  std::size_t size() const { return chars_.empty() ? 0 : chars_.size() - 1; }
  bool empty() const { return size() == 0; }

  // Makes the text the len bytes at s (which must not lie in this text).
  [[nodiscard]] bool Assign(const char* s, std::size_t len) {
    assert(s != nullptr || len == 0);
    Array<char> fresh;
    if (len == Array<char>::MaxSize() || !fresh.Reserve(len + 1)) return false;
    (void)fresh.Append(s, len);  // within the room reserved
    (void)fresh.PushBack('\0');
    chars_ = std::move(fresh);
    return true;
  }
  // The same for the NUL-terminated s (not null).
  [[nodiscard]] bool Assign(const char* s) {
    assert(s != nullptr);
    return Assign(s, std::strlen(s));
  }

 private:
  Array<char> chars_;  // the text and its NUL, or empty
};

}  // namespace dai

#endif  // DAI_PLATFORM_STRING_H_
