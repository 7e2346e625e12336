# What keeps a build from scratch short on a small machine (CI has two cores):
#  - the compiler cache, shared between checkouts in different folders;
#  - lld instead of the default linker (a test program links the folders it
#    tests, a benchmark program the whole application);
#  - precompiled Qt, standard and test-framework headers, one set per group of
#    targets built with the same flags (corvalto_precompile_headers(), called
#    once every target exists).
# Each can be turned off.
#
# The project's libraries stay static: as shared libraries they would make
# every SIP test abort at exit, because liblinphone loads a mediastreamer
# plugin built on Qt 5 (libmsqogl) whose QML teardown then runs in an order
# that ends in a qFatal.

option(CORVALTO_FAST_LINKER "Link with lld when it is installed" ON)
option(CORVALTO_THIN_ARCHIVES "Make the static libraries thin archives" ON)
option(CORVALTO_PCH "Precompile the common headers" ON)
option(CORVALTO_CCACHE "Compile through ccache when it is installed" ON)

# ---- compiler cache -----------------------------------------------------------
# Paths under the common parent of the source and build folders are hashed
# relative to it, and the working folder is left out of the hash, so a fresh
# clone elsewhere hits what another clone compiled. Precompiled headers need
# the two pch sloppinesses; the mtime/ctime ones let files that were just
# generated (moc, autogen) still use ccache's direct mode.
find_program(CCACHE_PROGRAM ccache)
if(CORVALTO_CCACHE AND CCACHE_PROGRAM)
  set(base "${PROJECT_SOURCE_DIR}")
  while(NOT base STREQUAL "/")
    string(FIND "${PROJECT_BINARY_DIR}/" "${base}/" at)
    if(at EQUAL 0)
      break()
    endif()
    get_filename_component(base "${base}" DIRECTORY)
  endwhile()
  set(launcher env CCACHE_NOHASHDIR=1
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime)
  if(NOT base STREQUAL "/")
    list(APPEND launcher "CCACHE_BASEDIR=${base}")
  endif()
  set(CMAKE_C_COMPILER_LAUNCHER ${launcher} "${CCACHE_PROGRAM}")
  set(CMAKE_CXX_COMPILER_LAUNCHER ${launcher} "${CCACHE_PROGRAM}")
endif()

# ---- static libraries -----------------------------------------------------------
# A thin archive names its objects instead of holding a second copy of them:
# the libraries are only linked inside this build (none is installed), and
# the sanitizer build's copies came to more than a gigabyte.
if(CORVALTO_THIN_ARCHIVES)
  foreach(lang C CXX)
    set(CMAKE_${lang}_ARCHIVE_CREATE "<CMAKE_AR> qcT <TARGET> <LINK_FLAGS> <OBJECTS>")
    set(CMAKE_${lang}_ARCHIVE_APPEND "<CMAKE_AR> qT <TARGET> <LINK_FLAGS> <OBJECTS>")
  endforeach()
endif()

# ---- linker -----------------------------------------------------------------------
if(CORVALTO_FAST_LINKER)
  include(CheckLinkerFlag)
  check_linker_flag(CXX "-fuse-ld=lld" CORVALTO_HAVE_LLD)
  if(CORVALTO_HAVE_LLD)
    add_link_options(-fuse-ld=lld)
  endif()
endif()

# ---- precompiled headers -------------------------------------------------------------
# Headers nearly every file of a target includes; those of a module (the
# list named after it, "::" written "_") only for targets that link it.
set(CORVALTO_PCH_STD <algorithm> <chrono> <expected> <functional> <memory> <mutex> <optional>
  <utility> <variant> <vector>)
set(CORVALTO_PCH_Qt6_Core <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QJsonArray>
  <QJsonDocument> <QJsonObject> <QJsonValue> <QList> <QMap> <QObject> <QPointer> <QSet> <QSettings>
  <QString> <QTimer> <QUrl> <QVariant>)
set(CORVALTO_PCH_Qt6_Gui <QColor> <QFont> <QImage> <QPainter> <QPixmap>)
set(CORVALTO_PCH_Qt6_Network <QNetworkAccessManager> <QNetworkReply>)
set(CORVALTO_PCH_Qt6_Widgets <QWidget> <QLabel> <QBoxLayout> <QAbstractButton>)
set(CORVALTO_PCH_QCoro6_Core <QCoro/QCoroTask>)
set(CORVALTO_PCH_Qt6_Test <QSignalSpy> <QTest>)
set(CORVALTO_PCH_GTest_gtest <gtest/gtest.h>)
set(CORVALTO_PCH_GTest_gmock <gmock/gmock.h>)
set(CORVALTO_PCH_MODULES Qt6::Core Qt6::Gui Qt6::Network Qt6::Widgets QCoro6::Core Qt6::Test
  GTest::gtest GTest::gmock)
# A target with fewer C++ files than this gains nothing from a header build of
# its own (it may still share a group's).
set(CORVALTO_PCH_MIN_SOURCES 4)

# Every target defined in `dir` and below.
function(_corvalto_targets_below dir out)
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    _corvalto_targets_below("${child}" below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The libraries a target reaches through its link interface, by name.
function(_corvalto_linked_closure target out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue t)
    if(t IN_LIST seen)
      continue()
    endif()
    # Imported targets found in a subfolder are not visible here; their
    # names still count.
    list(APPEND seen ${t})
    if(NOT TARGET ${t})
      continue()
    endif()
    get_target_property(aliased ${t} ALIASED_TARGET)
    if(aliased)
      list(APPEND queue ${aliased})
    endif()
    get_target_property(imported ${t} IMPORTED)
    set(links)
    if(NOT imported)
      get_target_property(direct ${t} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${t} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(l IN LISTS links)
      # $<LINK_ONLY:x> and similar wrappers: keep the name inside.
      string(REGEX REPLACE "^\\$<[A-Z_]+:(.*)>$" "\\1" l "${l}")
      if(NOT l MATCHES "[$<>]")
        list(APPEND queue ${l})
      endif()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# A target that must not get the shared headers (say, a file that defines a
# macro before including Qt) opts out with
#   set_target_properties(<target> PROPERTIES CORVALTO_NO_PCH ON)
function(corvalto_precompile_headers)
  if(NOT CORVALTO_PCH)
    return()
  endif()
  _corvalto_targets_below("${PROJECT_SOURCE_DIR}" targets)
  set(groups)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
      continue()
    endif()
    get_target_property(skip ${t} CORVALTO_NO_PCH)
    get_target_property(existing ${t} PRECOMPILE_HEADERS)
    get_target_property(reused ${t} PRECOMPILE_HEADERS_REUSE_FROM)
    if(skip OR existing OR reused)
      continue()
    endif()
    get_target_property(sources ${t} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
    list(LENGTH sources count)
    if(count EQUAL 0)
      continue()
    endif()

    # Targets of one kind, folder, link list and flags compile with the same
    # flags and so can share one precompiled header.
    set(key "${type}")
    foreach(p SOURCE_DIR LINK_LIBRARIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES
              POSITION_INDEPENDENT_CODE CXX_STANDARD)
      get_target_property(v ${t} ${p})
      string(APPEND key "|${v}")
    endforeach()
    string(MD5 key "${key}")
    if(DEFINED _corvalto_pch_donor_${key})
      target_precompile_headers(${t} REUSE_FROM ${_corvalto_pch_donor_${key}})
      continue()
    endif()

    # A group's first member builds the header when the group as a whole is
    # big enough to pay for it; small lone targets go without.
    set(group_size 0)
    foreach(other IN LISTS targets)
      get_target_property(other_type ${other} TYPE)
      if(NOT other_type STREQUAL type)
        continue()
      endif()
      set(other_key "${other_type}")
      foreach(p SOURCE_DIR LINK_LIBRARIES COMPILE_DEFINITIONS COMPILE_OPTIONS COMPILE_FEATURES
                POSITION_INDEPENDENT_CODE CXX_STANDARD)
        get_target_property(v ${other} ${p})
        string(APPEND other_key "|${v}")
      endforeach()
      string(MD5 other_key "${other_key}")
      if(other_key STREQUAL key)
        get_target_property(other_sources ${other} SOURCES)
        list(FILTER other_sources INCLUDE REGEX "\\.(cpp|cc|cxx)$")
        list(LENGTH other_sources n)
        math(EXPR group_size "${group_size} + ${n}")
      endif()
    endforeach()
    if(group_size LESS CORVALTO_PCH_MIN_SOURCES)
      continue()
    endif()

    _corvalto_linked_closure(${t} closure)
    set(headers ${CORVALTO_PCH_STD})
    foreach(module IN LISTS CORVALTO_PCH_MODULES)
      if(module IN_LIST closure)
        string(REPLACE "::" "_" id "${module}")
        list(APPEND headers ${CORVALTO_PCH_${id}})
      endif()
    endforeach()
    target_precompile_headers(${t} PRIVATE ${headers})
    set(_corvalto_pch_donor_${key} ${t})
  endforeach()
endfunction()
