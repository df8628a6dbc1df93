# Run by CPack on the staged tree of each package, before it is packed. For
# the DEBs it adds what Debian's policy asks of each package: the copyright
# file and a changelog in /usr/share/doc/PACKAGE, lintian overrides with
# their reasons, a man page compressed with gzip -9n, binaries and archives
# without a .comment section, binaries without a run path (the library lies
# in the system's own folder), and a pkg-config file whose prefix is /usr.
# The licence is in the copyright file, so the LICENSE copy goes.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

function(quendarix_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "failed: ${ARGN}")
  endif()
endfunction()

foreach(entry IN LISTS CPACK_QUENDARIX_PACKAGES)
  string(REPLACE "=" ";" entry "${entry}")
  list(GET entry 0 component)
  list(GET entry 1 package)
  set(staged "${CPACK_TEMPORARY_DIRECTORY}/${component}")
  if(NOT IS_DIRECTORY "${staged}")
    continue()
  endif()

  set(docdir "${staged}/usr/share/doc/${package}")
  file(MAKE_DIRECTORY "${docdir}")
  # Documents installed under the project's name belong to the package's
  # own folder (the -dev package's manual and examples).
  set(projectdoc "${staged}/usr/share/doc/quendarix")
  if(NOT package STREQUAL "quendarix" AND IS_DIRECTORY "${projectdoc}")
    file(GLOB entries RELATIVE "${projectdoc}" "${projectdoc}/*")
    foreach(entry IN LISTS entries)
      file(RENAME "${projectdoc}/${entry}" "${docdir}/${entry}")
    endforeach()
    file(REMOVE_RECURSE "${projectdoc}")
  endif()
  file(REMOVE "${docdir}/LICENSE")
  configure_file("${CPACK_QUENDARIX_SOURCE_DIR}/packaging/debian/copyright" "${docdir}/copyright"
                 COPYONLY)
  configure_file("${CPACK_QUENDARIX_DEBIAN_CHANGELOG}" "${docdir}/changelog" COPYONLY)
  quendarix_run(gzip -9nf "${docdir}/changelog")

  file(GLOB_RECURSE manpages "${staged}/*.1")
  foreach(manpage IN LISTS manpages)
    quendarix_run(gzip -9nf "${manpage}")
  endforeach()

  file(GLOB_RECURSE binaries "${staged}/usr/bin/*" "${staged}/usr/lib/*.so.*"
       "${staged}/usr/lib/python3/*.so")
  foreach(binary IN LISTS binaries)
    if(NOT IS_SYMLINK "${binary}")
      file(RPATH_REMOVE FILE "${binary}")
      quendarix_run(objcopy --remove-section=.comment "${binary}")
    endif()
  endforeach()
  file(GLOB_RECURSE archives "${staged}/usr/lib/*.a")
  foreach(archive IN LISTS archives)
    quendarix_run(objcopy --remove-section=.comment "${archive}")
  endforeach()

  # Under /usr the pkg-config file names its prefix as the system's own do.
  file(GLOB_RECURSE pkgconfigs "${staged}/*.pc")
  foreach(pkgconfig IN LISTS pkgconfigs)
    file(READ "${pkgconfig}" text)
    string(REGEX REPLACE "(^|\n)prefix=[^\n]*" "\\1prefix=/usr" text "${text}")
    file(WRITE "${pkgconfig}" "${text}")
  endforeach()

  set(overrides "${CPACK_QUENDARIX_SOURCE_DIR}/packaging/debian/${component}.lintian-overrides")
  if(EXISTS "${overrides}")
    file(READ "${overrides}" text)
    if(CPACK_QUENDARIX_HOMEPAGE)
      string(REGEX REPLACE "[^\n]*no-homepage-field[^\n]*\n" "" text "${text}")
    endif()
    # An override marked for a static build only goes with the reader's
    # code, which a shared build's extension does not hold.
    if(NOT CPACK_QUENDARIX_STATIC_READER)
      string(REGEX REPLACE "[^\n]*\\[static\\][^\n]*\n" "" text "${text}")
    endif()
    string(REPLACE " [static]" "" text "${text}")
    string(REPLACE "@PACKAGE@" "${package}" text "${text}")
    if(text MATCHES "(^|\n)[^#\n]")
      file(WRITE "${staged}/usr/share/lintian/overrides/${package}" "${text}")
    endif()
  endif()
endforeach()
