#pragma once

#include <QString>

class KeychainManager;

// The own extension as the PBX bridge and the extension lookup are asked for
// it: the SIP user exactly as stored. Demo mode keeps no SIP user; there the
// demo user's short extension stands for it. Empty: there is none.
QString bridgeNumber(KeychainManager &keychain, bool demoActive);
