# Fails when a source file under src/ includes a header from a folder above
# its own in the layer table, or from a feature it must not know.
#   cmake -DSOURCE_DIR=<repo>/src -P cmake/CheckLayers.cmake
#
# The table, lowest first (README, "Layout"). Folders of one rank may include
# each other only where the rank says so: the features are peers that talk
# through signals and the composition root, never by including each other.
cmake_minimum_required(VERSION 3.25)

set(CORVALTO_LAYERS
  "platform"
  "model"
  "api"
  "session"
  "ui"
  "sip"
  "calls contacts settings operator chat modules"
  "demo"
  "views"
  "app")
set(CORVALTO_PEER_RANKS "calls contacts settings operator chat modules")

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not set")
endif()

# The rank of a path relative to src/: every views/ folder sits above the
# services, whatever feature it belongs to.
function(corvalto_rank path out_rank out_group)
  set(group "")
  if(path MATCHES "(^|/)views/")
    set(group "views")
  else()
    string(REGEX MATCH "^[^/]+" group "${path}")
  endif()
  set(rank -1)
  set(i 0)
  foreach(layer IN LISTS CORVALTO_LAYERS)
    string(REPLACE " " ";" members "${layer}")
    if(group IN_LIST members)
      set(rank ${i})
    endif()
    math(EXPR i "${i} + 1")
  endforeach()
  set(${out_rank} ${rank} PARENT_SCOPE)
  set(${out_group} "${group}" PARENT_SCOPE)
endfunction()

string(REPLACE " " ";" peers "${CORVALTO_PEER_RANKS}")
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
set(violations "")
foreach(rel IN LISTS files)
  corvalto_rank("${rel}" from_rank from_group)
  if(from_rank LESS 0)
    # Files at the top of src/ (generated configuration) sit below everything.
    string(FIND "${rel}" "/" slash)
    if(slash GREATER_EQUAL 0)
      string(APPEND violations "  ${rel}: its folder has no place in the layer table\n")
    endif()
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${rel}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+/[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" inc "${line}")
    if(NOT EXISTS "${SOURCE_DIR}/${inc}")
      continue()
    endif()
    corvalto_rank("${inc}" to_rank to_group)
    if(to_rank GREATER from_rank)
      string(APPEND violations "  ${rel} includes ${inc}: ${to_group} is above ${from_group}\n")
    elseif(to_rank EQUAL from_rank AND NOT from_group STREQUAL to_group
           AND from_group IN_LIST peers)
      string(APPEND violations "  ${rel} includes ${inc}: the features ${from_group} and ${to_group} do not know each other\n")
    endif()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes against the layer table:\n${violations}")
endif()
list(LENGTH files count)
message(STATUS "Layers: ${count} files, every include goes down the table")
