# Packages made with cpack in the build tree. Off Windows a TGZ of the
# installed tree and a DEB; on Windows the user's ZIP: the program, README.md
# and LICENSE.txt in one folder.
set(QUENDARIX_MAINTAINER "quendarix authors <quendarix@example.org>"
    CACHE STRING "Maintainer named in the packages")

set(CPACK_PACKAGE_NAME quendarix)
set(CPACK_PACKAGE_VENDOR "the quendarix authors")
set(CPACK_PACKAGE_CONTACT "${QUENDARIX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "extract the data stretches of a game disk from a D88 image")
set(CPACK_PACKAGE_DESCRIPTION
  "quendarix reads a D88 floppy disk image (the format of PC-88 and PC-98\n"
  "emulators), finds the sectors of its first disk by their ID and writes the\n"
  "four data stretches of the game's disk, OP, GAME, ED1 and ED2, as files.\n"
  "It ships with the D88 reader as a library, its headers and a CMake package.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_FILE_NAME "quendarix-${PROJECT_VERSION}-${CMAKE_SYSTEM_NAME}-${CMAKE_SYSTEM_PROCESSOR}")
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES TRUE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL tool)
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR "TGZ;DEB")
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUENDARIX_MAINTAINER}")
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Debian's own files (copyright, changelog) and the compressed man page are
  # added to the staged tree of the DEB only.
  set(CPACK_QUENDARIX_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(CPACK_QUENDARIX_DEBIAN_CHANGELOG ${PROJECT_BINARY_DIR}/debian-changelog)
  string(TIMESTAMP quendarix_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
                 ${PROJECT_BINARY_DIR}/debian-changelog @ONLY)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/stage.cmake)
endif()
include(CPack)
