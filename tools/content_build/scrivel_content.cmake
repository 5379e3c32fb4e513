# A target that converts a content root with scrivel-build (Ninja underneath):
#
#   scrivel_add_content(<target> [ALL] ROOT <folder>
#                       [TOOL <B>/bin/<name>/scrivel] [FROM <scrivel target>]
#                       [FORMAT <ext>=zox|mat|none ...]
#                       [NINJA_OPTIONS <option>...] [DEPENDS <target or file>...])
#
# ROOT is a folder of the source tree, absolute or relative to the current
# source folder. The tool is staged at <build>/<target>/bin/x/scrivel, so its
# base directory B is <build>/<target>; B/<name of ROOT> is a symbolic link
# to ROOT, and the outputs go to B/rsrc/<name of ROOT>. The sources are never
# copied nor written to, and an edit is seen by the next build at once.
#
# TOOL chooses another place to stage the tool; FROM another executable
# target to stage there (default scrivel::scrivel, the one of
# find_package(scrivel) or of the scrivel project itself). With TOOL and
# without FROM the tool is expected there already. A ROOT that is a real
# folder below B (or one that does not exist in the source tree and is made
# there at build time) is taken as it is, relative to B.
#
# The copy is made only when the tool changed, so an unchanged tool converts
# nothing again. scrivel-build runs under /usr/bin/python3 (its first line),
# whatever Python comes first on PATH.

set(_scrivel_content_dir ${CMAKE_CURRENT_LIST_DIR})

function(scrivel_add_content target)
  cmake_parse_arguments(arg "ALL" "TOOL;ROOT;FROM" "FORMAT;NINJA_OPTIONS;DEPENDS" ${ARGN})
  if(NOT arg_ROOT)
    message(FATAL_ERROR "scrivel_add_content(${target}): ROOT is required")
  endif()
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "scrivel_add_content(${target}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT arg_TOOL)
    set(arg_TOOL ${CMAKE_CURRENT_BINARY_DIR}/${target}/bin/x/scrivel)
    if(NOT arg_FROM)
      set(arg_FROM scrivel::scrivel)
    endif()
  endif()
  cmake_path(ABSOLUTE_PATH arg_TOOL BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} NORMALIZE)
  string(FIND "${arg_TOOL}" "/bin/" cut REVERSE)
  if(cut LESS 0)
    message(FATAL_ERROR "scrivel_add_content(${target}): TOOL must be <base>/bin/<name>/scrivel")
  endif()
  string(SUBSTRING "${arg_TOOL}" 0 ${cut} base)
  if(arg_FROM AND NOT TARGET ${arg_FROM})
    message(FATAL_ERROR "scrivel_add_content(${target}): FROM ${arg_FROM} is not a target "
                        "(find_package(scrivel) or add_subdirectory of scrivel first)")
  endif()

  # Where the root reaches the base directory.
  cmake_path(ABSOLUTE_PATH arg_ROOT BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE
             OUTPUT_VARIABLE source_root)
  string(REGEX REPLACE "/$" "" source_root "${source_root}")
  set(link "")
  if(NOT IS_ABSOLUTE "${arg_ROOT}" AND IS_DIRECTORY "${base}/${arg_ROOT}"
     AND NOT IS_SYMLINK "${base}/${arg_ROOT}")
    set(root ${arg_ROOT})
  elseif(IS_DIRECTORY "${source_root}")
    cmake_path(GET source_root FILENAME root)
    if(root STREQUAL "bin" OR root STREQUAL "rsrc")
      message(FATAL_ERROR "scrivel_add_content(${target}): a root named '${root}' would mix "
                          "with the tool's own folders of the same name in ${base}")
    endif()
    file(MAKE_DIRECTORY ${base})
    file(CREATE_LINK ${source_root} ${base}/${root} SYMBOLIC)
    set(link COMMAND ${CMAKE_COMMAND} -E create_symlink ${source_root} ${base}/${root})
  elseif(NOT IS_ABSOLUTE "${arg_ROOT}")
    set(root ${arg_ROOT})
  else()
    message(FATAL_ERROR "scrivel_add_content(${target}): ROOT ${arg_ROOT} is not a folder")
  endif()

  # The front end: the staged one of a scrivel build in this tree, the
  # installed one that find_package(scrivel) names, or, with this file
  # included straight from a checkout, the one beside it.
  get_property(frontend GLOBAL PROPERTY SCRIVEL_BUILD_FRONTEND)
  get_property(frontend_target GLOBAL PROPERTY SCRIVEL_BUILD_FRONTEND_TARGET)
  if(NOT frontend AND EXISTS ${_scrivel_content_dir}/scrivel-build)
    set(frontend ${_scrivel_content_dir}/scrivel-build)
  endif()
  if(NOT frontend)
    message(FATAL_ERROR "scrivel_add_content(${target}): no scrivel-build "
                        "(find_package(scrivel) or add_subdirectory of scrivel first)")
  endif()

  set(all "")
  if(arg_ALL)
    set(all ALL)
  endif()
  set(formats "")
  foreach(format IN LISTS arg_FORMAT)
    list(APPEND formats --format ${format})
  endforeach()
  set(stage "")
  if(arg_FROM)
    get_filename_component(tool_dir ${arg_TOOL} DIRECTORY)
    set(stage COMMAND ${CMAKE_COMMAND} -E make_directory ${tool_dir}
              COMMAND ${CMAKE_COMMAND} -E copy_if_different $<TARGET_FILE:${arg_FROM}> ${arg_TOOL})
  endif()
  # USES_TERMINAL streams the tool's messages as they come, and puts the
  # target in Ninja's console pool, of depth 1: two content roots never
  # convert at once. No pool can share the outer build's job count with the
  # nested Ninja (Ninja has no job server), which takes every core; give
  # NINJA_OPTIONS -j N to leave some to other jobs of the outer build.
  add_custom_target(${target} ${all} ${stage} ${link}
    COMMAND ${frontend} ${formats} ${arg_TOOL} ${root} ${arg_NINJA_OPTIONS}
    DEPENDS ${arg_DEPENDS}
    COMMENT "Converting content root ${arg_ROOT}"
    USES_TERMINAL VERBATIM)
  # `cmake --build . --target clean` removes the outputs and the build's state
  # (B/rsrc/ROOT), and the tool when it was staged here; never the sources.
  set(made ${base}/rsrc/${root})
  if(arg_FROM)
    list(APPEND made ${arg_TOOL})
  endif()
  set_property(TARGET ${target} APPEND PROPERTY ADDITIONAL_CLEAN_FILES ${made})
  if(arg_FROM)
    get_target_property(from ${arg_FROM} ALIASED_TARGET)
    if(NOT from)
      set(from ${arg_FROM})
    endif()
    get_target_property(imported ${from} IMPORTED)
    if(NOT imported)
      add_dependencies(${target} ${from})
    endif()
  endif()
  if(frontend_target)
    add_dependencies(${target} ${frontend_target})
  endif()
endfunction()
