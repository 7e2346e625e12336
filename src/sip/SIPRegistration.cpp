/*
 * Registers the SIP account with the registrar and brings the registration back when it is lost.
 * An account is first configured, which settles the transport in use, then registerAccount()
 * rebuilds it in the core and the outcome arrives later in handleRegistrationState(). An ordinary
 * failure starts a ladder of timed retries, while refused credentials stop automatic attempts
 * until a registration is asked for. The published registration state doubles as a guard: several
 * methods do nothing while it says registering or registered, so it has to be corrected before a
 * retry is started.
 */
#include "sip/SIPRegistration.h"

#include "sip/SIPManagerPrivate.h"

#include "model/ActivityLogManager.h"
#include "session/KeychainManager.h"
#include "sip/SIPBusyLamps.h"
#include "sip/SIPCalls.h"
#include "sip/SIPCoreSetup.h"

#include <QSettings>

#include <cmath>

namespace {

// Seconds before each of the four attempts. With the ten seconds given to each result, a ladder
// that gets no answer at all lasts 5+10+15+10+30+10+60+10 = 150 seconds.
constexpr int ladderWaitsSeconds[4] = {5, 15, 30, 60};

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
    // Checked by hand because toLongLong() also accepts surrounding spaces: " 5060" must be
    // refused, while "+5060" passes. What is left for toLongLong() to refuse is overflow.
    for (qsizetype j = i; j < text.size(); ++j) {
        if (text[j] < QLatin1Char('0') || text[j] > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}

} // namespace

SIPRegistration::SIPRegistration(SIPManager &sip) : SIPPart(sip)
{
}

void SIPRegistration::startLadderWait(int ms)
{
    // One handle serves both kinds of wait, so a new wait replaces the pending one. The phase at
    // the time it fires, not at the time it is started, decides what runs.
    m_ladderWait.cancel();
    m_ladderWait = m_sip.clock().after(std::chrono::milliseconds(ms), &m_sip, [this] {
        // Emptied before the step runs, because the step may store the next wait in this same
        // handle.
        m_ladderWait = {};
        if (m_ladderPhase == LadderPhase::waiting)
            runLadderStep();
        else if (m_ladderPhase == LadderPhase::awaitingResult)
            finishLadderAttempt();
    });
}

// Drops the pending work and the refusal only; the account in the core and the published state
// stay as they are.
void SIPRegistration::forget()
{
    resetReconnect();
    m_credentialsRefused = false;
    m_registerDeferred = false;
}

void SIPRegistration::setTransportOverride(std::optional<SIPTransport> transport)
{
    QSettings settings;
    if (!transport) {
        settings.remove(sipTransportOverrideKey);
        log(QStringLiteral("Transporte override eliminado → usar provisionado"), LogEntry::LogLevel::info);
    } else {
        settings.setValue(sipTransportOverrideKey, rawText(*transport));
        log(QStringLiteral("Transporte OVERRIDE → ") + rawText(*transport), LogEntry::LogLevel::info);
    }
    // The override must be stored by now, since configure() looks it up on the way through
    // restoreFromKeychain(). Without an account in use there is nothing to register again, and the
    // choice simply waits for the next configure().
    if (m_sip.m_config)
        restoreFromKeychain();
}

bool SIPRegistration::restoreFromKeychain()
{
    // Cleared before the credentials are looked up, so it stays cleared even when they turn out to
    // be missing.
    m_sip.m_userDisconnected = false;
    const auto user = m_sip.m_keychain.get(KeychainManager::Key::sipUsername);
    const auto password = m_sip.m_keychain.get(KeychainManager::Key::sipPassword);
    const auto domain = m_sip.m_keychain.get(KeychainManager::Key::sipDomain);
    if (!user || !password || !domain) {
        log(QStringLiteral("Sin credenciales en Keychain"), LogEntry::LogLevel::warning);
        return false;
    }
    // User, password and domain are required, but a missing or unreadable port becomes 5060 and a
    // missing or unknown transport becomes UDP. A stored port of "50x" therefore registers on 5060
    // instead of failing.
    const QString portText = m_sip.m_keychain.get(KeychainManager::Key::sipPort).value_or(QStringLiteral("5060"));
    const qint64 port = parseDecimal(portText).value_or(5060);
    const QString transportText =
        m_sip.m_keychain.get(KeychainManager::Key::sipTransport).value_or(QStringLiteral("UDP"));
    const SIPTransport transport = sipTransportFromRaw(transportText).value_or(SIPTransport::udp);
    log(QStringLiteral("Restaurando de Keychain: ") + *user + QLatin1Char('@') + *domain + QLatin1Char(':')
            + QString::number(port),
        LogEntry::LogLevel::info);
    // Through the facade: what was read leniently is stored back as read.
    m_sip.configure(SIPAccountConfig{*user, *password, *domain, port, transport, std::nullopt});
    registerAccount();
    // True means a registration was asked for, not that it succeeded.
    return true;
}

// The facade has stored the account already (off the UI thread).
void SIPRegistration::configure(const SIPAccountConfig &config)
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
    // Two copies are kept: the one in use carries the override, the provisioned one stays as it
    // came. needsRegistration() compares with the latter; with UDP provisioned and TLS as
    // override, comparing with the copy in use would make the same provisioning look new every
    // time.
    m_sip.m_config = inUse;
    m_sip.m_provisionedConfig = config;
    log(QStringLiteral("Configurado: ") + config.username + QLatin1Char('@') + config.domain + QLatin1Char(':')
            + QString::number(config.port) + QStringLiteral(" (") + rawText(effective) + QLatin1Char(')'),
        LogEntry::LogLevel::info);
}

bool SIPRegistration::needsRegistration(const SIPAccountConfig &config) const
{
    if (m_sip.m_isDemo)
        return true;
    // Comes before the check for refused credentials, so that a changed password or domain is
    // tried even after a refusal.
    if (!m_sip.m_provisionedConfig || *m_sip.m_provisionedConfig != config)
        return true;
    // The same refused credentials again: only the user tries them.
    if (m_credentialsRefused)
        return false;
    return !m_sip.m_registrationState.is(SIPRegistrationState::Kind::registering)
           && !m_sip.m_registrationState.is(SIPRegistrationState::Kind::registered);
}

void SIPRegistration::activateDemoRegistration()
{
    m_sip.m_isDemo = true;
    // Stops a retry left over from the real account before the simulated state is published.
    resetReconnect();
    m_sip.setRegistrationState(SIPRegistrationState::registered());
    log(QStringLiteral("[DEMO] Modo demo activo — registro SIP simulado"), LogEntry::LogLevel::received);
}

void SIPRegistration::unregister()
{
    m_sip.m_core->wakeCore();
    if (m_sip.m_isDemo) {
        // Demo mode ends at once: its simulated registration and calls are cleared here, without
        // the delayed clean-up used below for a real account.
        m_sip.m_isDemo = false;
        resetReconnect();
        m_sip.setRegistrationState(SIPRegistrationState::unregistered());
        m_sip.setActiveCall(std::nullopt);
        m_sip.setIncomingCallPending(false);
        log(QStringLiteral("[DEMO] Modo demo desactivado"), LogEntry::LogLevel::info);
        return;
    }
    resetReconnect();
    // Set before the account is changed, so that the Cleared which follows is taken as wanted and
    // not as a spurious one that deserves a second look.
    m_intentionalUnregister = true;
    log(QStringLiteral("Desregistrando..."), LogEntry::LogLevel::sent);
    if (m_lin.core) {
        if (auto account = m_lin.core->getDefaultAccount()) {
            if (auto params = account->getParams()) {
                // The account's parameters are read-only; a change is made on a clone and handed
                // back. Turning registration off makes the library withdraw it from the registrar.
                auto clone = params->clone();
                clone->enableRegister(false);
                account->setParams(clone);
            }
        }
    }
    // A registration asked for after this point owns the line: the delayed
    // clean-up must not remove its account.
    const quint64 generation = m_registerGeneration;
    // The account stays in the core for a nominal second, which leaves the library time to send
    // the withdrawal. Example for the generation: captured as 4, a registerAccount() in the
    // meantime makes it 5, and the clean-up leaves the new account alone.
    after(1000, [this, generation] {
        if (generation != m_registerGeneration)
            return;
        if (m_lin.core) {
            m_lin.core->clearAccounts();
            m_lin.core->clearAllAuthInfo();
        }
        m_sip.setRegistrationState(SIPRegistrationState::unregistered());
        log(QStringLiteral("Desregistrado"), LogEntry::LogLevel::info);
    });
}

void SIPRegistration::registerAccount()
{
    m_sip.m_core->wakeCore();
    if (m_sip.m_isDemo) {
        m_sip.setRegistrationState(SIPRegistrationState::registered());
        return;
    }
    if (!m_sip.m_config) {
        log(QStringLiteral("REGISTER falló — sin configuración"), LogEntry::LogLevel::error);
        m_sip.setRegistrationState(SIPRegistrationState::failed(QStringLiteral("No hay configuración SIP")));
        return;
    }
    if (m_sip.m_registrationState.is(SIPRegistrationState::Kind::registering)) {
        log(QStringLiteral("register() ignorado: registro ya en curso"), LogEntry::LogLevel::info);
        return;
    }
    // Registering clears the core's accounts, which must not happen under a call. The request is
    // only remembered here; runDeferredRegister() carries it out once the call is gone.
    if (m_lin.currentCall || m_sip.m_incomingCallPending) {
        m_registerDeferred = true;
        log(QStringLiteral("register() aplazado hasta que termine la llamada en curso/entrante"),
            LogEntry::LogLevel::warning);
        return;
    }
    // Counted only past the early returns above: a request that was ignored or put off does not
    // stop the delayed clean-up of unregister().
    ++m_registerGeneration;
    // Asked for (Conectar, a saved account, a new provisioning): the refused
    // credentials get this one try.
    m_credentialsRefused = false;
    const SIPAccountConfig cfg = *m_sip.m_config;
    m_registerDeferred = false;
    m_intentionalUnregister = false;
    // Published before the core is started, so that a second request arriving from here on is
    // ignored as already under way.
    m_sip.setRegistrationState(SIPRegistrationState::registering());
    log(QStringLiteral("Registrando ") + cfg.username + QLatin1Char('@') + cfg.domain + QLatin1Char(':')
            + QString::number(cfg.port) + QStringLiteral("..."),
        LogEntry::LogLevel::sent);
    m_sip.m_core->startCore();
    // The core may still be missing after the start. The state must leave registering, or later
    // requests would be ignored for good.
    if (!m_lin.core) {
        m_sip.setRegistrationState(SIPRegistrationState::failed(QStringLiteral("Motor SIP no disponible")));
        return;
    }
    auto core = m_lin.core;
    // The core starts from nothing each time, so that an earlier account does not go on
    // registering beside the new one and old credentials are not used.
    core->clearAccounts();
    core->clearAllAuthInfo();

    // Ends the attempt with a failed state but starts no ladder. When the attempt came from a
    // ladder, that ladder still goes on after its look at the result.
    const auto fail = [this](const QString &description) {
        log(QStringLiteral("Error de configuración REGISTER: ") + description, LogEntry::LogLevel::error);
        m_sip.setRegistrationState(SIPRegistrationState::failed(QStringLiteral("Error: ") + description));
    };
    auto factory = linphone::Factory::get();
    auto auth = factory->createAuthInfo(ss(cfg.username), "", ss(cfg.password), "", "", ss(cfg.domain));
    if (!auth)
        return fail(QStringLiteral("no se pudo crear la autenticación"));
    // Added before the account, so that the credentials are there when the registrar challenges
    // the first REGISTER.
    core->addAuthInfo(auth);
    auto params = core->createAccountParams();
    if (!params)
        return fail(QStringLiteral("no se pudieron crear los parámetros de la cuenta"));
    auto identity = factory->createAddress(ss(QStringLiteral("sip:") + cfg.username + QLatin1Char('@') + cfg.domain));
    if (!identity || params->setIdentityAddress(identity) != 0)
        return fail(QStringLiteral("identidad SIP no válida"));
    // The port belongs to the registrar's address only; the identity above is just user and
    // domain.
    auto server = factory->createAddress(
        ss(QStringLiteral("sip:") + cfg.domain + QLatin1Char(':') + QString::number(cfg.port)));
    if (!server)
        return fail(QStringLiteral("dirección del registrador no válida"));
    // This is the transport after any override, as configure() left it.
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
    // In seconds: 48 hours over UDP, one hour over TCP and TLS.
    params->setExpires(cfg.transport == SIPTransport::udp ? 172800 : 3600);
    auto account = core->createAccount(params);
    if (!account)
        return fail(QStringLiteral("no se pudo crear la cuenta"));
    if (core->addAccount(account) != 0)
        return fail(QStringLiteral("la cuenta fue rechazada"));
    // The other methods here reach the account through getDefaultAccount(), so without this they
    // could neither switch it off nor check its state. The state stays at registering until the
    // library reports back.
    core->setDefaultAccount(account);
    log(QStringLiteral("Account creado, esperando callback de registro..."), LogEntry::LogLevel::info);
}

void SIPRegistration::refuseCredentials(const QString &reason, int code)
{
    // Set before registration is switched off below: the Cleared this may bring is then recognised
    // and leaves the failed state and its reason in place.
    m_credentialsRefused = true;
    resetReconnect();
    // The library would try the same credentials again by itself.
    if (m_lin.core) {
        if (auto account = m_lin.core->getDefaultAccount()) {
            if (auto params = account->getParams()) {
                auto clone = params->clone();
                clone->enableRegister(false);
                account->setParams(clone);
            }
        }
    }
    // With code 403 and reason "Forbidden" this gives "403 Forbidden"; without a code the reason
    // stands alone.
    const QString shown = code > 0 ? QString::number(code) + QLatin1Char(' ') + reason : reason;
    m_sip.setRegistrationState(
        SIPRegistrationState::failed(QStringLiteral("credenciales rechazadas (") + shown + QLatin1Char(')')));
    log(QStringLiteral("Credenciales SIP rechazadas — sin reintentos automáticos hasta pulsar Conectar"),
        LogEntry::LogLevel::error);
}

// Takes the library's state as a plain int, which keeps liblinphone's types out of the class's
// header. States not handled in the switch leave the published state untouched.
void SIPRegistration::handleRegistrationState(int state, const QString &message, bool credentialsRefused, int code)
{
    m_sip.m_core->transportsChanged();
    switch (static_cast<linphone::RegistrationState>(state)) {
    case linphone::RegistrationState::Progress:
        m_sip.setRegistrationState(SIPRegistrationState::registering());
        log(QStringLiteral("REGISTER en progreso..."), LogEntry::LogLevel::received);
        break;
    case linphone::RegistrationState::Ok:
        // The ladder is not cancelled here. Its pending wait finds the registered state when it
        // fires and ends by itself.
        m_sip.setRegistrationState(SIPRegistrationState::registered());
        log(QStringLiteral("REGISTER 200 OK — Registrado"), LogEntry::LogLevel::received);
        // Runs on each Ok reported, so also when a registration is renewed and not just the first
        // time.
        m_sip.m_busyLamps->subscribeBLF();
        break;
    case linphone::RegistrationState::Cleared:
        // A Cleared has three readings, tried in this order: the echo of a refusal, which must not
        // overwrite the failure shown; the end of a wanted unregistration; or one nobody asked
        // for. The last changes nothing yet, and the account is looked at again after three
        // seconds.
        if (m_credentialsRefused) {
            log(QStringLiteral("REGISTER cleared tras credenciales rechazadas"), LogEntry::LogLevel::info);
        } else if (m_intentionalUnregister) {
            m_sip.setRegistrationState(SIPRegistrationState::unregistered());
            m_intentionalUnregister = false;
            log(QStringLiteral("REGISTER cleared (desregistro intencionado)"), LogEntry::LogLevel::received);
        } else {
            log(QStringLiteral("REGISTER cleared espurio (refresco) — ignorado"), LogEntry::LogLevel::info);
            after(3000, [this] { secondLookAfterCleared(); });
        }
        break;
    case linphone::RegistrationState::Failed: {
        const QString reason = SIPManager::registrationFailureText(message);
        log(QStringLiteral("REGISTER FAILED: ") + reason, LogEntry::LogLevel::error);
        // Only failures other than refused credentials go on to the ladder; repeating a refused
        // password could lock the account.
        if (credentialsRefused) {
            refuseCredentials(reason, code);
            break;
        }
        m_sip.setRegistrationState(SIPRegistrationState::failed(reason));
        scheduleReconnect();
        break;
    }
    default:
        break;
    }
}

// Compares the published state with what the library says of the account. A registration still in
// progress is left alone, since its outcome will be reported anyway.
void SIPRegistration::secondLookAfterCleared()
{
    if (m_credentialsRefused || m_intentionalUnregister || !m_sip.m_config || !m_lin.core)
        return;
    auto account = m_lin.core->getDefaultAccount();
    if (!account)
        return;
    switch (account->getState()) {
    case linphone::RegistrationState::None:
    case linphone::RegistrationState::Cleared:
    case linphone::RegistrationState::Failed:
        log(QStringLiteral("Cuenta realmente caída tras Cleared — reconectando"), LogEntry::LogLevel::warning);
        // Needed before the ladder starts: the published state may still say registered, and
        // runLadderStep() would then give up without trying.
        m_sip.setRegistrationState(SIPRegistrationState::unregistered());
        scheduleReconnect();
        break;
    case linphone::RegistrationState::Ok:
        m_sip.setRegistrationState(SIPRegistrationState::registered());
        break;
    default:
        break;
    }
}

void SIPRegistration::resetReconnect()
{
    // In this order, because cancelReconnect() reads the index to tell whether the last attempt
    // was the one interrupted.
    cancelReconnect();
    m_ladderIndex = 0;
}

void SIPRegistration::cancelReconnect()
{
    // Kept before it is overwritten, as the check below depends on where the ladder stood.
    const LadderPhase phase = m_ladderPhase;
    m_ladderWait.cancel();
    m_ladderPhase = LadderPhase::idle;
    // A ladder cancelled while it waits for an attempt's result still looks
    // at that result once before it ends.
    if (phase == LadderPhase::awaitingResult) {
        if (m_sip.m_registrationState.is(SIPRegistrationState::Kind::registered))
            log(QStringLiteral("Reconexión exitosa"), LogEntry::LogLevel::info);
        else if (m_ladderIndex == 3)
            log(QStringLiteral("Reconexión fallida tras 4 intentos — reconectar manualmente"),
                LogEntry::LogLevel::error);
    }
}

void SIPRegistration::scheduleReconnect()
{
    if (m_credentialsRefused)
        return;
    // Also when it answers one of the ladder's own attempts: a registrar that
    // keeps refusing is asked again every first wait for as long as it
    // refuses, so the line comes back soon after a long outage.
    cancelReconnect();
    m_ladderIndex = 0;
    m_ladderPhase = LadderPhase::waiting;
    startLadderWait(ladderWaitsSeconds[m_ladderIndex] * 1000);
}

void SIPRegistration::runLadderStep()
{
    // Idle while the attempt runs, so that any other phase found afterwards must come from a
    // ladder started meanwhile.
    m_ladderPhase = LadderPhase::idle;
    if (m_sip.m_registrationState.is(SIPRegistrationState::Kind::registered) || !m_sip.m_config)
        return;
    log(QStringLiteral("Reintento de registro #") + QString::number(m_ladderIndex + 1) + QStringLiteral(" (tras ")
            + QString::number(ladderWaitsSeconds[m_ladderIndex]) + QStringLiteral("s)"),
        LogEntry::LogLevel::warning);
    const int index = m_ladderIndex;
    // The attempt may be ignored or put off because of a call. The ladder does not notice: it
    // waits for the result all the same and then moves on.
    registerAccount();
    // register() may have started a newer ladder (a failure reported at
    // once); that one owns the timer now.
    if (m_ladderPhase != LadderPhase::idle || m_ladderIndex != index)
        return;
    m_ladderPhase = LadderPhase::awaitingResult;
    startLadderWait(10'000);
}

// Looks at the result ten seconds after an attempt. If the line is not back, the next and longer
// wait begins: after attempt 1 the index goes from 0 to 1 and the wait is 15 seconds.
void SIPRegistration::finishLadderAttempt()
{
    m_ladderPhase = LadderPhase::idle;
    if (m_sip.m_registrationState.is(SIPRegistrationState::Kind::registered)) {
        log(QStringLiteral("Reconexión exitosa"), LogEntry::LogLevel::info);
        return;
    }
    // Index 3 was the fourth and last attempt. The ladder ends here, and a new one starts only
    // with another failure or loss.
    if (m_ladderIndex == 3) {
        log(QStringLiteral("Reconexión fallida tras 4 intentos — reconectar manualmente"), LogEntry::LogLevel::error);
        m_ladderIndex = 0;
        return;
    }
    ++m_ladderIndex;
    m_ladderPhase = LadderPhase::waiting;
    startLadderWait(ladderWaitsSeconds[m_ladderIndex] * 1000);
}

void SIPRegistration::reconnectNow()
{
    if (m_credentialsRefused || !m_sip.m_config || m_sip.m_registrationState.is(SIPRegistrationState::Kind::registered)
        || m_sip.m_registrationState.is(SIPRegistrationState::Kind::registering))
        return;
    // The pending retry is dropped because this attempt takes its place; otherwise both would run.
    cancelReconnect();
    registerAccount();
}

// Does the least that the current state calls for: nothing while a registration is under way, a
// renewal when registered, and a full registration otherwise, unless the credentials were refused.
void SIPRegistration::refreshRegistration(const QString &reason)
{
    m_sip.m_core->wakeCore();
    if (m_sip.m_isDemo) {
        log(QStringLiteral("[DEMO] ") + reason + QStringLiteral(": registro simulado, nada que refrescar"),
            LogEntry::LogLevel::info);
        return;
    }
    if (!m_sip.m_config)
        return;
    if (m_sip.m_registrationState.is(SIPRegistrationState::Kind::registering)) {
        log(reason + QStringLiteral(": registro ya en curso"), LogEntry::LogLevel::info);
        return;
    }
    if (m_sip.m_registrationState.is(SIPRegistrationState::Kind::registered)) {
        if (!m_lin.core)
            return;
        m_lin.core->refreshRegisters();
        log(QStringLiteral("REGISTER refrescado (") + reason + QLatin1Char(')'), LogEntry::LogLevel::sent);
        // The renewal's answer is not awaited, and the state goes on saying registered even if
        // none comes. This later check catches a line that is really down.
        verifyRegistration(reason);
        return;
    }
    if (m_credentialsRefused) {
        log(reason + QStringLiteral(": credenciales rechazadas — esperando a Conectar"), LogEntry::LogLevel::info);
        return;
    }
    log(reason + QStringLiteral(": sin registro válido — reconectando"), LogEntry::LogLevel::warning);
    reconnectNow();
}

void SIPRegistration::verifyRegistration(const QString &reason)
{
    // The conditions are tested when the check fires, not when it is set, since the account may
    // have been unregistered, refused or replaced by a demo in those twelve seconds.
    after(12'000, [this, reason] {
        if (!m_sip.m_config || m_sip.m_isDemo || m_intentionalUnregister || m_credentialsRefused || !m_lin.core)
            return;
        auto account = m_lin.core->getDefaultAccount();
        if (!account)
            return;
        // Asks the account itself, because the published state may be out of date. An attempt in
        // progress counts as good enough.
        const auto state = account->getState();
        if (state == linphone::RegistrationState::Progress || state == linphone::RegistrationState::Ok)
            return;
        log(QStringLiteral("Registro no recuperado tras ") + reason + QStringLiteral(" (estado ")
                + registrationStateName(int(state)) + QStringLiteral(") — re-registrando"),
            LogEntry::LogLevel::warning);
        // Without this correction reconnectNow() would see the old registered state and return.
        m_sip.setRegistrationState(SIPRegistrationState::unregistered());
        reconnectNow();
    });
}

void SIPRegistration::runDeferredRegister()
{
    // While a call is still up the flag stays set, so that a later run of this method can do the
    // registration.
    if (!m_registerDeferred || m_sip.m_activeCall || m_lin.currentCall || m_sip.m_incomingCallPending)
        return;
    m_registerDeferred = false;
    log(QStringLiteral("Llamada terminada — ejecutando el registro aplazado"), LogEntry::LogLevel::info);
    registerAccount();
}
