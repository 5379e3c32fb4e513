# A target that converts a content root with scrivel-build (Ninja underneath):
#
#   scrivel_add_content(<target> [ALL] TOOL <B>/bin/<name>/scrivel ROOT <root>
#                       [FROM <scrivel target>] [FORMAT <ext>=zox|mat|none ...]
#                       [NINJA_OPTIONS <option>...] [DEPENDS <target or file>...])
#
# TOOL is where the tool is staged; its base directory B is the folder above
# bin/. With FROM the target first copies that executable target there (only
# when it changed, so an unchanged tool converts nothing again).
find_package(Python3 COMPONENTS Interpreter REQUIRED)

function(scrivel_add_content target)
  cmake_parse_arguments(arg "ALL" "TOOL;ROOT;FROM" "FORMAT;NINJA_OPTIONS;DEPENDS" ${ARGN})
  if(NOT arg_TOOL OR NOT arg_ROOT)
    message(FATAL_ERROR "scrivel_add_content(${target}): TOOL and ROOT are required")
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
  add_custom_target(${target} ${all} ${stage}
    COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/scrivel-build
            ${formats} ${arg_TOOL} ${arg_ROOT} ${arg_NINJA_OPTIONS}
    DEPENDS ${arg_DEPENDS}
    COMMENT "Converting content root ${arg_ROOT}"
    USES_TERMINAL VERBATIM)
  if(arg_FROM)
    add_dependencies(${target} ${arg_FROM})
  endif()
endfunction()
