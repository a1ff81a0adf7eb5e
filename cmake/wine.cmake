# Runs the cross-built Windows programs under Wine, in a 32-bit prefix of
# the build tree's own (Debian packages wine and wine32:i386, after
# 'dpkg --add-architecture i386'). CTest and the tests start every program
# through the wrapper written here, which CMAKE_CROSSCOMPILING_EMULATOR
# names; WINE_PREFIX is created by the first test, a fixture that every
# other test of a Windows program needs.
#
# 32-bit Wine runs only where the kernel runs 32-bit programs. Where this
# one does not (probed: a 32-bit program of a few bytes that exits), every
# test runs inside an emulated machine instead (cmake/guest: QEMU booting
# Debian's own kernel over this machine's files), booted once for the whole
# suite; WINDOWS_RUNNER chooses by hand.

set(WINDOWS_RUNNER "auto" CACHE STRING
    "Where the Windows programs run: wine (here), guest (in an emulated machine), or auto")
set_property(CACHE WINDOWS_RUNNER PROPERTY STRINGS auto wine guest)

find_program(WINE_EXECUTABLE NAMES wine)
# The server itself (Debian's wineserver script would make it stay for good).
find_program(WINESERVER_EXECUTABLE NAMES wineserver32 wineserver PATHS /usr/lib/wine
             NO_DEFAULT_PATH)
find_program(WINESERVER_EXECUTABLE NAMES wineserver)
if(NOT WINE_EXECUTABLE OR NOT EXISTS /usr/lib/wine/wine)
  message(FATAL_ERROR "32-bit wine was not found; the Windows programs run under it. Install it "
                      "with 'dpkg --add-architecture i386 && apt-get update && "
                      "apt-get install wine wine32:i386'.")
endif()

set(GUEST_SCRIPT ${PROJECT_SOURCE_DIR}/cmake/guest/guest.py)
set(windows_runner ${WINDOWS_RUNNER})
if(windows_runner STREQUAL "auto")
  execute_process(COMMAND ${Python3_EXECUTABLE} ${GUEST_SCRIPT} probe RESULT_VARIABLE probed
                  OUTPUT_QUIET ERROR_QUIET)
  if(probed EQUAL 0)
    set(windows_runner wine)
  else()
    set(windows_runner guest)
  endif()
endif()
if(windows_runner STREQUAL "guest")
  find_program(QEMU_EXECUTABLE qemu-system-x86_64)
  if(NOT QEMU_EXECUTABLE)
    message(FATAL_ERROR "qemu-system-x86_64 was not found; this kernel runs no 32-bit program, "
                        "so the tests run in an emulated machine. Install it with "
                        "'apt-get install qemu-system-x86 busybox-static'.")
  endif()
  if(NOT EXISTS /bin/busybox)
    message(FATAL_ERROR "busybox was not found; the emulated machine starts with it. Install it "
                        "with 'apt-get install busybox-static'.")
  endif()
  # Every test's command, run in the guest (the fixture guest.boot starts
  # it); the tests add its name and time limits, then "--" and the command.
  set(GUEST_LAUNCHER ${Python3_EXECUTABLE} ${GUEST_SCRIPT} run --build ${CMAKE_BINARY_DIR})
  if(WINDOWS_RUNNER STREQUAL "auto")
    set(why "this kernel runs no 32-bit program")
  else()
    set(why "WINDOWS_RUNNER is guest")
  endif()
  message(STATUS "The Windows tests run in an emulated machine (cmake/guest): ${why}")
else()
  message(STATUS "The Windows tests run under Wine here")
endif()

set(WINE_PREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(WINE_WRAPPER ${CMAKE_BINARY_DIR}/wine32)
# The wrapper leaves out what a console program never needs and what would
# take the longest to set up: Mono and Gecko (which Wine offers to
# download) and the desktop menus. With --make-prefix it makes the prefix,
# unless an earlier run left one, and starts the Wine server for the runs
# that follow, kept while they come (each run would otherwise start it and
# Wine's services anew, which takes a minute in an emulated machine).
# Wine's loader waits at most five minutes for a new prefix's first boot,
# then runs the program asked for beside the boot still going; in an
# emulated machine on a busy host the boot takes longer, and stopping the
# server then left the prefix half made. So every Wine process is waited
# for, whatever wineboot says, and a boot that outlasted the wait is made
# again as an update. A prefix is made once it says so (.made): one left
# half made by a stopped run is made anew. Where Wine still does not start,
# the prefix is made anew once more.
file(CONFIGURE OUTPUT ${WINE_WRAPPER} @ONLY CONTENT [[#!/bin/sh
# Runs a Windows program in this build tree's 32-bit Wine prefix.
export WINEARCH=win32 WINEPREFIX='@WINE_PREFIX@' WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
wine='@WINE_EXECUTABLE@'
server='@WINESERVER_EXECUTABLE@'
log="$WINEPREFIX.log"
make_prefix() {
    if [ ! -f "$WINEPREFIX/.made" ]; then
        "$server" -k >/dev/null 2>&1 && "$server" -w
        rm -rf "$WINEPREFIX"
        WINEDEBUG=-all,err+environ,err+process "$wine" wineboot --init 2>"$log"
        "$server" -w
        if grep -q "boot event wait timed out" "$log"; then
            echo "wine32: the prefix's first boot outlasted Wine's wait for it; updating it" >&2
            "$wine" wineboot --update 2>>"$log"
            "$server" -w
        fi
        [ -f "$WINEPREFIX/system.reg" ] || return 1
        : >"$WINEPREFIX/.made"
    fi
    # In the background, with nothing of the caller's kept open (where an
    # earlier run's is still there, that one is kept); and Wine's services,
    # which the first program starts and the server keeps, are started here
    # too, so that none holds a test's pipes open.
    "$server" -p300 </dev/null >/dev/null 2>&1
    "$wine" cmd /c exit </dev/null >/dev/null 2>&1
}
if [ "$1" = --make-prefix ]; then
    make_prefix && exit 0
    echo "wine32: Wine did not start in the prefix (its log: $log); making it anew" >&2
    rm -f "$WINEPREFIX/.made"
    make_prefix && exit 0
    cat "$log" >&2
    exit 1
fi
exec '@WINE_EXECUTABLE@' "$@"
]])
file(CHMOD ${WINE_WRAPPER} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
     GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE_WRAPPER})
