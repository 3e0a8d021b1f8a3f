# The Microsoft-ABI dai.dll of the Windows build.
#
# The core is compiled by mingw-w64 GCC (dai_objects) and speaks GCC's C++
# ABI. Hosts built with Visual C++ need the two exported classes in
# Microsoft's: decorated names, one scalar-deleting-destructor slot first in
# each virtual table, __thiscall members. So a thin face, the default bodies
# (src/api/interfaces.cpp) and the factories with the shells they return
# (src/msvc/face.cpp), is compiled by clang for i686-pc-windows-msvc without
# any system header, exceptions or RTTI, and reaches the core through the C
# boundary of src/msvc/boundary.h (the core's side: dai_msvc_boundary).
#
# clang's objects name their exports in /EXPORT directives (the decorated
# names of the two classes declared dllexport). lld in mingw mode links them
# with the GCC objects and mingw's runtime libraries and writes the
# Microsoft-format import library; GNU ld cannot, it prefixes '_' to every
# name of a .def file and finds no '?' symbol. --exclude-all-symbols keeps
# every other symbol out of the export table.
#
#   dai_add_msvc_dll(<target> DLL <file> IMPLIB <file> [OBJECT_LIBRARIES <lib>...])
#     links the face, the boundary, the core and the objects of the given
#     object libraries (compiled by the mingw-w64 compiler) into <file>.
find_program(DAI_MSVC_CLANGXX NAMES clang++-14 clang++)
if(NOT DAI_MSVC_CLANGXX)
  message(FATAL_ERROR "clang++ not found: the Microsoft-ABI dai.dll needs clang and lld "
                      "(scripts/install-deps.sh installs them)")
endif()
# mingw-w64 GCC's library folder and its start files. The DLL is linked with
# GCC's crtbegin.o and crtend.o, as the mingw-w64 compiler links one: they
# register the core's DWARF unwind tables, without which an exception thrown
# and caught inside the core (std::bad_alloc, say) ends the process. (clang
# would take mingw-w64's own crtbegin.o, which registers nothing.)
foreach(file libgcc.a crtbegin.o crtend.o dllcrt2.o)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${file}
                  OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT IS_ABSOLUTE "${path}" OR NOT EXISTS "${path}")
    message(FATAL_ERROR "${CMAKE_CXX_COMPILER} does not know where ${file} is")
  endif()
  string(MAKE_C_IDENTIFIER ${file} id)
  set(dai_${id} ${path})
endforeach()
get_filename_component(dai_gcc_libdir "${dai_libgcc_a}" DIRECTORY)
set(DAI_MINGW_GCC_LIBDIR ${dai_gcc_libdir} CACHE INTERNAL "mingw-w64 GCC's library folder")
set(DAI_MINGW_DLL_START ${dai_dllcrt2_o} ${dai_crtbegin_o} CACHE INTERNAL "first objects of a DLL")
set(DAI_MINGW_DLL_END ${dai_crtend_o} CACHE INTERNAL "last object of a DLL")

# The flags of the face.
set(dai_flags --target=i686-pc-windows-msvc -nostdinc -fno-exceptions -fno-rtti -std=c++17 -O2
    -Wall -Wextra -Wpedantic)
if(DAI_WERROR)
  list(APPEND dai_flags -Werror)
endif()
set(DAI_MSVC_CXXFLAGS ${dai_flags} CACHE INTERNAL "flags of the Microsoft-ABI face")

# dai_msvc_compile(<out_var> <source>... FLAGS <flag>...): compiles each
# source for the Microsoft ABI into <binary dir>/msvc-obj/<name>.obj and
# returns the objects.
function(dai_msvc_compile out_var)
  cmake_parse_arguments(ARG "" "" "SOURCES;FLAGS" ${ARGN})
  set(objects "")
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(name ${source} NAME_WE)
    set(object ${CMAKE_CURRENT_BINARY_DIR}/msvc-obj/${name}.obj)
    file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${source})
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${DAI_MSVC_CLANGXX} ${DAI_MSVC_CXXFLAGS} ${ARG_FLAGS} -MD -MF ${object}.d
              -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${shown} for the Microsoft C++ ABI"
      COMMAND_EXPAND_LISTS VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(${out_var} ${objects} PARENT_SCOPE)
endfunction()

dai_msvc_compile(dai_face_objects
  SOURCES ${PROJECT_SOURCE_DIR}/src/api/interfaces.cpp ${PROJECT_SOURCE_DIR}/src/msvc/face.cpp
  FLAGS -DDAI_BUILDING_DLL -I${PROJECT_SOURCE_DIR}/include -I${PROJECT_SOURCE_DIR}/src)
set(DAI_MSVC_FACE_OBJECTS ${dai_face_objects} CACHE INTERNAL "objects of the Microsoft-ABI face")
add_custom_target(dai_msvc_face DEPENDS ${DAI_MSVC_FACE_OBJECTS})

function(dai_add_msvc_dll target)
  cmake_parse_arguments(ARG "" "DLL;IMPLIB" "OBJECT_LIBRARIES" ${ARGN})
  set(objects ${DAI_MSVC_FACE_OBJECTS})
  foreach(lib dai_objects dai_msvc_boundary ${ARG_OBJECT_LIBRARIES})
    list(APPEND objects $<TARGET_OBJECTS:${lib}>)
  endforeach()
  get_filename_component(shown ${ARG_DLL} NAME)
  # libgcc, libstdc++ and winpthread linked in statically, as for libdai.dll:
  # the DLL imports from Windows' own DLLs only.
  add_custom_command(
    OUTPUT ${ARG_DLL} ${ARG_IMPLIB}
    COMMAND ${DAI_MSVC_CLANGXX} --target=i686-w64-mingw32 -fuse-ld=lld -shared -nostartfiles
            -o ${ARG_DLL} ${DAI_MINGW_DLL_START} ${objects} -L${DAI_MINGW_GCC_LIBDIR}
            -static -static-libgcc -lpthread
            -Wl,--out-implib,${ARG_IMPLIB} -Wl,--exclude-all-symbols ${DAI_MINGW_DLL_END}
    DEPENDS ${objects}
    COMMENT "Linking ${shown} (Microsoft C++ ABI) with lld"
    COMMAND_EXPAND_LISTS VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${ARG_DLL} ${ARG_IMPLIB})
  add_dependencies(${target} dai_msvc_face)
endfunction()
