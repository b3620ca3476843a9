# SPDX-License-Identifier: MIT
# The packages the cross builds need and Debian ships only for the host: the Windows builds, and the
# arm64 command line (whose find_package looks only below the target's root). A Windows build must not
# see /usr/include (the C library's headers there would shadow mingw's), so `find_package` in the
# project's folders is answered from here instead, through CMake's redirect directory, which
# find_package looks in before anything else (CMake 3.24 and later).

# Header-only libraries: the host's headers work unchanged; each gets a folder that holds only its own.
function(tessavo_host_header_package package target header_dir)
  if(NOT EXISTS /usr/include/${header_dir})
    message(FATAL_ERROR "${package}: /usr/include/${header_dir} not found (scripts/install-deps)")
  endif()
  set(staged ${CMAKE_BINARY_DIR}/host-headers/${package})
  file(MAKE_DIRECTORY ${staged})
  file(CREATE_LINK /usr/include/${header_dir} ${staged}/${header_dir} SYMBOLIC)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${staged})
  string(TOLOWER ${package} lower)
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${lower}-config.cmake
       "# ${target}: the host's headers (cmake/windows-packages.cmake).\n")
  file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/${lower}-config-version.cmake
       "set(PACKAGE_VERSION_COMPATIBLE TRUE)\nset(PACKAGE_VERSION_EXACT TRUE)\n")
endfunction()

tessavo_host_header_package(CLI11 CLI11::CLI11 CLI)
tessavo_host_header_package(nlohmann_json nlohmann_json::nlohmann_json nlohmann)

if(NOT TESSAVO_BUILD_TESTS)
  return()
endif()

# GoogleTest is built here from the sources that libgtest-dev ships.
set(TESSAVO_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources (libgtest-dev)")
if(NOT EXISTS ${TESSAVO_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "GoogleTest sources not found in ${TESSAVO_GOOGLETEST_SOURCE} (install libgtest-dev)")
endif()
# GoogleTest's threading on Windows is Win32's; with it off, its thread-safe assertions are compiled out.
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
add_subdirectory(${TESSAVO_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)

foreach(lib gtest gtest_main gmock gmock_main)
  if(NOT TARGET GTest::${lib})
    add_library(GTest::${lib} ALIAS ${lib})
  endif()
endforeach()
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config.cmake
     "# GoogleTest is built in this tree (cmake/windows-packages.cmake).\n")
file(WRITE ${CMAKE_FIND_PACKAGE_REDIRECTS_DIR}/gtest-config-version.cmake
     "set(PACKAGE_VERSION_COMPATIBLE TRUE)\nset(PACKAGE_VERSION_EXACT TRUE)\n")
