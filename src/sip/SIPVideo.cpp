/*
 * Tracks the video of the current call and mirrors it into the active call's hasRemoteVideo and
 * isSendingVideo. refreshVideoState reads the negotiated direction and, once remote video may come
 * in, starts watchRemoteVideo and scheduleKeyframeRequests. A decoded frame or enough incoming
 * traffic leads to markRemoteVideoSeen, which refreshes again so that the remote picture is
 * reported. Timers and frame reports carry the m_watch value they started with; resetVideoState
 * raises it, so leftovers of an earlier call drop out.
 */
#include "sip/SIPVideo.h"

#include "sip/SIPManagerPrivate.h"

#include "model/ActivityLogManager.h"
#include "sip/SIPCoreSetup.h"

namespace {

// Hears about the next decoded remote frame; the manager is told on the main
// thread, after the callback has returned.
struct VideoFrameCallbacks final : public linphone::CallListener {
    std::function<void(const std::shared_ptr<linphone::Call> &)> onFrame;
    void onNextVideoFrameDecoded(const std::shared_ptr<linphone::Call> &call) override
    {
        if (onFrame)
            onFrame(call);
    }
};

void *windowHandle(quintptr id)
{
    // -1 tells liblinphone to render nowhere instead of opening a window.
    return id ? reinterpret_cast<void *>(id) : reinterpret_cast<void *>(-1);
}

} // namespace

SIPVideo::SIPVideo(SIPManager &sip) : SIPPart(sip) {}

void SIPVideo::setRemoteVideoWindow(quintptr windowId)
{
    // Kept even without a core, so that applyWindows can hand it over once there is one.
    m_remoteVideoWindow = windowId;
    if (m_lin.core)
        m_lin.core->setNativeVideoWindowId(windowHandle(windowId));
}

void SIPVideo::setPreviewWindow(quintptr windowId)
{
    m_previewWindow = windowId;
    if (m_lin.core)
        m_lin.core->setNativePreviewWindowId(windowHandle(windowId));
}

// Needs m_lin.core to be set: unlike the two setters, it does not check.
void SIPVideo::applyWindows()
{
    // No on-screen surface yet: render nowhere rather than in a window of
    // liblinphone's own.
    m_lin.core->setNativeVideoWindowId(windowHandle(m_remoteVideoWindow));
    m_lin.core->setNativePreviewWindowId(windowHandle(m_previewWindow));
}

void SIPVideo::refreshVideoState(const std::shared_ptr<linphone::Call> &call)
{
    // A null call, or one without video, leaves these three false and so clears the flags of the
    // active call.
    bool negotiated = false;
    bool receiving = false;
    bool sending = false;
    if (const auto params = call ? call->getCurrentParams() : nullptr; params && params->videoEnabled()) {
        const auto direction = params->getVideoDirection();
        // The direction is seen from this side: RecvOnly and SendRecv let remote video in. With
        // SendOnly and the camera on, sending is true while negotiated stays false, so neither the
        // watch nor the keyframe requests start.
        negotiated = direction == linphone::MediaDirection::RecvOnly || direction == linphone::MediaDirection::SendRecv;
        receiving = negotiated && m_remoteVideoSeen;
        // With the camera off the chosen device is a static image, so a sending direction alone
        // does not count as sending the camera.
        sending = m_usingRealCamera
                  && (direction == linphone::MediaDirection::SendOnly || direction == linphone::MediaDirection::SendRecv);
    }
    const bool wasNegotiated = m_videoNegotiated;
    m_videoNegotiated = negotiated;
    const auto &active = m_sip.m_activeCall;
    if (!(active && active->hasRemoteVideo == receiving && active->isSendingVideo == sending)) {
        m_sip.modifyActiveCall([&](ActiveCall &c) {
            c.hasRemoteVideo = receiving;
            c.isSendingVideo = sending;
        });
        log(QStringLiteral("Video state -> receiving: ") + (receiving ? QStringLiteral("true") : QStringLiteral("false"))
                + QStringLiteral(", sending camera: ") + (sending ? QStringLiteral("true") : QStringLiteral("false")),
            LogEntry::LogLevel::info);
    }
    // Only the step from not negotiated to negotiated starts the checks. m_videoNegotiated is
    // already updated, so the nested refresh from markRemoteVideoSeen does not start them twice.
    if (negotiated && !wasNegotiated) {
        watchRemoteVideo(call);
        scheduleKeyframeRequests(call);
    }
}

void SIPVideo::watchRemoteVideo(const std::shared_ptr<linphone::Call> &call)
{
    const quint64 watch = m_watch;
    // The listener stays until resetVideoState drops it; a later negotiation in the same call
    // reuses it and just asks for another frame notice below.
    if (!m_lin.videoFrameDelegate) {
        auto callbacks = std::make_shared<VideoFrameCallbacks>();
        // The manager is held weakly and tested again in the queued call, since it may be
        // destroyed between the two.
        callbacks->onFrame = [self = QPointer<SIPManager>(&m_sip), watch](const std::shared_ptr<linphone::Call> &c) {
            if (!self)
                return;
            QMetaObject::invokeMethod(
                self.data(),
                [self, c, watch] {
                    if (self && self->m_video->m_watch == watch)
                        self->m_video->markRemoteVideoSeen(c, QStringLiteral("primer fotograma"));
                },
                Qt::QueuedConnection);
        };
        call->addListener(callbacks);
        m_lin.videoFrameDelegate = callbacks;
    }
    call->requestNotifyNextVideoFrameDecoded();
    // Second source of evidence, should no frame report arrive. The traffic must exceed 25 kbit/s:
    // 25.0 is not enough, while 26.4 passes and is logged as 26.
    for (const int seconds : {2, 4, 7, 12}) {
        after(seconds * 1000, [this, call, watch] {
            if (m_watch != watch || m_lin.currentCall != call || m_remoteVideoSeen)
                return;
            const auto stats = call->getVideoStats();
            if (!stats)
                return;
            const float bandwidth = stats->getDownloadBandwidth();
            if (bandwidth > 25.0f)
                markRemoteVideoSeen(call, QStringLiteral("tráfico ") + QString::number(static_cast<int>(bandwidth))
                                              + QStringLiteral(" kbit/s"));
        });
    }
}

void SIPVideo::scheduleKeyframeRequests(const std::shared_ptr<linphone::Call> &call)
{
    const quint64 watch = m_watch;
    for (const int seconds : {1, 3, 6}) {
        after(seconds * 1000, [this, call, watch] {
            // Unlike the traffic checks, these go on after the first picture was seen; they stop
            // when the watch, the call or the negotiation is over.
            if (m_watch != watch || m_lin.currentCall != call || !m_videoNegotiated)
                return;
            call->sendVfuRequest();
            log(QStringLiteral("VFU (keyframe) request sent"), LogEntry::LogLevel::info);
        });
    }
}

void SIPVideo::markRemoteVideoSeen(const std::shared_ptr<linphone::Call> &call, const QString &reason)
{
    // The first evidence wins. The flag has to be set before the refresh, which reads it to work
    // out receiving.
    if (m_lin.currentCall != call || m_remoteVideoSeen)
        return;
    m_remoteVideoSeen = true;
    log(QStringLiteral("Vídeo remoto recibido (") + reason + QLatin1Char(')'), LogEntry::LogLevel::info);
    refreshVideoState(call);
}

void SIPVideo::toggleCamera()
{
    m_sip.m_core->wakeCore();
    auto call = m_lin.currentCall;
    auto core = m_lin.core;
    if (!call || !core)
        return;
    // No camera permission prompt on this desktop: the device list is what
    // the user may use.
    applyCameraChoice(!m_usingRealCamera, core, call);
}

void SIPVideo::applyCameraChoice(bool on, const std::shared_ptr<linphone::Core> &core,
                                   const std::shared_ptr<linphone::Call> &call)
{
    for (const std::string &device : core->getVideoDevicesList()) {
        // The loop stops at the first device of the wanted kind, so the order of the core's list
        // decides between several cameras.
        const bool isStatic = qs(device).contains(QStringLiteral("StaticImage"));
        if (on && !isStatic) {
            core->setVideoDevice(device);
            log(QStringLiteral("Camera ON -> ") + qs(device), LogEntry::LogLevel::info);
            break;
        }
        if (!on && isStatic) {
            core->setVideoDevice(device);
            log(QStringLiteral("Camera OFF -> imagen estática"), LogEntry::LogLevel::info);
            break;
        }
    }
    m_usingRealCamera = on;
    // Shown at once, ahead of the other side's answer; the next refreshVideoState works it out
    // anew from the negotiated direction.
    m_sip.modifyActiveCall([on](ActiveCall &c) { c.isSendingVideo = on; });
    // Video is already enabled, so changing the device suffices and no re-INVITE goes out.
    if (const auto current = call->getCurrentParams(); current && current->videoEnabled())
        return;
    auto params = core->createCallParams(call);
    if (!params) {
        log(QStringLiteral("toggleCamera update ERROR: no se pudieron crear los parámetros"), LogEntry::LogLevel::error);
        return;
    }
    params->enableVideo(true);
    params->setVideoDirection(linphone::MediaDirection::SendRecv);
    if (call->update(params) != 0) {
        log(QStringLiteral("toggleCamera update ERROR: liblinphone rechazó el re-INVITE"), LogEntry::LogLevel::error);
        return;
    }
    log(QStringLiteral("Video re-INVITE sent"), LogEntry::LogLevel::info);
}

void SIPVideo::resetVideoState()
{
    // The call stays current until released: its checks and late frames
    // must not bring its video back to life meanwhile.
    ++m_watch;
    m_usingRealCamera = false;
    m_videoNegotiated = false;
    m_remoteVideoSeen = false;
    // Removal needs the pointer, so it comes before the reset. With the pointer empty, the next
    // watchRemoteVideo makes a listener that carries the new m_watch value.
    if (m_lin.videoFrameDelegate && m_lin.currentCall)
        m_lin.currentCall->removeListener(m_lin.videoFrameDelegate);
    m_lin.videoFrameDelegate.reset();
    m_sip.m_core->selectStaticImageDevice();
}
