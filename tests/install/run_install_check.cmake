# Installs the build tree into a scratch prefix, then configures, builds and
# runs a tiny consumer that finds the library with find_package(dai) through
# CMAKE_PREFIX_PATH, and another built with the flags pkg-config gives for
# dai after the installed tree has been moved elsewhere (dai.pc must follow
# it). With TOOLCHAIN (a cross build) the consumers are built with that
# toolchain file and run through EMULATOR (a list: program and leading
# arguments, joined by '|') with the installed DLL folder added after them.
file(REMOVE_RECURSE ${WORK_DIR})
string(REPLACE "|" ";" EMULATOR "${EMULATOR}")
set(prefix ${WORK_DIR}/prefix)
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed")
endif()

# What the README says a native install puts in the prefix: every path it
# names is installed, and every installed file lies under one of them.
if(NOT TOOLCHAIN)
  file(READ ${README} readme)
  set(documented include/dai/ lib/libdai.so bin/daitool lib/cmake/dai/ lib/pkgconfig/dai.pc)
  foreach(path IN LISTS documented)
    string(FIND "${readme}" "`${path}`" at)
    if(at EQUAL -1)
      message(FATAL_ERROR "README.md no longer names `${path}` among the installed files")
    endif()
    if(NOT EXISTS ${prefix}/${path})
      message(FATAL_ERROR "README.md names `${path}`, but the install has no ${prefix}/${path}")
    endif()
  endforeach()
  file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE ${prefix} ${prefix}/*)
  foreach(file IN LISTS installed)
    set(named FALSE)
    foreach(path IN LISTS documented)
      string(LENGTH "${path}" n)
      string(SUBSTRING "${file}" 0 ${n} head)
      if(head STREQUAL path)
        set(named TRUE)
      endif()
    endforeach()
    if(NOT named)
      message(FATAL_ERROR "the install puts ${file} in the prefix, which README.md does not name")
    endif()
  endforeach()
endif()

# Runs program (built against the tree installed in installed) and checks
# what the consumer prints.
function(run_consumer what installed program)
  if(TOOLCHAIN)
    set(command ${EMULATOR} ${installed}/bin ${program})
  else()
    set(command ${program})
  endif()
  execute_process(COMMAND ${command} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT out MATCHES "frames: 2")
    message(FATAL_ERROR "the ${what} consumer failed (${rc}): ${out}")
  endif()
endfunction()

# find_package(dai) with CMAKE_PREFIX_PATH, as the README says. The consumer
# is built like the library (same compiler; the sanitizers when the library
# has them, whose runtime must then come first).
set(configure_args -DCMAKE_PREFIX_PATH=${prefix})
if(TOOLCHAIN)
  list(APPEND configure_args -DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN})
else()
  list(APPEND configure_args -DCMAKE_CXX_COMPILER=${CONSUMER_CXX}
       "-DCMAKE_CXX_FLAGS=${CONSUMER_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${CONSUMER_FLAGS}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR}/consumer -B ${WORK_DIR}/build
                        ${configure_args}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "configuring the consumer failed")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK_DIR}/build RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the consumer failed")
endif()
file(GLOB consumer ${WORK_DIR}/build/consumer ${WORK_DIR}/build/consumer.exe)
run_consumer("find_package" ${prefix} "${consumer}")

# pkg-config, from a tree moved after the install.
set(moved ${WORK_DIR}/moved)
file(RENAME ${prefix} ${moved})
file(GLOB pc_dir ${moved}/lib*/pkgconfig)
if(NOT pc_dir)
  message(FATAL_ERROR "no pkg-config file installed")
endif()
find_program(PKG_CONFIG pkg-config REQUIRED)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
execute_process(COMMAND ${PKG_CONFIG} --cflags --libs dai OUTPUT_VARIABLE flags
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
execute_process(COMMAND ${PKG_CONFIG} --variable=libdir dai OUTPUT_VARIABLE libdir
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT rc EQUAL 0 OR NOT flags MATCHES "-I${moved}/")
  message(FATAL_ERROR "pkg-config does not name the moved tree ${moved}: ${flags}")
endif()
separate_arguments(flags UNIX_COMMAND "${flags}")
separate_arguments(consumer_flags UNIX_COMMAND "${CONSUMER_FLAGS}")
set(pc_consumer ${WORK_DIR}/pc-consumer)
if(TOOLCHAIN)
  # As docs/windows.md builds a mingw-w64 host: the compiler's runtime static.
  set(pc_consumer ${pc_consumer}.exe)
  set(link_flags -static)
else()
  set(link_flags -Wl,-rpath,${libdir})
endif()
execute_process(COMMAND ${CONSUMER_CXX} ${consumer_flags} -std=c++17 ${SOURCE_DIR}/consumer/main.cpp
                        ${flags} ${link_flags} -o ${pc_consumer}
                RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "building the pkg-config consumer failed")
endif()
run_consumer("pkg-config" ${moved} ${pc_consumer})
