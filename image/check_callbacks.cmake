# The reader is built without exception tables but for the sources that
# call the caller's code, which a callback's exception must unwind through.
# This check keeps that list true: a source that names one of the callback
# types the installed headers declare (a function pointer type) must be
# listed, either as calling back (built with exception tables) or as only
# passing the callback on (holding nothing that needs unwinding across the
# call). A new callback in a source of neither list fails the configure.
#
# quendarix_unlisted_callbacks(RESULT HEADERS SOURCES LISTED): sets RESULT
# to "SOURCE:TYPE" for each source of SOURCES, not in LISTED, that names a
# callback type declared in HEADERS (all paths absolute).
function(quendarix_unlisted_callbacks result headers sources listed)
  set(types "")
  foreach(header IN LISTS headers)
    file(STRINGS ${header} lines REGEX "\\(\\*")
    foreach(line IN LISTS lines)
      if(line MATCHES "using ([A-Za-z_][A-Za-z0-9_]*) = [^;]*\\(\\*\\)")
        list(APPEND types ${CMAKE_MATCH_1})
      elseif(line MATCHES "typedef [^;]*\\(\\*([A-Za-z_][A-Za-z0-9_]*)\\)")
        list(APPEND types ${CMAKE_MATCH_1})
      endif()
    endforeach()
  endforeach()
  set(found "")
  foreach(source IN LISTS sources)
    get_filename_component(name ${source} NAME)
    if(NOT source MATCHES "\\.cpp$" OR name IN_LIST listed)
      continue()
    endif()
    file(READ ${source} text)
    foreach(type IN LISTS types)
      if(text MATCHES "(^|[^A-Za-z0-9_])${type}([^A-Za-z0-9_]|$)")
        list(APPEND found "${name}:${type}")
      endif()
    endforeach()
  endforeach()
  set(${result} "${found}" PARENT_SCOPE)
endfunction()
