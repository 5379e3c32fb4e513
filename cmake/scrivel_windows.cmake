# The Windows build: tests run under Wine through CTest's emulator, with a
# prefix of their own inside the build folder (a fresh build folder is a fresh
# prefix and the user's ~/.wine is never touched). The wine64 loader directly:
# Debian's `wine` wrapper asks for wine32. Mono and Gecko are declined, or the
# first run would offer to download them. No debugger is started for a crash:
# with one, Wine ends the crashed program with status 0 and a crashing test
# would pass.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_COMMAND} -E env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all
      "WINEDLLOVERRIDES=mscoree,mshtml=;winedbg.exe=d" /usr/lib/wine/wine64)
endif()

# GoogleTest built for the target from Debian's source package.
if(SCRIVEL_TESTS)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Its CMake file names the GTest::gtest and GTest::gtest_main aliases itself.
endif()

# mingw's own C99 printf family, so "%zu" and "%llu" mean what they mean on
# Linux (Microsoft's runtime reads "%llu" only from recent versions on), and
# the compiler checks our printf-like functions against that dialect.
add_compile_definitions(__USE_MINGW_ANSI_STDIO=1 VANTOR_PRINTF_ARCHETYPE=gnu_printf)

# The events and locks wait with WaitOnAddress, which Windows has from 8 (6.2)
# on. The header says so, so that an older system refuses to start the exe
# instead of failing on a missing call once it runs.
add_link_options(LINKER:--major-os-version,6,--minor-os-version,2,--major-subsystem-version,6,--minor-subsystem-version,2)
