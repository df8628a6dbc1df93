# Read by cpack for each generator. The DEBs take each package's synopsis
# from the first line of its component's description, which CPack does only
# while the project-wide summary is its default one.
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CPACK_DEFAULT_PACKAGE_DESCRIPTION_SUMMARY}")
endif()
