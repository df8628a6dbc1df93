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
  # An installed shared build finds its library from wherever the prefix
  # lies; under /usr the system's own search finds it.
  get_target_property(quendarix_library_type quendarix_d88image TYPE)
  if(quendarix_library_type STREQUAL "SHARED_LIBRARY" AND NOT WIN32 AND NOT APPLE
     AND NOT CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$")
    set_target_properties(quendarix PROPERTIES INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
    foreach(program IN ITEMS quendarix-inspect quendarix-edit)
      if(TARGET ${program})
        set_target_properties(${program} PROPERTIES
          INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}")
      endif()
    endforeach()
  endif()
  # The inspector and the editor come with the tool: in its DEB and in the
  # Windows ZIP.
  if(TARGET quendarix-inspect)
    install(TARGETS quendarix-inspect RUNTIME DESTINATION ${quendarix_bindir} COMPONENT tool)
  endif()
  if(TARGET quendarix-edit)
    install(TARGETS quendarix-edit RUNTIME DESTINATION ${quendarix_bindir} COMPONENT tool)
  endif()
endif()

# A shared library is a package of its own (the runtime); everything to
# build against it is for developers. On Windows the DLL goes beside the
# program, and it is the SDK ZIP's with the files to build against it.
set(quendarix_runtime_component runtime)
install(TARGETS quendarix_d88image EXPORT quendarixTargets
  RUNTIME DESTINATION ${quendarix_bindir} COMPONENT ${quendarix_runtime_component}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT ${quendarix_runtime_component}
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/image/include/quendarix
                  ${PROJECT_BINARY_DIR}/image/include/quendarix
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(EXPORT quendarixTargets NAMESPACE quendarix:: FILE quendarixTargets.cmake
  DESTINATION ${quendarix_cmakedir} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/quendarixConfig.cmake.in
  ${PROJECT_BINARY_DIR}/quendarixConfig.cmake INSTALL_DESTINATION ${quendarix_cmakedir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/quendarixConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/quendarixConfig.cmake
              ${PROJECT_BINARY_DIR}/quendarixConfigVersion.cmake
  DESTINATION ${quendarix_cmakedir} COMPONENT development)

# pkg-config: under /usr the prefix is written as it is, as the system's own
# files have it; elsewhere it is found from where the file lies, so that the
# installed tree can be moved.
if(CMAKE_INSTALL_PREFIX MATCHES "^/usr/?$")
  set(quendarix_pc_prefix "/usr")
else()
  file(RELATIVE_PATH quendarix_pc_prefix "/${CMAKE_INSTALL_LIBDIR}/pkgconfig" "/")
  string(REGEX REPLACE "/$" "" quendarix_pc_prefix "\${pcfiledir}/${quendarix_pc_prefix}")
endif()
set(quendarix_pc_cflags "")
set(quendarix_pc_libs_private "")
get_target_property(quendarix_library_type quendarix_d88image TYPE)
if(quendarix_library_type STREQUAL "STATIC_LIBRARY")
  set(quendarix_pc_cflags " -DQUENDARIX_STATIC_DEFINE")
  # What a static reader needs beside it when the C compiler links
  # (pkg-config --static --libs).
  if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    set(quendarix_pc_libs_private "Libs.private: -lstdc++ -lm")
  endif()
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/quendarix.pc.in ${PROJECT_BINARY_DIR}/quendarix.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/quendarix.pc
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

if(WIN32)
  # The user's ZIP: a README for someone who only runs the program, and the
  # licence, both with Windows line ends.
  foreach(document IN ITEMS "packaging/windows/README.txt;README.txt" "LICENSE;LICENSE.txt")
    list(GET document 0 source)
    list(GET document 1 target)
    file(READ ${PROJECT_SOURCE_DIR}/${source} text)
    file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/windows/${target} CONTENT "${text}" @ONLY
         NEWLINE_STYLE CRLF)
    install(FILES ${PROJECT_BINARY_DIR}/windows/${target} DESTINATION . COMPONENT tool)
    # The SDK ZIP says how to link, and under which licence, too.
    install(FILES ${PROJECT_BINARY_DIR}/windows/${target} DESTINATION . COMPONENT development)
  endforeach()
else()
  install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
                ${PROJECT_SOURCE_DIR}/CHANGELOG.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/quendarix.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
  install(FILES ${PROJECT_SOURCE_DIR}/doc/outputs.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
  if(TARGET quendarix-inspect)
    install(FILES ${PROJECT_SOURCE_DIR}/doc/quendarix-inspect.1
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
    install(FILES ${PROJECT_SOURCE_DIR}/doc/inspect-json.md
                  ${PROJECT_SOURCE_DIR}/doc/quendarix-inspect.schema.json
                  ${PROJECT_SOURCE_DIR}/doc/files.md
      DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
  endif()
  if(TARGET quendarix-edit)
    install(FILES ${PROJECT_SOURCE_DIR}/doc/quendarix-edit.1
      DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tool)
    install(FILES ${PROJECT_SOURCE_DIR}/doc/edit.md
      DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT tool)
  endif()
  # For developers: the reader's manual and the examples, as sources.
  install(FILES ${PROJECT_SOURCE_DIR}/doc/reader.md
    DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/CMakeLists.txt
                ${PROJECT_SOURCE_DIR}/examples/list_ids.cpp
                ${PROJECT_SOURCE_DIR}/examples/dump_sectors.cpp
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/c/track_summary.c
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/c COMPONENT development)
  install(FILES ${PROJECT_SOURCE_DIR}/examples/python/d88info.py
    DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples/python COMPONENT development)
endif()

# The hand-written man page and the changelog name the version they describe.
foreach(page IN ITEMS quendarix.1 quendarix-inspect.1 quendarix-edit.1)
  file(STRINGS ${PROJECT_SOURCE_DIR}/doc/${page} quendarix_man_title REGEX "^\\.TH ")
  if(NOT quendarix_man_title MATCHES "\"quendarix ${PROJECT_VERSION}\"")
    message(FATAL_ERROR "doc/${page} does not describe quendarix ${PROJECT_VERSION}")
  endif()
endforeach()
file(STRINGS ${PROJECT_SOURCE_DIR}/CHANGELOG.md quendarix_release REGEX "^## \\[${PROJECT_VERSION}\\]")
if(NOT quendarix_release)
  message(FATAL_ERROR "CHANGELOG.md has no entry for ${PROJECT_VERSION}")
endif()
