# Cross build of newton.exe, the 32-bit Windows console program, with the
# mingw-w64 i686 compilers of a Debian host.  Programs built here run on the
# host through Wine (scripts/wine.sh), which CMake uses as the emulator for
# tests and try_run.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake
#   cmake --build build-win
#
# scripts/install-deps-windows.sh installs the compilers and Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(NEWTON_MINGW_TRIPLET i686-w64-mingw32)
# The posix thread model: its libstdc++ has the whole C++20 thread library,
# which the win32 model of GCC 12 lacks.  Linked statically, it adds no DLL.
set(CMAKE_C_COMPILER ${NEWTON_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NEWTON_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NEWTON_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${NEWTON_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Doubles live in SSE2 registers and are never widened to the x87 format;
# long double stays the x87 80-bit format.  newton_floating_point_rules adds
# the same flags per target; here they also reach the compiler checks.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")

# Everything linked in, so newton.exe needs no libgcc, libstdc++ or
# winpthread DLL beside it: only the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Each build directory gets its own Wine prefix, so runs never touch ~/.wine.
get_filename_component(NEWTON_WINE_RUNNER "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine.sh" ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${NEWTON_WINE_RUNNER};run;${CMAKE_BINARY_DIR}/wine-prefix")
