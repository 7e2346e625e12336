/*
 * Holds the SIP line's state for the application and passes requests to an engine that is created
 * on demand. Requests that need the library go through ensureEngine, which loads the module once
 * and remembers a failed load; others act only if an engine already runs, or are answered here for
 * a demo or an unlinked line. Results come back through setters that store a value and signal only
 * when it differs. Network and wake events are delayed on the clock and end in
 * refreshRegistration, while lamp numbers given early wait until ensureEngine hands them to the
 * new engine.
 */
#include "sip/SIPManager.h"

#include "model/ActivityLogManager.h"
#include "model/PhoneNumber.h"
#include "platform/NetworkMonitor.h"
#include "platform/RuntimeModule.h"
#include "platform/SleepMonitor.h"
#include "session/KeychainManager.h"
#include "sip/CallManager.h"
#include "sip/SIPEngine.h"
#include "sip/SilentRingManager.h"

#include <QHash>
#include <QLibrary>
#include <QStandardPaths>

#include <cmath>

// Only the library's enumerations (a header, nothing to link).
#include <linphone++/enums.hh>
#include <utility>

// The facade: the published state and the API the rest of the application
// knows. The work is done by the engine (SIPEngine), which lives in a module
// of its own and is loaded the first time it is needed: a demo or unlinked
// start never loads liblinphone unless a call is placed.

namespace {

const QString kNoSoundDevices =
    QStringLiteral("Este equipo no tiene micrófono o altavoz: la llamada sigue, pero no se oirá");

const QString moduleFileName = QStringLiteral("libcorvalto-sip.so");

// A configured path is the sole candidate, so a wrong one fails instead of falling back to the
// usual places. With none configured, the search covers the file name and the path compiled in by
// the build.
QStringList moduleCandidates(const QString &configured)
{
    if (!configured.isEmpty())
        return {configured};
    return runtime_module::candidates(moduleFileName, QStringLiteral(CORVALTO_SIP_MODULE_BUILD_PATH));
}

// The module's factory, or why there is none.
struct LoadedModule {
    CreateSIPEngine create = nullptr;
    QString error;
};

// Exactly one outcome is filled in: a factory, or a text saying why there is none. The pointer is
// called after the local library object is gone, so the module has to stay loaded beyond this
// function.
LoadedModule loadModule(const QStringList &candidates)
{
    LoadedModule result;
    const auto library = runtime_module::load(candidates);
    if (!library.library) {
        result.error = library.error;
        return result;
    }
    // The symbol is looked up by name only and the cast checks nothing, so the module and this
    // program must be built with the same CreateSIPEngine signature and the same SIPEngine
    // interface.
    result.create = reinterpret_cast<CreateSIPEngine>(library.library->resolve(createSIPEngineSymbol));
    // The file loaded but does not export the factory, so the error names that file; with several
    // candidates this tells which one was picked.
    if (!result.create)
        result.error = library.library->fileName() + QStringLiteral(": no es un módulo del motor SIP");
    return result;
}

} // namespace

// Wires up the ring mode and the two optional monitors, without loading the engine. Either monitor
// may be null, and the line then simply gets no events from it.
SIPManager::SIPManager(ActivityLogManager &activityLog, KeychainManager &keychain, SilentRingManager &silentRing,
                       NetworkMonitor *networkMonitor, SleepMonitor *sleepMonitor, Options options, QObject *parent)
    : QObject(parent), m_log(activityLog), m_keychain(keychain), m_silentRing(silentRing),
      m_networkMonitor(networkMonitor), m_sleepMonitor(sleepMonitor), m_options(std::move(options))
{
    // The clock is the one option that must be given: the network delay and after() use it without
    // a null check.
    Q_ASSERT(m_options.clock);
    m_clock = m_options.clock;
    // The closure is held by the silent ring manager, which is only referenced here and has its
    // own lifetime. The QPointer turns a late call into nothing instead of a call on a destroyed
    // facade.
    m_silentRing.setRingModeApplier([self = QPointer<SIPManager>(this)] {
        if (self)
            self->applyRingMode();
    });

    log(QStringLiteral("SIPManager inicializado"), LogEntry::LogLevel::info, QStringLiteral("APP"));

    if (m_networkMonitor) {
        // Taking the monitor as a child hands its lifetime to this object. The connections come
        // before start(), so a state reported while starting is not lost.
        m_networkMonitor->setParent(this);
        connect(m_networkMonitor, &NetworkMonitor::pathUpdated, this, &SIPManager::handleNetworkPath);
        connect(m_networkMonitor, &NetworkMonitor::localAddressesUpdated, this, &SIPManager::handleLocalAddresses);
        m_networkMonitor->start();
        m_monitorWatchesLocalAddresses = m_networkMonitor->watchesLocalAddresses();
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
    // The applier goes first, so a ring mode change cannot reach an engine that is being torn
    // down.
    m_silentRing.setRingModeApplier({});
    // The engine holds a reference to this facade and may write to it while closing. Destroying it
    // in the destructor's body means the facade's members still exist at that moment, whatever
    // order they are declared in.
    m_engine.reset();
}

void SIPManager::setCallManager(CallManager *callManager)
{
    // The link is made in both directions; passing null only clears this side.
    m_callManager = callManager;
    if (callManager)
        callManager->setSIPManager(this);
}

// Gives true when m_engine can be used. Callers must check the result before dereferencing it,
// since a failed load leaves the pointer null.
bool SIPManager::ensureEngine()
{
    if (m_engine)
        return true;
    // One failed module load is final for this object: later requests return at once, without
    // searching the disk or logging the same error again.
    if (m_engineUnavailable)
        return false;
    if (m_options.engineFactory) {
        m_engine = m_options.engineFactory(*this);
    } else {
        const LoadedModule module = loadModule(moduleCandidates(m_options.engineModule));
        if (!module.create) {
            // Set before the state is published, because a slot reacting to the failure may call
            // back into a method that needs the engine; it then gets false instead of starting a
            // second load.
            m_engineUnavailable = true;
            log(QStringLiteral("No se pudo cargar el motor SIP: ") + module.error, LogEntry::LogLevel::error);
            setRegistrationState(SIPRegistrationState::failed(
                QStringLiteral("Motor SIP no disponible: no se pudo cargar el módulo de llamadas")));
            return false;
        }
        // While the factory runs m_engine is still null, so an engine's constructor must not call
        // facade methods that go through ensureEngine: they would begin creating another engine.
        m_engine.reset(module.create(*this));
    }
    // Numbers set before the engine existed are handed over now. The exchange empties the waiting
    // list before the call, and from here on blfNumbers() answers from the engine.
    if (!m_pendingBLFNumbers.isEmpty())
        m_engine->setBLFNumbers(std::exchange(m_pendingBLFNumbers, {}));
    return true;
}

// ---------------------------------------------------------------- plain state

const QHash<QString, QDateTime> &SIPManager::blfStateChangedAt() const
{
    // Static because the method returns a reference, which must stay valid after the call when
    // there is no engine to own the data.
    static const QHash<QString, QDateTime> none;
    return m_engine ? m_engine->blfStateChangedAt() : none;
}

const QStringList &SIPManager::blfNumbers() const
{
    // The result refers to whichever list is current. Do not keep the reference across the
    // engine's start: ensureEngine empties the waiting list, so a held one would turn empty.
    return m_engine ? m_engine->blfNumbers() : m_pendingBLFNumbers;
}

const std::optional<SIPManager::EndedCall> &SIPManager::lastEndedCall() const
{
    static const std::optional<EndedCall> none;
    return m_engine ? m_engine->lastEndedCall() : none;
}

const IteratePacer *SIPManager::iteratePacer() const
{
    return m_engine ? m_engine->iteratePacer() : nullptr;
}

bool SIPManager::registerDeferred() const
{
    return m_engine && m_engine->registerDeferred();
}

bool SIPManager::hasCore() const
{
    return m_engine && m_engine->hasCore();
}

SIPManager::LibraryTraces SIPManager::libraryTraces() const
{
    return m_engine ? m_engine->libraryTraces() : LibraryTraces{};
}

std::optional<SIPManager::CoreAudio> SIPManager::coreAudio() const
{
    return m_engine ? m_engine->coreAudio() : std::nullopt;
}

std::optional<QSize> SIPManager::preferredVideoSize() const
{
    return m_engine ? m_engine->preferredVideoSize() : std::nullopt;
}

// ---------------------------------------------------------------- without the engine
// What a demo or unlinked start asks of the line is answered here, the same
// way the engine would, so the module is not loaded for it.

bool SIPManager::restoreFromKeychain()
{
    // Checks for the three entries an account cannot do without before paying for the module load;
    // port and transport are not asked for. With an engine already running the check is skipped
    // and the engine decides.
    if (!m_engine) {
        const bool complete = m_keychain.get(KeychainManager::Key::sipUsername)
                              && m_keychain.get(KeychainManager::Key::sipPassword)
                              && m_keychain.get(KeychainManager::Key::sipDomain);
        if (!complete) {
            m_userDisconnected = false;
            log(QStringLiteral("Sin credenciales en Keychain"), LogEntry::LogLevel::warning);
            return false;
        }
    }
    // Stored credentials are not enough if the module cannot be loaded. That also counts as not
    // restored, and ensureEngine has already published the failure.
    if (!ensureEngine()) {
        m_userDisconnected = false;
        return false;
    }
    return m_engine->restoreFromKeychain();
}

void SIPManager::activateDemoRegistration()
{
    if (m_engine)
        return m_engine->activateDemoRegistration();
    // Set before the registered state is published, so a slot that asks isDemo() during the signal
    // gets the right answer.
    m_isDemo = true;
    setRegistrationState(SIPRegistrationState::registered());
    log(QStringLiteral("[DEMO] Modo demo activo — registro SIP simulado"), LogEntry::LogLevel::received);
}

void SIPManager::unregister()
{
    if (m_engine)
        return m_engine->unregister();
    // Leaving the demo takes effect at once, and clears the call state too, as no engine is there
    // to end a simulated call.
    if (m_isDemo) {
        m_isDemo = false;
        setRegistrationState(SIPRegistrationState::unregistered());
        setActiveCall(std::nullopt);
        setIncomingCallPending(false);
        log(QStringLiteral("[DEMO] Modo demo desactivado"), LogEntry::LogLevel::info);
        return;
    }
    log(QStringLiteral("Desregistrando..."), LogEntry::LogLevel::sent);
    // Outside the demo the unregistered state is published a second later. An engine created in
    // that second makes the callback return, so it cannot overwrite a state the engine has
    // published.
    after(1000, [this] {
        // A registration asked for since then owns the line.
        if (m_engine)
            return;
        setRegistrationState(SIPRegistrationState::unregistered());
        log(QStringLiteral("Desregistrado"), LogEntry::LogLevel::info);
    });
}

void SIPManager::forgetAccount()
{
    // Done on both paths, with or without an engine: a refresh still waiting from a network change
    // must not run for an account that has been forgotten.
    m_networkChange.cancel();
    if (m_engine)
        return m_engine->forgetAccount();
    // Without the engine there is no call, subscription or library data.
    unregister();
    // On a line that is not in demo mode, unregister() has only scheduled its change by now, so
    // the account is already gone when the unregistered state is published a second later.
    m_config.reset();
    m_provisionedConfig.reset();
    m_userDisconnected = false;
    setLastCallError(std::nullopt);
    log(QStringLiteral("Cuenta SIP olvidada (dispositivo desvinculado)"), LogEntry::LogLevel::info);
}

bool SIPManager::needsRegistration(const SIPAccountConfig &config) const
{
    // Without the engine nothing has been provisioned or registered yet.
    return m_engine ? m_engine->needsRegistration(config) : true;
}

void SIPManager::registerAccount()
{
    // A demo registers again by publishing the state alone; going on to ensureEngine would load
    // the library for it.
    if (!m_engine && m_isDemo) {
        setRegistrationState(SIPRegistrationState::registered());
        return;
    }
    if (ensureEngine())
        m_engine->registerAccount();
}

// Uses an engine that exists but never creates one, so a network change or a wake from sleep
// cannot be what loads the module. With neither engine nor demo it does nothing.
void SIPManager::refreshRegistration(const QString &reason)
{
    if (m_engine)
        return m_engine->refreshRegistration(reason);
    // No engine: no account, so only the demo has something to say.
    if (m_isDemo)
        log(QStringLiteral("[DEMO] ") + reason + QStringLiteral(": registro simulado, nada que refrescar"),
            LogEntry::LogLevel::info);
}

// The line's reactions to the network and to sleep need no library: they
// end in refreshRegistration, which the engine (or the demo) answers.
void SIPManager::handleNetworkPath(bool satisfied, const QString &signature)
{
    // Told on every report, even a loss or an unchanged signature, since the engine's sockets are
    // its own concern and the rules below only decide about refreshing the registration.
    if (m_engine)
        m_engine->transportsChanged();
    if (!satisfied) {
        if (m_lastNetworkSatisfied)
            log(QStringLiteral("Red perdida"), LogEntry::LogLevel::warning);
        // A refresh with no network would be pointless, so a waiting one is dropped; the recovery
        // schedules its own. The last signature is kept through the loss.
        m_networkChange.cancel();
        m_lastNetworkSatisfied = false;
        return;
    }
    const std::optional<QString> previous = m_lastPathSignature;
    m_lastPathSignature = signature;
    QString reason;
    // Recovery is tested first, so losing network A and getting A back gives "red recuperada"
    // although the signature is the same. Going straight from A to B gives "cambio de red", and a
    // repeated A gives no reason and leaves a waiting refresh alone.
    if (!m_lastNetworkSatisfied)
        reason = QStringLiteral("red recuperada");
    else if (previous && *previous != signature)
        reason = QStringLiteral("cambio de red");
    if (!reason.isEmpty()) {
        log(QStringLiteral("Red: ") + reason + QStringLiteral(" — se refrescará el registro SIP"),
            LogEntry::LogLevel::warning);
        m_networkChangeReason = reason;
        // Restarts the 2000 ms wait, so a burst of changes ends in one refresh: changes at 0 ms
        // and 1500 ms refresh once, at 3500 ms. The callback reads the reason when it fires and so
        // reports the latest one.
        m_networkChange.cancel();
        m_networkChange = m_clock->after(std::chrono::milliseconds(2000), this,
                                         [this] { refreshRegistration(m_networkChangeReason); });
    }
    m_lastNetworkSatisfied = true;
}

void SIPManager::handleLocalAddresses(const QString &addresses)
{
    // Stored before the engine is told, because the engine reads the value from here. It is kept
    // without an engine too, ready for one created later.
    m_localAddresses = addresses;
    if (m_engine)
        m_engine->localAddressesChanged();
}

void SIPManager::onWillSleep()
{
    log(QStringLiteral("El equipo entra en reposo — el registro SIP se mantiene"), LogEntry::LogLevel::info);
}

void SIPManager::onDidWake()
{
    log(QStringLiteral("El equipo ha despertado — refrescando registro SIP"), LogEntry::LogLevel::info);
    // This wait is separate from m_networkChange, so a wake that also brings a network change can
    // lead to two refreshes.
    after(3000, [this] { refreshRegistration(QStringLiteral("despertar del reposo")); });
}

void SIPManager::applyRingMode()
{
    // A core that does not exist yet takes the mode when it starts.
    if (m_engine)
        m_engine->applyRingMode();
}

// ---------------------------------------------------------------- the engine's work

int SIPManager::localSIPPort()
{
    // Zero stands for no port, when the engine could not be loaded.
    return ensureEngine() ? m_engine->localSIPPort() : 0;
}

void SIPManager::setMicGain(float db)
{
    // This and the similar forwards below load the engine on first use. If that fails the request
    // is dropped quietly, as ensureEngine has already logged and published the reason.
    if (ensureEngine())
        m_engine->setMicGain(db);
}

void SIPManager::setPlaybackGain(float db)
{
    if (ensureEngine())
        m_engine->setPlaybackGain(db);
}

void SIPManager::setEchoCancellation(bool on)
{
    if (ensureEngine())
        m_engine->setEchoCancellation(on);
}

void SIPManager::calibrateEchoCanceller()
{
    if (ensureEngine())
        m_engine->calibrateEchoCanceller();
}

void SIPManager::setTransportOverride(std::optional<SIPTransport> transport)
{
    if (ensureEngine())
        m_engine->setTransportOverride(transport);
}

void SIPManager::configure(const SIPAccountConfig &config)
{
    // Runs until it has to wait for the store and then returns, so the engine is configured
    // without waiting for the save. It also comes before ensureEngine, so the credentials are
    // stored even if the module cannot be loaded.
    saveCredentials(config);
    if (ensureEngine())
        m_engine->configure(config);
}

// The account is used at once whatever the store answers; a refusal leaves
// the former entries (the next start would use them), so the user hears of it.
QCoro::Task<> SIPManager::saveCredentials(SIPAccountConfig config)
{
    using Key = KeychainManager::Key;
    QList<KeychainManager::Change> changes;
    const auto change = [&](Key key, const QString &value) {
        // Only values that differ from the stored ones are written, so configuring the same
        // account again does not touch the store.
        if (m_keychain.peek(key) != value)
            changes.append({key, value});
    };
    change(Key::sipUsername, config.username);
    change(Key::sipPassword, config.password);
    change(Key::sipDomain, config.domain);
    change(Key::sipPort, QString::number(config.port));
    change(Key::sipTransport, rawText(config.transport));
    if (changes.isEmpty())
        co_return;
    // Numbers this save so that, after the wait, an older one can see that a newer one has begun.
    const quint64 save = ++m_credentialsSave;
    QPointer<SIPManager> self(this);
    auto pending = m_keychain.applyAsync(std::move(changes));
    const SecretResult<void> saved = co_await pending;
    // The facade may have been destroyed during the wait, so self is tested before any member is
    // read. An outdated save stays silent too: if save 1 fails after save 2 has started, only the
    // result of save 2 is reported.
    if (!self || save != m_credentialsSave || saved)
        co_return;
    log(QStringLiteral("No se pudieron guardar las credenciales SIP en el llavero: ") + saved.error().description(),
        LogEntry::LogLevel::error);
    Q_EMIT lineErrorNoticeRequested(
        QStringLiteral("No se pudieron guardar las credenciales SIP en el llavero del sistema: desbloquéalo y vuelve a intentarlo"));
}

void SIPManager::scheduleReconnect()
{
    if (ensureEngine())
        m_engine->scheduleReconnect();
}

void SIPManager::reconnectNow()
{
    if (ensureEngine())
        m_engine->reconnectNow();
}

void SIPManager::makeCall(const QString &to, const std::optional<QString> &name)
{
    // Unlike the other forwards, this one also sets a call error, so the person who dialled gets
    // an answer at the dial pad and not just a failed registration.
    if (!ensureEngine()) {
        setLastCallError(QStringLiteral("Motor SIP no disponible"));
        return;
    }
    // The demo's calls make no sound; a real one without a microphone or a
    // speaker would connect in silence.
    if (!isDemo() && m_options.soundDevices && !m_options.soundDevices())
        Q_EMIT lineErrorNoticeRequested(kNoSoundDevices);
    m_engine->makeCall(to, name);
}

void SIPManager::answerCall()
{
    if (ensureEngine())
        m_engine->answerCall();
}

void SIPManager::rejectCall(bool busy)
{
    if (ensureEngine())
        m_engine->rejectCall(busy);
}

void SIPManager::hangupCall()
{
    if (ensureEngine())
        m_engine->hangupCall();
}

void SIPManager::setMuted(bool muted)
{
    if (ensureEngine())
        m_engine->setMuted(muted);
}

void SIPManager::setHeld(bool held)
{
    if (ensureEngine())
        m_engine->setHeld(held);
}

void SIPManager::sendDTMF(const QString &key)
{
    if (ensureEngine())
        m_engine->sendDTMF(key);
}

void SIPManager::toggleCamera()
{
    if (ensureEngine())
        m_engine->toggleCamera();
}

void SIPManager::setRemoteVideoWindow(quintptr windowId)
{
    if (ensureEngine())
        m_engine->setRemoteVideoWindow(windowId);
}

void SIPManager::setPreviewWindow(quintptr windowId)
{
    if (ensureEngine())
        m_engine->setPreviewWindow(windowId);
}

void SIPManager::blindTransfer(const QString &to)
{
    if (ensureEngine())
        m_engine->blindTransfer(to);
}

void SIPManager::startAttendedTransfer(const QString &to)
{
    if (ensureEngine())
        m_engine->startAttendedTransfer(to);
}

bool SIPManager::completeAttendedTransfer()
{
    return ensureEngine() && m_engine->completeAttendedTransfer();
}

void SIPManager::cancelAttendedTransfer()
{
    if (ensureEngine())
        m_engine->cancelAttendedTransfer();
}

// The lamps are watched once the engine runs: the panel's numbers alone are
// no reason to load it (demo mode, a line not yet restored).
void SIPManager::setBLFNumbers(const QStringList &numbers)
{
    if (!m_engine) {
        // The new list replaces the waiting one, so if it is set several times before the engine
        // starts, only the last list is handed over.
        m_pendingBLFNumbers = numbers;
        return;
    }
    m_engine->setBLFNumbers(numbers);
}

void SIPManager::markBLFFree(const QString &number)
{
    if (m_engine)
        m_engine->markBLFFree(number);
}

SIPManager::DialogInfo SIPManager::parseDialogInfo(const QString &body)
{
    // The leading :: picks the free function; without it the name would find this member and call
    // itself without end.
    return ::parseDialogInfo(body);
}

void SIPManager::applyBLFNotify(const QString &number, const QString &body)
{
    if (ensureEngine())
        m_engine->applyBLFNotify(number, body);
}

// ---------------------------------------------------------------- rules
// Pure rules the engine's parts use too; here so they are part of the
// program the module is loaded into.

QString SIPManager::defaultDataDir()
{
    // GenericDataLocation adds no application name of its own, hence the explicit folders: by
    // default on Linux this gives ~/.local/share/Corvalto/linphone.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Corvalto/linphone");
}

std::optional<QString> SIPManager::sanitizeDialString(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return PhoneNumber::sipDialString(*text);
}

QString SIPManager::callErrorText(int reason, const QString &message)
{
    using R = linphone::Reason;
    // The reason is a linphone::Reason carried as an int, so it must come from that enumeration.
    // Values without a text of their own fall through to the general message, which includes the
    // library's text if there is one: "Gone" gives "Error en la llamada (Gone)".
    switch (static_cast<R>(reason)) {
    case R::NoResponse:
    case R::NotAnswered:
        return QStringLiteral("Sin respuesta");
    case R::Forbidden:
        return QStringLiteral("Llamada no permitida");
    case R::Declined:
        return QStringLiteral("Llamada rechazada");
    case R::NotFound:
        return QStringLiteral("Número no encontrado");
    case R::Busy:
        return QStringLiteral("Ocupado");
    case R::UnsupportedContent:
    case R::NotAcceptable:
        return QStringLiteral("Formato de audio no compatible");
    case R::IOError:
        return QStringLiteral("Error de red");
    case R::DoNotDisturb:
        return QStringLiteral("No molestar");
    case R::Unauthorized:
        return QStringLiteral("No autorizado");
    case R::TemporarilyUnavailable:
        return QStringLiteral("No disponible");
    case R::AddressIncomplete:
        return QStringLiteral("Número incompleto");
    case R::ServerTimeout:
        return QStringLiteral("La centralita no responde");
    default:
        break;
    }
    return message.isEmpty() ? QStringLiteral("Error en la llamada")
                             : QStringLiteral("Error en la llamada (") + message + QLatin1Char(')');
}

QString SIPManager::registrationFailureText(const QString &message)
{
    return message.isEmpty() ? QStringLiteral("Fallo de registro") : message;
}

// Reduces a number's dialogs, id to state, to one lamp. Ringing wins over busy, busy over unknown,
// and unknown over free; no dialogs at all, or only states not named here such as "terminated",
// give free.
BLFState SIPManager::blfState(const QHash<QString, QString> &dialogs)
{
    bool busy = false;
    bool dummyConfirmed = false;
    for (auto it = dialogs.cbegin(); it != dialogs.cend(); ++it) {
        const bool dummy = it.key().toLower() == QStringLiteral("dummy");
        const QString &state = it.value();
        // An entry with the id "dummy", in any case, never makes the lamp ring or show busy; only
        // its confirmed state is remembered.
        if (dummy) {
            dummyConfirmed = dummyConfirmed || state == QStringLiteral("confirmed");
            continue;
        }
        // Returning at once is right because nothing outranks ringing: with one dialog confirmed
        // and another early the lamp rings, whichever the hash visits first.
        if (state == QStringLiteral("early") || state == QStringLiteral("proceeding"))
            return BLFState::ringing;
        busy = busy || state == QStringLiteral("confirmed") || state == QStringLiteral("trying");
    }
    if (busy)
        return BLFState::busy;
    // Reached only when no real dialog is active: a confirmed dummy alone gives unknown, but next
    // to a real confirmed dialog the lamp is already busy.
    if (dummyConfirmed)
        return BLFState::unknown;
    return BLFState::free;
}

// ---------------------------------------------------------------- published

void SIPManager::setRegistrationState(const SIPRegistrationState &state)
{
    // An equal value ends here without a signal, so callers may publish freely. The setters below
    // follow the same rule.
    if (state == m_registrationState)
        return;
    m_registrationState = state;
    Q_EMIT registrationStateChanged(state);
}

void SIPManager::setActiveCall(const std::optional<ActiveCall> &call)
{
    if (call == m_activeCall)
        return;
    // Stored before the signal, which carries no value: slots have to read the call back and must
    // find the new one.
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
    // A number not yet in the map is stored and signalled whatever its state, so a first free for
    // 201 is announced and a second one is not. Comparing with value() alone would confuse a
    // missing lamp with one in the default state.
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
    // The handle is not kept, so work scheduled here cannot be cancelled; a callback that may be
    // overtaken has to check the state itself, as the one in unregister() does.
    m_clock->after(std::chrono::milliseconds(nominalMs), this, std::move(work));
}
