#include "support/TestStartup.h"

#include <vector>

namespace teststartup {
namespace {

// A function-local list: the static objects that add to it may run before
// any other static of this file is made.
std::vector<void (*)()> &steps()
{
    static std::vector<void (*)()> list;
    return list;
}

} // namespace

void add(void (*step)())
{
    steps().push_back(step);
}

void run()
{
    for (void (*step)() : steps())
        step();
}

} // namespace teststartup
