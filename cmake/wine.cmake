# Runs the cross-built Windows programs under Wine, in a 32-bit prefix of
# the build tree's own (Debian packages wine and wine32:i386, after
# 'dpkg --add-architecture i386'; the kernel must run 32-bit programs).
# CTest and the tests start every program through the wrapper written here,
# which CMAKE_CROSSCOMPILING_EMULATOR names; WINE_PREFIX is created by the
# first test, a fixture that every other test of a Windows program needs.

find_program(WINE_EXECUTABLE NAMES wine)
if(NOT WINE_EXECUTABLE)
  message(FATAL_ERROR "wine was not found; the Windows programs run under it. Install it with "
                      "'dpkg --add-architecture i386 && apt-get update && "
                      "apt-get install wine wine32:i386'.")
endif()

set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(WINE_WRAPPER ${CMAKE_BINARY_DIR}/wine32)
file(CONFIGURE OUTPUT ${WINE_WRAPPER} @ONLY CONTENT [[#!/bin/sh
# Runs a Windows program in this build tree's 32-bit Wine prefix.
export WINEARCH=win32 WINEPREFIX='@WINE_PREFIX@' WINEDEBUG=-all
exec '@WINE_EXECUTABLE@' "$@"
]])
file(CHMOD ${WINE_WRAPPER} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_WRAPPER})
