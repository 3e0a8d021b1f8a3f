# Compiles the exported headers for the Microsoft C++ ABI (32-bit) with clang,
# without linking and without any system header, and compares what a host
# built with Microsoft's compiler would see with hand-written golden files:
#   msvc_names.txt    decorated names that the default bodies define
#                     (src/api/interfaces.cpp compiled as the DLL) and that a
#                     host importing every member refers to (msvc/host_probe.cpp)
#   msvc_vtables.txt  the virtual-table layout of both classes, as dai.dll has
#                     them (no RTTI)
#
#   cmake -DCLANGXX=clang++ -DNM=llvm-nm -DSOURCE_DIR=<project> -DWORK_DIR=<dir>
#         -P msvc_layout.cmake
cmake_minimum_required(VERSION 3.25)
set(golden_dir ${SOURCE_DIR}/tests/windows/golden)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

set(flags --target=i686-pc-windows-msvc -nostdinc -std=c++17 -Wall -Wextra -Werror
          -I${SOURCE_DIR}/include)

# msvc_compile(source object out_var extra_flags...): compiles one file,
# returns what the compiler printed on its standard output.
function(msvc_compile source object out_var)
  execute_process(COMMAND ${CLANGXX} ${flags} ${ARGN} -c ${source} -o ${object}
                  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "compiling ${source} for i686-pc-windows-msvc failed:\n${err}")
  endif()
  set(${out_var} "${out}" PARENT_SCOPE)
endfunction()

# member_symbols(object kind out_var): "<kind> <name>" for every external
# symbol of the object that belongs to IDai or IFrameSet: defined ones for
# kind "defined", undefined __imp_ references (prefix removed) for "imported".
# RTTI descriptors (??_R...) are left out.
function(member_symbols object kind out_var)
  execute_process(COMMAND ${NM} --extern-only ${object}
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${object}")
  endif()
  string(REPLACE ";" "\\;" out "${out}")
  string(REPLACE "\n" ";" lines "${out}")
  set(result "")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
      continue()
    endif()
    set(type ${CMAKE_MATCH_1})
    set(name "${CMAKE_MATCH_2}")
    if(kind STREQUAL "imported")
      if(NOT type STREQUAL "U" OR NOT name MATCHES "^__imp_")
        continue()
      endif()
      string(REGEX REPLACE "^__imp_" "" name "${name}")
    elseif(type STREQUAL "U")
      continue()
    endif()
    if(name MATCHES "(IDai|IFrameSet)@@" AND NOT name MATCHES "^\\?\\?_R")
      list(APPEND result "${kind} ${name}")
    endif()
  endforeach()
  set(${out_var} "${result}" PARENT_SCOPE)
endfunction()

# golden_lines(file out_var): the file's lines without comments and blank lines.
function(golden_lines file out_var)
  file(STRINGS ${file} lines)
  list(FILTER lines EXCLUDE REGEX "^(#.*)?$")
  set(${out_var} "${lines}" PARENT_SCOPE)
endfunction()

# As dai.dll's face is compiled: without RTTI and exceptions.
msvc_compile(${SOURCE_DIR}/src/api/interfaces.cpp ${WORK_DIR}/interfaces.obj vtable_dump
             -DDAI_BUILDING_DLL -fno-rtti -fno-exceptions -Xclang -fdump-vtable-layouts)
msvc_compile(${SOURCE_DIR}/tests/windows/msvc/host_probe.cpp ${WORK_DIR}/host_probe.obj unused)

set(failures "")

# (a) Decorated names.
member_symbols(${WORK_DIR}/interfaces.obj defined defined)
member_symbols(${WORK_DIR}/host_probe.obj imported imported)
set(actual ${defined} ${imported})
list(SORT actual)
golden_lines(${golden_dir}/msvc_names.txt expected)
list(SORT expected)
string(REPLACE ";" "\n" actual_text "${actual}")
file(WRITE ${WORK_DIR}/msvc_names.actual.txt "${actual_text}\n")
if(NOT actual STREQUAL expected)
  set(extra ${actual})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${actual})
  string(REPLACE ";" "\n  " extra "${extra}")
  string(REPLACE ";" "\n  " missing "${missing}")
  string(APPEND failures
         "decorated names differ from msvc_names.txt (all found: ${WORK_DIR}/msvc_names.actual.txt)\n"
         "found but not expected:\n  ${extra}\nexpected but not found:\n  ${missing}\n")
endif()

# (b) Virtual-table layouts.
file(WRITE ${WORK_DIR}/msvc_vtables.actual.txt "${vtable_dump}")
file(STRINGS ${WORK_DIR}/msvc_vtables.actual.txt actual_vt)
list(FILTER actual_vt EXCLUDE REGEX "^$")
golden_lines(${golden_dir}/msvc_vtables.txt expected_vt)
if(NOT actual_vt STREQUAL expected_vt)
  string(APPEND failures
         "virtual-table layouts differ from msvc_vtables.txt; clang printed "
         "(also in ${WORK_DIR}/msvc_vtables.actual.txt):\n${vtable_dump}\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH defined n_defined)
list(LENGTH imported n_imported)
message(STATUS "Microsoft layout as declared: ${n_defined} members defined, "
               "${n_imported} imported, both virtual tables in declared order")
