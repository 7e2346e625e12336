#pragma once

#include <QString>

// Places of this build that tests write to or start. They live in one source
// file rather than in every test's compile flags, so that two checkouts in
// different folders share the compiler cache.
namespace testpaths {

// <build>/test-artifacts: PNGs and other files kept for review.
QString artifactsDir();
// The checkout the build was made from.
QString sourceDir();
// The tool that fills the test address book (see EdsSession).
QString edsFill();
// The screenshot probe executable; empty in a build without it.
QString screenshotProbe();
// A library with thread-local storage no program links, for the sanitizer
// build's guard; empty in other builds.
QString lateTlsModule();

} // namespace testpaths
