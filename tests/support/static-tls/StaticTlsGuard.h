// The sanitizer build's watch on thread-local storage that comes in after
// start: GCC 12's LeakSanitizer misreads such dynamic blocks at exit and
// crashes its own tracer, so every library with thread-local storage a
// program loads at run time has to be linked into it instead (then its
// storage is part of the static block the checker reads correctly).
#pragma once

#include <string>
#include <vector>

namespace statictls {

// Libraries holding dynamic thread-local storage that were not there when
// the program started, in load order.
std::vector<std::string> lateModules();

// Prints what lateModules() found, with the way to mend it, to standard
// error and as a file in $CORVALTO_TEST_REPORTS (the test script fails the
// run on any such file). True when something was found.
bool report();

} // namespace statictls
