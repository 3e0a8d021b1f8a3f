# Installs the Windows build into a scratch prefix, checks that both flavours
# are there (dai.dll with dai.lib, libdai.dll with libdai.dll.a, the
# headers), then builds a Microsoft-ABI host from the prefix alone (its
# include folder and dai.lib) and runs it under Wine with only the prefix's
# bin folder on the DLL search path.
#
#   cmake -DBUILD_DIR=... -DSOURCE_DIR=<tests/windows/msvc> -DWORK_DIR=...
#         -DCLANGXX=... "-DHOST_FLAGS=..." -DLLD_LINK=... "-DLINK_FLAGS=..."
#         -DKERNEL32=libkernel32.a -DWINE_RUN=wine-run.sh -DWINE_PREFIX=...
#         -P msvc_install.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/run)
set(prefix ${WORK_DIR}/prefix)

# run(<what> <command>...): runs the command and fails with its output.
function(run what)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY ${WORK_DIR}/run
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${what} failed (${rc}):\n${out}${err}")
  endif()
  message(STATUS "${what}: ${out}${err}")
endfunction()

run("installing into ${prefix}" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
set(missing "")
foreach(file bin/dai.dll lib/dai.lib bin/libdai.dll lib/libdai.dll.a include/dai/IDai.h
             include/dai/IFrameSet.h include/dai/DaiExport.h include/dai/DaiResult.h)
  if(NOT EXISTS ${prefix}/${file})
    list(APPEND missing ${file})
  endif()
endforeach()
if(missing)
  message(FATAL_ERROR "not installed: ${missing}")
endif()

foreach(source host_installed freestanding)
  run("compiling ${source}.cpp" ${CLANGXX} ${HOST_FLAGS} -I${prefix}/include
      -c ${SOURCE_DIR}/${source}.cpp -o ${WORK_DIR}/${source}.obj)
endforeach()
run("linking host_installed.exe" ${LLD_LINK} ${LINK_FLAGS} /out:${WORK_DIR}/host_installed.exe
    ${WORK_DIR}/host_installed.obj ${WORK_DIR}/freestanding.obj ${prefix}/lib/dai.lib ${KERNEL32})
run("running host_installed.exe" ${WINE_RUN} ${WINE_PREFIX} ${prefix}/bin
    ${WORK_DIR}/host_installed.exe)
