// Programs that draw screens draw them in the faces the application
// registers at start, so a picture, a fit or a run of text reads the same on
// every machine, whatever fonts the desktop has.
#include "support/TestStartup.h"
#include "ui/Fonts.h"

namespace {

const bool registered = (teststartup::add([] { ui::loadBundledFonts(); }), true);

} // namespace
