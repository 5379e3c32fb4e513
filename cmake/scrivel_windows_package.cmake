# The Windows package: scrivel-<version>-win64.zip with bin/scrivel.exe and a
# short text on staging it in a game folder.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/windows/STAGING.txt DESTINATION .)
set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME scrivel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_FILE_NAME scrivel-${PROJECT_VERSION}-win64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
include(CPack)
