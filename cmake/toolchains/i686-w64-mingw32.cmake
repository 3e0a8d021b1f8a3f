# Cross build for 32-bit Windows with mingw-w64 (the posix thread model, which
# std::thread and the rest of the C++17 library need). Programs built here run
# under Wine: CTest starts every test through wine-run.sh, which keeps a
# private Wine prefix inside the build tree.
#
#   cmake --preset windows-i686      (or -DCMAKE_TOOLCHAIN_FILE=<this file>)
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(DAI_MINGW_TRIPLE i686-w64-mingw32)
set(CMAKE_C_COMPILER ${DAI_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${DAI_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${DAI_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${DAI_MINGW_TRIPLE}-ar CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${DAI_MINGW_TRIPLE}-ranlib CACHE FILEPATH "Ranlib")

# Libraries and headers of the target only; programs of the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${DAI_MINGW_TRIPLE})
# Prefixes given with CMAKE_PREFIX_PATH (such as one that
# `cmake --install --prefix DIR` filled with this build's files) hold the
# target's files too: make them roots as well, so that find_package finds the
# packages installed there without each being named with <Package>_DIR.
foreach(dai_prefix IN LISTS CMAKE_PREFIX_PATH)
  list(APPEND CMAKE_FIND_ROOT_PATH ${dai_prefix})
endforeach()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every program of the build runs under Wine with the prefix <build>/wine-prefix
# and finds dai.dll where it is built.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wine-prefix ${CMAKE_BINARY_DIR}/src)

# Programs link the compiler's runtime (libgcc, libstdc++, winpthread)
# statically, as dai.dll does, so they run under Wine with no mingw DLLs on
# the path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Header-only packages of the build machine, staged so that its /usr/include
# never reaches the target compiler.
set(CLI11_DIR ${CMAKE_CURRENT_LIST_DIR}/../cross CACHE PATH "CLI11 package for the cross build")
