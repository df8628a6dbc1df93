# Run by CPack after the packages are made. CPack gives a DEB that holds a
# shared library postinst and postrm scripts that call ldconfig; Debian
# calls it through the ldconfig trigger that the package declares instead,
# so the scripts come out, and the DEB is packed again as it was.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(unpacked "${package}.contents")
  file(REMOVE_RECURSE "${unpacked}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${unpacked}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "cannot unpack ${package}")
  endif()
  if(EXISTS "${unpacked}/DEBIAN/triggers")
    file(REMOVE "${unpacked}/DEBIAN/postinst" "${unpacked}/DEBIAN/postrm")
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b "${unpacked}" "${package}"
                    OUTPUT_QUIET RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "cannot pack ${package} again")
    endif()
  endif()
  file(REMOVE_RECURSE "${unpacked}")
endforeach()
