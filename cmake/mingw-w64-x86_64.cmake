# SPDX-License-Identifier: MIT
# Cross build for 64-bit Windows with mingw-w64; its programs run here under wine.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TESSAVO_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
