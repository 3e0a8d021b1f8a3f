# Derives the exports of the Microsoft-ABI dai.dll from the exported headers
# and checks them against golden/msvc_dll_exports.txt (which the export table
# of dai.dll is compared with, by check_dll.cmake):
#   1. msvc/export_probe.cpp, a definition of every declared member, is
#      compiled for i686-pc-windows-msvc as the DLL is (dllexport); the names
#      of its /EXPORT directives must be the golden list, and it must refer to
#      no member it does not define (a virtual operation the probe lacks);
#   2. the objects of the library's face (FACE_OBJECTS) must export the same
#      names between them, no more and no fewer.
#
#   cmake -DCLANGXX=clang++ -DREADOBJ=llvm-readobj -DNM=llvm-nm -DSOURCE_DIR=<project>
#         -DWORK_DIR=<dir> "-DFACE_OBJECTS=a.obj;b.obj" -P msvc_exports.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# exported_names(out_var object...): the names of the objects' /EXPORT
# directives, sorted.
function(exported_names out_var)
  set(names "")
  foreach(object IN LISTS ARGN)
    execute_process(COMMAND ${READOBJ} --coff-directives ${object}
                    OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "${READOBJ} --coff-directives ${object} failed")
    endif()
    string(REGEX MATCHALL "/EXPORT:\"[^\"]+\"" found "${out}")
    foreach(directive IN LISTS found)
      string(REGEX REPLACE "^/EXPORT:\"([^\"]+)\"$" "\\1" name "${directive}")
      list(APPEND names "${name}")
    endforeach()
  endforeach()
  list(SORT names)
  set(${out_var} "${names}" PARENT_SCOPE)
endfunction()

# compare(what actual expected): a message naming the differences, or nothing.
function(compare out_var what actual expected)
  set(extra ${actual})
  list(REMOVE_ITEM extra ${expected})
  set(missing ${expected})
  list(REMOVE_ITEM missing ${actual})
  set(message "")
  if(extra OR missing)
    string(REPLACE ";" "\n  " extra "${extra}")
    string(REPLACE ";" "\n  " missing "${missing}")
    set(message "${what} differ from the golden list\nexported but not in it:\n  ${extra}\n"
                "in it but not exported:\n  ${missing}\n")
  endif()
  set(${out_var} "${message}" PARENT_SCOPE)
endfunction()

file(STRINGS ${SOURCE_DIR}/tests/windows/golden/msvc_dll_exports.txt golden)
list(FILTER golden EXCLUDE REGEX "^(#.*)?$")
list(SORT golden)

set(probe ${WORK_DIR}/export_probe.obj)
execute_process(COMMAND ${CLANGXX} --target=i686-pc-windows-msvc -nostdinc -fno-exceptions
                        -fno-rtti -std=c++17 -Wall -Wextra -Werror -DDAI_BUILDING_DLL
                        -I${SOURCE_DIR}/include
                        -c ${SOURCE_DIR}/tests/windows/msvc/export_probe.cpp -o ${probe}
                ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "compiling the export probe failed:\n${err}")
endif()

set(failures "")
execute_process(COMMAND ${NM} --undefined-only ${probe} OUTPUT_VARIABLE undefined)
string(REGEX MATCHALL "[^ \n]*(IDai|IFrameSet)@@[^ \n]*" undefined "${undefined}")
if(undefined)
  string(APPEND failures "the export probe defines not every member the headers declare; "
                         "it refers to: ${undefined}\n")
endif()
exported_names(from_headers ${probe})
compare(message "the exports derived from the headers" "${from_headers}" "${golden}")
string(APPEND failures "${message}")
exported_names(from_face ${FACE_OBJECTS})
compare(message "the exports of the library's face objects" "${from_face}" "${golden}")
string(APPEND failures "${message}")
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
list(LENGTH golden count)
message(STATUS "${count} exports, derived from the headers and made by the face alike")
