// Nothing of its own: each of these libraries only brings, as it is loaded
// with the program, the libraries with thread-local storage it links
// (cmake/CorvaltoSanitizers.cmake). The program resolves no symbol against
// them, so a Qt 5 library among them cannot stand in for Qt 6.
extern "C" __attribute__((visibility("default"))) void corvaltoStaticTlsLibraries() {}
