# Packages made with cpack in the build tree. Off Windows a TGZ of the
# installed tree and DEBs split as Debian splits a library: quendarix (the
# program and its man page), libquendarix-d88image-dev (headers, static
# library, CMake package, pkg-config file) and, for a shared build, the
# runtime library package named after its SONAME. On Windows a static build
# makes the user's ZIP (the programs, README.txt and LICENSE.txt in one
# folder) and a shared build the SDK ZIP (the DLL, its import library, the
# headers, the CMake package and the pkg-config file, README.txt and
# LICENSE.txt).
set(QUENDARIX_MAINTAINER "quendarix authors <quendarix@example.org>"
    CACHE STRING "Maintainer named in the packages")
set(QUENDARIX_HOMEPAGE "" CACHE STRING "Homepage named in the packages; none yet")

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
  get_target_property(quendarix_library_type quendarix_d88image TYPE)
  if(quendarix_library_type STREQUAL "SHARED_LIBRARY")
    set(CPACK_COMPONENTS_ALL runtime development)
    string(APPEND CPACK_PACKAGE_FILE_NAME -sdk)
  else()
    set(CPACK_COMPONENTS_ALL tool)
  endif()
  set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
  set(CPACK_COMPONENT_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR "TGZ;DEB")
  # The DEBs install under /usr whatever prefix the build was given.
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  get_target_property(quendarix_library_type quendarix_d88image TYPE)
  set(quendarix_runtime_package libquendarix-d88image${PROJECT_VERSION_MAJOR})
  set(quendarix_python_component "")
  if(QUENDARIX_PYTHON)
    set(quendarix_python_component python)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-quendarix)
    set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
    # The extension is built for one interpreter.
    math(EXPR quendarix_python_next "${QUENDARIX_PYTHON_VERSION_MINOR} + 1")
    set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
        "python3 (>= ${QUENDARIX_PYTHON_VERSION}~), python3 (<< ${QUENDARIX_PYTHON_MAJOR}.${quendarix_python_next})")
    set(CPACK_COMPONENT_PYTHON_DESCRIPTION "D88 floppy disk image reader of quendarix for Python 3\n"
        "The Python package quendarix: D88 floppy disk images (the format of PC-88\n"
        "and PC-98 emulators) opened from a file or from bytes, their disks, tracks\n"
        "and records, and sectors read by their ID, singly or in runs.")
  endif()
  if(quendarix_library_type STREQUAL "SHARED_LIBRARY")
    set(CPACK_COMPONENTS_ALL tool runtime development ${quendarix_python_component})
    set(CPACK_COMPONENT_PYTHON_DEPENDS runtime)
    set(CPACK_DEBIAN_ENABLE_COMPONENT_DEPENDS ON)
    set(CPACK_COMPONENT_TOOL_DEPENDS runtime)
    set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS runtime)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
    set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY ">=")
    # The program's dependency on the library comes from the runtime
    # package; dpkg-shlibdeps finds the library in the build tree.
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR}/image)
    # Debian runs ldconfig through a trigger; a control file must be named
    # as dpkg names it.
    configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/runtime.triggers
                   ${PROJECT_BINARY_DIR}/debian/triggers COPYONLY)
    set(CPACK_DEBIAN_RUNTIME_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian/triggers)
    set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/finish.cmake)
  else()
    set(CPACK_COMPONENTS_ALL tool development ${quendarix_python_component})
  endif()
  set(CPACK_DEBIAN_TOOL_PACKAGE_NAME quendarix)
  set(CPACK_DEBIAN_TOOL_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${quendarix_runtime_package})
  set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION libs)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libquendarix-d88image-dev)
  set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
  set(CPACK_COMPONENT_TOOL_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}\n"
      "quendarix reads a D88 floppy disk image (the format of PC-88 and PC-98\n"
      "emulators), finds the sectors of its first disk by their ID and writes the\n"
      "four data stretches of the game's disk, OP, GAME, ED1 and ED2, as files.\n"
      "quendarix-inspect lists the disks, tracks and sector records of any D88\n"
      "image (as text or JSON), dumps a record, cuts a run of sectors, turns a\n"
      "disk into a flat sector image and checks an image for damage.\n"
      "quendarix-edit makes changed copies of images, never changing an input:\n"
      "new disks, header fields, a sector's data, split, join, flat to D88.")
  set(CPACK_COMPONENT_RUNTIME_DESCRIPTION "D88 floppy disk image reader of quendarix\n"
      "The shared library of quendarix's D88 reader: it finds the disks in a D88\n"
      "image file, selects one, and reads sectors by their ID, singly, in runs\n"
      "across tracks, or as a description of a track's records.")
  set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "D88 floppy disk image reader of quendarix (development files)\n"
      "Headers, the library to link, a CMake package (quendarix::d88image) and a\n"
      "pkg-config file for programs that read D88 floppy disk images with\n"
      "quendarix's reader.")
  # Each description's first line is its package's synopsis.
  foreach(description IN ITEMS TOOL RUNTIME DEVELOPMENT PYTHON)
    string(JOIN "" CPACK_DEBIAN_${description}_DESCRIPTION
           ${CPACK_COMPONENT_${description}_DESCRIPTION})
    set(CPACK_COMPONENT_${description}_DESCRIPTION "${CPACK_DEBIAN_${description}_DESCRIPTION}")
  endforeach()
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${QUENDARIX_MAINTAINER}")
  if(QUENDARIX_HOMEPAGE)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${QUENDARIX_HOMEPAGE}")
  endif()
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # Debian's own files (copyright, changelog, lintian overrides) and the
  # compressed man page are added to the staged tree of each DEB only, and
  # the binaries are made as Debian's are.
  set(CPACK_QUENDARIX_SOURCE_DIR ${PROJECT_SOURCE_DIR})
  set(CPACK_QUENDARIX_DEBIAN_CHANGELOG ${PROJECT_BINARY_DIR}/debian-changelog)
  set(CPACK_QUENDARIX_HOMEPAGE "${QUENDARIX_HOMEPAGE}")
  if(NOT quendarix_library_type STREQUAL "SHARED_LIBRARY")
    set(CPACK_QUENDARIX_STATIC_READER ON)
  endif()
  set(CPACK_QUENDARIX_PACKAGES "tool=quendarix;runtime=${quendarix_runtime_package};development=libquendarix-d88image-dev;python=python3-quendarix")
  string(TIMESTAMP quendarix_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in
                 ${PROJECT_BINARY_DIR}/debian-changelog @ONLY)
  set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/stage.cmake)
  set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_SOURCE_DIR}/packaging/debian/project-config.cmake)
endif()
include(CPack)
