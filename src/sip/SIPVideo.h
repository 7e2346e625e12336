#pragma once

#include "sip/SIPPart.h"

namespace linphone {
class Call;
class Core;
class Event;
} // namespace linphone

// Video of the call: negotiation, whether remote video really arrives,
// keyframe requests, the camera choice and the surfaces. Part of SIPManager.
class SIPVideo final : private SIPPart {
public:
    explicit SIPVideo(SIPManager &sip);

    void setRemoteVideoWindow(quintptr windowId);
    void setPreviewWindow(quintptr windowId);
    // Hands the surfaces to a core just made.
    void applyWindows();
    void refreshVideoState(const std::shared_ptr<linphone::Call> &call);
    void watchRemoteVideo(const std::shared_ptr<linphone::Call> &call);
    void scheduleKeyframeRequests(const std::shared_ptr<linphone::Call> &call);
    void markRemoteVideoSeen(const std::shared_ptr<linphone::Call> &call, const QString &reason);
    void toggleCamera();
    void applyCameraChoice(bool on, const std::shared_ptr<linphone::Core> &core,
                           const std::shared_ptr<linphone::Call> &call);
    void resetVideoState();

    bool m_usingRealCamera = false;
    bool m_videoNegotiated = false;
    bool m_remoteVideoSeen = false;
    // Which call's video the pending checks and frame reports belong to.
    quint64 m_watch = 0;
    quintptr m_remoteVideoWindow = 0;
    quintptr m_previewWindow = 0;
};
