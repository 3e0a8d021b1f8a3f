# GoogleTest for a cross build: compiled with the cross compiler from the
# sources that Debian's googletest package installs, since the build machine's
# libgtest cannot link into target programs. Provides GTest::gtest and
# GTest::gtest_main like find_package(GTest) does.
set(DAI_GTEST_SOURCE_DIR /usr/src/googletest/googletest
    CACHE PATH "GoogleTest sources to compile for the target")
if(NOT EXISTS ${DAI_GTEST_SOURCE_DIR}/CMakeLists.txt)
  message(FATAL_ERROR "no GoogleTest sources in ${DAI_GTEST_SOURCE_DIR}: "
                      "install Debian's googletest package (scripts/install-deps.sh)")
endif()

if(NOT TARGET GTest::gtest)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(gtest_build_tests OFF CACHE BOOL "" FORCE)
  set(gtest_build_samples OFF CACHE BOOL "" FORCE)
  # SYSTEM: GoogleTest's headers are not held to our warning flags.
  add_subdirectory(${DAI_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()
