#pragma once

#include <QtGlobal>

// A collaborator a service was built without: fails loudly where it is first
// needed, instead of quietly reaching some other instance. Tests hand in only
// what the path under test uses.
template <typename T>
T &required(T *collaborator, const char *what)
{
    if (!collaborator)
        qFatal("%s: a collaborator this path needs was not given", what);
    return *collaborator;
}
