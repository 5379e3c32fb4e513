# The Windows build: tests run under Wine through CTest's emulator, with a
# prefix of their own inside the build folder (a fresh build folder is a fresh
# prefix and the user's ~/.wine is never touched). The wine64 loader directly:
# Debian's `wine` wrapper asks for wine32. Mono and Gecko are declined, or the
# first run would offer to download them.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all
      "WINEDLLOVERRIDES=mscoree,mshtml=" /usr/lib/wine/wine64)
endif()

# GoogleTest built for the target from Debian's source package.
if(SCRIVEL_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Its CMake file names the GTest::gtest and GTest::gtest_main aliases itself.
endif()

# The file service (vcore/ufs) is not yet on Windows calls; until it is, the
# Windows build leaves out ufs and everything above it (the profiler, the
# tool and their tests). Turn this on once vcore/ufs builds for Windows.
option(SCRIVEL_WINDOWS_FILE_SEAM "Build vcore/ufs and everything above it for Windows" OFF)
