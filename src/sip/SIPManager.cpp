#include "sip/SIPManagerPrivate.h"

#include "BuildConfig.h"

#include "calls/CallViewModel.h"
#include "model/ActivityLogManager.h"
#include "platform/NetworkMonitor.h"
#include "platform/OpenSockets.h"
#include "platform/SleepMonitor.h"
#include "session/KeychainManager.h"
#include "sip/CallManager.h"
#include "sip/IteratePacer.h"
#include "sip/SilentRingManager.h"
#include "ui/Notices.h"

#include <QDir>
#include <QRandomGenerator>
#include <QSettings>
#include <QStandardPaths>

#include <cmath>

namespace {

const QString localPortKey = QStringLiteral("local_sip_port_v1");
const QString transportOverrideKey = QStringLiteral("sip_transport_override_v1");
constexpr int ladderWaitsSeconds[4] = {5, 15, 30, 60};

// Shortest decimal form with at least one fractional digit: -3 → "-3.0".
QString gainText(float value)
{
    QString text = QString::number(static_cast<double>(value), 'g', 7);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// An optional sign, at least one ASCII digit, nothing else, no overflow.
std::optional<qint64> parseDecimal(const QString &text)
{
    if (text.isEmpty())
        return std::nullopt;
    qsizetype i = 0;
    if (text[0] == QLatin1Char('+') || text[0] == QLatin1Char('-'))
        i = 1;
    if (i >= text.size())
        return std::nullopt;
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

// Every liblinphone callback only re-posts its arguments; the handler runs
// after the iterate tick that produced it, and not at all once the manager
// is gone.
struct SIPManagerCallbacks final : public linphone::CoreListener {
    QPointer<SIPManager> manager;

    template<typename F> void post(F &&work)
    {
        if (!manager)
            return;
        QMetaObject::invokeMethod(
            manager.data(), [m = manager, work = std::forward<F>(work)]() mutable {
                if (!m)
                    return;
                m->wakeCore();
                work(*m);
            },
            Qt::QueuedConnection);
    }

    void onAccountRegistrationStateChanged(const std::shared_ptr<linphone::Core> &,
                                           const std::shared_ptr<linphone::Account> &,
                                           linphone::RegistrationState state, const std::string &message) override
    {
        post([state, text = qs(message)](SIPManager &m) { m.handleRegistrationState(int(state), text); });
    }
    void onCallStateChanged(const std::shared_ptr<linphone::Core> &, const std::shared_ptr<linphone::Call> &call,
                            linphone::Call::State state, const std::string &message) override
    {
        post([call, state, text = qs(message)](SIPManager &m) { m.handleCallState(call, int(state), text); });
    }
    void onTransferStateChanged(const std::shared_ptr<linphone::Core> &, const std::shared_ptr<linphone::Call> &,
                                linphone::Call::State state) override
    {
        post([state](SIPManager &m) { m.handleTransferState(int(state)); });
    }
    void onSubscriptionStateChanged(const std::shared_ptr<linphone::Core> &,
                                    const std::shared_ptr<linphone::Event> &event,
                                    linphone::SubscriptionState state) override
    {
        post([event, state](SIPManager &m) { m.handleBLFSubscriptionState(event, int(state)); });
    }
    void onNotifyReceived(const std::shared_ptr<linphone::Core> &, const std::shared_ptr<linphone::Event> &event,
                          const std::string &notifiedEvent,
                          const std::shared_ptr<const linphone::Content> &body) override
    {
        const QString text = body ? qs(body->getUtf8Text()) : QString();
        post([event, name = qs(notifiedEvent), text](SIPManager &m) { m.handleBLFNotify(event, name, text); });
    }
};

SIPManager &SIPManager::shared()
{
    static SIPManager *instance = [] {
        Options options;
        options.dataDir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                          + QStringLiteral("/Corvalto/linphone");
        auto *manager = new SIPManager(ActivityLogManager::shared(), KeychainManager::shared(), Notices::shared(),
                                       SilentRingManager::shared(), new NetlinkNetworkMonitor,
                                       new LogindSleepMonitor, options);
        manager->setCallManager(&CallManager::shared());
        return manager;
    }();
    return *instance;
}

SIPManager::SIPManager(ActivityLogManager &activityLog, KeychainManager &keychain, Notices &notices,
                       SilentRingManager &silentRing, NetworkMonitor *networkMonitor, SleepMonitor *sleepMonitor,
                       Options options, QObject *parent)
    : QObject(parent), m_log(activityLog), m_keychain(keychain), m_notices(notices), m_silentRing(silentRing),
      m_networkMonitor(networkMonitor), m_sleepMonitor(sleepMonitor), m_options(std::move(options)),
      m_lin(std::make_unique<Lin>())
{
    if (m_options.timeScale <= 0)
        m_options.timeScale = 1.0;
    if (!m_options.historySink) {
        m_options.historySink = [](const QString &number, const std::optional<QString> &name, CallDirection dir,
                                   CallStatus status, const QDateTime &start, std::optional<int> duration) {
            CallViewModel::addLocalCall(number, name, dir, status, start, duration);
        };
    }
    m_silentRing.setRingModeApplier([self = QPointer<SIPManager>(this)] {
        if (self)
            self->applyRingMode();
    });

    m_ladderTimer = new QTimer(this);
    m_ladderTimer->setSingleShot(true);
    connect(m_ladderTimer, &QTimer::timeout, this, [this] {
        if (m_ladderPhase == LadderPhase::waiting)
            runLadderStep();
        else if (m_ladderPhase == LadderPhase::awaitingResult)
            finishLadderAttempt();
    });
    m_networkChangeTimer = new QTimer(this);
    m_networkChangeTimer->setSingleShot(true);
    connect(m_networkChangeTimer, &QTimer::timeout, this,
            [this] { refreshRegistration(m_networkChangeReason); });

    log(QStringLiteral("SIPManager inicializado"), LogEntry::LogLevel::info, QStringLiteral("APP"));

    if (m_networkMonitor) {
        m_networkMonitor->setParent(this);
        connect(m_networkMonitor, &NetworkMonitor::pathUpdated, this, &SIPManager::handleNetworkPath);
        m_networkMonitor->start();
    }
    if (m_sleepMonitor) {
        m_sleepMonitor->setParent(this);
        connect(m_sleepMonitor, &SleepMonitor::willSleep, this, &SIPManager::onWillSleep);
        connect(m_sleepMonitor, &SleepMonitor::didWake, this, &SIPManager::onDidWake);
        m_sleepMonitor->start();
    }
}

SIPManager::~SIPManager()
{
    if (m_iteratePacer)
        m_iteratePacer->stop();
    m_silentRing.setRingModeApplier({});
    // Only tests destroy an engine; leave the sockets free for the next one.
    if (m_lin->core) {
        if (m_lin->coreDelegate)
            m_lin->core->removeListener(m_lin->coreDelegate);
        for (auto &[number, event] : m_lin->blfEvents)
            event->terminate();
        m_lin->blfEvents.clear();
        m_lin->currentCall.reset();
        m_lin->consultCall.reset();
        m_lin->attendedOriginalCall.reset();
        if (m_lin->core->getGlobalState() == linphone::GlobalState::On)
            m_lin->core->stop();
    }
}

void SIPManager::setCallManager(CallManager *callManager)
{
    m_callManager = callManager;
    if (callManager)
        callManager->setSIPManager(this);
}

bool SIPManager::hasCore() const
{
    return m_lin->core != nullptr;
}

SIPManager::LibraryTraces SIPManager::libraryTraces() const
{
    LibraryTraces traces;
    if (const auto &core = m_lin->core) {
        traces.callLogs = static_cast<int>(core->getCallLogs().size());
        traces.authInfos = static_cast<int>(core->getAuthInfoList().size());
        traces.accounts = static_cast<int>(core->getAccountList().size());
    }
    return traces;
}

std::optional<SIPManager::CoreAudio> SIPManager::coreAudio() const
{
    const auto &core = m_lin->core;
    if (!core)
        return std::nullopt;
    return CoreAudio{core->getMicGainDb(), core->getPlaybackGainDb(), core->echoCancellationEnabled(),
                     core->echoLimiterEnabled()};
}

std::optional<QSize> SIPManager::preferredVideoSize() const
{
    const auto &core = m_lin->core;
    const auto definition = core ? core->getPreferredVideoDefinition() : nullptr;
    if (!definition)
        return std::nullopt;
    return QSize(static_cast<int>(definition->getWidth()), static_cast<int>(definition->getHeight()));
}

// ---------------------------------------------------------------- published

void SIPManager::setRegistrationState(const SIPRegistrationState &state)
{
    if (state == m_registrationState)
        return;
    m_registrationState = state;
    Q_EMIT registrationStateChanged(state);
}

void SIPManager::setActiveCall(const std::optional<ActiveCall> &call)
{
    if (call == m_activeCall)
        return;
    m_activeCall = call;
    Q_EMIT activeCallChanged();
}

void SIPManager::setIncomingCallPending(bool pending)
{
    if (pending == m_incomingCallPending)
        return;
    m_incomingCallPending = pending;
    Q_EMIT incomingCallPendingChanged(pending);
}

void SIPManager::setLastCallError(const std::optional<QString> &text)
{
    if (text == m_lastCallError)
        return;
    m_lastCallError = text;
    Q_EMIT lastCallErrorChanged();
}

void SIPManager::setAttendedTransferState(AttendedTransferState state)
{
    if (state == m_attendedTransferState)
        return;
    m_attendedTransferState = state;
    Q_EMIT attendedTransferStateChanged(state);
}

void SIPManager::setAttendedTransferNumber(const QString &number)
{
    if (number == m_attendedTransferNumber)
        return;
    m_attendedTransferNumber = number;
    Q_EMIT attendedTransferNumberChanged(number);
}

void SIPManager::setEchoCalibrating(bool on)
{
    if (on == m_echoCalibrating)
        return;
    m_echoCalibrating = on;
    Q_EMIT echoCalibratingChanged(on);
}

void SIPManager::setBLFState(const QString &number, BLFState state)
{
    const auto it = m_blfStates.constFind(number);
    if (it != m_blfStates.constEnd() && it.value() == state)
        return;
    m_blfStates.insert(number, state);
    Q_EMIT blfStatesChanged();
}

void SIPManager::log(const QString &message, LogEntry::LogLevel level, const QString &source)
{
    m_log.log(message, level, source);
}

void SIPManager::after(int nominalMs, std::function<void()> work)
{
    const int ms = static_cast<int>(std::lround(nominalMs * m_options.timeScale));
    QTimer::singleShot(ms, this, std::move(work));
}

// ---------------------------------------------------------------- core set-up

int SIPManager::localSIPPort()
{
    QSettings settings;
    const int stored = settings.value(localPortKey, 0).toInt();
    if (stored >= 10000 && stored <= 65000)
        return stored;
    const int port = 10000 + static_cast<int>(QRandomGenerator::system()->bounded(55001u));
    settings.setValue(localPortKey, port);
    return port;
}

void SIPManager::startCore()
{
    if (m_lin->core)
        return;
    linphone::LoggingService::get()->setLogLevel(m_options.silenceLibraryLog ? linphone::LogLevel::Fatal
                                                                             : linphone::LogLevel::Warning);
    auto factory = linphone::Factory::get();
    // liblinphone needs a writable data folder, named with a trailing slash,
    // or its start fails without a word.
    QString dir = m_options.dataDir;
    if (dir.isEmpty())
        dir = QDir::tempPath() + QStringLiteral("/corvalto-linphone");
    QDir().mkpath(dir);
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    factory->setDataDir(ss(dir));
    factory->setConfigDir(ss(dir));

    const auto fail = [this](const QString &description) {
        log(QStringLiteral("Core init ERROR: ") + description, LogEntry::LogLevel::error);
        setRegistrationState(SIPRegistrationState::failed(QStringLiteral("Error inicializando motor SIP")));
    };

    std::shared_ptr<linphone::Core> core = factory->createCore("", "", nullptr);
    if (!core) {
        fail(QStringLiteral("no se pudo crear el core"));
        return;
    }
    m_lin->core = core;
    core->setUseFiles(m_options.useFiles);
    core->setRingDuringIncomingEarlyMedia(false);
    core->enablePushNotification(false);
    // Media ports at random, so a second softphone on the machine still works.
    core->setAudioPort(-1);
    core->setVideoPort(-1);
    const std::string ring = core->getRing();
    m_defaultRingPath = ring.empty() ? std::nullopt : std::optional<QString>(qs(ring));
    applyRingMode();

    const int port = localSIPPort();
    if (auto transports = core->getTransports()) {
        transports->setUdpPort(port);
        transports->setTcpPort(port);
        core->setTransports(transports);
        log(QStringLiteral("Local SIP port fijado: ") + QString::number(port), LogEntry::LogLevel::info);
    }

    auto nat = core->createNatPolicy();
    if (nat) {
        nat->enableStun(true);
        nat->enableTurn(false);
        nat->enableIce(false);
        const QString stun = (m_config && m_config->stunServer && !m_config->stunServer->isEmpty())
                                 ? *m_config->stunServer
                                 : m_options.defaultStunServer;
        nat->setStunServer(ss(stun));
        core->setNatPolicy(nat);
    }
    const QString stunShown = (nat && !nat->getStunServer().empty()) ? qs(nat->getStunServer()) : QStringLiteral("?");
    log(QStringLiteral("NAT policy: ICE=false, STUN=") + stunShown, LogEntry::LogLevel::info);

    static const QStringList audioCodecs{QStringLiteral("opus"), QStringLiteral("pcmu"), QStringLiteral("pcma"),
                                         QStringLiteral("g729"), QStringLiteral("telephone-event")};
    QStringList enabled;
    for (const auto &pt : core->getAudioPayloadTypes()) {
        const QString mime = qs(pt->getMimeType());
        if (audioCodecs.contains(mime.toLower())) {
            pt->enable(true);
            enabled << mime + QLatin1Char('/') + QString::number(pt->getClockRate());
        } else {
            pt->enable(false);
        }
    }
    log(QStringLiteral("Codecs: ") + enabled.join(QStringLiteral(", ")), LogEntry::LogLevel::info);

    QString version = m_options.userAgentVersion;
    if (version.isEmpty())
        version = QString::fromLatin1(corvalto::build::version);
    core->setUserAgent("Corvalto-Linux", ss(version));

    core->enableVideoCapture(true);
    core->enableVideoDisplay(true);
    // Set explicitly: accept video when offered, never offer it first.
    if (auto policy = core->getVideoActivationPolicy()) {
        policy->setAutomaticallyAccept(true);
        policy->setAutomaticallyInitiate(false);
        core->setVideoActivationPolicy(policy);
    } else if (auto created = factory->createVideoActivationPolicy()) {
        created->setAutomaticallyAccept(true);
        created->setAutomaticallyInitiate(false);
        core->setVideoActivationPolicy(created);
    }
    for (const auto &pt : core->getVideoPayloadTypes()) {
        const QString mime = qs(pt->getMimeType()).toLower();
        pt->enable(mime == QStringLiteral("h264") || mime == QStringLiteral("vp8"));
    }
    if (auto definition = factory->createVideoDefinitionFromName("720p"))
        core->setPreferredVideoDefinition(definition);
    selectStaticImageDevice();
    // No on-screen surface yet: render nowhere rather than in a window of
    // liblinphone's own.
    core->setNativeVideoWindowId(m_remoteVideoWindow ? reinterpret_cast<void *>(m_remoteVideoWindow)
                                                     : reinterpret_cast<void *>(-1));
    core->setNativePreviewWindowId(m_previewWindow ? reinterpret_cast<void *>(m_previewWindow)
                                                   : reinterpret_cast<void *>(-1));
    log(QStringLiteral("Vídeo habilitado: H264/VP8, auto-accept, cámara=StaticImage"), LogEntry::LogLevel::info);

    core->enableEchoCancellation(true);
    core->enableEchoLimiter(true);
    core->setMicGainDb(m_micGainDb);
    core->setPlaybackGainDb(m_playbackGainDb);
    log(QStringLiteral("Audio: AEC=ON, limiter=ON, mic=") + gainText(m_micGainDb) + QStringLiteral("dB, speaker=")
            + gainText(m_playbackGainDb) + QStringLiteral("dB"),
        LogEntry::LogLevel::info);

    if (core->setMediaEncryption(linphone::MediaEncryption::None) != 0) {
        fail(QStringLiteral("no se pudo desactivar el cifrado de medios"));
        return;
    }
    core->setMediaEncryptionMandatory(false);
    log(QStringLiteral("Media encryption: None"), LogEntry::LogLevel::info);

    auto callbacks = std::make_shared<SIPManagerCallbacks>();
    callbacks->manager = this;
    if (m_lin->coreDelegate)
        core->removeListener(m_lin->coreDelegate);
    m_lin->coreDelegate = callbacks;
    core->addListener(callbacks);
    if (core->start() != 0) {
        fail(QStringLiteral("linphone_core_start falló"));
        return;
    }
    log(QStringLiteral("Linphone Core started OK"), LogEntry::LogLevel::info);
    startIterateTimer();
}

void SIPManager::selectStaticImageDevice()
{
    if (!m_lin->core)
        return;
    for (const std::string &device : m_lin->core->getVideoDevicesList()) {
        if (qs(device).contains(QStringLiteral("StaticImage"))) {
            m_lin->core->setVideoDevice(device);
            return;
        }
    }
}

void SIPManager::startIterateTimer()
{
    delete m_iteratePacer;
    IteratePacer::Timing timing;
    timing.idleMs = m_options.idleIterateMs;
    timing.quietMs = m_options.quietBeforeIdleMs;
    const auto iterate = [this] {
        if (m_lin->core)
            m_lin->core->iterate();
    };
    const auto busy = [this] {
        return m_lin->core
               && (m_lin->core->getCallsNb() > 0 || m_incomingCallPending || m_echoCalibrating
                   || m_registrationState.is(SIPRegistrationState::Kind::registering)
                   || m_attendedTransferState != AttendedTransferState::none);
    };
    // The core's own sockets: those on its SIP port (UDP, the TCP listener and
    // what it accepted) and its connections to the SIP server.
    const auto sockets = [this] {
        QList<OpenSocket> ours;
        if (!m_lin->core)
            return ours;
        QSet<int> localPorts;
        if (const auto used = m_lin->core->getTransportsUsed()) {
            for (const int port : {used->getUdpPort(), used->getTcpPort(), used->getTlsPort()}) {
                if (port > 0)
                    localPorts.insert(port);
            }
        }
        const int serverPort = m_config ? m_config->port : 0;
        for (const OpenSocket &socket : openInternetSockets()) {
            if (localPorts.contains(socket.localPort) || (socket.stream && serverPort > 0 && socket.peerPort == serverPort))
                ours.append(socket);
        }
        return ours;
    };
    m_iteratePacer = new IteratePacer(timing, iterate, busy, sockets, this);
    m_iteratePacer->start();
}

void SIPManager::wakeCore()
{
    if (m_iteratePacer)
        m_iteratePacer->wake();
}

void SIPManager::transportsChanged()
{
    if (m_iteratePacer)
        m_iteratePacer->socketsChanged();
}

void SIPManager::applyRingMode()
{
    const bool silent = m_silentRing.isEnabled();
    if (!m_lin->core)
        return;
    m_lin->core->setRing(silent ? std::string() : ss(m_defaultRingPath.value_or(QString())));
    if (silent && m_incomingCallPending && m_activeCall && m_activeCall->direction == CallDirection::inbound
        && !m_activeCall->startTime)
        m_lin->core->stopRinging();
}

// ---------------------------------------------------------------- audio settings

void SIPManager::setMicGain(float db)
{
    if (db != m_micGainDb) {
        m_micGainDb = db;
        Q_EMIT micGainDbChanged(db);
    }
    if (m_lin->core)
        m_lin->core->setMicGainDb(db);
    log(QStringLiteral("Mic gain → ") + gainText(db) + QStringLiteral(" dB"), LogEntry::LogLevel::info);
}

void SIPManager::setPlaybackGain(float db)
{
    if (db != m_playbackGainDb) {
        m_playbackGainDb = db;
        Q_EMIT playbackGainDbChanged(db);
    }
    if (m_lin->core)
        m_lin->core->setPlaybackGainDb(db);
    log(QStringLiteral("Speaker gain → ") + gainText(db) + QStringLiteral(" dB"), LogEntry::LogLevel::info);
}

void SIPManager::setEchoCancellation(bool on)
{
    if (on != m_echoCancellationEnabled) {
        m_echoCancellationEnabled = on;
        Q_EMIT echoCancellationEnabledChanged(on);
    }
    if (m_lin->core) {
        m_lin->core->enableEchoCancellation(on);
        m_lin->core->enableEchoLimiter(on);
    }
    log(QStringLiteral("Echo cancellation → ") + (on ? QStringLiteral("ON") : QStringLiteral("OFF")),
        LogEntry::LogLevel::info);
}

void SIPManager::calibrateEchoCanceller()
{
    wakeCore();
    if (!m_lin->core)
        return;
    setEchoCalibrating(true);
    log(QStringLiteral("Calibrando cancelador de eco..."), LogEntry::LogLevel::warning);
    // Without a capture or playback card liblinphone crashes here instead of
    // refusing; a calibration that cannot start is ignored all the same.
    if (!m_lin->core->getCaptureDevice().empty() && !m_lin->core->getPlaybackDevice().empty())
        m_lin->core->startEchoCancellerCalibration();
    after(4000, [this] {
        setEchoCalibrating(false);
        log(QStringLiteral("Calibración de eco completada"), LogEntry::LogLevel::info);
    });
}

void SIPManager::setTransportOverride(std::optional<SIPTransport> transport)
{
    QSettings settings;
    if (!transport) {
        settings.remove(transportOverrideKey);
        log(QStringLiteral("Transporte override eliminado → usar provisionado"), LogEntry::LogLevel::info);
    } else {
        settings.setValue(transportOverrideKey, rawText(*transport));
        log(QStringLiteral("Transporte OVERRIDE → ") + rawText(*transport), LogEntry::LogLevel::info);
    }
    if (m_config)
        restoreFromKeychain();
}

// ---------------------------------------------------------------- account

bool SIPManager::restoreFromKeychain()
{
    m_userDisconnected = false;
    const auto user = m_keychain.get(KeychainManager::Key::sipUsername);
    const auto password = m_keychain.get(KeychainManager::Key::sipPassword);
    const auto domain = m_keychain.get(KeychainManager::Key::sipDomain);
    if (!user || !password || !domain) {
        log(QStringLiteral("Sin credenciales en Keychain"), LogEntry::LogLevel::warning);
        return false;
    }
    const QString portText = m_keychain.get(KeychainManager::Key::sipPort).value_or(QStringLiteral("5060"));
    const qint64 port = parseDecimal(portText).value_or(5060);
    const QString transportText = m_keychain.get(KeychainManager::Key::sipTransport).value_or(QStringLiteral("UDP"));
    const SIPTransport transport = sipTransportFromRaw(transportText).value_or(SIPTransport::udp);
    log(QStringLiteral("Restaurando de Keychain: ") + *user + QLatin1Char('@') + *domain + QLatin1Char(':')
            + QString::number(port),
        LogEntry::LogLevel::info);
    configure(SIPAccountConfig{*user, *password, *domain, port, transport, std::nullopt});
    registerAccount();
    return true;
}

void SIPManager::configure(const SIPAccountConfig &config)
{
    (void)m_keychain.set(config.username, KeychainManager::Key::sipUsername);
    (void)m_keychain.set(config.password, KeychainManager::Key::sipPassword);
    (void)m_keychain.set(config.domain, KeychainManager::Key::sipDomain);
    (void)m_keychain.set(QString::number(config.port), KeychainManager::Key::sipPort);
    (void)m_keychain.set(rawText(config.transport), KeychainManager::Key::sipTransport);

    SIPTransport effective = config.transport;
    const QVariant stored = QSettings().value(transportOverrideKey);
    if (stored.isValid()) {
        if (const auto override = sipTransportFromRaw(stored.toString()); override && *override != config.transport) {
            effective = *override;
            log(QStringLiteral("Transporte provisionado ") + rawText(config.transport) + QStringLiteral(" → OVERRIDE ")
                    + rawText(*override),
                LogEntry::LogLevel::info);
        }
    }
    SIPAccountConfig inUse = config;
    inUse.transport = effective;
    m_config = inUse;
    m_provisionedConfig = config;
    log(QStringLiteral("Configurado: ") + config.username + QLatin1Char('@') + config.domain + QLatin1Char(':')
            + QString::number(config.port) + QStringLiteral(" (") + rawText(effective) + QLatin1Char(')'),
        LogEntry::LogLevel::info);
}

bool SIPManager::needsRegistration(const SIPAccountConfig &config) const
{
    if (m_isDemo)
        return true;
    if (!m_provisionedConfig || *m_provisionedConfig != config)
        return true;
    return !m_registrationState.is(SIPRegistrationState::Kind::registering)
           && !m_registrationState.is(SIPRegistrationState::Kind::registered);
}

void SIPManager::activateDemoRegistration()
{
    m_isDemo = true;
    resetReconnect();
    setRegistrationState(SIPRegistrationState::registered());
    log(QStringLiteral("[DEMO] Modo demo activo — registro SIP simulado"), LogEntry::LogLevel::received);
}

void SIPManager::unregister()
{
    wakeCore();
    if (m_isDemo) {
        m_isDemo = false;
        resetReconnect();
        setRegistrationState(SIPRegistrationState::unregistered());
        setActiveCall(std::nullopt);
        setIncomingCallPending(false);
        log(QStringLiteral("[DEMO] Modo demo desactivado"), LogEntry::LogLevel::info);
        return;
    }
    resetReconnect();
    m_intentionalUnregister = true;
    log(QStringLiteral("Desregistrando..."), LogEntry::LogLevel::sent);
    if (m_lin->core) {
        if (auto account = m_lin->core->getDefaultAccount()) {
            if (auto params = account->getParams()) {
                auto clone = params->clone();
                clone->enableRegister(false);
                account->setParams(clone);
            }
        }
    }
    // A registration asked for after this point owns the line: the delayed
    // clean-up must not remove its account.
    const quint64 generation = m_registerGeneration;
    after(1000, [this, generation] {
        if (generation != m_registerGeneration)
            return;
        if (m_lin->core) {
            m_lin->core->clearAccounts();
            m_lin->core->clearAllAuthInfo();
        }
        setRegistrationState(SIPRegistrationState::unregistered());
        log(QStringLiteral("Desregistrado"), LogEntry::LogLevel::info);
    });
}

void SIPManager::forgetAccount()
{
    wakeCore();
    if (m_activeCall && m_activeCall->state != ActiveCallState::ended) {
        m_historyLoggedCallId = m_activeCall->id;
        if (auto call = m_lin->currentCall) {
            const auto state = call->getState();
            if (state != linphone::Call::State::End && state != linphone::Call::State::Released) {
                markForeignCall(call);
                call->terminate();
            }
        }
        log(QStringLiteral("Dispositivo desvinculado con una llamada en curso: colgada"), LogEntry::LogLevel::warning,
            QStringLiteral("CALL"));
        finishCall();
    }
    resetReconnect();
    m_networkChangeTimer->stop();
    m_registerDeferred = false;
    dropAllBLFSubscriptions();
    m_blfNumbers.clear();
    if (!m_blfStates.isEmpty()) {
        m_blfStates.clear();
        Q_EMIT blfStatesChanged();
    }
    m_blfStateChangedAt.clear();
    m_blfDialogs.clear();
    unregister();
    // The account goes now (its removal still sends the un-REGISTER), not
    // after the delayed clean-up, so nothing of the user outlives the unlink.
    if (m_lin->core) {
        m_lin->core->clearCallLogs();
        m_lin->core->clearAccounts();
        m_lin->core->clearAllAuthInfo();
        // The ZRTP cache keeps the local address; start it afresh.
        const std::string zrtpCache = m_lin->core->getZrtpSecretsFile();
        if (!zrtpCache.empty()) {
            QFile::remove(qs(zrtpCache));
            m_lin->core->setZrtpSecretsFile(zrtpCache);
        }
    }
    m_config.reset();
    m_provisionedConfig.reset();
    m_userDisconnected = false;
    setLastCallError(std::nullopt);
    log(QStringLiteral("Cuenta SIP olvidada (dispositivo desvinculado)"), LogEntry::LogLevel::info);
}

// ---------------------------------------------------------------- registration

void SIPManager::registerAccount()
{
    wakeCore();
    if (m_isDemo) {
        setRegistrationState(SIPRegistrationState::registered());
        return;
    }
    if (!m_config) {
        log(QStringLiteral("REGISTER falló — sin configuración"), LogEntry::LogLevel::error);
        setRegistrationState(SIPRegistrationState::failed(QStringLiteral("No hay configuración SIP")));
        return;
    }
    if (m_registrationState.is(SIPRegistrationState::Kind::registering)) {
        log(QStringLiteral("register() ignorado: registro ya en curso"), LogEntry::LogLevel::info);
        return;
    }
    if (m_lin->currentCall || m_incomingCallPending) {
        m_registerDeferred = true;
        log(QStringLiteral("register() aplazado hasta que termine la llamada en curso/entrante"),
            LogEntry::LogLevel::warning);
        return;
    }
    ++m_registerGeneration;
    const SIPAccountConfig cfg = *m_config;
    m_registerDeferred = false;
    m_intentionalUnregister = false;
    setRegistrationState(SIPRegistrationState::registering());
    log(QStringLiteral("Registrando ") + cfg.username + QLatin1Char('@') + cfg.domain + QLatin1Char(':')
            + QString::number(cfg.port) + QStringLiteral("..."),
        LogEntry::LogLevel::sent);
    startCore();
    if (!m_lin->core) {
        setRegistrationState(SIPRegistrationState::failed(QStringLiteral("Motor SIP no disponible")));
        return;
    }
    auto core = m_lin->core;
    core->clearAccounts();
    core->clearAllAuthInfo();

    const auto fail = [this](const QString &description) {
        log(QStringLiteral("Error de configuración REGISTER: ") + description, LogEntry::LogLevel::error);
        setRegistrationState(SIPRegistrationState::failed(QStringLiteral("Error: ") + description));
    };
    auto factory = linphone::Factory::get();
    auto auth = factory->createAuthInfo(ss(cfg.username), "", ss(cfg.password), "", "", ss(cfg.domain));
    if (!auth)
        return fail(QStringLiteral("no se pudo crear la autenticación"));
    core->addAuthInfo(auth);
    auto params = core->createAccountParams();
    if (!params)
        return fail(QStringLiteral("no se pudieron crear los parámetros de la cuenta"));
    auto identity = factory->createAddress(ss(QStringLiteral("sip:") + cfg.username + QLatin1Char('@') + cfg.domain));
    if (!identity || params->setIdentityAddress(identity) != 0)
        return fail(QStringLiteral("identidad SIP no válida"));
    auto server = factory->createAddress(
        ss(QStringLiteral("sip:") + cfg.domain + QLatin1Char(':') + QString::number(cfg.port)));
    if (!server)
        return fail(QStringLiteral("dirección del registrador no válida"));
    switch (cfg.transport) {
    case SIPTransport::udp:
        server->setTransport(linphone::TransportType::Udp);
        break;
    case SIPTransport::tcp:
        server->setTransport(linphone::TransportType::Tcp);
        break;
    case SIPTransport::tls:
        server->setTransport(linphone::TransportType::Tls);
        break;
    }
    if (params->setServerAddress(server) != 0)
        return fail(QStringLiteral("dirección del registrador rechazada"));
    params->enableRegister(true);
    params->enablePublish(false);
    params->setExpires(cfg.transport == SIPTransport::udp ? 172800 : 3600);
    auto account = core->createAccount(params);
    if (!account)
        return fail(QStringLiteral("no se pudo crear la cuenta"));
    if (core->addAccount(account) != 0)
        return fail(QStringLiteral("la cuenta fue rechazada"));
    core->setDefaultAccount(account);
    log(QStringLiteral("Account creado, esperando callback de registro..."), LogEntry::LogLevel::info);
}

void SIPManager::handleRegistrationState(int state, const QString &message)
{
    transportsChanged();
    switch (static_cast<linphone::RegistrationState>(state)) {
    case linphone::RegistrationState::Progress:
        setRegistrationState(SIPRegistrationState::registering());
        log(QStringLiteral("REGISTER en progreso..."), LogEntry::LogLevel::received);
        break;
    case linphone::RegistrationState::Ok:
        m_ladderIndex = 0;
        setRegistrationState(SIPRegistrationState::registered());
        log(QStringLiteral("REGISTER 200 OK — Registrado"), LogEntry::LogLevel::received);
        subscribeBLF();
        break;
    case linphone::RegistrationState::Cleared:
        if (m_intentionalUnregister) {
            setRegistrationState(SIPRegistrationState::unregistered());
            m_intentionalUnregister = false;
            log(QStringLiteral("REGISTER cleared (desregistro intencionado)"), LogEntry::LogLevel::received);
        } else {
            log(QStringLiteral("REGISTER cleared espurio (refresco) — ignorado"), LogEntry::LogLevel::info);
            after(3000, [this] { secondLookAfterCleared(); });
        }
        break;
    case linphone::RegistrationState::Failed: {
        const QString reason = message.isEmpty() ? QStringLiteral("Fallo de registro") : message;
        setRegistrationState(SIPRegistrationState::failed(reason));
        log(QStringLiteral("REGISTER FAILED: ") + reason, LogEntry::LogLevel::error);
        scheduleReconnect();
        break;
    }
    default:
        break;
    }
}

void SIPManager::secondLookAfterCleared()
{
    if (m_intentionalUnregister || !m_config || !m_lin->core)
        return;
    auto account = m_lin->core->getDefaultAccount();
    if (!account)
        return;
    switch (account->getState()) {
    case linphone::RegistrationState::None:
    case linphone::RegistrationState::Cleared:
    case linphone::RegistrationState::Failed:
        log(QStringLiteral("Cuenta realmente caída tras Cleared — reconectando"), LogEntry::LogLevel::warning);
        setRegistrationState(SIPRegistrationState::unregistered());
        scheduleReconnect();
        break;
    case linphone::RegistrationState::Ok:
        m_ladderIndex = 0;
        setRegistrationState(SIPRegistrationState::registered());
        break;
    default:
        break;
    }
}

void SIPManager::resetReconnect()
{
    cancelReconnect();
    m_ladderIndex = 0;
}

void SIPManager::cancelReconnect()
{
    const LadderPhase phase = m_ladderPhase;
    m_ladderTimer->stop();
    m_ladderPhase = LadderPhase::idle;
    // A ladder cancelled while it waits for an attempt's result still looks
    // at that result once before it ends.
    if (phase == LadderPhase::awaitingResult) {
        if (m_registrationState.is(SIPRegistrationState::Kind::registered))
            log(QStringLiteral("Reconexión exitosa"), LogEntry::LogLevel::info);
        else if (m_ladderIndex == 3)
            log(QStringLiteral("Reconexión fallida tras 4 intentos — reconectar manualmente"),
                LogEntry::LogLevel::error);
    }
}

void SIPManager::scheduleReconnect()
{
    // A failure that answers one of the ladder's own attempts moves it on to
    // the next, longer wait; only a registration (or a new account) resets it.
    const bool attemptFailed = m_ladderPhase == LadderPhase::awaitingResult;
    cancelReconnect();
    if (attemptFailed)
        ++m_ladderIndex;
    if (m_ladderIndex > 3) {
        // The fourth attempt failed too (its line is logged above): give up,
        // and let the next failure report start a ladder afresh.
        m_ladderIndex = 0;
        return;
    }
    m_ladderPhase = LadderPhase::waiting;
    m_ladderTimer->start(static_cast<int>(std::lround(ladderWaitsSeconds[0] * 1000 * m_options.timeScale)));
}

void SIPManager::runLadderStep()
{
    m_ladderPhase = LadderPhase::idle;
    if (m_registrationState.is(SIPRegistrationState::Kind::registered) || !m_config)
        return;
    log(QStringLiteral("Reintento de registro #") + QString::number(m_ladderIndex + 1) + QStringLiteral(" (tras ")
            + QString::number(ladderWaitsSeconds[m_ladderIndex]) + QStringLiteral("s)"),
        LogEntry::LogLevel::warning);
    const int index = m_ladderIndex;
    registerAccount();
    // register() may have started a newer ladder (a failure reported at
    // once); that one owns the timer now.
    if (m_ladderPhase != LadderPhase::idle || m_ladderIndex != index)
        return;
    m_ladderPhase = LadderPhase::awaitingResult;
    m_ladderTimer->start(static_cast<int>(std::lround(10'000 * m_options.timeScale)));
}

void SIPManager::finishLadderAttempt()
{
    m_ladderPhase = LadderPhase::idle;
    if (m_registrationState.is(SIPRegistrationState::Kind::registered)) {
        log(QStringLiteral("Reconexión exitosa"), LogEntry::LogLevel::info);
        return;
    }
    if (m_ladderIndex == 3) {
        log(QStringLiteral("Reconexión fallida tras 4 intentos — reconectar manualmente"), LogEntry::LogLevel::error);
        m_ladderIndex = 0;
        return;
    }
    ++m_ladderIndex;
    m_ladderPhase = LadderPhase::waiting;
    m_ladderTimer->start(
        static_cast<int>(std::lround(ladderWaitsSeconds[m_ladderIndex] * 1000 * m_options.timeScale)));
}

void SIPManager::reconnectNow()
{
    if (!m_config || m_registrationState.is(SIPRegistrationState::Kind::registered)
        || m_registrationState.is(SIPRegistrationState::Kind::registering))
        return;
    cancelReconnect();
    registerAccount();
}

void SIPManager::refreshRegistration(const QString &reason)
{
    wakeCore();
    if (m_isDemo) {
        log(QStringLiteral("[DEMO] ") + reason + QStringLiteral(": registro simulado, nada que refrescar"),
            LogEntry::LogLevel::info);
        return;
    }
    if (!m_config)
        return;
    if (m_registrationState.is(SIPRegistrationState::Kind::registering)) {
        log(reason + QStringLiteral(": registro ya en curso"), LogEntry::LogLevel::info);
        return;
    }
    if (m_registrationState.is(SIPRegistrationState::Kind::registered)) {
        if (!m_lin->core)
            return;
        m_lin->core->refreshRegisters();
        log(QStringLiteral("REGISTER refrescado (") + reason + QLatin1Char(')'), LogEntry::LogLevel::sent);
        verifyRegistration(reason);
        return;
    }
    log(reason + QStringLiteral(": sin registro válido — reconectando"), LogEntry::LogLevel::warning);
    reconnectNow();
}

void SIPManager::verifyRegistration(const QString &reason)
{
    after(12'000, [this, reason] {
        if (!m_config || m_isDemo || m_intentionalUnregister || !m_lin->core)
            return;
        auto account = m_lin->core->getDefaultAccount();
        if (!account)
            return;
        const auto state = account->getState();
        if (state == linphone::RegistrationState::Progress || state == linphone::RegistrationState::Ok)
            return;
        log(QStringLiteral("Registro no recuperado tras ") + reason + QStringLiteral(" (estado ")
                + registrationStateName(int(state)) + QStringLiteral(") — re-registrando"),
            LogEntry::LogLevel::warning);
        setRegistrationState(SIPRegistrationState::unregistered());
        reconnectNow();
    });
}

void SIPManager::handleNetworkPath(bool satisfied, const QString &signature)
{
    transportsChanged();
    if (!satisfied) {
        if (m_lastNetworkSatisfied)
            log(QStringLiteral("Red perdida"), LogEntry::LogLevel::warning);
        m_networkChangeTimer->stop();
        m_lastNetworkSatisfied = false;
        return;
    }
    const std::optional<QString> previous = m_lastPathSignature;
    m_lastPathSignature = signature;
    QString reason;
    if (!m_lastNetworkSatisfied)
        reason = QStringLiteral("red recuperada");
    else if (previous && *previous != signature)
        reason = QStringLiteral("cambio de red");
    if (!reason.isEmpty()) {
        log(QStringLiteral("Red: ") + reason + QStringLiteral(" — se refrescará el registro SIP"),
            LogEntry::LogLevel::warning);
        m_networkChangeReason = reason;
        m_networkChangeTimer->start(static_cast<int>(std::lround(2000 * m_options.timeScale)));
    }
    m_lastNetworkSatisfied = true;
}

void SIPManager::onWillSleep()
{
    log(QStringLiteral("El Mac entra en reposo — el registro SIP se mantiene"), LogEntry::LogLevel::info);
}

void SIPManager::onDidWake()
{
    log(QStringLiteral("El Mac ha despertado — refrescando registro SIP"), LogEntry::LogLevel::info);
    after(3000, [this] { refreshRegistration(QStringLiteral("despertar del reposo")); });
}

void SIPManager::scheduleCallRelease()
{
    const std::optional<QUuid> id = m_activeCall ? std::optional<QUuid>(m_activeCall->id) : std::nullopt;
    after(500, [this, id] {
        if (m_activeCall && (!id || m_activeCall->id != *id))
            return;
        setActiveCall(std::nullopt);
        m_lin->currentCall.reset();
        setIncomingCallPending(false);
        runDeferredRegister();
    });
}

void SIPManager::runDeferredRegister()
{
    if (!m_registerDeferred || m_activeCall || m_lin->currentCall || m_incomingCallPending)
        return;
    m_registerDeferred = false;
    log(QStringLiteral("Llamada terminada — ejecutando el registro aplazado"), LogEntry::LogLevel::info);
    registerAccount();
}
