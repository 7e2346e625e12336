# The test folders are globbed (one executable per folder), and with Ninja
# AUTOMOC does not notice a file that appears after the first configure (its
# extra dependencies are order-only). When a globbed list changes, drop the
# autogen stamp so moc reruns. src/ lists its files and needs none of this.
function(corvalto_track_sources target)
  set(list_file "${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt")
  string(JOIN "\n" content ${ARGN})
  set(previous "")
  if(EXISTS "${list_file}")
    file(READ "${list_file}" previous)
  endif()
  if(NOT previous STREQUAL "${content}\n")
    file(WRITE "${list_file}" "${content}\n")
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
  endif()
endfunction()
