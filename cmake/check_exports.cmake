# Fails unless the shared library LIB exports only members, vtables and type
# information of IDai and IFrameSet. Run as: cmake -DNM=... -DLIB=... -P this.
execute_process(COMMAND ${NM} -D --defined-only -C ${LIB}
                OUTPUT_VARIABLE out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${NM} failed on ${LIB}")
endif()
string(REPLACE "\n" ";" lines "${out}")
set(bad "")
set(good 0)
foreach(line IN LISTS lines)
  if(line STREQUAL "")
    continue()
  endif()
  # "<address> <type> <name>"; the name may contain spaces.
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  if(name MATCHES "^(IDai|IFrameSet)::" OR
     name MATCHES "^(vtable for|typeinfo for|typeinfo name for) (IDai|IFrameSet)$")
    math(EXPR good "${good} + 1")
  elseif(name MATCHES "^(DAI_[0-9_.]+|_init|_fini)$")
    # ELF bookkeeping symbols, not exports of code.
  else()
    list(APPEND bad "${name}")
  endif()
endforeach()
if(bad)
  string(REPLACE ";" "\n  " bad "${bad}")
  message(FATAL_ERROR "unexpected exported symbols in ${LIB}:\n  ${bad}")
endif()
if(good LESS 20)
  message(FATAL_ERROR "only ${good} IDai/IFrameSet symbols exported from ${LIB}; expected the whole classes")
endif()
message(STATUS "${good} exported symbols, all of IDai and IFrameSet")
