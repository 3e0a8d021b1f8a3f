# dai_stb_target(): the interface target dai::stb with the stb_image and
# stb_image_write headers (Debian's libstb-dev). stb is header-only; its
# implementation is compiled once in the tool's image module.
#
# Natively the headers are used where they are installed. Cross-compiled,
# only the two headers are copied into the build tree, so the target's
# compiler does not get the build machine's /usr/include on its path (as
# cmake/cross/CLI11Config.cmake does for CLI11).
function(dai_stb_target)
  if(TARGET dai::stb)
    return()
  endif()
  if(CMAKE_CROSSCOMPILING)
    find_path(DAI_STB_INCLUDE_DIR stb_image.h NO_CMAKE_FIND_ROOT_PATH
              PATHS /usr/include/stb /usr/local/include/stb NO_DEFAULT_PATH)
  else()
    find_path(DAI_STB_INCLUDE_DIR stb_image.h PATH_SUFFIXES stb)
  endif()
  if(NOT DAI_STB_INCLUDE_DIR OR NOT EXISTS ${DAI_STB_INCLUDE_DIR}/stb_image_write.h)
    message(FATAL_ERROR "stb_image.h and stb_image_write.h not found: install libstb-dev "
                        "(scripts/install-deps.sh)")
  endif()
  set(include_dir ${DAI_STB_INCLUDE_DIR})
  if(CMAKE_CROSSCOMPILING)
    set(include_dir ${CMAKE_BINARY_DIR}/cross-include/stb)
    file(COPY ${DAI_STB_INCLUDE_DIR}/stb_image.h ${DAI_STB_INCLUDE_DIR}/stb_image_write.h
         DESTINATION ${include_dir})
  endif()
  add_library(dai_stb INTERFACE)
  target_include_directories(dai_stb SYSTEM INTERFACE ${include_dir})
  add_library(dai::stb ALIAS dai_stb)
endfunction()
