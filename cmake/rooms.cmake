# The library rooms the programs share (platform/, image_guard/,
# safe_output/, reports/): static, internal, never installed. A room's
# headers are included with its folder ("safe_output/output_file.h"), from
# the top of the source tree; which room may include which is the map in
# doc/HACKING.md, which tests/check_rooms.sh holds the sources to.
function(quendarix_room target)
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PRIVATE quendarix_warnings quendarix_no_exceptions)
  # The programs link the parts of the C++ runtime they use into themselves
  # (see tool/): the library's sections are kept apart for that.
  if(QUENDARIX_STATIC_RUNTIME AND NOT QUENDARIX_SANITIZE AND NOT MINGW
     AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
    target_compile_options(${target} PRIVATE -ffunction-sections -fdata-sections)
  endif()
endfunction()
