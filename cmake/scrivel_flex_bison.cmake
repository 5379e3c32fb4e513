# Generates a flex scanner and a bison grammar at build time and adds them,
# with the hand-written sources beside them, to scrivel_lib.
#
#   include(${PROJECT_SOURCE_DIR}/cmake/scrivel_flex_bison.cmake)
#   scrivel_flex_bison(NAME <name> SCANNER <file.l> GRAMMAR <file.y>
#                      [FLEX_FLAGS "<flags>"] SOURCES <file.cc...>)
#
# The outputs are <file>.cc beside the build folder of the caller, and
# <grammar>.h, included by its path under the build tree
# ("tools/conv/scrivel/<dir>/<grammar>.h"). Generated files are never committed.
#
# A custom command only builds for targets of its own folder, so the sources
# are compiled as an object library here and its objects go into scrivel_lib.
function(scrivel_flex_bison)
  cmake_parse_arguments(A "" "NAME;SCANNER;GRAMMAR;FLEX_FLAGS" "SOURCES" ${ARGN})
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  get_filename_component(scanner ${A_SCANNER} NAME_WE)
  get_filename_component(grammar ${A_GRAMMAR} NAME_WE)

  flex_target(${A_NAME}_scanner ${A_SCANNER} ${out}/${scanner}.cc COMPILE_FLAGS "${A_FLEX_FLAGS}")
  bison_target(${A_NAME}_grammar ${A_GRAMMAR} ${out}/${grammar}.cc
               DEFINES_FILE ${out}/${grammar}.h
               COMPILE_FLAGS "-Wall -Werror")
  add_flex_bison_dependency(${A_NAME}_scanner ${A_NAME}_grammar)
  # flex keeps its own failure function and compares int with size_t.
  set_source_files_properties(${FLEX_${A_NAME}_scanner_OUTPUTS} PROPERTIES
                              COMPILE_OPTIONS "-Wno-unused-function;-Wno-sign-compare")

  add_library(${A_NAME}_objects OBJECT
    ${FLEX_${A_NAME}_scanner_OUTPUTS} ${BISON_${A_NAME}_grammar_OUTPUTS} ${A_SOURCES})
  target_include_directories(${A_NAME}_objects PUBLIC ${PROJECT_SOURCE_DIR} ${PROJECT_BINARY_DIR})
  target_link_libraries(${A_NAME}_objects PUBLIC vcore)
  target_sources(scrivel_lib PRIVATE $<TARGET_OBJECTS:${A_NAME}_objects>)
  target_include_directories(scrivel_lib PUBLIC ${PROJECT_BINARY_DIR})
endfunction()
