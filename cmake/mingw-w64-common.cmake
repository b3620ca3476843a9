# SPDX-License-Identifier: MIT
# What both Windows cross builds share; the architecture's own file sets TESSAVO_MINGW_TRIPLET first.
#
# The -posix compilers, because GCC's default win32 thread model on mingw has no std::thread, std::mutex
# or std::condition_variable, which the reader thread and the shared flags need.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10)

set(CMAKE_C_COMPILER ${TESSAVO_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TESSAVO_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TESSAVO_MINGW_TRIPLET}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TESSAVO_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, so that an .exe runs without DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest (and anything else that runs a built program) goes through wine. The wrapper refuses programs
# that this machine's wine cannot run instead of letting them "pass".
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)

# Test discovery runs the test programs; at build time that would need wine (and, for the 32-bit
# build, a wine that can run it), so it happens when CTest runs instead.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# Neither the benchmarks nor the Qt window are built for Windows (defaults; the presets say so too).
set(TESSAVO_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks")
set(TESSAVO_BUILD_QT OFF CACHE BOOL "Build the Qt desktop window")
