// Double-byte lead bytes of the host's ANSI code page.
//
// Paths arrive in the host's code page. In the double-byte code pages (932
// Japanese, 936 Simplified Chinese, 949 Korean, 950 Traditional Chinese) a
// lead byte is followed by a trail byte that may equal '\' (0x5C) or '.'; the
// path splitter must not take such a trail byte for a separator or a dot.
//
// On Windows the lead bytes come from the system's ANSI code page. Elsewhere
// they come from the build setting DAI_ANSI_CODEPAGE (0: single-byte, the
// default; or 932, 936, 949, 950). The command-line tool can override either
// with SetCodePageOverride.
#ifndef DAI_PLATFORM_CODEPAGE_H_
#define DAI_PLATFORM_CODEPAGE_H_

namespace dai {

// True when c starts a two-byte character in the active code page.
bool IsLeadByte(unsigned char c);

// The code page whose lead bytes IsLeadByte reports: the override if one is
// set, else the system's (Windows) or the build setting's (elsewhere).
int ActiveCodePage();

// Makes IsLeadByte follow codePage (0, 932, 936, 949 or 950) until reset with
// -1. Returns false, changing nothing, for any other value.
bool SetCodePageOverride(int codePage);

// Lead-byte rule of one of the known code pages, independent of any setting;
// 0 or an unknown code page has no lead bytes.
bool IsLeadByteIn(int codePage, unsigned char c);

}  // namespace dai

#endif  // DAI_PLATFORM_CODEPAGE_H_
