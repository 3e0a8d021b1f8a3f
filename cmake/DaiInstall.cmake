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
# dai.pc names its folders relative to where it lies (${pcfiledir}), so that it
# holds whatever --prefix the install is given and the installed tree can be
# moved.
set(dai_pc_dir ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  set(DAI_PC_LIBDIR ${CMAKE_INSTALL_LIBDIR})
else()
  set(DAI_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
endif()
if(IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  set(DAI_PC_INCLUDEDIR ${CMAKE_INSTALL_INCLUDEDIR})
else()
  set(DAI_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
file(RELATIVE_PATH DAI_PC_TO_PREFIX /prefix/${dai_pc_dir} /prefix)
string(REGEX REPLACE "/$" "" DAI_PC_TO_PREFIX "${DAI_PC_TO_PREFIX}")
if(WIN32)
  # The import library by its file name: a host linked with -static (as
  # mingw-w64 hosts are, see docs/windows.md) takes only static archives for
  # a plain -ldai.
  set(DAI_PC_LIBS "-l:$<TARGET_LINKER_FILE_NAME:dai>")
else()
  set(DAI_PC_LIBS "-ldai")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/dai.pc.in ${PROJECT_BINARY_DIR}/dai.pc.configured @ONLY)
file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/dai.pc INPUT ${PROJECT_BINARY_DIR}/dai.pc.configured)
install(FILES ${PROJECT_BINARY_DIR}/dai.pc DESTINATION ${dai_pc_dir})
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
