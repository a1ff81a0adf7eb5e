# Cross-build for the programs' own target: a 32-bit x86 Windows console,
# with MinGW-w64 (Debian packages g++-mingw-w64-i686-posix and
# binutils-mingw-w64-i686). Everything is linked statically, so that no
# MinGW library has to be found when the programs run.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(MINGW_TRIPLE i686-w64-mingw32)
find_program(MINGW_CXX NAMES ${MINGW_TRIPLE}-g++-posix ${MINGW_TRIPLE}-g++)
find_program(MINGW_CC NAMES ${MINGW_TRIPLE}-gcc-posix ${MINGW_TRIPLE}-gcc)
if(NOT MINGW_CXX OR NOT MINGW_CC)
  message(FATAL_ERROR "${MINGW_TRIPLE}-g++ was not found; install it with the Debian package "
                      "'g++-mingw-w64-i686-posix'.")
endif()
set(CMAKE_CXX_COMPILER ${MINGW_CXX})
set(CMAKE_C_COMPILER ${MINGW_CC})  # GoogleTest's own build asks for C too
set(GPROF_NAMES ${MINGW_TRIPLE}-gprof)

set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
