#pragma once

#include "model/ActivityLogManager.h"
#include "platform/MemorySecretStore.h"
#include "session/KeychainManager.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"

#include <QTemporaryDir>

#include <functional>
#include <memory>

// One engine with its own log, keychain and silent-ring switch in a
// private folder; `adjust` changes its options before it is made.
struct BenchEngine {
    explicit BenchEngine(const std::function<void(SIPManager::Options &)> &adjust = {})
        : log(dir.filePath(QStringLiteral("registros.log")), Clock::system()), keychain(secrets), silentRing(log)
    {
        SIPManager::Options options;
        options.dataDir = dir.filePath(QStringLiteral("linphone"));
        options.clock = &Clock::system();
        if (adjust)
            adjust(options);
        sip = std::make_unique<SIPManager>(log, keychain, silentRing, nullptr, nullptr, options);
    }

    QTemporaryDir dir;
    ActivityLogManager log;
    MemorySecretStore secrets;
    KeychainManager keychain;
    SilentRingManager silentRing;
    std::unique_ptr<SIPManager> sip;
};
