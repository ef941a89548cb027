# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 compiler. The
# posix thread variant is the one whose C++ library has std::mutex and
# std::thread, which GoogleTest needs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(QUILLO_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${QUILLO_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QUILLO_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${QUILLO_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${QUILLO_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static programs: a user copies one .exe and needs no MinGW DLL beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests of the build run their programs under Wine.
find_program(QUILLO_WINE wine)
if(QUILLO_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLO_WINE})
endif()

# The C99 printf family of MinGW, not the system's old one, which does not
# know %zu or %lld. The compiler still checks printf formats against the old
# one and would warn about %zu, which the Linux build checks anyway; and GCC
# 12 warns wrongly about the library's own inlined copies and comparisons
# (-Wrestrict, -Wstringop-overread: GCC bugs 105329 and 105651).
set(CMAKE_C_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1")
set(CMAKE_CXX_FLAGS_INIT "-D__USE_MINGW_ANSI_STDIO=1 -Wno-format -Wno-restrict -Wno-stringop-overread")
