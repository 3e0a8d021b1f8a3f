# CLI11 for the cross build. CLI11 is header-only, so the build machine's copy
# serves the target too; but its own package file would put the build
# machine's /usr/include on the target compiler's include path. This one
# stages the CLI11 headers alone in the build tree and points CLI11::CLI11 at
# them.
set(DAI_CLI11_HEADERS /usr/include/CLI CACHE PATH "CLI11 headers (the CLI folder)")
if(NOT EXISTS ${DAI_CLI11_HEADERS}/CLI.hpp)
  set(CLI11_FOUND FALSE)
  set(CLI11_NOT_FOUND_MESSAGE "no CLI11 headers in ${DAI_CLI11_HEADERS}: install libcli11-dev")
  return()
endif()
if(NOT TARGET CLI11::CLI11)
  set(_dai_cli11_root ${CMAKE_BINARY_DIR}/cross-include/cli11)
  file(COPY ${DAI_CLI11_HEADERS} DESTINATION ${_dai_cli11_root})
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${_dai_cli11_root})
endif()
set(CLI11_FOUND TRUE)
