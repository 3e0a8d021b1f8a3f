# dai_warnings(target): the project's warning flags, as errors under DAI_WERROR.
function(dai_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(DAI_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
