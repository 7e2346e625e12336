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
