# SPDX-License-Identifier: MIT
# The Debian packages, made by `cpack -G DEB` from what `cmake --install` puts in place (scripts/package).
# Configured with CMAKE_INSTALL_PREFIX=/usr and TESSAVO_DEBIAN_DOCS=ON, so that the copyright file and
# the changelog are where Debian wants them.
#
# Two packages from the two install components, so that a headless jig does not pull in Qt:
#   tessavo-cli      (component cli): tessavo-cli, tessavo-sim, the udev rule, their man pages, the
#                    completions, the documents; needs the C and C++ run-time libraries only.
#   tessavo-updater  (component window): the desktop window; depends on tessavo-cli for the udev rule.
# Up to 1.1.0-1 tessavo-updater was one package holding all of it: tessavo-cli replaces the files it
# takes over from it, and breaks it so that the old package is upgraded with it (or removed).

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_PACKAGE_NAME tessavo-updater)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tessavo Updater developers")
set(CPACK_PACKAGE_CONTACT "The Tessavo Updater developers <developers@tessavo-updater.example.org>")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)

# The architecture the programs are built for, in Debian's words.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(tessavo_debian_architecture arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(tessavo_debian_architecture amd64)
else()
  set(tessavo_debian_architecture ${CMAKE_SYSTEM_PROCESSOR})
endif()

# A Debian revision of our own, so that the package is not taken for a native Debian one; the files
# are named after the project's version alone. Revision 2 is the first of the two packages.
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 2)
set(tessavo_debian_version ${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE})
set(tessavo_single_package_before "tessavo-updater (<< 1.1.0-2)")
set(CPACK_DEBIAN_PACKAGE_SOURCE tessavo-updater)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${tessavo_debian_architecture})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tessavo-updater.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The long descriptions: the first line is the summary; CPack indents the rest as Debian wants.
set(tessavo_debian_about "The Tessavo Updater loads an update file (S-record lines with a header line)
into a Marvek Tessavo lighting console in update mode over USB HID. It checks
the whole file before the first byte goes out, waits for the console's answer
to every report, and ends every transfer in a clear outcome.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME tessavo-cli)
set(CPACK_DEBIAN_CLI_FILE_NAME tessavo-cli_${PROJECT_VERSION}_${tessavo_debian_architecture}.deb)
set(CPACK_DEBIAN_CLI_DESCRIPTION "load updates into Marvek Tessavo lighting consoles from a terminal
${tessavo_debian_about}

This package holds the updater for the terminal, scripts and jigs
(tessavo-cli), a simulated console for trying it without hardware
(tessavo-sim), and the udev rule that gives the user at the seat access to
the console. It needs no graphical libraries; tessavo-updater adds the
desktop window.")
# dpkg-shlibdeps knows only the libraries of this machine's architecture. The cross-built command line
# needs the C library, libgcc and libstdc++ only (tests/package/run holds it to that): the versions are
# those the cross toolchain's packages ask for (libc6 2.36) and those the same GCC 12 asks for natively.
if(CMAKE_CROSSCOMPILING)
  set(CPACK_DEBIAN_CLI_PACKAGE_SHLIBDEPS OFF)
  set(CPACK_DEBIAN_CLI_PACKAGE_DEPENDS "libc6 (>= 2.36), libgcc-s1 (>= 3.0), libstdc++6 (>= 12)")
endif()
set(CPACK_DEBIAN_CLI_PACKAGE_REPLACES "${tessavo_single_package_before}")
set(CPACK_DEBIAN_CLI_PACKAGE_BREAKS "${tessavo_single_package_before}")
set(CPACK_DEBIAN_CLI_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/linux/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/linux/debian/postrm)

set(CPACK_DEBIAN_WINDOW_PACKAGE_NAME tessavo-updater)
set(CPACK_DEBIAN_WINDOW_FILE_NAME tessavo-updater_${PROJECT_VERSION}_${tessavo_debian_architecture}.deb)
set(CPACK_DEBIAN_WINDOW_DESCRIPTION "load updates into Marvek Tessavo lighting consoles over USB
${tessavo_debian_about}

This package holds the desktop window (tessavo-updater). The udev rule that
lets it open the console comes with tessavo-cli.")
# CPack adds what the window's libraries need (shlibdeps) to this.
set(CPACK_DEBIAN_WINDOW_PACKAGE_DEPENDS "tessavo-cli (= ${tessavo_debian_version})")

# The window's package only where the window is built (not for the jig's arm64 build, not without Qt).
set(CPACK_COMPONENTS_ALL cli)
if(TARGET tessavo-updater)
  list(APPEND CPACK_COMPONENTS_ALL window)
endif()

include(CPack)
