# SPDX-License-Identifier: MIT
# Cross build for 32-bit Windows with mingw-w64, the platform the updater ships for. It is compiled and
# linked here; its programs cannot run (no 32-bit wine), and the wine wrapper says so.
set(CMAKE_SYSTEM_PROCESSOR X86)
set(TESSAVO_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
