# AddressSanitizer + UndefinedBehaviorSanitizer for the test build.
if(CORVALTO_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined)
  # Every test is a process of its own, and an instrumented position-independent
  # program spends half its start applying millions of relative relocations
  # (0.9 s against 0.5 s for a test program here). The sanitizer build's
  # programs (tests, the probes they start) are linked at a fixed address.
  add_link_options("$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-no-pie>")
endif()

# GCC 12's LeakSanitizer misreads the dynamic thread-local storage of a
# library opened after start (it takes a header that is not there for the
# block's size) and its tracer crashes at exit. Every such library a
# sanitizer-build program loads at run time is linked into the program
# instead, so that its storage sits in the static block the checker reads
# right. The guard linked beside them (tests/support/static-tls) fails a test
# program, and leaves a report for scripts/test from any other program, that
# opens one not listed here. The application's own builds are not touched.
#
# Every program: Qt's JPEG image plugin, GIO (brought by the keyring module
# and Qt's desktop services), and FFmpeg's libraries with what they bring
# (the media module, Qt Multimedia).
set(CORVALTO_SANITIZER_STATIC_TLS
  libjpeg.so.62 libmount.so.1 libblkid.so.1 libselinux.so.1 libuuid.so.1
  libasound.so.2 libgnutls.so.30 libp11-kit.so.0 libssh-gcrypt.so.4 libsodium.so.23 librsvg-2.so.2
  libpixman-1.so.0 libjxl.so.0.7 librav1e.so.0 libzimg.so.2 libOpenCL.so.1 libnuma.so.1 libgfortran.so.5)
# Programs that can load the SIP module or link liblinphone: the engine, and
# the Qt 5 libraries of mediastreamer's plugins.
set(CORVALTO_SANITIZER_STATIC_TLS_SIP liblinphone.so.10 libbellesip.so.1 libturbojpeg.so.0 libQt5Core.so.5)
# Programs that link liblinphone and draw its video: Mesa's GL, whose
# software driver is opened from its own folder.
set(CORVALTO_SANITIZER_STATIC_TLS_VIDEO libEGL_mesa.so.0 libGLX_mesa.so.0 libglapi.so.0 libLLVM-15.so.1
  libelf.so.1 libz3.so.4 /usr/lib/x86_64-linux-gnu/dri/swrast_dri.so)

# One shared library per list that needs them at load: the programs link
# these, not the listed ones, so that nothing a program calls is taken from
# them.
function(_corvalto_static_tls_library name)
  set(flags)
  foreach(library IN LISTS ARGN)
    if(IS_ABSOLUTE "${library}")
      # A library outside the search path, known at load by its soname
      # (Mesa's drivers are one file under many names): the soname points to
      # it from a folder of the build's, and the loader takes the driver
      # opened later by its own path for the same file.
      execute_process(COMMAND readelf -d "${library}" OUTPUT_VARIABLE dynamic ERROR_QUIET)
      string(REGEX MATCH "Library soname: \\[([^]]+)\\]" found "${dynamic}")
      if(NOT found)
        message(FATAL_ERROR "Static TLS: no soname in ${library}")
      endif()
      set(folder "${CMAKE_BINARY_DIR}/static-tls")
      file(MAKE_DIRECTORY "${folder}")
      file(CREATE_LINK "${library}" "${folder}/${CMAKE_MATCH_1}" SYMBOLIC)
      list(APPEND flags "${library}" "-Wl,-rpath,${folder}")
    else()
      list(APPEND flags "-l:${library}")
    endif()
  endforeach()
  add_library(${name} SHARED "${PROJECT_SOURCE_DIR}/tests/support/static-tls/StaticTlsLibraries.cpp")
  target_link_libraries(${name} PRIVATE "-Wl,--push-state,--no-as-needed" ${flags} "-Wl,--pop-state")
endfunction()

function(corvalto_sanitizer_static_tls)
  if(NOT CORVALTO_SANITIZE OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  add_library(corvalto_static_tls_guard OBJECT "${PROJECT_SOURCE_DIR}/tests/support/static-tls/StaticTlsGuard.cpp")
  target_link_libraries(corvalto_static_tls_guard PRIVATE corvalto_warnings)
  _corvalto_targets_below("${PROJECT_SOURCE_DIR}" targets)
  _corvalto_static_tls_library(corvalto-static-tls ${CORVALTO_SANITIZER_STATIC_TLS})
  _corvalto_static_tls_library(corvalto-static-tls-sip ${CORVALTO_SANITIZER_STATIC_TLS_SIP})
  _corvalto_static_tls_library(corvalto-static-tls-video ${CORVALTO_SANITIZER_STATIC_TLS_VIDEO})
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    # The application itself is never run by a test; its tests read what it
    # links.
    if(NOT type STREQUAL "EXECUTABLE" OR t STREQUAL "corvalto")
      continue()
    endif()
    _corvalto_linked_closure(${t} closure)
    set(libraries corvalto-static-tls)
    if("corvalto_app" IN_LIST closure OR "corvalto_sip_engine" IN_LIST closure OR "linphone++" IN_LIST closure)
      list(APPEND libraries corvalto-static-tls-sip)
    endif()
    if("linphone++" IN_LIST closure)
      list(APPEND libraries corvalto-static-tls-video)
    endif()
    target_sources(${t} PRIVATE $<TARGET_OBJECTS:corvalto_static_tls_guard>)
    target_link_libraries(${t} PRIVATE "-Wl,--push-state,--no-as-needed" ${libraries} "-Wl,--pop-state")
  endforeach()
endfunction()
