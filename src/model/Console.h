#pragma once

#include <QString>

// Console-only diagnostics ("[API] …", "[KEYCHAIN] …"): standard output,
// never the activity log. Callers must not pass secrets.
void consolePrint(const QString &line);
