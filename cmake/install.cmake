# What `cmake --install` puts where. Off Windows the GNU layout: the program
# in bin/, the library in lib/, its headers in include/quendarix/, its CMake
# package and pkg-config file under lib/, documents and the man page under
# share/. On Windows the program and its documents go flat into the top
# folder, as the user's ZIP holds them; the library's files for developers go
# into lib/ and include/.
include(CMakePackageConfigHelpers)

if(WIN32)
  set(quendarix_bindir .)
else()
  set(quendarix_bindir ${CMAKE_INSTALL_BINDIR})
endif()
set(quendarix_cmakedir ${CMAKE_INSTALL_LIBDIR}/cmake/quendarix)

if(QUENDARIX_BUILD_TOOL)
  install(TARGETS quendarix RUNTIME DESTINATION ${quendarix_bindir} COMPONENT tool)
endif()

# A shared library goes with the program; everything to build against it is
# for developers.
install(TARGETS quendarix_d88image EXPORT quendarixTargets
  RUNTIME DESTINATION ${quendarix_bindir} COMPONENT tool
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT tool NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/image/include/quendarix
                  ${PROJECT_BINARY_DIR}/image/include/quendarix
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT quendarixTargets NAMESPACE quendarix:: FILE quendarixConfig.cmake
  DESTINATION ${quendarix_cmakedir} COMPONENT development)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quendarixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quendarixConfigVersion.cmake
  DESTINATION ${quendarix_cmakedir} COMPONENT development)

# pkg-config: the prefix is found from where the file lies, so that the
# installed tree can be moved.
file(RELATIVE_PATH quendarix_pc_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
string(REGEX REPLACE "/$" "" quendarix_pc_prefix "${quendarix_pc_prefix}")
set(quendarix_pc_cflags "")
get_target_property(quendarix_library_type quendarix_d88image TYPE)
if(quendarix_library_type STREQUAL "STATIC_LIBRARY")
  set(quendarix_pc_cflags " -DQUENDARIX_STATIC_DEFINE")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/quendarix.pc.in ${PROJECT_BINARY_DIR}/quendarix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quendarix.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

if(WIN32)
  install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION . COMPONENT tool)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt COMPONENT tool)
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
                ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/quendarix.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
endif()

# The hand-written man page and the changelog name the version they describe.
file(STRINGS ${PROJECT_SOURCE_DIR}/doc/quendarix.1 quendarix_man_title REGEX "^\\.TH ")
if(NOT quendarix_man_title MATCHES "\"quendarix ${PROJECT_VERSION}\"")
  message(FATAL_ERROR "doc/quendarix.1 does not describe quendarix ${PROJECT_VERSION}")
endif()
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md quendarix_release REGEX "^## \\[${PROJECT_VERSION}\\]")
if(NOT quendarix_release)
  message(FATAL_ERROR "CHANGELOG.md has no entry for ${PROJECT_VERSION}")
endif()
