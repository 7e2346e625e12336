#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace testnetwork {
class PortNote;
}

namespace linphone {
class Core;
class Call;
class CoreListener;
class CallListener;
} // namespace linphone

// A second liblinphone phone, registered on the test registrar, playing the
// other side of the engine's calls. Driven by the same event loop.
class SipFarEnd final : public QObject {
    Q_OBJECT

public:
    SipFarEnd(const QString &user, int registrarPort, QObject *parent = nullptr);
    ~SipFarEnd() override;

    // Registers and waits (turning the event loop) for the answer.
    bool registerAndWait(int ms = 10'000);
    const QString &user() const { return m_user; }

    void setAutoAnswer(bool on) { m_autoAnswer = on; }
    // Sends and shows video (the static picture, rendered nowhere) in the
    // calls it places and answers from now on. False, and nothing changed,
    // when liblinphone finds no video device at all here, not even that
    // picture: such a machine has no video to send.
    [[nodiscard]] bool enableVideo();
    // Whether the current call has decoded a remote frame. Heard from the
    // call's start in calls with video: mediastreamer's VP8 decoder reports
    // its first frame only (it lacks the method that asks for the next), and
    // a busy machine may decode that one before a test starts to watch.
    // watchVideoFrames also asks for the next frame, for decoders that can.
    void watchVideoFrames();
    bool videoFrameDecoded() const { return m_videoFrameDecoded; }
    // The current call's negotiated video direction ("SendRecv", ...), or ""
    // without video.
    QString videoDirection() const;
    // "WxH" of the video the far end receives, or "" before any.
    QString receivedVideoSize() const;
    // Places a call to `user`@127.0.0.1.
    bool call(const QString &user);
    bool answer();
    bool decline486();
    bool terminate();
    bool pause();
    bool resume();

    // The newest call's state name ("StreamsRunning", "End", ...), or "".
    QString state() const;
    // Every state name the calls went through, in order.
    const QStringList &history() const { return m_history; }
    QString remoteUser() const;
    QString remoteDisplayName() const;
    bool offeredVideo() const;
    // DTMF digits received, in order.
    const QString &dtmf() const { return m_dtmf; }
    // Refer-To of each REFER this phone received.
    const QStringList &referTo() const { return m_referTo; }
    int callCount() const;

    // Turns the event loop until `predicate` holds or `ms` pass.
    template<typename P> static bool waitFor(P &&predicate, int ms);

private:
    friend struct FarEndListener;
    void onState(const std::shared_ptr<linphone::Call> &call, int state);
    void listenForFrames();

    QString m_user;
    int m_registrarPort = 0;
    QTemporaryDir m_dir;
    std::shared_ptr<linphone::Core> m_core;
    std::shared_ptr<linphone::CoreListener> m_listener;
    std::shared_ptr<linphone::Call> m_call;
    QTimer m_iterate;
    bool m_autoAnswer = false;
    bool m_video = false;
    bool m_videoFrameDecoded = false;
    std::shared_ptr<linphone::CallListener> m_frameListener;
    bool m_registered = false;
    QStringList m_history;
    QString m_dtmf;
    QStringList m_referTo;
    std::unique_ptr<testnetwork::PortNote> m_note;
};

#include <QCoreApplication>
#include <QDeadlineTimer>

template<typename P> bool SipFarEnd::waitFor(P &&predicate, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!predicate()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QCoreApplication::sendPostedEvents();
    }
    return true;
}
