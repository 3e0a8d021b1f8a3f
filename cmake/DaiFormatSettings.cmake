# The three scrambling values of the pack and binary index formats. They are
# build settings with fixed defaults; a pack or binary index file written by a
# build with other values cannot be read by this one.
#
# Every byte of the default member key is 0x80 or above, so the scrambled
# form of ASCII text never holds a NUL, CR, LF or ';' that the line read of a
# text member would act on.
set(DAI_MEMBER_KEY "0xC3A5E19DB7F28A96" CACHE STRING
    "Pack member key: 0x and 16 hex digits (key byte 0 is the lowest byte)")
set(DAI_OFFSET_ADDEND "0x2F6B1D93" CACHE STRING
    "Addend of the pack member-offset coding: 0x and 8 hex digits")
set(DAI_FRAME_COUNT_CONSTANT "0xA7" CACHE STRING
    "Constant of the binary frame-count scrambling: 0x and 2 hex digits")

function(dai_check_hex_setting name digits)
  if(NOT "${${name}}" MATCHES "^0[xX][0-9a-fA-F]+$")
    message(FATAL_ERROR "${name} is '${${name}}': it must be 0x followed by ${digits} hex digits")
  endif()
  string(LENGTH "${${name}}" len)
  math(EXPR want "${digits} + 2")
  if(NOT len EQUAL want)
    message(FATAL_ERROR "${name} is '${${name}}': it must be 0x followed by exactly ${digits} hex digits")
  endif()
endfunction()

dai_check_hex_setting(DAI_MEMBER_KEY 16)
dai_check_hex_setting(DAI_OFFSET_ADDEND 8)
dai_check_hex_setting(DAI_FRAME_COUNT_CONSTANT 2)

set(DAI_ANSI_CODEPAGE "0" CACHE STRING
    "Code page whose double-byte lead bytes the path splitter honours on non-Windows builds: 0, 932, 936, 949 or 950")
if(NOT DAI_ANSI_CODEPAGE MATCHES "^(0|932|936|949|950)$")
  message(FATAL_ERROR "DAI_ANSI_CODEPAGE is '${DAI_ANSI_CODEPAGE}': it must be 0, 932, 936, 949 or 950")
endif()

configure_file(${PROJECT_SOURCE_DIR}/src/format_config.h.in
               ${PROJECT_BINARY_DIR}/generated/format_config.h @ONLY)
