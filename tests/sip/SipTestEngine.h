#pragma once

#include "model/ActivityLogManager.h"
#include "platform/MemorySecretStore.h"
#include "platform/NetworkMonitor.h"
#include "platform/SleepMonitor.h"
#include "session/KeychainManager.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "support/FakeSIPEngine.h"
#include "support/FastClock.h"
#include "support/SipFarEnd.h"
#include "support/TestNetwork.h"
#include "ui/Notices.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <functional>
#include <memory>

// Stands for the netlink monitor: it watches the local addresses, so the core
// leaves them to it, as in the application. Tests emit its updates by hand.
class TestNetworkMonitor final : public NetworkMonitor {
public:
    bool watchesLocalAddresses() const override { return true; }
};

// One engine with its own log, keychain, notices and silent-ring switch, and
// monitors the test drives by hand. The engine's waits are shrunk by
// `timeScale` through its clock.
struct HistoryEntry {
    QString number;
    std::optional<QString> name;
    CallDirection direction;
    CallStatus status;
    QDateTime start;
    std::optional<int> duration;
};

class SipTestEngine {
public:
    explicit SipTestEngine(double timeScale = 0.05, const std::function<void(SIPManager::Options &)> &adjust = {})
        : clock(timeScale), log(dir.filePath(QStringLiteral("registros.log")), clock), keychain(secrets), silentRing(log)
    {
        SIPManager::Options options;
        options.dataDir = dir.filePath(QStringLiteral("linphone"));
        options.useFiles = true;
        options.silenceLibraryLog = !qEnvironmentVariableIsSet("CORVALTO_SIP_TEST_LOG");
        options.clock = &clock;
        // Nothing answers here: no lookups leave the machine.
        options.defaultStunServer = QStringLiteral("127.0.0.1:9");
        options.callsTabShown = [this] { return callsTabShown; };
        // Ports no other test process takes, where the network is shared.
        if (const int reserved = testnetwork::takePorts(24))
            options.listenPorts = SIPManager::Options::ListenPorts{
                {reserved, reserved + 7}, {reserved + 8, reserved + 15}, {reserved + 16, reserved + 23}};
        if (adjust)
            adjust(options);
        network = new TestNetworkMonitor;
        sleep = new SleepMonitor;
        sip = std::make_unique<SIPManager>(log, keychain, silentRing, network, sleep, options);
        // Wired as the application wires them: the history and the notices
        // hear of calls through the engine's signals.
        QObject::connect(sip.get(), &SIPManager::callRecorded, &notices,
                         [this](const QString &number, const std::optional<QString> &name, CallDirection direction,
                                CallStatus status, const QDateTime &start, std::optional<int> duration) {
                             history.append({number, name, direction, status, start, duration});
                         });
        const auto postError = [this](const QString &text) {
            Notice notice;
            notice.text = text;
            notice.kind = Notice::Kind::error;
            notice.icon = QStringLiteral("exclamationmark.triangle.fill");
            notices.post(notice);
        };
        QObject::connect(sip.get(), &SIPManager::callErrorNoticeRequested, &notices, postError);
        QObject::connect(sip.get(), &SIPManager::lineErrorNoticeRequested, &notices, postError);
    }

    SIPAccountConfig account(const QString &user, int port, SIPTransport transport = SIPTransport::udp,
                             const QString &password = QStringLiteral("x")) const
    {
        return SIPAccountConfig{user, password, QStringLiteral("127.0.0.1"), port, transport, std::nullopt};
    }

    bool registerAs(const QString &user, int port, int ms = 10'000)
    {
        sip->configure(account(user, port));
        sip->registerAccount();
        return waitRegistered(ms);
    }

    bool waitRegistered(int ms = 10'000)
    {
        return SipFarEnd::waitFor(
            [this] { return sip->registrationState().is(SIPRegistrationState::Kind::registered); }, ms);
    }

    bool hasLog(const QString &text) const
    {
        for (const LogEntry &e : log.entries()) {
            if (e.message == text)
                return true;
        }
        return false;
    }
    bool hasLogStarting(const QString &prefix) const
    {
        for (const LogEntry &e : log.entries()) {
            if (e.message.startsWith(prefix))
                return true;
        }
        return false;
    }
    int countLog(const QString &text) const
    {
        int n = 0;
        for (const LogEntry &e : log.entries())
            n += e.message == text ? 1 : 0;
        return n;
    }
    bool waitLog(const QString &text, int ms = 10'000) const
    {
        return SipFarEnd::waitFor([&] { return hasLog(text); }, ms);
    }
    // Until every wait the engine has started (checks, ladders, delayed
    // clean-ups) has run: what they would do has been done.
    bool waitEngineIdle(int ms = 10'000) const
    {
        return SipFarEnd::waitFor([&] { return clock.pendingCount() == 0; }, ms);
    }
    QStringList messages() const
    {
        QStringList out;
        for (const LogEntry &e : log.entries())
            out << e.message;
        return out;
    }

    std::optional<ActiveCallState> callState() const
    {
        const auto &call = sip->activeCall();
        return call ? std::optional<ActiveCallState>(call->state) : std::nullopt;
    }
    bool waitCallState(std::optional<ActiveCallState> state, int ms = 10'000)
    {
        return SipFarEnd::waitFor([&] { return callState() == state; }, ms);
    }

    FastClock clock;
    QTemporaryDir dir;
    ActivityLogManager log;
    MemorySecretStore secrets;
    KeychainManager keychain;
    Notices notices{Clock::system()};
    SilentRingManager silentRing;
    TestNetworkMonitor *network = nullptr;
    SleepMonitor *sleep = nullptr;
    bool callsTabShown = false;
    QList<HistoryEntry> history;
    std::unique_ptr<SIPManager> sip;
    testnetwork::PortNote portNote{[this] {
        QStringList fixed;
        for (const LogEntry &e : log.entries()) {
            if (e.message.startsWith(QStringLiteral("Local SIP port fijado: ")) || e.message.startsWith(QStringLiteral("Puerto SIP local ")))
                fixed << e.message;
        }
        return QStringLiteral("the engine: ") + (fixed.isEmpty() ? QStringLiteral("no core started") : fixed.join(QStringLiteral("; ")));
    }};
};

// The same facade over the scripted engine (support/FakeSIPEngine.h): no
// network and no liblinphone; the test plays the registrar and the far ends
// through `fake`, which the facade takes when it first needs an engine.
class FakeSipTestEngine : public SipTestEngine {
public:
    FakeSipTestEngine()
        : SipTestEngine(0.05, [this](SIPManager::Options &options) {
              options.engineFactory = [this](SIPManager &) -> std::unique_ptr<SIPEngine> { return std::move(m_fake); };
          })
    {
        m_fake = std::make_unique<FakeSIPEngine>(*sip);
        fake = m_fake.get();
    }

    // A line registered as `user`, the registrar having taken it.
    bool registerAs(const QString &user)
    {
        sip->configure(account(user, 5060));
        sip->registerAccount();
        fake->registrationSucceeds();
        return sip->registrationState().is(SIPRegistrationState::Kind::registered);
    }

    FakeSIPEngine *fake = nullptr;

private:
    // Until the facade takes it.
    std::unique_ptr<FakeSIPEngine> m_fake;
};
