# SPDX-License-Identifier: MIT
# Cross build for 64-bit ARM Linux (a jig on a Raspberry Pi, any arm64 Debian) with Debian's
# gcc-aarch64-linux-gnu and g++-aarch64-linux-gnu: the command line, the simulated console and their
# tests, which run here under qemu's user-mode emulator.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(TESSAVO_CROSS_TRIPLET aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${TESSAVO_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${TESSAVO_CROSS_TRIPLET}-g++)

# The target's C library and libstdc++ are the cross packages' (libc6-arm64-cross and friends).
set(CMAKE_FIND_ROOT_PATH /usr/${TESSAVO_CROSS_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# CTest runs every test program through the emulator, with the cross packages' root for the loader
# and the libraries; no binfmt registration is needed.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${TESSAVO_CROSS_TRIPLET})
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)

# No window and no benchmarks for the jig (defaults; the preset says so too).
set(TESSAVO_BUILD_BENCH OFF CACHE BOOL "Build the benchmarks")
set(TESSAVO_BUILD_QT OFF CACHE BOOL "Build the Qt desktop window")
