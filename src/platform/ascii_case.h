// ASCII-only letter casing. Only a-z and A-Z change; every other byte, 0x80 to
// 0xFF included, stays as it is, whatever the code page.
#ifndef DAI_PLATFORM_ASCII_CASE_H_
#define DAI_PLATFORM_ASCII_CASE_H_

namespace dai {

inline char AsciiUpperChar(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - ('a' - 'A')) : c;
}
inline char AsciiLowerChar(char c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c;
}

// Upper-/lower-cases the NUL-terminated text in place; null is ignored.
void AsciiUpper(char* text);
void AsciiLower(char* text);

}  // namespace dai

#endif  // DAI_PLATFORM_ASCII_CASE_H_
