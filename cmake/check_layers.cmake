# Checks that the library's modules depend one way:
#
#   msvc -> api -> index -> pack -> hash -> platform
#
# (msvc is the Microsoft-ABI face of the Windows dai.dll, above the core.)
# A source in src/<module>/ may include headers of its own module and of the
# modules to its right, the exported headers (dai/...) and the generated
# format_config.h; nothing else of the repository (no include of tools/ or
# tests/, no module to its left). Run as a test:
#
#   cmake -DSOURCE_DIR=<repository>/src -P check_layers.cmake
if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<repository>/src -P check_layers.cmake")
endif()

set(layers platform hash pack index api msvc)  # lowest first

file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cpp)
set(failures "")
set(checked 0)
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+" module "${source}")
  list(FIND layers "${module}" rank)
  if(rank EQUAL -1)
    string(APPEND failures "\n  ${source}: not in a module (${layers})")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*" "\\1" header "${line}")
    math(EXPR checked "${checked} + 1")
    if(header MATCHES "^dai/" OR header STREQUAL "format_config.h")
      continue()
    endif()
    string(REGEX MATCH "^[^/]+" target "${header}")
    list(FIND layers "${target}" targetRank)
    if(targetRank EQUAL -1 OR NOT header MATCHES "/")
      string(APPEND failures "\n  ${source}: includes \"${header}\", which is in no module")
    elseif(targetRank GREATER rank)
      string(APPEND failures
             "\n  ${source}: includes \"${header}\": ${module} may not depend on ${target}")
    endif()
  endforeach()
endforeach()

if(checked EQUAL 0)
  message(FATAL_ERROR "no includes found under ${SOURCE_DIR}")
endif()
if(failures)
  message(FATAL_ERROR "module dependencies against the order ${layers}:${failures}")
endif()
message(STATUS "${checked} includes follow msvc -> api -> index -> pack -> hash -> platform")
