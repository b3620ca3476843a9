# SPDX-License-Identifier: MIT
# The Debian package, made by `cpack -G DEB` from what `cmake --install` puts in place (scripts/package).
# Configured with CMAKE_INSTALL_PREFIX=/usr and TESSAVO_DEBIAN_DOCS=ON, so that the copyright file and
# the changelog are where Debian wants them.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tessavo-updater)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Tessavo Updater developers")
set(CPACK_PACKAGE_CONTACT "The Tessavo Updater developers <developers@tessavo-updater.example.org>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "load updates into Marvek Tessavo lighting consoles over USB")
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_STRIP_FILES ON)

# A Debian revision of our own (-1), so that the package is not taken for a native Debian one; the
# file is named after the project's version alone.
set(CPACK_DEBIAN_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
set(CPACK_DEBIAN_FILE_NAME tessavo-updater_${PROJECT_VERSION}_${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}.deb)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://tessavo-updater.example.org/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# The long description; CPack puts the summary above it and indents it as Debian wants.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "The Tessavo Updater loads an update file (S-record lines with a header line)
into a Marvek Tessavo lighting console in update mode over USB HID. It checks
the whole file before the first byte goes out, waits for the console's answer
to every report, and ends every transfer in a clear outcome.

This package holds the desktop window (tessavo-updater), the same updater for
the terminal and scripts (tessavo-cli), a simulated console for trying both
without hardware (tessavo-sim), and the udev rule that gives the user at the
seat access to the console.")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${PROJECT_SOURCE_DIR}/packaging/linux/debian/postinst
    ${PROJECT_SOURCE_DIR}/packaging/linux/debian/postrm)

include(CPack)
