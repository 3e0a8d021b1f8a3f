# Install rules: the exported headers, the shared library (on Windows both
# flavours, dai.dll and libdai.dll), a CMake package
# (find_package(dai) gives dai::dai) and a pkg-config file.
include(CMakePackageConfigHelpers)

install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/dai
        DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS dai EXPORT daiTargets
        RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(EXPORT daiTargets NAMESPACE dai::
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/dai)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/daiConfig.cmake.in
  ${PROJECT_BINARY_DIR}/daiConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/dai)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/daiConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/daiConfig.cmake ${PROJECT_BINARY_DIR}/daiConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/dai)
configure_file(${PROJECT_SOURCE_DIR}/cmake/dai.pc.in ${PROJECT_BINARY_DIR}/dai.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/dai.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(DAI_BUILD_TOOL AND TARGET daitool)
  install(TARGETS daitool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
# Windows: dai.dll, the Microsoft-ABI flavour, with its import library dai.lib
# (a Visual C++ host needs the headers, dai.lib and dai.dll, nothing else).
# The target dai above is libdai.dll with libdai.dll.a, for mingw-w64 hosts.
if(WIN32 AND DAI_MSVC_DLL)
  install(FILES ${DAI_MSVC_DLL} DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES ${DAI_MSVC_IMPLIB} DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
