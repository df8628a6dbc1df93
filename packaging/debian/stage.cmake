# Run by CPack on the staged tree of each package, before it is packed. For
# the DEB it adds what Debian's policy asks of a package: the copyright file
# and a changelog in /usr/share/doc/quendarix, and a man page compressed
# with gzip -9n.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

file(GLOB_RECURSE manpages "${CPACK_TEMPORARY_DIRECTORY}/quendarix.1")
foreach(manpage IN LISTS manpages)
  execute_process(COMMAND gzip -9nf "${manpage}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${manpage}")
  endif()
endforeach()

file(GLOB_RECURSE readmes "${CPACK_TEMPORARY_DIRECTORY}/README.md")
list(FILTER readmes INCLUDE REGEX "/share/doc/quendarix/README.md$")
foreach(readme IN LISTS readmes)
  get_filename_component(docdir "${readme}" DIRECTORY)
  configure_file("${CPACK_QUENDARIX_SOURCE_DIR}/packaging/debian/copyright" "${docdir}/copyright"
                 COPYONLY)
  configure_file("${CPACK_QUENDARIX_DEBIAN_CHANGELOG}" "${docdir}/changelog" COPYONLY)
  execute_process(COMMAND gzip -9nf "${docdir}/changelog" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot compress ${docdir}/changelog")
  endif()
endforeach()
