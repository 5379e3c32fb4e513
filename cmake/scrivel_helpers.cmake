# Test registration, with the rules of which build runs what in one place.
#
# The sanitizer builds are there for the C++ the tests run: every GoogleTest
# program runs under ASan+UBSan, and under TSan those that start threads
# (THREADS below). Suites that drive the programs as processes (pytest, the
# linters) run once, in the release build, unless the sanitizer is what
# catches their faults (ALSO_UNDER_ASAN).
set(scrivel_sanitized OFF)
if("${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-fsanitize")
  set(scrivel_sanitized ON)
endif()
set(scrivel_thread_sanitized OFF)
if("${CMAKE_CXX_FLAGS} ${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-fsanitize=thread")
  set(scrivel_thread_sanitized ON)
endif()
set(SCRIVEL_PROCESS_SUITES OFF)
if(SCRIVEL_TESTS AND NOT WIN32 AND CMAKE_BUILD_TYPE STREQUAL "Release" AND NOT scrivel_sanitized)
  set(SCRIVEL_PROCESS_SUITES ON)
endif()

# A GoogleTest executable that ctest runs as one test. Test code itself is
# compiled at -O1: most of a test object's compile time went into optimising
# gtest's macros, and the code under test keeps its build's flags.
# Usage: vantor_add_test(NAME <name> SOURCES <files...> LIBS <libs...> [THREADS]
#                        [SHARDS <n>])
# THREADS: the test starts threads (the file service's pump among them), so it
# runs under TSan too. SHARDS: a long program runs as n CTest entries,
# <name>.0 ..., each with its share of the tests (GoogleTest's own sharding), so
# that CTest spreads them over the cores.
function(vantor_add_test)
  if(NOT SCRIVEL_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "THREADS" "NAME;SHARDS" "SOURCES;LIBS" ${ARGN})
  if(scrivel_thread_sanitized AND NOT T_THREADS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  target_compile_options(${T_NAME} PRIVATE -O1)
  # Under Wine the crash loop's shards side by side now and then lost a
  # child's start (the next run of a loop came back -1), so a Windows build
  # runs each program whole, as before.
  if(NOT T_SHARDS OR WIN32)
    add_test(NAME ${T_NAME} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 900)
    return()
  endif()
  math(EXPR last "${T_SHARDS} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${T_NAME}.${shard} COMMAND ${T_NAME})
    set_tests_properties(${T_NAME}.${shard} PROPERTIES TIMEOUT 900
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# A pytest suite as one CTest entry per test file, so that CTest spreads the
# files over the cores; each entry is named <name>.<file without test_ and .py>.
# SLOW names the files that take minutes: CTest starts them first (a fresh
# build folder has no record of earlier times to order by).
# FILES takes only those files of the folder (by the same short names).
# Usage: scrivel_add_pytest(NAME <name> DIR <folder> [TIMEOUT <s>] [ALSO_UNDER_ASAN]
#                           [FILES <file without test_ and .py>...]
#                           [SLOW <file without test_ and .py>...] ARGS <options...>)
function(scrivel_add_pytest)
  cmake_parse_arguments(T "ALSO_UNDER_ASAN" "NAME;DIR;TIMEOUT" "ARGS;SLOW;FILES" ${ARGN})
  if(NOT SCRIVEL_PROCESS_SUITES AND NOT (T_ALSO_UNDER_ASAN AND SCRIVEL_TESTS AND scrivel_sanitized
                                         AND NOT scrivel_thread_sanitized))
    return()
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(T_FILES)
    list(TRANSFORM T_FILES REPLACE "(.+)" "${T_DIR}/test_\\1.py" OUTPUT_VARIABLE files)
  else()
    file(GLOB files CONFIGURE_DEPENDS ${T_DIR}/test_*.py)
  endif()
  foreach(file ${files})
    get_filename_component(stem ${file} NAME_WE)
    string(REGEX REPLACE "^test_" "" stem ${stem})
    add_test(NAME ${T_NAME}.${stem}
      COMMAND /usr/bin/python3 -m pytest -q -p no:cacheprovider ${file} ${T_ARGS})
    set_tests_properties(${T_NAME}.${stem} PROPERTIES TIMEOUT ${T_TIMEOUT})
    if(stem IN_LIST T_SLOW)
      set_tests_properties(${T_NAME}.${stem} PROPERTIES COST 1000)
    endif()
  endforeach()
endfunction()

# A check of sources (linters) that runs once, in the release build.
# Usage: scrivel_add_lint(NAME <name> COMMAND <command...>)
function(scrivel_add_lint)
  cmake_parse_arguments(T "" "NAME" "COMMAND" ${ARGN})
  if(SCRIVEL_PROCESS_SUITES)
    add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
  endif()
endfunction()
