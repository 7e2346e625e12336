/*
 * Plays a SIP engine behind SIPManager without any network. What a library would report goes into
 * m_queue and is handled in order, by the event loop or by the next test step, whichever comes
 * first. The steps that stand for the registrar and the far end empty that queue, then set the
 * state and call the handler directly, so their effect is there when they return. m_currentCall,
 * m_consultCall and m_transferred hold the legs those steps act on. Registration ties the rest
 * together: a call puts it off, a successful one subscribes the lamps, and a generation counter
 * tells an old un-REGISTER from a newer registration.
 */
#include "support/FakeSIPEngine.h"

#include "model/PhoneNumber.h"
#include "session/KeychainManager.h"

#include <QRandomGenerator>
#include <QSettings>

#include <array>
#include <utility>

// How the library's reports reach the engine, the rules of the engine's parts
// for the line, the core and the busy lamps (SIPRegistration, SIPCoreSetup,
// SIPBusyLamps), line for line where they publish, log or record, and what
// the test plays. Keep them in step with src/sip; the calls are in
// FakeSIPEngineCalls.cpp.

namespace {

const QString localPortKey = QStringLiteral("local_sip_port_v1");

// Writes whole numbers with a decimal: 3 gives "3.0" and 1.5 stays "1.5". Seven digits hide the
// tail a float gets as a double, and a text with an exponent is left alone, since ".0" after it
// would be no number.
QString gainText(float value)
{
    QString text = QString::number(static_cast<double>(value), 'g', 7);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

// Stricter than toLongLong, which skips spaces around the number: "+5060" gives 5060, while "
// 5060", "50a0" and a lone "-" give nothing.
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
    // Only digits are left here, so a failure means the value does not fit in 64 bits.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

// The enumerator's number is the index, so this list must keep the order of State; a state added
// there needs its name at the same place here.
QString FakeSIPEngine::stateName(State state)
{
    static constexpr std::array<const char *, 20> names{
        "Idle",           "IncomingReceived", "PushIncomingReceived", "OutgoingInit",
        "OutgoingProgress", "OutgoingRinging", "OutgoingEarlyMedia",  "Connected",
        "StreamsRunning", "Pausing",          "Paused",               "Resuming",
        "Referred",       "Error",            "End",                  "PausedByRemote",
        "UpdatedByRemote", "IncomingEarlyMedia", "Updating",          "Released"};
    return QString::fromLatin1(names[static_cast<std::size_t>(state)]);
}

FakeSIPEngine::FakeSIPEngine(SIPManager &sip) : m_sip(sip) {}

FakeSIPEngine::~FakeSIPEngine() = default;

void FakeSIPEngine::log(const QString &message, LogEntry::LogLevel level, const QString &source) const
{
    SIPEngine::log(m_sip, message, level, source);
}

// The change is made on a copy and published whole through setActiveCall(). Without an active call
// `change` is not run at all.
void FakeSIPEngine::modifyActiveCall(const std::function<void(ActiveCall &)> &change)
{
    if (!m_sip.activeCall())
        return;
    ActiveCall updated = *m_sip.activeCall();
    change(updated);
    setActiveCall(m_sip, updated);
}

// ---------------------------------------------------------------- the library

void FakeSIPEngine::post(std::function<void()> event)
{
    // Each event queues a wake-up of its own. m_events is the context of that wake-up, so Qt drops
    // the ones still pending when m_events is destroyed.
    m_queue.push_back(std::move(event));
    QMetaObject::invokeMethod(&m_events, [this] { deliverQueued(); }, Qt::QueuedConnection);
}

// The first wake-up delivers everything, including what the events add meanwhile, and later
// wake-ups find the queue empty. Steps that need the queue drained call this directly.
void FakeSIPEngine::deliverQueued()
{
    while (!m_queue.empty()) {
        // Taken out before it runs, because the event may post others or drain the queue again and
        // must not be met a second time.
        const std::function<void()> event = std::move(m_queue.front());
        m_queue.pop_front();
        event();
    }
}

// The library moves the call at once; its callback follows, queued.
void FakeSIPEngine::moveNow(const LegPtr &leg, State state, const QString &message)
{
    // The state changes before the report is handled, so by then leg->state may already be a later
    // one; the handler is given the state captured here.
    leg->state = state;
    post([this, leg, state, message] { handleCallState(leg, state, message); });
}

// The far end's answer to what the library sent: the call moves when it
// arrives, if it is still where the request left it.
void FakeSIPEngine::moveLater(const LegPtr &leg, State from, State to, const QString &message)
{
    // With from = End and to = Released, a leg that something else has already released is
    // skipped, so this does not report Released a second time.
    post([this, leg, from, to, message] {
        if (leg->state != from)
            return;
        leg->state = to;
        handleCallState(leg, to, message);
    });
}

// What the test says happens, now: whatever the library still had to report
// came before it.
void FakeSIPEngine::happens(const LegPtr &leg, State state, const QString &message)
{
    deliverQueued();
    // Nothing is queued from here on: the handler has finished when this returns, and a test can
    // check the outcome on its next line.
    leg->state = state;
    handleCallState(leg, state, message);
}

// ---------------------------------------------------------------- account and registration (SIPRegistration)

void FakeSIPEngine::setTransportOverride(std::optional<SIPTransport> transport)
{
    // The choice is kept in QSettings, so it outlives the engine and also applies to accounts
    // configured later.
    QSettings settings;
    if (!transport) {
        settings.remove(sipTransportOverrideKey);
        log(QStringLiteral("Transporte override eliminado → usar provisionado"), LogEntry::LogLevel::info);
    } else {
        settings.setValue(sipTransportOverrideKey, rawText(*transport));
        log(QStringLiteral("Transporte OVERRIDE → ") + rawText(*transport), LogEntry::LogLevel::info);
    }
    // An override is read only when an account is configured, so the current one is configured and
    // registered again from the keychain.
    if (m_sip.config())
        restoreFromKeychain();
}

// User, password and domain are required; port and transport have defaults. True means that
// registering was asked for, not that it worked: during a call, for example, it is put off.
bool FakeSIPEngine::restoreFromKeychain()
{
    m_sip.setUserDisconnected(false);
    KeychainManager &store = keychain(m_sip);
    const auto user = store.get(KeychainManager::Key::sipUsername);
    const auto password = store.get(KeychainManager::Key::sipPassword);
    const auto domain = store.get(KeychainManager::Key::sipDomain);
    if (!user || !password || !domain) {
        log(QStringLiteral("Sin credenciales en Keychain"), LogEntry::LogLevel::warning);
        return false;
    }
    // A missing port and one that is no number both end as 5060: "50a0" fails in parseDecimal()
    // and takes the second default.
    const QString portText = store.get(KeychainManager::Key::sipPort).value_or(QStringLiteral("5060"));
    const qint64 port = parseDecimal(portText).value_or(5060);
    const QString transportText = store.get(KeychainManager::Key::sipTransport).value_or(QStringLiteral("UDP"));
    const SIPTransport transport = sipTransportFromRaw(transportText).value_or(SIPTransport::udp);
    log(QStringLiteral("Restaurando de Keychain: ") + *user + QLatin1Char('@') + *domain + QLatin1Char(':')
            + QString::number(port),
        LogEntry::LogLevel::info);
    // Must come before registerAccount(), which reads the account from m_sip.config().
    m_sip.configure(SIPAccountConfig{*user, *password, *domain, port, transport, std::nullopt});
    registerAccount();
    return true;
}

// Hands over two accounts: the one in use, with the override applied, and the one provisioned,
// unchanged. If UDP is provisioned and the override names another transport, needsRegistration()
// still compares with UDP, so the same provisioned account arriving again is not taken for a new
// one.
void FakeSIPEngine::configure(const SIPAccountConfig &config)
{
    SIPTransport effective = config.transport;
    if (const auto override = storedSIPTransportOverride(); override && *override != config.transport) {
        effective = *override;
        log(QStringLiteral("Transporte provisionado ") + rawText(config.transport) + QStringLiteral(" → OVERRIDE ")
                + rawText(*override),
            LogEntry::LogLevel::info);
    }
    SIPAccountConfig inUse = config;
    inUse.transport = effective;
    setAccount(m_sip, inUse, config);
    log(QStringLiteral("Configurado: ") + config.username + QLatin1Char('@') + config.domain + QLatin1Char(':')
            + QString::number(config.port) + QStringLiteral(" (") + rawText(effective) + QLatin1Char(')'),
        LogEntry::LogLevel::info);
}

// The order of the checks decides. A changed account is worth a try even after a refusal, but the
// same account with refused credentials is not, and otherwise a line that is registered or on its
// way there is left alone.
bool FakeSIPEngine::needsRegistration(const SIPAccountConfig &config) const
{
    if (m_sip.isDemo())
        return true;
    if (!m_sip.provisionedConfig() || *m_sip.provisionedConfig() != config)
        return true;
    if (m_credentialsRefused)
        return false;
    return !m_sip.registrationState().is(SIPRegistrationState::Kind::registering)
           && !m_sip.registrationState().is(SIPRegistrationState::Kind::registered);
}

// Publishes the registered state directly: nothing is queued and m_registersSent does not count
// it.
void FakeSIPEngine::activateDemoRegistration()
{
    setDemo(m_sip, true);
    setRegistrationState(m_sip, SIPRegistrationState::registered());
    log(QStringLiteral("[DEMO] Modo demo activo — registro SIP simulado"), LogEntry::LogLevel::received);
}

// Demo mode ends on the spot, along with its call. Otherwise the request is only noted, and the
// published state stays as it is until registrationCleared().
void FakeSIPEngine::unregister()
{
    if (m_sip.isDemo()) {
        setDemo(m_sip, false);
        setRegistrationState(m_sip, SIPRegistrationState::unregistered());
        setActiveCall(m_sip, std::nullopt);
        setIncomingCallPending(m_sip, false);
        log(QStringLiteral("[DEMO] Modo demo desactivado"), LogEntry::LogLevel::info);
        return;
    }
    // Tells handleRegistrationState() that the coming "cleared" report was asked for; without it
    // the report would be logged as spurious and ignored.
    m_intentionalUnregister = true;
    log(QStringLiteral("Desregistrando..."), LogEntry::LogLevel::sent);
    // The real engine cleans up a second later on its clock; here once the
    // registrar has answered (registrationCleared).
    m_unregisterPending = true;
    // If a registration follows, say the counter goes from 3 to 4, the clean-up in
    // registrationCleared() sees the difference and leaves the new account alone.
    m_unregisterGeneration = m_registerGeneration;
}

// Goes as far as "registering" and stops there; the answer comes from the test through
// registrationSucceeds() or one of the failures.
void FakeSIPEngine::registerAccount()
{
    if (m_sip.isDemo()) {
        setRegistrationState(m_sip, SIPRegistrationState::registered());
        return;
    }
    if (!m_sip.config()) {
        log(QStringLiteral("REGISTER falló — sin configuración"), LogEntry::LogLevel::error);
        setRegistrationState(m_sip, SIPRegistrationState::failed(QStringLiteral("No hay configuración SIP")));
        return;
    }
    if (m_sip.registrationState().is(SIPRegistrationState::Kind::registering)) {
        log(QStringLiteral("register() ignorado: registro ya en curso"), LogEntry::LogLevel::info);
        return;
    }
    // A registration does not disturb a call in progress or one still ringing. The request is
    // remembered, and runDeferredRegister() carries it out later.
    if (m_currentCall || m_sip.incomingCallPending()) {
        m_registerDeferred = true;
        log(QStringLiteral("register() aplazado hasta que termine la llamada en curso/entrante"),
            LogEntry::LogLevel::warning);
        return;
    }
    // Raised only past the checks above, so a request that was ignored or put off does not cancel
    // the clean-up of a pending un-REGISTER.
    ++m_registerGeneration;
    m_credentialsRefused = false;
    // The account replaced (a new transport) reports its own end first.
    const bool replacesRegistered =
        m_accountAdded && m_sip.registrationState().is(SIPRegistrationState::Kind::registered);
    const SIPAccountConfig cfg = *m_sip.config();
    m_registerDeferred = false;
    // Dropped before the replaced account's "cleared" report is handled; that report would
    // otherwise publish "unregistered" over the new registration.
    m_intentionalUnregister = false;
    setRegistrationState(m_sip, SIPRegistrationState::registering());
    log(QStringLiteral("Registrando ") + cfg.username + QLatin1Char('@') + cfg.domain + QLatin1Char(':')
            + QString::number(cfg.port) + QStringLiteral("..."),
        LogEntry::LogLevel::sent);
    // From here on audio, traces and lamps answer as they do with a running core.
    m_coreStarted = true;
    m_accountAdded = true;
    ++m_registersSent;
    log(QStringLiteral("Account creado, esperando callback de registro..."), LogEntry::LogLevel::info);
    if (replacesRegistered)
        post([this] { handleRegistrationState(Registration::cleared, QStringLiteral("Registration cleared")); });
    // The REGISTER leaves: the library says so before any answer.
    post([this] { handleRegistrationState(Registration::progress, QStringLiteral("Registration in progress")); });
}

// Code 403 with reason "Forbidden" shows "403 Forbidden"; with code 0 the reason stands alone. The
// flag holds back reconnectNow() and scheduleReconnect() until registerAccount() gets past its
// checks and clears it.
void FakeSIPEngine::refuseCredentials(const QString &reason, int code)
{
    m_credentialsRefused = true;
    const QString shown = code > 0 ? QString::number(code) + QLatin1Char(' ') + reason : reason;
    setRegistrationState(m_sip,
        SIPRegistrationState::failed(QStringLiteral("credenciales rechazadas (") + shown + QLatin1Char(')')));
    log(QStringLiteral("Credenciales SIP rechazadas — sin reintentos automáticos hasta pulsar Conectar"),
        LogEntry::LogLevel::error);
}

// Takes the registrar's reports from the queue and from the test's steps alike.
// `credentialsRefused` and `code` matter only for a failure.
void FakeSIPEngine::handleRegistrationState(Registration state, const QString &message, bool credentialsRefused,
                                            int code)
{
    switch (state) {
    case Registration::progress:
        setRegistrationState(m_sip, SIPRegistrationState::registering());
        log(QStringLiteral("REGISTER en progreso..."), LogEntry::LogLevel::received);
        break;
    case Registration::ok:
        setRegistrationState(m_sip, SIPRegistrationState::registered());
        log(QStringLiteral("REGISTER 200 OK — Registrado"), LogEntry::LogLevel::received);
        // Lamps set while the line was down get their subscription here, since setBLFNumbers()
        // subscribes only on a registered line.
        subscribeBLF();
        break;
    case Registration::cleared:
        // The refusal stays published; a "cleared" that follows it must not replace its text.
        if (m_credentialsRefused) {
            log(QStringLiteral("REGISTER cleared tras credenciales rechazadas"), LogEntry::LogLevel::info);
        } else if (m_intentionalUnregister) {
            setRegistrationState(m_sip, SIPRegistrationState::unregistered());
            m_intentionalUnregister = false;
            log(QStringLiteral("REGISTER cleared (desregistro intencionado)"), LogEntry::LogLevel::received);
        } else {
            // The real engine looks again 3 s later; a test that wants the
            // line down says the registration failed.
            log(QStringLiteral("REGISTER cleared espurio (refresco) — ignorado"), LogEntry::LogLevel::info);
        }
        break;
    case Registration::failed: {
        const QString reason = SIPManager::registrationFailureText(message);
        log(QStringLiteral("REGISTER FAILED: ") + reason, LogEntry::LogLevel::error);
        // Leaves before scheduleReconnect(), as trying the same credentials again would only be
        // refused again.
        if (credentialsRefused) {
            refuseCredentials(reason, code);
            break;
        }
        setRegistrationState(m_sip, SIPRegistrationState::failed(reason));
        scheduleReconnect();
        break;
    }
    }
}

void FakeSIPEngine::scheduleReconnect()
{
    // A plain failure reported after a refusal is not counted either.
    if (m_credentialsRefused)
        return;
    // The ladder's waits and attempts are the real engine's (tests/sip); here
    // the test answers for the registrar.
    ++m_reconnectsScheduled;
}

// Does nothing after a refusal, without an account, or when the line is registered or registering.
void FakeSIPEngine::reconnectNow()
{
    if (m_credentialsRefused || !m_sip.config()
        || m_sip.registrationState().is(SIPRegistrationState::Kind::registered)
        || m_sip.registrationState().is(SIPRegistrationState::Kind::registering))
        return;
    registerAccount();
}

// What happens depends on the state: a registered line only sends another REGISTER, one being
// registered is left alone, refused credentials wait for the user, and any other state reconnects.
void FakeSIPEngine::refreshRegistration(const QString &reason)
{
    if (m_sip.isDemo()) {
        log(QStringLiteral("[DEMO] ") + reason + QStringLiteral(": registro simulado, nada que refrescar"),
            LogEntry::LogLevel::info);
        return;
    }
    if (!m_sip.config())
        return;
    if (m_sip.registrationState().is(SIPRegistrationState::Kind::registering)) {
        log(reason + QStringLiteral(": registro ya en curso"), LogEntry::LogLevel::info);
        return;
    }
    if (m_sip.registrationState().is(SIPRegistrationState::Kind::registered)) {
        if (!m_coreStarted)
            return;
        // Only the count goes up; no report is queued, and the line stays registered throughout.
        ++m_registersSent;
        log(QStringLiteral("REGISTER refrescado (") + reason + QLatin1Char(')'), LogEntry::LogLevel::sent);
        return;
    }
    if (m_credentialsRefused) {
        log(reason + QStringLiteral(": credenciales rechazadas — esperando a Conectar"), LogEntry::LogLevel::info);
        return;
    }
    log(reason + QStringLiteral(": sin registro válido — reconectando"), LogEntry::LogLevel::warning);
    reconnectNow();
}

// The published call, the library's leg and the pending incoming call must all be gone, as they
// need not end at the same moment.
void FakeSIPEngine::runDeferredRegister()
{
    if (!m_registerDeferred || m_sip.activeCall() || m_currentCall || m_sip.incomingCallPending())
        return;
    // Cleared first, so the request is used up even if registerAccount() returns early, as it does
    // in demo mode or without an account.
    m_registerDeferred = false;
    log(QStringLiteral("Llamada terminada — ejecutando el registro aplazado"), LogEntry::LogLevel::info);
    registerAccount();
}

// Unlinking: whatever call is up ends, and nothing of the user stays.
void FakeSIPEngine::forgetAccount()
{
    if (m_sip.activeCall() && m_sip.activeCall()->state != ActiveCallState::ended) {
        // Set before the call is ended below, so that the code ending it already finds this id.
        m_historyLoggedCallId = m_sip.activeCall()->id;
        // A pointer of its own keeps the leg at hand while terminate() works on the call.
        if (const LegPtr call = m_currentCall) {
            if (call->state != State::End && call->state != State::Released) {
                markForeignCall(call);
                terminate(call);
            }
        }
        log(QStringLiteral("Dispositivo desvinculado con una llamada en curso: colgada"), LogEntry::LogLevel::warning,
            callSource);
        finishCall();
    }
    m_credentialsRefused = false;
    // A registration put off during the call must not run later for an account that is gone.
    m_registerDeferred = false;
    // Resets the lamps while their numbers are still known; the numbers and states are emptied
    // after it.
    dropAllBLFSubscriptions();
    m_blfNumbers.clear();
    if (!m_sip.blfStates().isEmpty())
        setBLFStates(m_sip, {});
    m_blfStateChangedAt.clear();
    m_blfDialogs.clear();
    // Outside demo mode this only notes the un-REGISTER, so the published registration state waits
    // for registrationCleared() even though the account is removed right below.
    unregister();
    m_accountAdded = false;
    m_callLogs = 0;
    setAccount(m_sip, std::nullopt, std::nullopt);
    m_sip.setUserDisconnected(false);
    setLastCallError(m_sip, std::nullopt);
    log(QStringLiteral("Cuenta SIP olvidada (dispositivo desvinculado)"), LogEntry::LogLevel::info);
}

// ---------------------------------------------------------------- core and audio (SIPCoreSetup)

int FakeSIPEngine::localSIPPort()
{
    // The port is drawn once and then kept in the settings, so it stays the same from run to run.
    // A missing value reads as 0, which is out of range and leads to a new draw.
    QSettings settings;
    const int stored = settings.value(localPortKey, 0).toInt();
    if (stored >= 10000 && stored <= 65000)
        return stored;
    // bounded(55001) gives 0 to 55000, so the port falls between 10000 and 65000, the same range
    // that is accepted from the settings.
    const int port = 10000 + static_cast<int>(QRandomGenerator::system()->bounded(55001u));
    settings.setValue(localPortKey, port);
    return port;
}

void FakeSIPEngine::setMicGain(float db)
{
    setMicGainDb(m_sip, db);
    log(QStringLiteral("Mic gain → ") + gainText(db) + QStringLiteral(" dB"), LogEntry::LogLevel::info);
}

void FakeSIPEngine::setPlaybackGain(float db)
{
    setPlaybackGainDb(m_sip, db);
    log(QStringLiteral("Speaker gain → ") + gainText(db) + QStringLiteral(" dB"), LogEntry::LogLevel::info);
}

void FakeSIPEngine::setEchoCancellation(bool on)
{
    setEchoCancellationEnabled(m_sip, on);
    log(QStringLiteral("Echo cancellation → ") + (on ? QStringLiteral("ON") : QStringLiteral("OFF")),
        LogEntry::LogLevel::info);
}

// Stays in calibration until the test calls echoCalibrationEnds(); without a started core nothing
// begins.
void FakeSIPEngine::calibrateEchoCanceller()
{
    if (!m_coreStarted)
        return;
    setEchoCalibrating(m_sip, true);
    log(QStringLiteral("Calibrando cancelador de eco..."), LogEntry::LogLevel::warning);
}

// The account and its credentials come and go together here, so one flag gives both counts.
SIPManager::LibraryTraces FakeSIPEngine::libraryTraces() const
{
    SIPManager::LibraryTraces traces;
    if (m_coreStarted) {
        traces.callLogs = m_callLogs;
        traces.authInfos = m_accountAdded ? 1 : 0;
        traces.accounts = m_accountAdded ? 1 : 0;
    }
    return traces;
}

// The values are the manager's published ones, and the single echo setting fills both of the last
// two fields.
std::optional<SIPManager::CoreAudio> FakeSIPEngine::coreAudio() const
{
    if (!m_coreStarted)
        return std::nullopt;
    const bool echo = m_sip.echoCancellationEnabled();
    return SIPManager::CoreAudio{m_sip.micGainDb(), m_sip.playbackGainDb(), echo, echo};
}

std::optional<QSize> FakeSIPEngine::preferredVideoSize() const
{
    return m_coreStarted ? std::optional<QSize>(QSize(1280, 720)) : std::nullopt;
}

// ---------------------------------------------------------------- busy lamps (SIPBusyLamps)

void FakeSIPEngine::setBLFNumbers(const QStringList &numbers)
{
    // Numbers that stay keep their state. Going from 101 (busy) and 102 to 101 and 103 leaves 101
    // busy, adds 103 as unknown and removes 102 with its dialogs.
    m_blfNumbers = numbers;
    QMap<QString, BLFState> states = m_sip.blfStates();
    for (const QString &number : numbers) {
        if (!states.contains(number))
            states.insert(number, BLFState::unknown);
    }
    // The loop removes entries from `states`, so it walks a copy of the keys.
    const QStringList keys = states.keys();
    for (const QString &key : keys) {
        if (!numbers.contains(key)) {
            states.remove(key);
            m_blfDialogs.remove(key);
        }
    }
    setBLFStates(m_sip, states);
    // On a line not yet registered the subscriptions wait for the successful report, which makes
    // them.
    if (m_sip.registrationState().is(SIPRegistrationState::Kind::registered))
        subscribeBLF();
}

// Brings the subscriptions in line with m_blfNumbers: first the ones no longer wanted go, then the
// new ones are added. Running it again with the same numbers changes nothing but the log.
void FakeSIPEngine::subscribeBLF()
{
    if (!m_coreStarted || !m_sip.config())
        return;
    for (auto it = m_blfSubscriptions.begin(); it != m_blfSubscriptions.end();) {
        if (!m_blfNumbers.contains(*it))
            it = m_blfSubscriptions.erase(it);
        else
            ++it;
    }
    for (const QString &number : std::as_const(m_blfNumbers)) {
        if (m_blfSubscriptions.contains(number))
            continue;
        // Such a number keeps its lamp, which stays unknown for want of a subscription, and the
        // warning comes back each time this runs.
        if (!SIPManager::sanitizeDialString(number)) {
            log(QStringLiteral("BLF: número no válido, sin suscripción"), LogEntry::LogLevel::warning);
            continue;
        }
        m_blfSubscriptions.insert(number);
    }
    if (!m_blfNumbers.isEmpty())
        log(QStringLiteral("BLF: ") + QString::number(m_blfSubscriptions.size())
                + QStringLiteral(" suscripciones activas"),
            LogEntry::LogLevel::info);
}

QStringList FakeSIPEngine::subscribedLamps() const
{
    QStringList numbers(m_blfSubscriptions.cbegin(), m_blfSubscriptions.cend());
    // The set has no order of its own; sorting lets a test compare with a fixed list.
    numbers.sort();
    return numbers;
}

// Merges one notification into the dialogs known for the number and publishes the lamp only when
// its state changes.
void FakeSIPEngine::applyBLFNotify(const QString &number, const QString &body)
{
    if (body.trimmed().isEmpty())
        return;
    const DialogInfo info = SIPManager::parseDialogInfo(body);
    // A full report replaces what was known, while a partial one changes only the dialogs it
    // names. If "a" and "b" are known and a partial report ends "a", then "b" still decides the
    // lamp.
    QHash<QString, QString> dialogs = info.isFullState ? QHash<QString, QString>() : m_blfDialogs.value(number);
    for (const BLFDialog &dialog : info.dialogs) {
        if (dialog.state == QStringLiteral("terminated"))
            dialogs.remove(dialog.id);
        else
            dialogs.insert(dialog.id, dialog.state);
    }
    const BLFState state = SIPManager::blfState(dialogs);
    // Stored even when the lamp's state stays the same, because the next partial report builds on
    // it. It comes after blfState(), which still needs the map that is moved away here.
    m_blfDialogs.insert(number, std::move(dialogs));
    const auto current = m_sip.blfStates().constFind(number);
    // Leaving here also keeps the recorded time at that of the last real change.
    if (current != m_sip.blfStates().constEnd() && current.value() == state)
        return;
    setBLFState(m_sip, number, state);
    m_blfStateChangedAt.insert(number, now(m_sip));
    log(QStringLiteral("BLF ") + number + QStringLiteral(" -> ") + caseName(state), LogEntry::LogLevel::info);
}

void FakeSIPEngine::markBLFFree(const QString &number)
{
    const QString digits = PhoneNumber(number).digits();
    // Every text ends with the empty text, so a number without digits would otherwise match every
    // lamp that has some.
    if (digits.isEmpty())
        return;
    const QStringList keys = m_sip.blfStates().keys();
    for (const QString &key : keys) {
        const QString keyDigits = PhoneNumber(key).digits();
        // Either number may be the longer one: 34600111222 and 600111222 match both ways round,
        // which covers a country code on one side only.
        const bool matches = key == number
            || (!keyDigits.isEmpty() && (keyDigits.endsWith(digits) || digits.endsWith(keyDigits)));
        if (!matches)
            continue;
        // An unknown lamp stays unknown: the end of a call says nothing about a line whose state
        // was never reported.
        const BLFState state = m_sip.blfStates().value(key);
        if (state != BLFState::busy && state != BLFState::ringing)
            continue;
        // Without this, the next partial report would build on the ended dialog and could light
        // the lamp again.
        m_blfDialogs.remove(key);
        setBLFState(m_sip, key, BLFState::free);
        m_blfStateChangedAt.insert(key, now(m_sip));
        log(QStringLiteral("BLF ") + key + QStringLiteral(" -> free (call.ended)"), LogEntry::LogLevel::info);
    }
}

// The lamps stay listed but become unknown, and their dialogs are dropped, so a later subscription
// starts from nothing.
void FakeSIPEngine::dropAllBLFSubscriptions()
{
    m_blfSubscriptions.clear();
    const QStringList keys = m_sip.blfStates().keys();
    for (const QString &key : keys)
        setBLFState(m_sip, key, BLFState::unknown);
    m_blfDialogs.clear();
}

// ---------------------------------------------------------------- the test's side

void FakeSIPEngine::registrationSucceeds()
{
    // The "in progress" report may still be queued. Handled after the success, it would put the
    // line back to registering.
    deliverQueued();
    handleRegistrationState(Registration::ok, QStringLiteral("Registration successful"));
}

void FakeSIPEngine::registrationFails(const QString &reason)
{
    deliverQueued();
    handleRegistrationState(Registration::failed, reason);
}

void FakeSIPEngine::registrationRefusesCredentials(int code, const QString &reason)
{
    deliverQueued();
    // The extra arguments lead to refuseCredentials(), so unlike registrationFails() this
    // schedules no reconnection.
    handleRegistrationState(Registration::failed, reason, true, code);
}

// The exchange uses up the pending mark whatever follows, so each un-REGISTER is cleaned up at
// most once. With no un-REGISTER pending, only the report itself is handled.
void FakeSIPEngine::registrationCleared()
{
    deliverQueued();
    handleRegistrationState(Registration::cleared, QStringLiteral("Registration cleared"));
    // The clean-up the real engine runs a second after an un-REGISTER,
    // unless a registration asked for since then owns the line.
    if (!std::exchange(m_unregisterPending, false) || m_unregisterGeneration != m_registerGeneration)
        return;
    m_accountAdded = false;
    setRegistrationState(m_sip, SIPRegistrationState::unregistered());
    log(QStringLiteral("Desregistrado"), LogEntry::LogLevel::info);
}

void FakeSIPEngine::incomingCall(const QString &number, const std::optional<QString> &name, bool video)
{
    deliverQueued();
    // Without an account the caller's address still needs a domain, so the loopback address stands
    // in.
    const QString domain = m_sip.config() ? m_sip.config()->domain : QStringLiteral("127.0.0.1");
    const LegPtr leg = newLeg(QStringLiteral("sip:") + number + QLatin1Char('@') + domain, number, name);
    leg->offersVideo = video;
    // Kept apart from the current call, so declinedWith() can still answer once this call is over.
    m_lastIncoming = leg;
    happens(leg, State::IncomingReceived, QStringLiteral("Incoming call received"));
}

// The call the far end's steps act on; a step without one is the test's
// mistake, said on the console rather than played.
FakeSIPEngine::LegPtr FakeSIPEngine::currentLeg(const char *step) const
{
    if (!m_currentCall)
        qWarning("FakeSIPEngine::%s: no call", step);
    return m_currentCall;
}

void FakeSIPEngine::ringingEnds(Elsewhere elsewhere)
{
    deliverQueued();
    const LegPtr leg = currentLeg("ringingEnds");
    if (!leg)
        return;
    // Set before the End report, which is handled inside happens().
    leg->elsewhere = elsewhere;
    happens(leg, State::End, QStringLiteral("Call ended"));
    // The end is visible at once, but the release waits in the queue for the event loop or the
    // next step.
    moveLater(leg, State::End, State::Released, QStringLiteral("Call released"));
}

void FakeSIPEngine::callerHangsUp()
{
    ringingEnds(Elsewhere::no);
}

void FakeSIPEngine::answeredElsewhere()
{
    ringingEnds(Elsewhere::accepted);
}

void FakeSIPEngine::declinedElsewhere()
{
    ringingEnds(Elsewhere::declined);
}

void FakeSIPEngine::farEndRings()
{
    deliverQueued();
    if (const LegPtr leg = currentLeg("farEndRings"))
        happens(leg, State::OutgoingRinging, QStringLiteral("Remote ringing"));
}

// Plays both steps of an answer, so the call is already at StreamsRunning when this returns.
// `video` goes onto the leg first, ahead of both reports.
void FakeSIPEngine::farEndAnswers(bool video)
{
    deliverQueued();
    const LegPtr leg = currentLeg("farEndAnswers");
    if (!leg)
        return;
    leg->video = video;
    happens(leg, State::Connected, QStringLiteral("Connected"));
    happens(leg, State::StreamsRunning, QStringLiteral("Streams running"));
}

void FakeSIPEngine::farEndDeclines()
{
    callFails(Reason::Declined, QStringLiteral("Call declined"));
}

void FakeSIPEngine::farEndBusy()
{
    callFails(Reason::Busy, QStringLiteral("Busy here"));
}

// A failed call goes through Error and not End. farEndDeclines() and farEndBusy() come through
// here too, so without a call their warning names this method.
void FakeSIPEngine::callFails(Reason reason, const QString &message)
{
    deliverQueued();
    const LegPtr leg = currentLeg("callFails");
    if (!leg)
        return;
    leg->reason = reason;
    happens(leg, State::Error, message);
    moveLater(leg, State::Error, State::Released, QStringLiteral("Call released"));
}

void FakeSIPEngine::farEndHangsUp()
{
    deliverQueued();
    const LegPtr leg = currentLeg("farEndHangsUp");
    if (!leg)
        return;
    happens(leg, State::End, QStringLiteral("Call ended"));
    moveLater(leg, State::End, State::Released, QStringLiteral("Call released"));
}

void FakeSIPEngine::farEndHolds()
{
    deliverQueued();
    if (const LegPtr leg = currentLeg("farEndHolds"))
        happens(leg, State::PausedByRemote, QStringLiteral("Call paused by remote"));
}

void FakeSIPEngine::farEndResumes()
{
    deliverQueued();
    if (const LegPtr leg = currentLeg("farEndResumes"))
        happens(leg, State::StreamsRunning, QStringLiteral("Streams running"));
}

void FakeSIPEngine::remoteVideoArrives()
{
    deliverQueued();
    const LegPtr leg = currentLeg("remoteVideoArrives");
    // Only the first frame counts; further calls do nothing while m_remoteVideoSeen stays set.
    if (!leg || m_remoteVideoSeen)
        return;
    m_remoteVideoSeen = true;
    log(QStringLiteral("Vídeo remoto recibido (primer fotograma)"), LogEntry::LogLevel::info);
    refreshVideoState(leg);
}

void FakeSIPEngine::transferSucceeds()
{
    deliverQueued();
    // Takes the request away as it is read, so one transfer gets one answer; a second call finds
    // none and only warns.
    const LegPtr transferred = std::exchange(m_transferred, nullptr);
    if (!transferred) {
        qWarning("FakeSIPEngine::transferSucceeds: no transfer request");
        return;
    }
    // The target of an attended transfer takes the consultation's place.
    if (m_attendedTransferCompleted && m_consultCall) {
        // A local pointer, because handling End may let go of m_consultCall before Released is
        // reported.
        const LegPtr consult = m_consultCall;
        happens(consult, State::End, QStringLiteral("Call ended"));
        happens(consult, State::Released, QStringLiteral("Call released"));
    }
    // The target's progress is reported before its answer, and both before the transferred call
    // ends.
    handleTransferState(State::OutgoingProgress);
    handleTransferState(State::Connected);
    // The handling above may already have ended the call, and End must not be reported twice.
    if (transferred->state == State::End || transferred->state == State::Released)
        return;
    happens(transferred, State::End, QStringLiteral("Call terminated"));
    moveLater(transferred, State::End, State::Released, QStringLiteral("Call released"));
}

// The transferred call is not ended: a call the far end held goes back to StreamsRunning first,
// and only then is the failure reported.
void FakeSIPEngine::transferFails()
{
    deliverQueued();
    const LegPtr transferred = std::exchange(m_transferred, nullptr);
    if (!transferred) {
        qWarning("FakeSIPEngine::transferFails: no transfer request");
        return;
    }
    // The far end takes back the call it held for the transfer.
    if (transferred->state == State::PausedByRemote)
        happens(transferred, State::StreamsRunning, QStringLiteral("Streams running"));
    handleTransferState(State::OutgoingProgress);
    handleTransferState(State::Error);
}

// The consultation steps do nothing without a consultation, and unlike the steps on the current
// call they give no warning.
void FakeSIPEngine::consultRings()
{
    deliverQueued();
    if (const LegPtr consult = m_consultCall)
        happens(consult, State::OutgoingRinging, QStringLiteral("Remote ringing"));
}

void FakeSIPEngine::consultAnswers()
{
    deliverQueued();
    if (const LegPtr consult = m_consultCall) {
        happens(consult, State::Connected, QStringLiteral("Connected"));
        happens(consult, State::StreamsRunning, QStringLiteral("Streams running"));
    }
}

void FakeSIPEngine::consultDeclines()
{
    deliverQueued();
    if (const LegPtr consult = m_consultCall) {
        // Set first, as in callFails(), because the Error report is handled inside happens().
        consult->reason = Reason::Declined;
        happens(consult, State::Error, QStringLiteral("Call declined"));
        moveLater(consult, State::Error, State::Released, QStringLiteral("Call released"));
    }
}

void FakeSIPEngine::consultHangsUp()
{
    deliverQueued();
    if (const LegPtr consult = m_consultCall) {
        happens(consult, State::End, QStringLiteral("Call ended"));
        moveLater(consult, State::End, State::Released, QStringLiteral("Call released"));
    }
}

void FakeSIPEngine::echoCalibrationEnds()
{
    deliverQueued();
    // Without a calibration in progress there is nothing to end, and no completion is logged.
    if (!m_sip.echoCalibrating())
        return;
    setEchoCalibrating(m_sip, false);
    log(QStringLiteral("Calibración de eco completada"), LogEntry::LogLevel::info);
}

// Falls back on the last call, so a test can still read the tones after hanging up; empty when
// there is neither.
QString FakeSIPEngine::dtmfSent() const
{
    const LegPtr call = m_currentCall ? m_currentCall : m_lastCall;
    return call ? call->dtmf : QString();
}

// Empty both when no call has come in and when the last one to come in was not declined.
std::optional<FakeSIPEngine::Reason> FakeSIPEngine::declinedWith() const
{
    return m_lastIncoming ? m_lastIncoming->declinedWith : std::nullopt;
}

QString FakeSIPEngine::callState() const
{
    const LegPtr call = m_currentCall ? m_currentCall : m_lastCall;
    return call ? stateName(call->state) : QString();
}

// Has no fallback like callState(): the text is empty as soon as m_consultCall is.
QString FakeSIPEngine::consultState() const
{
    return m_consultCall ? stateName(m_consultCall->state) : QString();
}
