/*
 * Tells which bytes open a two-byte character. Both queries consult g_override first and fall back
 * to the system or build setting.
 */
#include "platform/codepage.h"

#if defined(_WIN32)
#include <windows.h>
#endif

#ifndef DAI_ANSI_CODEPAGE
#define DAI_ANSI_CODEPAGE 0
#endif

namespace dai {
namespace {

int g_override = -1;  // -1: no override

}  // namespace

bool IsLeadByteIn(int codePage, unsigned char c) {
  switch (codePage) {
    case 932:  // Shift JIS
      // The gap from 0xA0 to 0xDF holds single-byte characters such as half-width katakana: 0xB1
      // stands alone.
      return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC);
    case 936:  // GBK
    case 949:  // Unified Hangul Code
    case 950:  // Big5
      return c >= 0x81 && c <= 0xFE;
    default:
      return false;
  }
}

int ActiveCodePage() {
  if (g_override >= 0) return g_override;
#if defined(_WIN32)
  return static_cast<int>(GetACP());
#else
  return DAI_ANSI_CODEPAGE;
#endif
}

bool IsLeadByte(unsigned char c) {
  if (c < 0x80) return false;
  // An override of 0 counts as set: no byte is then a lead byte, whatever the host uses.
  if (g_override >= 0) return IsLeadByteIn(g_override, c);
#if defined(_WIN32)
  return IsDBCSLeadByte(c) != 0;
#else
  return IsLeadByteIn(DAI_ANSI_CODEPAGE, c);
#endif
}

bool SetCodePageOverride(int codePage) {
  switch (codePage) {
    case -1:
    case 0:
    case 932:
    case 936:
    case 949:
    case 950:
      g_override = codePage;
      return true;
    default:
      return false;
  }
}

}  // namespace dai
