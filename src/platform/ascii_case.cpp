/*
 * Recases NUL-terminated text in place, one byte for one, so its length stays the same.
 */
#include "platform/ascii_case.h"

namespace dai {

void AsciiUpper(char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) *text = AsciiUpperChar(*text);
}

void AsciiLower(char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) *text = AsciiLowerChar(*text);
}

}  // namespace dai
