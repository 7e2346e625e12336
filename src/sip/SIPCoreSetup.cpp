#include "sip/SIPCoreSetup.h"

#include "sip/SIPManagerPrivate.h"

#include "model/ActivityLogManager.h"
#include "platform/OpenSockets.h"
#include "platform/PrivateFolder.h"
#include "sip/IteratePacer.h"
#include "sip/SIPBusyLamps.h"
#include "sip/SIPCalls.h"
#include "sip/SIPRegistration.h"
#include "sip/SIPTransfers.h"
#include "sip/SIPVideo.h"
#include "sip/SilentRingManager.h"
#include "sip/StackTimerWatch.h"

#include "BuildConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

#include <bctoolbox/logging.h>
#include <link.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

const QString localPortKey = QStringLiteral("local_sip_port_v1");

// Shortest decimal form with at least one fractional digit: -3 → "-3.0".
QString gainText(float value)
{
    QString text = QString::number(static_cast<double>(value), 'g', 7);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// The folder mediastreamer loads its plugins from unless told otherwise:
// beside its library, as it was built. Empty when it is not loaded.
QString systemMediaPluginsDir()
{
    QString found;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) -> int {
            const QString name = QString::fromLocal8Bit(info->dlpi_name);
            if (!name.contains(QLatin1String("/libmediastreamer.so")))
                return 0;
            *static_cast<QString *>(data) = QFileInfo(name).absolutePath() + QStringLiteral("/mediastreamer/plugins");
            return 1;
        },
        &found);
    return found;
}

// Whether the engine loads the system's media plugins as they are. The
// sanitizer build does: without the Qt 5 plugin loaded, the leak checker's
// own thread crashed at exit in most runs of a test that starts the engine.
constexpr bool systemMediaPlugins =
#ifdef __SANITIZE_ADDRESS__
    true;
#else
    false;
#endif

qint64 monotonicMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

constexpr const char *stackDomain = "belle-sip";

// liblinphone's log, written where the library wrote it (standard output,
// errors on standard error) and as it filters it, except that the SIP stack's
// own message lines, kept on for the engines' timer watches, are shown only
// when messages are wanted. Once a listener is set the library writes nothing
// itself. One for the process: the library's log is.
class LibraryLog final : public linphone::LoggingServiceListener {
public:
    static LibraryLog &get()
    {
        static const std::shared_ptr<LibraryLog> log = [] {
            auto made = std::make_shared<LibraryLog>();
            linphone::LoggingService::get()->addListener(made);
            return made;
        }();
        return *log;
    }

    using Reword = std::function<std::string(const std::string &)>;
    void add(StackTimerWatch *watch, Reword reword) { m_readers.push_back({watch, std::move(reword)}); }
    void remove(StackTimerWatch *watch)
    {
        std::erase_if(m_readers, [watch](const Reader &reader) { return reader.watch == watch; });
    }

    // Anyone setting the library's level (another core's set-up) sets the
    // stack's too: keep its messages on.
    static void keepStackMessages()
    {
        const unsigned mask = bctbx_get_log_level_mask(stackDomain);
        if (!(mask & BCTBX_LOG_MESSAGE))
            bctbx_set_log_level_mask(stackDomain, static_cast<int>(mask | BCTBX_LOG_MESSAGE));
    }

    void onLogMessageWritten(const std::shared_ptr<linphone::LoggingService> &, const std::string &domain,
                             linphone::LogLevel level, const std::string &message) override
    {
        if (level == linphone::LogLevel::Message && domain == stackDomain) {
            // The stack runs on the main thread; its resolver's thread
            // writes a line or two of its own.
            if (std::this_thread::get_id() == m_mainThread && !m_readers.empty()) {
                const qint64 now = monotonicMs();
                for (const Reader &reader : std::vector<Reader>(m_readers))
                    reader.watch->line(reader.reword ? reader.reword(message) : message, now);
            }
            if (!(bctbx_get_log_level_mask("liblinphone") & BCTBX_LOG_MESSAGE))
                return;
        }
        const char *name = "message";
        switch (level) {
        case linphone::LogLevel::Debug: name = "debug"; break;
        case linphone::LogLevel::Trace: name = "trace"; break;
        case linphone::LogLevel::Message: name = "message"; break;
        case linphone::LogLevel::Warning: name = "warning"; break;
        case linphone::LogLevel::Error: name = "error"; break;
        case linphone::LogLevel::Fatal: name = "fatal"; break;
        }
        const bool error = level == linphone::LogLevel::Error || level == linphone::LogLevel::Fatal;
        const QByteArray time =
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz")).toLatin1();
        std::fprintf(error ? stderr : stdout, "%s %s-%s-%s\n", time.constData(), domain.c_str(), name,
                     message.c_str());
    }

private:
    struct Reader {
        StackTimerWatch *watch;
        Reword reword;
    };
    const std::thread::id m_mainThread = std::this_thread::get_id();
    std::vector<Reader> m_readers;
};

std::string transportName(linphone::TransportType transport)
{
    switch (transport) {
    case linphone::TransportType::Udp: return "UDP";
    case linphone::TransportType::Tcp: return "TCP";
    case linphone::TransportType::Tls: return "TLS";
    case linphone::TransportType::Dtls: return "DTLS";
    }
    return {};
}

QString missingLinesText(const std::vector<StackTimerWatch::Lines> &missing)
{
    QStringList names;
    for (const StackTimerWatch::Lines lines : missing) {
        switch (lines) {
        case StackTimerWatch::Lines::refresher: names << QStringLiteral("refresco programado"); break;
        case StackTimerWatch::Lines::transaction: names << QStringLiteral("peticiones en curso"); break;
        case StackTimerWatch::Lines::listeningPoint: names << QStringLiteral("puntos de escucha"); break;
        }
    }
    return names.join(QStringLiteral(", "));
}

} // namespace

std::optional<QString> mediaPluginsWithoutQt5(const QString &systemDir, const QString &dataDir)
{
    if (systemDir.isEmpty() || !QFileInfo::exists(systemDir + QStringLiteral("/libmsqogl.so")))
        return std::nullopt;
    const QString own = dataDir + QStringLiteral("msplugins");
    QDir(own).removeRecursively();
    if (!QDir().mkpath(own))
        return std::nullopt;
    const QFileInfoList plugins = QDir(systemDir).entryInfoList({QStringLiteral("*.so")}, QDir::Files);
    for (const QFileInfo &plugin : plugins) {
        if (plugin.fileName() != QLatin1String("libmsqogl.so"))
            QFile::link(plugin.absoluteFilePath(), own + QLatin1Char('/') + plugin.fileName());
    }
    return own;
}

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
                m->m_core->wakeCore();
                work(*m);
            },
            Qt::QueuedConnection);
    }

    // Not for the screen (its row comes back after a fixed time), but for
    // the pace: the library ends its run and lets the sound cards go only
    // inside an iterate.
    void onEcCalibrationResult(const std::shared_ptr<linphone::Core> &, linphone::EcCalibratorStatus, int) override
    {
        post([](SIPManager &m) { m.m_core->m_libraryCalibrating = false; });
    }

    void onAccountRegistrationStateChanged(const std::shared_ptr<linphone::Core> &core,
                                           const std::shared_ptr<linphone::Account> &account,
                                           linphone::RegistrationState state, const std::string &message) override
    {
        // An account a new registration replaced still reports its end; the
        // line is the default account's alone.
        if (account && core && core->getDefaultAccount() != account)
            return;
        // What the stack wrote for this registration is weighed as the
        // iterate ends, before the idle pace counts on it.
        if (state == linphone::RegistrationState::Ok && account && manager && manager->m_core)
            manager->m_core->m_stackTimers->registered(transportName(account->getParams()->getTransport()));
        // A registrar that refuses the credentials themselves (403, or 401
        // once they were sent) will refuse every retry as well.
        bool credentialsRefused = false;
        int code = 0;
        if (state == linphone::RegistrationState::Failed && account) {
            const auto reason = account->getError();
            if (const auto info = account->getErrorInfo())
                code = info->getProtocolCode();
            credentialsRefused = reason == linphone::Reason::Forbidden || reason == linphone::Reason::Unauthorized
                                 || code == 401 || code == 403;
        }
        post([state, text = qs(message), credentialsRefused, code](SIPManager &m) {
            m.m_registration->handleRegistrationState(int(state), text, credentialsRefused, code);
        });
    }
    void onCallStateChanged(const std::shared_ptr<linphone::Core> &, const std::shared_ptr<linphone::Call> &call,
                            linphone::Call::State state, const std::string &message) override
    {
        post([call, state, text = qs(message)](SIPManager &m) { m.m_calls->handleCallState(call, int(state), text); });
    }
    void onTransferStateChanged(const std::shared_ptr<linphone::Core> &, const std::shared_ptr<linphone::Call> &,
                                linphone::Call::State state) override
    {
        post([state](SIPManager &m) { m.m_transfers->handleTransferState(int(state)); });
    }
    void onSubscriptionStateChanged(const std::shared_ptr<linphone::Core> &,
                                    const std::shared_ptr<linphone::Event> &event,
                                    linphone::SubscriptionState state) override
    {
        post([event, state](SIPManager &m) { m.m_busyLamps->handleBLFSubscriptionState(event, int(state)); });
    }
    void onNotifyReceived(const std::shared_ptr<linphone::Core> &, const std::shared_ptr<linphone::Event> &event,
                          const std::string &notifiedEvent,
                          const std::shared_ptr<const linphone::Content> &body) override
    {
        const QString text = body ? qs(body->getUtf8Text()) : QString();
        post([event, name = qs(notifiedEvent), text](SIPManager &m) {
            m.m_busyLamps->handleBLFNotify(event, name, text);
        });
    }
};


SIPCoreSetup::SIPCoreSetup(SIPManager &sip) : SIPPart(sip) {}

SIPCoreSetup::~SIPCoreSetup()
{
    if (m_stackTimers)
        LibraryLog::get().remove(m_stackTimers.get());
}

int SIPCoreSetup::localSIPPort()
{
    const int stored = QSettings().value(localPortKey, 0).toInt();
    if (stored >= 10000 && stored <= 65000)
        return stored;
    return drawLocalSIPPort();
}

int SIPCoreSetup::drawLocalSIPPort()
{
    const auto &ports = m_sip.m_options.listenPorts;
    const auto [low, high] = ports ? ports->sip : std::pair(10000, 65000);
    const int port = low + static_cast<int>(QRandomGenerator::system()->bounded(quint32(high - low + 1)));
    QSettings().setValue(localPortKey, port);
    return port;
}

int SIPCoreSetup::redrawLocalSIPPort(int taken)
{
    const int port = drawLocalSIPPort();
    log(QStringLiteral("Puerto SIP local %1 ocupado por otro programa — se usa %2").arg(taken).arg(port),
        LogEntry::LogLevel::warning);
    return port;
}

int SIPCoreSetup::unheldLocalSIPPort(int port)
{
    // The SIP stack shares its addresses: on a port another program holds
    // the same way its bind succeeds, and the kernel then gives that port's
    // datagrams to whichever bound last. The kernel's tables tell a holder.
    for (int attempt = 0; attempt < 5 && localPortHeld(port); ++attempt)
        port = redrawLocalSIPPort(port);
    return port;
}

bool SIPCoreSetup::listensOn(int port) const
{
    const auto used = m_lin.core ? m_lin.core->getTransportsUsed() : nullptr;
    return !used || (used->getUdpPort() == port && used->getTcpPort() == port);
}

void SIPCoreSetup::keepPortListening(int port)
{
    // Another program may hold the stored port, for UDP or TCP alone: the
    // line would fail on that transport at every launch, with no reason
    // given. A few new draws; what one of them gets is kept for later runs.
    for (int attempt = 0; attempt < 5 && !listensOn(port); ++attempt) {
        port = unheldLocalSIPPort(redrawLocalSIPPort(port));
        useLocalPort(port);
    }
}

bool SIPCoreSetup::useLocalPort(int port)
{
    auto transports = m_lin.core->getTransports();
    if (!transports)
        return false;
    transports->setUdpPort(port);
    transports->setTcpPort(port);
    m_lin.core->setTransports(transports);
    return true;
}

void SIPCoreSetup::startCore()
{
    if (m_lin.core)
        return;
    linphone::LoggingService::get()->setLogLevel(m_sip.m_options.silenceLibraryLog ? linphone::LogLevel::Fatal
                                                                             : linphone::LogLevel::Warning);
    // Before the core makes its listening points: their keep-alives count
    // from then.
    if (!m_stackTimers) {
        m_stackTimers = std::make_unique<StackTimerWatch>();
        m_stackTimers->onDue = [this] {
            if (m_iteratePacer)
                m_iteratePacer->dueChanged();
        };
        // Without those lines an idle core would sleep through the stack's
        // timers: it keeps the pace the stack was made for until it reads
        // them again.
        m_stackTimers->onMissingChanged = [this] {
            const auto &missing = m_stackTimers->missing();
            if (missing.empty())
                log(QStringLiteral("La traza de la pila SIP vuelve a reconocerse — el motor SIP vuelve al ritmo de reposo"),
                    LogEntry::LogLevel::info);
            else
                log(QStringLiteral("No se reconocen en la traza de la pila SIP las líneas de: ")
                        + missingLinesText(missing) + QStringLiteral(" — el motor SIP itera cada 20 ms"),
                    LogEntry::LogLevel::warning);
        };
        LibraryLog::get().add(m_stackTimers.get(), m_sip.m_options.stackLogLine);
    }
    LibraryLog::keepStackMessages();
    auto factory = linphone::Factory::get();
    const auto fail = [this](const QString &description) {
        log(QStringLiteral("Core init ERROR: ") + description, LogEntry::LogLevel::error);
        m_sip.setRegistrationState(SIPRegistrationState::failed(QStringLiteral("Error inicializando motor SIP")));
    };

    // liblinphone needs a writable data folder, named with a trailing slash,
    // or its start fails without a word. It keeps the line's keys and calls
    // there: a folder of this user's alone, never a link or someone else's
    // folder standing in its place.
    QString dir = m_sip.m_options.dataDir.isEmpty() ? SIPManager::defaultDataDir() : m_sip.m_options.dataDir;
    if (!ensurePrivateFolder(dir)) {
        fail(QStringLiteral("no se puede usar la carpeta de datos ") + dir
             + QStringLiteral(": ha de ser una carpeta de este usuario, no un enlace"));
        return;
    }
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    factory->setDataDir(ss(dir));
    factory->setConfigDir(ss(dir));
    if (!systemMediaPlugins && factory->getMspluginsDir().empty()) {
        if (const auto plugins = mediaPluginsWithoutQt5(systemMediaPluginsDir(), dir))
            factory->setMspluginsDir(ss(*plugins));
    }

    // liblinphone looks for a change of the machine's addresses by opening
    // two sockets every 5 s, the most of what an idle line costs. A network
    // monitor that sees every change from the kernel takes that over; the
    // library's poll can only be left out when the core is made.
    m_followsLocalAddresses = m_sip.m_monitorWatchesLocalAddresses;
    // The keep-alive period, too, is read only then.
    std::string settings;
    if (m_followsLocalAddresses)
        settings += "auto_net_state_mon=0\n";
    if (m_sip.m_options.keepAlivePeriodMs > 0)
        settings += "keepalive_period=" + std::to_string(m_sip.m_options.keepAlivePeriodMs) + "\n";
    std::shared_ptr<linphone::Core> core =
        settings.empty() ? factory->createCore("", "", nullptr)
                         : factory->createCoreWithConfig(factory->createConfigFromString("[sip]\n" + settings), nullptr);
    if (!core) {
        fail(QStringLiteral("no se pudo crear el core"));
        return;
    }
    m_lin.core = core;
    m_stackTimers->setKeepAlivePeriod(
        core->keepAliveEnabled() ? core->getConfig()->getInt("sip", "keepalive_period", 30'000) : 0);
    core->setUseFiles(m_sip.m_options.useFiles);
    core->setRingDuringIncomingEarlyMedia(false);
    core->enablePushNotification(false);
    // Media ports at random, so a second softphone on the machine still
    // works, unless the options say where.
    if (const auto &ports = m_sip.m_options.listenPorts) {
        core->setAudioPortRange(ports->audio.first, ports->audio.second);
        core->setVideoPortRange(ports->video.first, ports->video.second);
    } else {
        core->setAudioPort(-1);
        core->setVideoPort(-1);
    }
    const std::string ring = core->getRing();
    m_defaultRingPath = ring.empty() ? std::nullopt : std::optional<QString>(qs(ring));
    applyRingMode();

    const int port = unheldLocalSIPPort(localSIPPort());
    if (useLocalPort(port))
        log(QStringLiteral("Local SIP port fijado: ") + QString::number(port), LogEntry::LogLevel::info);

    auto nat = core->createNatPolicy();
    if (nat) {
        nat->enableStun(true);
        nat->enableTurn(false);
        nat->enableIce(false);
        const QString stun = (m_sip.m_config && m_sip.m_config->stunServer && !m_sip.m_config->stunServer->isEmpty())
                                 ? *m_sip.m_config->stunServer
                                 : m_sip.m_options.defaultStunServer;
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

    QString version = m_sip.m_options.userAgentVersion;
    if (version.isEmpty())
        version = QString::fromLatin1(corvalto::build::version);
    core->setUserAgent("Corvalto-Linux", ss(version));

    core->enableVideoCapture(true);
    core->enableVideoDisplay(true);
    // The default X11 output needs the XVideo extension, which XWayland and
    // virtual servers lack: the picture would stay black. OpenGL through GLX
    // draws into the surfaces' windows everywhere.
    core->setVideoDisplayFilter("MSGLXVideo");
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
    m_sip.m_video->applyWindows();
    log(QStringLiteral("Vídeo habilitado: H264/VP8, auto-accept, cámara=StaticImage"), LogEntry::LogLevel::info);

    // The switch as the user left it: a core started after it was turned off
    // must not cancel echo behind the settings screen's back.
    const bool echo = m_sip.m_echoCancellationEnabled;
    core->enableEchoCancellation(echo);
    core->enableEchoLimiter(echo);
    core->setMicGainDb(m_sip.m_micGainDb);
    core->setPlaybackGainDb(m_sip.m_playbackGainDb);
    const QString onOff = echo ? QStringLiteral("ON") : QStringLiteral("OFF");
    log(QStringLiteral("Audio: AEC=") + onOff + QStringLiteral(", limiter=") + onOff + QStringLiteral(", mic=")
            + gainText(m_sip.m_micGainDb) + QStringLiteral("dB, speaker=") + gainText(m_sip.m_playbackGainDb)
            + QStringLiteral("dB"),
        LogEntry::LogLevel::info);

    if (core->setMediaEncryption(linphone::MediaEncryption::None) != 0) {
        fail(QStringLiteral("no se pudo desactivar el cifrado de medios"));
        return;
    }
    core->setMediaEncryptionMandatory(false);
    log(QStringLiteral("Media encryption: None"), LogEntry::LogLevel::info);

    auto callbacks = std::make_shared<SIPManagerCallbacks>();
    callbacks->manager = &m_sip;
    if (m_lin.coreDelegate)
        core->removeListener(m_lin.coreDelegate);
    m_lin.coreDelegate = callbacks;
    core->addListener(callbacks);
    if (core->start() != 0) {
        fail(QStringLiteral("linphone_core_start falló"));
        return;
    }
    log(QStringLiteral("Linphone Core started OK"), LogEntry::LogLevel::info);
    keepPortListening(port);
    if (m_followsLocalAddresses) {
        // Before the monitor's first word, as the library's own first look
        // would most likely find it: reachable.
        m_coreAddresses = m_sip.m_localAddresses;
        core->setNetworkReachable(!m_coreAddresses || !m_coreAddresses->isEmpty());
    }
    startIterateTimer();
}

void SIPCoreSetup::localAddressesChanged()
{
    if (!m_followsLocalAddresses || !m_lin.core || !m_sip.m_localAddresses)
        return;
    const QString addresses = *m_sip.m_localAddresses;
    if (addresses == m_coreAddresses)
        return;
    const bool known = m_coreAddresses.has_value();
    const bool wasReachable = !known || !m_coreAddresses->isEmpty();
    const bool reachable = !addresses.isEmpty();
    m_coreAddresses = addresses;
    if (reachable && wasReachable) {
        if (!known)
            return;
        // The sockets and the registration are bound to the old address.
        log(QStringLiteral("Dirección local nueva (") + addresses + QStringLiteral(") — se rehacen las conexiones SIP"),
            LogEntry::LogLevel::info);
        m_lin.core->setNetworkReachable(false);
        m_lin.core->setNetworkReachable(true);
    } else if (reachable) {
        log(QStringLiteral("Dirección local disponible (") + addresses + QStringLiteral(") — el motor SIP vuelve a la red"),
            LogEntry::LogLevel::info);
        m_lin.core->setNetworkReachable(true);
    } else {
        log(QStringLiteral("Sin dirección local hacia fuera — el motor SIP espera a la red"), LogEntry::LogLevel::info);
        m_lin.core->setNetworkReachable(false);
    }
    transportsChanged();
    wakeCore();
}

void SIPCoreSetup::selectStaticImageDevice()
{
    if (!m_lin.core)
        return;
    for (const std::string &device : m_lin.core->getVideoDevicesList()) {
        if (qs(device).contains(QStringLiteral("StaticImage"))) {
            m_lin.core->setVideoDevice(device);
            return;
        }
    }
}

void SIPCoreSetup::startIterateTimer()
{
    delete m_iteratePacer;
    IteratePacer::Timing timing;
    timing.idleMs = m_sip.m_options.idleIterateMs;
    timing.quietMs = m_sip.m_options.quietBeforeIdleMs;
    const auto iterate = [this] {
        if (!m_lin.core)
            return;
        LibraryLog::keepStackMessages();
        m_stackTimers->iterating(monotonicMs());
        m_lin.core->iterate();
        m_stackTimers->iterated(monotonicMs());
        if (m_stackTimers->takeSocketsChanged() && m_iteratePacer)
            m_iteratePacer->socketsChanged();
    };
    const auto busy = [this] {
        return m_lin.core
               && (m_lin.core->getCallsNb() > 0 || m_sip.m_incomingCallPending || m_sip.m_echoCalibrating
                   || m_libraryCalibrating
                   || m_sip.m_registrationState.is(SIPRegistrationState::Kind::registering)
                   || m_sip.m_attendedTransferState != SIPManager::AttendedTransferState::none);
    };
    // The core's own sockets: those on its SIP port (UDP, the TCP listener and
    // what it accepted) and its connections to the SIP server.
    const auto sockets = [this] {
        QList<OpenSocket> ours;
        if (!m_lin.core)
            return ours;
        QSet<int> localPorts;
        if (const auto used = m_lin.core->getTransportsUsed()) {
            for (const int port : {used->getUdpPort(), used->getTcpPort(), used->getTlsPort()}) {
                if (port > 0)
                    localPorts.insert(port);
            }
        }
        const int serverPort = m_sip.m_config ? m_sip.m_config->port : 0;
        for (const OpenSocket &socket : openInternetSockets()) {
            if (localPorts.contains(socket.localPort) || (socket.stream && serverPort > 0 && socket.peerPort == serverPort))
                ours.append(socket);
        }
        return ours;
    };
    const auto due = [this] { return m_stackTimers->dueIn(monotonicMs()); };
    m_iteratePacer = new IteratePacer(timing, iterate, busy, sockets, due, &m_sip);
    m_iteratePacer->start();
}

void SIPCoreSetup::wakeCore()
{
    if (m_iteratePacer)
        m_iteratePacer->wake();
}

void SIPCoreSetup::transportsChanged()
{
    if (m_iteratePacer)
        m_iteratePacer->socketsChanged();
}

void SIPCoreSetup::applyRingMode()
{
    const bool silent = m_sip.m_silentRing.isEnabled();
    if (!m_lin.core)
        return;
    m_lin.core->setRing(silent ? std::string() : ss(m_defaultRingPath.value_or(QString())));
    const auto &active = m_sip.m_activeCall;
    if (silent && m_sip.m_incomingCallPending && active && active->direction == CallDirection::inbound
        && !active->startTime)
        m_lin.core->stopRinging();
}

void SIPCoreSetup::setMicGain(float db)
{
    if (db != m_sip.m_micGainDb) {
        m_sip.m_micGainDb = db;
        Q_EMIT m_sip.micGainDbChanged(db);
    }
    if (m_lin.core)
        m_lin.core->setMicGainDb(db);
    log(QStringLiteral("Mic gain → ") + gainText(db) + QStringLiteral(" dB"), LogEntry::LogLevel::info);
}

void SIPCoreSetup::setPlaybackGain(float db)
{
    if (db != m_sip.m_playbackGainDb) {
        m_sip.m_playbackGainDb = db;
        Q_EMIT m_sip.playbackGainDbChanged(db);
    }
    if (m_lin.core)
        m_lin.core->setPlaybackGainDb(db);
    log(QStringLiteral("Speaker gain → ") + gainText(db) + QStringLiteral(" dB"), LogEntry::LogLevel::info);
}

void SIPCoreSetup::setEchoCancellation(bool on)
{
    if (on != m_sip.m_echoCancellationEnabled) {
        m_sip.m_echoCancellationEnabled = on;
        Q_EMIT m_sip.echoCancellationEnabledChanged(on);
    }
    if (m_lin.core) {
        m_lin.core->enableEchoCancellation(on);
        m_lin.core->enableEchoLimiter(on);
    }
    log(QStringLiteral("Echo cancellation → ") + (on ? QStringLiteral("ON") : QStringLiteral("OFF")),
        LogEntry::LogLevel::info);
}

void SIPCoreSetup::calibrateEchoCanceller()
{
    wakeCore();
    if (!m_lin.core)
        return;
    m_sip.setEchoCalibrating(true);
    log(QStringLiteral("Calibrando cancelador de eco..."), LogEntry::LogLevel::warning);
    // Without a capture or playback card liblinphone crashes here instead of
    // refusing; a calibration that cannot start is ignored all the same.
    if (!m_lin.core->getCaptureDevice().empty() && !m_lin.core->getPlaybackDevice().empty()
        && m_lin.core->startEchoCancellerCalibration() == 0) {
        m_libraryCalibrating = true;
        // Should its word never come, the pace still slows down in the end.
        after(30'000, [this, run = ++m_calibrationRuns] {
            if (run == m_calibrationRuns)
                m_libraryCalibrating = false;
        });
    }
    after(4000, [this] {
        m_sip.setEchoCalibrating(false);
        log(QStringLiteral("Calibración de eco completada"), LogEntry::LogLevel::info);
    });
}

bool SIPCoreSetup::hasCore() const
{
    return m_lin.core != nullptr;
}

SIPManager::LibraryTraces SIPCoreSetup::libraryTraces() const
{
    SIPManager::LibraryTraces traces;
    if (const auto &core = m_lin.core) {
        traces.callLogs = static_cast<int>(core->getCallLogs().size());
        traces.authInfos = static_cast<int>(core->getAuthInfoList().size());
        traces.accounts = static_cast<int>(core->getAccountList().size());
    }
    return traces;
}

std::optional<SIPManager::CoreAudio> SIPCoreSetup::coreAudio() const
{
    const auto &core = m_lin.core;
    if (!core)
        return std::nullopt;
    return SIPManager::CoreAudio{core->getMicGainDb(), core->getPlaybackGainDb(), core->echoCancellationEnabled(),
                     core->echoLimiterEnabled()};
}

std::optional<QSize> SIPCoreSetup::preferredVideoSize() const
{
    const auto &core = m_lin.core;
    const auto definition = core ? core->getPreferredVideoDefinition() : nullptr;
    if (!definition)
        return std::nullopt;
    return QSize(static_cast<int>(definition->getWidth()), static_cast<int>(definition->getHeight()));
}
