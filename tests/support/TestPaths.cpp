/*
 * Returns paths that the build passes in as macros. The screenshot probe and the late TLS module
 * may be undefined and then give an empty string; the others must be defined to compile.
 */
#include "support/TestPaths.h"

namespace testpaths {

QString artifactsDir()
{
    return QStringLiteral(CORVALTO_TEST_ARTIFACTS_DIR);
}

QString sourceDir()
{
    return QStringLiteral(CORVALTO_SOURCE_DIR);
}

QString screenshotProbe()
{
#ifdef CORVALTO_SCREENSHOT_PROBE
    return QStringLiteral(CORVALTO_SCREENSHOT_PROBE);
#else
    return {};
#endif
}

QString lateTlsModule()
{
#ifdef CORVALTO_LATE_TLS_MODULE
    return QStringLiteral(CORVALTO_LATE_TLS_MODULE);
#else
    return {};
#endif
}

QString edsFill()
{
    return QStringLiteral(CORVALTO_EDS_FILL);
}

} // namespace testpaths
