# Hosts built with the Microsoft C++ ABI, run under Wine (included by
# CMakeLists.txt in the Windows build).
#
# Each host is compiled by clang for i686-pc-windows-msvc against include/
# alone and linked by lld-link against the DLL's import library and mingw's
# libkernel32.a, with no C or C++ runtime of its own (freestanding.cpp). These
# are the command lines docs/windows.md gives for building such a host:
#
#   clang++-14 --target=i686-pc-windows-msvc -nostdinc -ffreestanding -fno-exceptions
#       -fno-rtti -std=c++17 -O2 -I<dai>/include -c host.cpp -o host.obj
#   lld-link-14 /nologo /subsystem:console /entry:HostMain /nodefaultlib /safeseh:no
#       /out:host.exe host.obj freestanding.obj dai.lib <mingw>/lib/libkernel32.a
#
#   host_contract.exe  the whole contract, against dai.dll
#   host_faults.exe    allocation failure inside the face, against
#                      dai_faults.dll (dai.dll plus the seam's controls)
# Both run in one directory, after host_pack_fixture.exe (mingw-w64, GCC ABI)
# has written the pack they load.
find_program(DAI_LLD_LINK NAMES lld-link-14 lld-link REQUIRED)
find_file(DAI_MINGW_KERNEL32 libkernel32.a PATHS ${CMAKE_FIND_ROOT_PATH}/lib
          NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)

set(msvc_host_flags --target=i686-pc-windows-msvc -nostdinc -ffreestanding -fno-exceptions
    -fno-rtti -std=c++17 -O2 -Wall -Wextra -Wpedantic)
if(DAI_WERROR)
  list(APPEND msvc_host_flags -Werror)
endif()
set(msvc_host_link_flags /nologo /subsystem:console /entry:HostMain /nodefaultlib /safeseh:no)
set(msvc_host_dir ${CMAKE_CURRENT_BINARY_DIR}/msvc-host)
file(MAKE_DIRECTORY ${msvc_host_dir}/run)

# msvc_host_object(<out_var> <source>): compiles one host source.
function(msvc_host_object out_var source)
  get_filename_component(name ${source} NAME_WE)
  set(object ${CMAKE_CURRENT_BINARY_DIR}/msvc-obj/${name}.obj)
  add_custom_command(
    OUTPUT ${object}
    COMMAND ${DAI_MSVC_CLANGXX} ${msvc_host_flags} -I${PROJECT_SOURCE_DIR}/include -MD -MF ${object}.d
            -c ${CMAKE_CURRENT_SOURCE_DIR}/msvc/${source} -o ${object}
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/msvc/${source}
    DEPFILE ${object}.d
    COMMENT "Compiling the Microsoft-ABI host source ${source}"
    COMMAND_EXPAND_LISTS VERBATIM)
  set(${out_var} ${object} PARENT_SCOPE)
endfunction()

# msvc_host_exe(<exe> <import library> <object>...): links a host.
function(msvc_host_exe exe implib)
  add_custom_command(
    OUTPUT ${exe}
    COMMAND ${DAI_LLD_LINK} ${msvc_host_link_flags} /out:${exe} ${ARGN} ${implib}
            ${DAI_MINGW_KERNEL32}
    DEPENDS ${ARGN} ${implib}
    COMMENT "Linking the Microsoft-ABI host ${exe}"
    COMMAND_EXPAND_LISTS VERBATIM)
endfunction()

msvc_host_object(freestanding_obj freestanding.cpp)
msvc_host_object(contract_obj host_contract.cpp)
msvc_host_object(faults_obj host_faults.cpp)
set(contract_exe ${msvc_host_dir}/host_contract.exe)
set(faults_exe ${msvc_host_dir}/host_faults.exe)
msvc_host_exe(${contract_exe} ${DAI_MSVC_IMPLIB} ${contract_obj} ${freestanding_obj})

# dai_faults.dll lies beside host_faults.exe, where Windows looks first.
# Its allocator is the tests' counting one, installed when the DLL loads.
add_library(dai_msvc_fault_controls OBJECT msvc/fault_controls.cpp
            ${PROJECT_SOURCE_DIR}/tests/support/counting_allocator.cpp)
target_compile_definitions(dai_msvc_fault_controls PRIVATE DAI_STATIC)
target_include_directories(dai_msvc_fault_controls PRIVATE ${PROJECT_SOURCE_DIR}/src
                           ${PROJECT_SOURCE_DIR}/tests)
dai_warnings(dai_msvc_fault_controls)
dai_add_msvc_dll(dai_msvc_faults DLL ${msvc_host_dir}/dai_faults.dll
                 IMPLIB ${CMAKE_CURRENT_BINARY_DIR}/dai_faults.lib
                 OBJECT_LIBRARIES dai_msvc_fault_controls)
msvc_host_exe(${faults_exe} ${CMAKE_CURRENT_BINARY_DIR}/dai_faults.lib ${faults_obj}
              ${freestanding_obj})
add_custom_target(dai_msvc_hosts ALL DEPENDS ${contract_exe} ${faults_exe})
add_dependencies(dai_msvc_hosts dai_msvc dai_msvc_faults)

add_executable(dai_host_pack_fixture msvc/host_pack_fixture.cpp)
target_link_libraries(dai_host_pack_fixture PRIVATE dai dai_host_fixture)
dai_warnings(dai_host_pack_fixture)

add_test(NAME msvc_host_workdir
         COMMAND ${CMAKE_COMMAND} -DDIR=${msvc_host_dir}/run
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/fresh_dir.cmake)
add_test(NAME msvc_host_pack COMMAND dai_host_pack_fixture WORKING_DIRECTORY ${msvc_host_dir}/run)
set_tests_properties(msvc_host_workdir PROPERTIES FIXTURES_SETUP msvc_host_dir)
set_tests_properties(msvc_host_pack PROPERTIES FIXTURES_REQUIRED msvc_host_dir
                     FIXTURES_SETUP msvc_host_pack)
foreach(name contract faults)
  add_test(NAME msvc_host_${name}
           COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} ${msvc_host_dir}/host_${name}.exe
           WORKING_DIRECTORY ${msvc_host_dir}/run)
  set_tests_properties(msvc_host_${name} PROPERTIES FIXTURES_REQUIRED "msvc_host_dir;msvc_host_pack")
endforeach()

# The installed tree is all a Microsoft-ABI host needs.
add_test(NAME msvc_install_and_consume
         COMMAND ${CMAKE_COMMAND} -DBUILD_DIR=${PROJECT_BINARY_DIR}
                 -DSOURCE_DIR=${CMAKE_CURRENT_SOURCE_DIR}/msvc
                 -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/msvc-install
                 -DCLANGXX=${DAI_MSVC_CLANGXX} "-DHOST_FLAGS=${msvc_host_flags}"
                 -DLLD_LINK=${DAI_LLD_LINK} "-DLINK_FLAGS=${msvc_host_link_flags}"
                 -DKERNEL32=${DAI_MINGW_KERNEL32}
                 -DWINE_RUN=${PROJECT_SOURCE_DIR}/cmake/toolchains/wine-run.sh
                 -DWINE_PREFIX=${PROJECT_BINARY_DIR}/wine-prefix
                 -P ${CMAKE_CURRENT_SOURCE_DIR}/msvc_install.cmake)
