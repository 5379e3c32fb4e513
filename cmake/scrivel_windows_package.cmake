# The Windows package: scrivel-<version>-win64.zip with the programs in bin/
# (each target installs itself there), the editor files, a README for Windows
# users that needs nothing from the source tree, the project's MIT licence, and
# the licences of the runtimes linked into the programs (the mingw-w64 CRT and
# winpthreads, libgcc and libstdc++), as Debian's packages of them state them.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/README.txt ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
include(${PROJECT_SOURCE_DIR}/editors/editor_files.cmake)
scrivel_install_editor_files(editors)
set(runtime_licences
  /usr/share/doc/mingw-w64-common/copyright mingw-w64-runtime.txt
  /usr/share/doc/gcc-mingw-w64-base/copyright gcc-runtime.txt)
while(runtime_licences)
  list(POP_FRONT runtime_licences from to)
  if(NOT EXISTS ${from})
    message(FATAL_ERROR "The licence of a runtime the exe links is missing: ${from}")
  endif()
  install(FILES ${from} DESTINATION licenses RENAME ${to})
endwhile()
set(CPACK_GENERATOR ZIP)
# The binaries go in without their symbol tables (1.2 MB, 0.5 MB stripped).
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_NAME scrivel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME scrivel-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
include(CPack)
