# Every source folder of src/ is one static library, corvalto_<folder> (a
# views/ folder: corvalto_<folder>_views), built from the files its own
# CMakeLists.txt lists and linking the libraries of the folders it includes.
# USES are public (its headers include theirs), PRIVATE stay inside it.
function(corvalto_folder_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;USES;PRIVATE" ${ARGN})
  set(target corvalto_${name})
  add_library(${target} STATIC ${ARG_SOURCES})
  target_include_directories(${target} PUBLIC "${CORVALTO_SOURCE_ROOT}" "${CORVALTO_GENERATED_DIR}")
  target_link_libraries(${target} PUBLIC ${ARG_USES} corvalto_warnings PRIVATE ${ARG_PRIVATE})
  # With Ninja, AUTOMOC misses a header added to the list after the first
  # build unless the list itself is a dependency of the moc step.
  set(listed "")
  foreach(f IN LISTS ARG_SOURCES)
    get_filename_component(abs "${f}" ABSOLUTE)
    list(APPEND listed "${abs}")
  endforeach()
  set_property(GLOBAL APPEND PROPERTY CORVALTO_LISTED_SOURCES ${listed})
endfunction()

# Fails the configure when a file under `root` belongs to no target, so a new
# file cannot be silently left out of the build. `shown` names the folder in
# the message (default: src).
function(corvalto_check_all_listed root)
  set(shown "${ARGV1}")
  if(NOT shown)
    set(shown "src")
  endif()
  file(GLOB_RECURSE present CONFIGURE_DEPENDS "${root}/*.cpp" "${root}/*.h")
  get_property(listed GLOBAL PROPERTY CORVALTO_LISTED_SOURCES)
  set(missing "")
  foreach(f IN LISTS present)
    if(NOT f IN_LIST listed)
      file(RELATIVE_PATH rel "${root}" "${f}")
      string(APPEND missing "  ${shown}/${rel}\n")
    endif()
  endforeach()
  if(missing)
    message(FATAL_ERROR "Not listed in their folder's CMakeLists.txt:\n${missing}")
  endif()
endfunction()
