cmake_minimum_required(VERSION 3.21)
# The callback check of the reader's build, on sources made here: a source
# that names a callback type of the headers (C++ alias or C typedef) is
# found unless it is listed; one that names none, or a type whose name only
# contains a callback's, is not. Run: cmake -DSOURCE_DIR=... -DWORK=... -P.
include(${SOURCE_DIR}/image/check_callbacks.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(WRITE ${WORK}/api.h "using TrackVisitor = bool (*)(void* context, int track);\n"
                         "typedef int (*c_track_visitor)(void* context, int track);\n")
file(WRITE ${WORK}/walks.cpp "int Walk(TrackVisitor visit) { return visit(nullptr, 1); }\n")
file(WRITE ${WORK}/c_api.cpp "int CWalk(c_track_visitor visit) { return visit(0, 1); }\n")
file(WRITE ${WORK}/plain.cpp "struct TrackVisitorStats { int n; };\nstruct MyTrackVisitor {};\n")
file(WRITE ${WORK}/header_only.h "TrackVisitor kept;\n")
set(sources ${WORK}/walks.cpp ${WORK}/c_api.cpp ${WORK}/plain.cpp ${WORK}/header_only.h)

function(expect listed wanted)
  quendarix_unlisted_callbacks(found ${WORK}/api.h "${sources}" "${listed}")
  if(NOT found STREQUAL wanted)
    message(FATAL_ERROR "listed '${listed}': found '${found}', wanted '${wanted}'")
  endif()
endfunction()

expect("" "walks.cpp:TrackVisitor;c_api.cpp:c_track_visitor")
expect("walks.cpp" "c_api.cpp:c_track_visitor")
expect("walks.cpp;c_api.cpp" "")
file(REMOVE_RECURSE ${WORK})
message(STATUS "the callback check finds every unlisted source that names a callback type")
