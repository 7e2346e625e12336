#include "support/SipFarEnd.h"

#include "support/TestNetwork.h"

#include <QFileInfo>

#include <bctoolbox/logging.h>
#include <linphone++/linphone.hh>

namespace {

// The engine under test reads its SIP stack's log, which is the whole
// process's: what this phone's own stack writes is kept out of it, or the
// engine would take this phone's timers and requests for its own.
class OwnStackUnheard {
public:
    // Takes only the message bit out of the mask and leaves the other levels as they were. The
    // destructor puts back the mask found here, so guards may nest: an inner one restores the
    // reduced mask, the outer one the full mask.
    OwnStackUnheard() : m_mask(bctbx_get_log_level_mask("belle-sip"))
    {
        bctbx_set_log_level_mask("belle-sip", static_cast<int>(m_mask & ~unsigned(BCTBX_LOG_MESSAGE)));
    }
    ~OwnStackUnheard() { bctbx_set_log_level_mask("belle-sip", static_cast<int>(m_mask)); }
    OwnStackUnheard(const OwnStackUnheard &) = delete;
    OwnStackUnheard &operator=(const OwnStackUnheard &) = delete;

private:
    const unsigned m_mask;
};

QString stateName(int state)
{
    // The order must follow the values of linphone::Call::State, as the state is the index: 8
    // gives "StreamsRunning". A value outside the 22 names comes out as its number, so 22 gives
    // "22".
    static const char *names[] = {"Idle",       "IncomingReceived", "PushIncomingReceived", "OutgoingInit",
                                  "OutgoingProgress", "OutgoingRinging", "OutgoingEarlyMedia", "Connected",
                                  "StreamsRunning",   "Pausing",         "Paused",            "Resuming",
                                  "Referred",   "Error",            "End",                "PausedByRemote",
                                  "UpdatedByRemote",  "IncomingEarlyMedia", "Updating",       "Released",
                                  "EarlyUpdatedByRemote", "EarlyUpdating"};
    return state >= 0 && state < 22 ? QString::fromLatin1(names[state]) : QString::number(state);
}

} // namespace

// Sets a flag inside the SipFarEnd through a plain pointer, so it must be off the call before that
// object goes; the destructor sees to this.
struct FarEndFrameListener final : public linphone::CallListener {
    bool *decoded = nullptr;
    void onNextVideoFrameDecoded(const std::shared_ptr<linphone::Call> &) override { *decoded = true; }
};

// Passes the core's events to the owner, which it does not keep alive. ~SipFarEnd() therefore
// removes it from the core before ending the calls.
struct FarEndListener final : public linphone::CoreListener {
    SipFarEnd *owner = nullptr;
    void onAccountRegistrationStateChanged(const std::shared_ptr<linphone::Core> &,
                                           const std::shared_ptr<linphone::Account> &,
                                           linphone::RegistrationState state, const std::string &) override
    {
        owner->m_registered = state == linphone::RegistrationState::Ok;
    }
    void onCallStateChanged(const std::shared_ptr<linphone::Core> &, const std::shared_ptr<linphone::Call> &call,
                            linphone::Call::State state, const std::string &) override
    {
        owner->onState(call, int(state));
    }
    void onDtmfReceived(const std::shared_ptr<linphone::Core> &, const std::shared_ptr<linphone::Call> &,
                        int dtmf) override
    {
        // The event brings the digit as a character code: 53 is appended as "5".
        owner->m_dtmf.append(QChar(dtmf));
    }
};

SipFarEnd::SipFarEnd(const QString &user, int registrarPort, QObject *parent)
    : QObject(parent), m_user(user), m_registrarPort(registrarPort)
{
    const OwnStackUnheard unheard;
    // Without the variable only fatal messages are logged, with "debug" everything from message
    // level up; another value leaves the level as it is.
    if (!qEnvironmentVariableIsSet("CORVALTO_SIP_TEST_LOG"))
        linphone::LoggingService::get()->setLogLevel(linphone::LogLevel::Fatal);
    else if (qgetenv("CORVALTO_SIP_TEST_LOG") == "debug")
        linphone::LoggingService::get()->setLogLevel(linphone::LogLevel::Message);
    auto factory = linphone::Factory::get();
    factory->setDataDir((m_dir.path() + QLatin1Char('/')).toStdString());
    factory->setConfigDir((m_dir.path() + QLatin1Char('/')).toStdString());
    // Its own watch of the network takes a machine with only loopback (a
    // test's network of its own) for one without any, and would leave it.
    m_core = factory->createCoreWithConfig(factory->createConfigFromString("[sip]\nauto_net_state_mon=0\n"), nullptr);
    // Sound comes from and goes to files instead of a sound card, so this phone needs no audio
    // device.
    m_core->setUseFiles(true);
    m_core->enableVideoCapture(false);
    m_core->enableVideoDisplay(false);
    // Ports no other test process takes, where the network is shared.
    const int reserved = testnetwork::takePorts(17);
    if (reserved) {
        m_core->setAudioPortRange(reserved + 1, reserved + 8);
        m_core->setVideoPortRange(reserved + 9, reserved + 16);
    } else {
        m_core->setAudioPort(-1);
        m_core->setVideoPort(-1);
    }
    // A phone that stays on the line: on a machine busy with other runs the
    // media threads may fall silent past liblinphone's 30 s, and the far end
    // would hang up a call its test is still checking.
    m_core->setNortpTimeout(600);
    if (auto transports = m_core->getTransports()) {
        // In these settings -1 stands for a random port and 0 turns a transport off, so the phone
        // speaks SIP over UDP only.
        transports->setUdpPort(reserved ? reserved : -1);
        transports->setTcpPort(0);
        transports->setTlsPort(0);
        m_core->setTransports(transports);
    }
    auto listener = std::make_shared<FarEndListener>();
    listener->owner = this;
    m_listener = listener;
    // Added before the core starts, so no event from the start on is missed.
    m_core->addListener(listener);
    m_core->start();
    // Said by hand, because the core's own network watch is turned off above.
    m_core->setNetworkReachable(true);
    m_iterate.setInterval(20);
    connect(&m_iterate, &QTimer::timeout, this, [this] {
        // The guard lasts for one iterate() only. The mask belongs to the whole process, and
        // between two ticks the engine's stack must be able to log.
        const OwnStackUnheard unheardHere;
        m_core->iterate();
    });
    m_iterate.start();
    // The text is put together when the function is called, so it shows the port, registration and
    // call state of that moment.
    m_note = std::make_unique<testnetwork::PortNote>([this] {
        const auto used = m_core->getTransportsUsed();
        return QStringLiteral("far end %1 on SIP port %2 (UDP), registered: %3, call: %4")
            .arg(m_user)
            .arg(used ? used->getUdpPort() : 0)
            .arg(m_registered ? QStringLiteral("yes") : QStringLiteral("no"), state().isEmpty() ? QStringLiteral("none") : state());
    });
}

SipFarEnd::~SipFarEnd()
{
    const OwnStackUnheard unheard;
    // The order matters: with the timer stopped no iterate() comes in between, and with the
    // listener removed the calls ended below no longer report into an object that is being
    // destroyed.
    m_iterate.stop();
    if (m_call && m_frameListener)
        m_call->removeListener(m_frameListener);
    m_call.reset();
    m_core->removeListener(m_listener);
    m_core->terminateAllCalls();
    m_core->stop();
}

bool SipFarEnd::registerAndWait(int ms)
{
    {
        // The guard ends with this block, before the wait. waitFor() needs the event loop for
        // m_registered to change, and the engine under test may log in that time.
        const OwnStackUnheard unheard;
        auto factory = linphone::Factory::get();
        m_core->addAuthInfo(factory->createAuthInfo(m_user.toStdString(), "", "x", "", "", "127.0.0.1"));
        auto params = m_core->createAccountParams();
        params->setIdentityAddress(factory->createAddress("sip:" + m_user.toStdString() + "@127.0.0.1"));
        params->setServerAddress(factory->createAddress("sip:127.0.0.1:" + std::to_string(m_registrarPort)));
        params->enableRegister(true);
        params->setExpires(3600);
        auto account = m_core->createAccount(params);
        m_core->addAccount(account);
        m_core->setDefaultAccount(account);
    }
    return waitFor([this] { return m_registered; }, ms);
}

void SipFarEnd::onState(const std::shared_ptr<linphone::Call> &call, int state)
{
    const auto s = static_cast<linphone::Call::State>(state);
    // A new call in either direction becomes the current one, and its frame flag starts afresh.
    if (s == linphone::Call::State::IncomingReceived || s == linphone::Call::State::OutgoingInit) {
        m_call = call;
        m_videoFrameDecoded = false;
        if (m_video)
            listenForFrames();
    }
    // States of other calls are left out. If a second call comes in during a first, m_call is
    // already the second here, so its "IncomingReceived" is noted, while a later "End" of the
    // first is not.
    if (call == m_call || !m_call)
        m_history << stateName(state);
    if (s == linphone::Call::State::Referred)
        m_referTo << QString::fromStdString(call->getReferTo());
    if (s == linphone::Call::State::IncomingReceived && m_autoAnswer) {
        // Answers from the event loop and not from within the core's callback. The state is
        // checked again, as the caller may have hung up in those 50 ms. The lambda holds the call
        // itself, since m_call may be another by then, and with this as context it does not run
        // after the object is gone.
        QTimer::singleShot(50, this, [this, call] {
            const OwnStackUnheard unheard;
            if (call->getState() == linphone::Call::State::IncomingReceived)
                call->accept();
        });
    }
}

bool SipFarEnd::call(const QString &user)
{
    const OwnStackUnheard unheard;
    auto address = linphone::Factory::get()->createAddress("sip:" + user.toStdString() + "@127.0.0.1");
    auto params = m_core->createCallParams(nullptr);
    params->enableVideo(m_video);
    // True means only that the invitation was started, not that anyone answered. A failed one
    // leaves m_call null.
    m_call = m_core->inviteAddressWithParams(address, params);
    return m_call != nullptr;
}

bool SipFarEnd::answer()
{
    const OwnStackUnheard unheard;
    if (!m_call)
        return false;
    // Made from the waiting call, so they fit what was offered; call() passes null instead, for
    // the defaults of a new call.
    auto params = m_core->createCallParams(m_call);
    params->enableVideo(m_video);
    return m_call->acceptWithParams(params) == 0;
}

bool SipFarEnd::enableVideo()
{
    const OwnStackUnheard unheard;
    if (m_core->getVideoDevicesList().empty())
        return false;
    m_video = true;
    m_core->enableVideoCapture(true);
    m_core->enableVideoDisplay(true);
    // Takes the first device with "StaticImage" in its name, so no real camera is needed; if there
    // is none, the core keeps its own choice.
    for (const std::string &device : m_core->getVideoDevicesList()) {
        if (device.find("StaticImage") != std::string::npos) {
            m_core->setVideoDevice(device);
            break;
        }
    }
    // Without a picture of its own the static camera sends plain black, which
    // a test cannot tell from no video at all; mediastreamer's own picture
    // is not where liblinphone looks for it by default.
    const QString picture = QStringLiteral("/usr/share/mediastreamer2/images/nowebcamCIF.jpg");
    if (QFileInfo::exists(picture))
        m_core->setStaticPicture(picture.toStdString());
    m_core->setNativeVideoWindowId(reinterpret_cast<void *>(-1));
    m_core->setNativePreviewWindowId(reinterpret_cast<void *>(-1));
    // Lets the core offer video and accept it without asking, which also covers the automatic
    // answer, where accept() gets no parameters.
    auto policy = linphone::Factory::get()->createVideoActivationPolicy();
    policy->setAutomaticallyAccept(true);
    policy->setAutomaticallyInitiate(true);
    m_core->setVideoActivationPolicy(policy);
    return true;
}

// Needs a current call. One listener serves all calls, as it is made once and writes to the same
// flag. It is removed before it is added, so repeated calls do not stack it up.
void SipFarEnd::listenForFrames()
{
    if (!m_frameListener) {
        auto listener = std::make_shared<FarEndFrameListener>();
        listener->decoded = &m_videoFrameDecoded;
        m_frameListener = listener;
    }
    m_call->removeListener(m_frameListener);
    m_call->addListener(m_frameListener);
}

void SipFarEnd::watchVideoFrames()
{
    if (!m_call)
        return;
    listenForFrames();
    const OwnStackUnheard unheard;
    // The request covers one frame, the next one decoded. The flag is not cleared here but in
    // onState(), when a new call begins.
    m_call->requestNotifyNextVideoFrameDecoded();
}

QString SipFarEnd::receivedVideoSize() const
{
    const auto params = m_call ? m_call->getCurrentParams() : nullptr;
    const auto definition = params ? params->getReceivedVideoDefinition() : nullptr;
    // A width of 0 means no picture has a size yet, which reads as empty just like no call;
    // otherwise the result looks like "352x288".
    if (!definition || definition->getWidth() == 0)
        return {};
    return QString::number(definition->getWidth()) + QLatin1Char('x') + QString::number(definition->getHeight());
}

QString SipFarEnd::videoDirection() const
{
    static const char *names[] = {"Invalid", "Inactive", "SendOnly", "RecvOnly", "SendRecv"};
    const auto params = m_call ? m_call->getCurrentParams() : nullptr;
    if (!params || !params->videoEnabled())
        return {};
    // linphone::MediaDirection starts at -1 for Invalid, so adding 1 gives the index: SendRecv is
    // 3 and finds entry 4.
    const int d = int(params->getVideoDirection()) + 1;
    return d >= 0 && d < 5 ? QString::fromLatin1(names[d]) : QString::number(d);
}

bool SipFarEnd::decline486()
{
    const OwnStackUnheard unheard;
    // Reason::Busy is sent as SIP 486. Without a call the result is false, as in the methods
    // below.
    return m_call && m_call->decline(linphone::Reason::Busy) == 0;
}

bool SipFarEnd::terminate()
{
    const OwnStackUnheard unheard;
    return m_call && m_call->terminate() == 0;
}

bool SipFarEnd::pause()
{
    const OwnStackUnheard unheard;
    return m_call && m_call->pause() == 0;
}

bool SipFarEnd::resume()
{
    const OwnStackUnheard unheard;
    return m_call && m_call->resume() == 0;
}

QString SipFarEnd::state() const
{
    // Asked from the call itself, not taken from m_history. m_call is kept after the call ends, so
    // this can still read "Released"; it is empty only without a call.
    return m_call ? stateName(int(m_call->getState())) : QString();
}

QString SipFarEnd::remoteUser() const
{
    if (!m_call || !m_call->getRemoteAddress())
        return {};
    return QString::fromStdString(m_call->getRemoteAddress()->getUsername());
}

QString SipFarEnd::remoteDisplayName() const
{
    if (!m_call || !m_call->getRemoteAddress())
        return {};
    return QString::fromStdString(m_call->getRemoteAddress()->getDisplayName());
}

bool SipFarEnd::offeredVideo() const
{
    // Looks at the other side's parameters, not at what was agreed, so it can be read before the
    // call is answered.
    auto remote = m_call ? m_call->getRemoteParams() : nullptr;
    return remote && remote->videoEnabled();
}

int SipFarEnd::callCount() const
{
    // Counts the calls the core holds, including those that are no longer m_call.
    return m_core->getCallsNb();
}
