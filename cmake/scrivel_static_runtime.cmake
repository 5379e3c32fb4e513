# The tool runs as one short process per batch of files, many at once under a
# build, so its start-up counts: linked with static C and C++ runtimes it
# skips the dynamic loader. `scrivel -V` measured 13.7 ms dynamic, 12.4 ms with
# static libstdc++ and libgcc only, 6.8 ms fully static (/bin/true 4.5 ms; a
# loaded machine, medians of 300 runs). Sanitizer builds cannot link
# statically and keep the shared runtime.
option(SCRIVEL_STATIC_RUNTIME "Link the scrivel executable with static runtimes" ON)

function(scrivel_static_runtime target)
  if(NOT SCRIVEL_STATIC_RUNTIME OR "${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-fsanitize")
    return()
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_OPTIONS -static)
endfunction()
