# Fails when a folder under src/ reaches a folder it must not know: by an
# include in a source file, or by naming its library in a CMake link list.
#   cmake -DSOURCE_DIR=<repo>/src -P cmake/CheckLayers.cmake
#
# The table, lowest first (README, "Layout"). A folder may include folders of
# lower ranks; within a rank only itself, where the rank is one of peers.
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
  "ui/views"
  "calls/views contacts/views settings/views operator/views model/views chat/views modules/views"
  "app")
# Ranks whose folders never know each other: the features, and the features'
# screens (what two screens share goes down to the kit, ui/views).
set(CORVALTO_PEER_RANKS
  "calls contacts settings operator chat modules"
  "calls/views contacts/views settings/views operator/views model/views chat/views modules/views")
# The kit sits above the features only so that their screens can use it: it
# builds on ui and sip, and knows no feature and no demo.
set(CORVALTO_UNSEEN_ui/views calls contacts settings operator chat modules demo)

# Known exceptions, each "<file or folder> <include or library>". Every one
# must still be needed: an entry that matches nothing fails the check too.
set(CORVALTO_LAYER_EXCEPTIONS)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "SOURCE_DIR not set")
endif()

# The group of a path relative to src/: "<feature>/views" for anything in a
# views/ folder (screen subfolders included), else its first folder.
function(corvalto_group path out_group)
  if(path MATCHES "^([^/]+/views)(/|$)")
    set(${out_group} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  else()
    string(REGEX MATCH "^[^/]+" group "${path}")
    set(${out_group} "${group}" PARENT_SCOPE)
  endif()
endfunction()

function(corvalto_rank group out_rank)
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
endfunction()

# Why the group `from` may not reach the group `to`; empty when it may.
function(corvalto_reach_error from to out)
  set(error "")
  corvalto_rank("${from}" from_rank)
  corvalto_rank("${to}" to_rank)
  set(peer_rank FALSE)
  foreach(peers IN LISTS CORVALTO_PEER_RANKS)
    string(REPLACE " " ";" peers "${peers}")
    if(from IN_LIST peers)
      set(peer_rank TRUE)
    endif()
  endforeach()
  if(to_rank LESS 0)
    set(error "${to} has no place in the layer table")
  elseif(to_rank GREATER from_rank)
    set(error "${to} is above ${from}")
  elseif(to_rank EQUAL from_rank AND NOT from STREQUAL to AND peer_rank)
    set(error "${from} and ${to} are peers that do not know each other")
  elseif(to IN_LIST CORVALTO_UNSEEN_${from})
    set(error "${from} knows no ${to}")
  endif()
  set(${out} "${error}" PARENT_SCOPE)
endfunction()

set(violations "")
set(used_exceptions "")

# An exception names this pair: remember it was needed and let it pass.
macro(corvalto_excepted what target out)
  set(${out} FALSE)
  if("${what} ${target}" IN_LIST CORVALTO_LAYER_EXCEPTIONS)
    set(${out} TRUE)
    list(APPEND used_exceptions "${what} ${target}")
  endif()
endmacro()

# Records a violation when `from` may not reach `to`, unless an exception
# names "<what> <target>"; `text` says how it reaches it.
macro(corvalto_check_reach from to what target text)
  corvalto_reach_error("${from}" "${to}" error)
  if(error)
    corvalto_excepted("${what}" "${target}" excepted)
    if(NOT excepted)
      string(APPEND violations "  ${text}: ${error}\n")
    endif()
  endif()
endmacro()

# Includes: every #include "folder/..." of every source file.
file(GLOB_RECURSE files RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.cpp")
foreach(rel IN LISTS files)
  string(FIND "${rel}" "/" slash)
  if(slash LESS 0)
    # Files at the top of src/ (generated configuration) sit below everything.
    continue()
  endif()
  corvalto_group("${rel}" from)
  corvalto_rank("${from}" from_rank)
  if(from_rank LESS 0)
    string(APPEND violations "  ${rel}: its folder has no place in the layer table\n")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${rel}" includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"]+/[^\"]+\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]+\"([^\"]+)\".*" "\\1" inc "${line}")
    if(NOT EXISTS "${SOURCE_DIR}/${inc}")
      continue()
    endif()
    corvalto_group("${inc}" to)
    corvalto_check_reach("${from}" "${to}" "${rel}" "${inc}" "${rel} includes ${inc}")
  endforeach()
endforeach()

# Link lists: the libraries each folder's CMakeLists.txt declares (the folder
# library and any add_library/add_executable), then every corvalto_* name its
# corvalto_folder_library(... USES/PRIVATE ...) and target_link_libraries()
# calls give. A name no folder declares (corvalto_warnings, Qt's) is no folder.
file(GLOB_RECURSE lists RELATIVE "${SOURCE_DIR}" "${SOURCE_DIR}/*/CMakeLists.txt")
set(bodies "")
foreach(list_file IN LISTS lists)
  get_filename_component(folder "${list_file}" DIRECTORY)
  file(READ "${SOURCE_DIR}/${list_file}" text)
  # Comments out, and the list separator out of the way of file() lists.
  string(REGEX REPLACE "#[^\n]*" "" text "${text}")
  string(REPLACE ";" " " text "${text}")
  string(REGEX MATCHALL "corvalto_folder_library[ \t]*\\([ \t\n]*[A-Za-z0-9_]+" declared "${text}")
  foreach(d IN LISTS declared)
    string(REGEX REPLACE ".*\\([ \t\n]*" "" name "${d}")
    set(CORVALTO_FOLDER_OF_corvalto_${name} "${folder}")
  endforeach()
  string(REGEX MATCHALL "add_(library|executable)[ \t]*\\([ \t\n]*[A-Za-z0-9_.+-]+" declared "${text}")
  foreach(d IN LISTS declared)
    string(REGEX REPLACE ".*\\([ \t\n]*" "" name "${d}")
    set(CORVALTO_FOLDER_OF_${name} "${folder}")
  endforeach()
endforeach()

foreach(list_file IN LISTS lists)
  get_filename_component(folder "${list_file}" DIRECTORY)
  corvalto_group("${folder}" from)
  file(READ "${SOURCE_DIR}/${list_file}" text)
  string(REGEX REPLACE "#[^\n]*" "" text "${text}")
  string(REPLACE ";" " " text "${text}")
  set(linked "")
  string(REGEX MATCHALL "corvalto_folder_library[ \t]*\\([^)]*\\)" calls "${text}")
  foreach(call IN LISTS calls)
    string(REGEX REPLACE "^[^(]*\\(|\\)$" "" args "${call}")
    string(REGEX REPLACE "[ \t\r\n]+" ";" args "${args}")
    set(section "")
    foreach(arg IN LISTS args)
      if(arg MATCHES "^(SOURCES|USES|PRIVATE)$")
        set(section "${arg}")
      elseif(section MATCHES "^(USES|PRIVATE)$")
        list(APPEND linked "${arg}")
      endif()
    endforeach()
  endforeach()
  string(REGEX MATCHALL "target_link_libraries[ \t]*\\([^)]*\\)" calls "${text}")
  foreach(call IN LISTS calls)
    string(REGEX REPLACE "^[^(]*\\(|\\)$" "" args "${call}")
    string(REGEX REPLACE "[ \t\r\n]+" ";" args "${args}")
    # The first word is the target being linked: one of this folder's.
    list(POP_FRONT args)
    list(APPEND linked ${args})
  endforeach()
  foreach(lib IN LISTS linked)
    if(NOT DEFINED CORVALTO_FOLDER_OF_${lib})
      continue()
    endif()
    corvalto_group("${CORVALTO_FOLDER_OF_${lib}}" to)
    corvalto_check_reach("${from}" "${to}" "${folder}" "${lib}" "src/${list_file} links ${lib}")
  endforeach()
endforeach()

foreach(exception IN LISTS CORVALTO_LAYER_EXCEPTIONS)
  if(NOT exception IN_LIST used_exceptions)
    string(APPEND violations "  exception \"${exception}\" is no longer needed: take it out of cmake/CheckLayers.cmake\n")
  endif()
endforeach()

if(violations)
  message(FATAL_ERROR "Includes and links against the layer table:\n${violations}")
endif()
list(LENGTH files count)
list(LENGTH lists list_count)
message(STATUS "Layers: ${count} files and ${list_count} link lists, every include and link goes down the table")
