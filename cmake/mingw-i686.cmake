# Cross build of the 32-bit Windows DLL with mingw-w64 (posix thread model),
# statically linked so that the library imports system DLLs only; programs
# built here run under Wine through cmake/wine-run.sh.
#
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

set(_mm_triplet i686-w64-mingw32)
set(CMAKE_C_COMPILER ${_mm_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mm_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${_mm_triplet}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${_mm_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Windows 7 as the lowest target: it selects the ADO interface IDs that every
# ADO since 2.5 (and Wine's) answers.
add_compile_definitions(_WIN32_WINNT=0x0601 WINVER=0x0601)

# No runtime DLLs beside the library or the programs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Programs built here run under Wine, in a prefix inside the build tree.
set(MAILMIGRATE_WINE_RUN "${CMAKE_CURRENT_LIST_DIR}/wine-run.sh")
set(MAILMIGRATE_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix")
set(CMAKE_CROSSCOMPILING_EMULATOR "${MAILMIGRATE_WINE_RUN};--prefix;${MAILMIGRATE_WINEPREFIX}")

# GoogleTest is built from its sources in this build (see cmake/gtest-mingw/).
set(GTest_DIR "${CMAKE_CURRENT_LIST_DIR}/gtest-mingw" CACHE PATH "GoogleTest built from source for the cross build")
# Test programs are listed when ctest runs, when the Wine prefix exists.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
