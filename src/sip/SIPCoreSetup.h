#pragma once

#include "sip/SIPPart.h"

#include <QSize>

#include <memory>

class StackTimerWatch;

// The engine's core: liblinphone's set-up (transports, codecs, media,
// audio), its pacing and the audio controls. Part of SIPManager; the facade
// and the other parts use its members directly.
class SIPCoreSetup final : private SIPPart {
public:
    explicit SIPCoreSetup(SIPManager &sip);
    ~SIPCoreSetup();

    int localSIPPort();
    // A new port, stored for later launches.
    int drawLocalSIPPort();
    // A new port in place of `taken`, logged.
    int redrawLocalSIPPort(int taken);
    // `port`, or while another socket holds it a new one.
    int unheldLocalSIPPort(int port);
    // The UDP and TCP port of the core; false when it gives no transports.
    bool useLocalPort(int port);
    bool listensOn(int port) const;
    void keepPortListening(int port);
    void startCore();
    void selectStaticImageDevice();
    void startIterateTimer();
    void wakeCore();
    void transportsChanged();
    void localAddressesChanged();
    void applyRingMode();
    void setMicGain(float db);
    void setPlaybackGain(float db);
    void setEchoCancellation(bool on);
    void calibrateEchoCanceller();
    bool hasCore() const;
    SIPManager::LibraryTraces libraryTraces() const;
    std::optional<SIPManager::CoreAudio> coreAudio() const;
    std::optional<QSize> preferredVideoSize() const;

    IteratePacer *m_iteratePacer = nullptr;
    // The SIP stack's timers, as its log tells them.
    std::unique_ptr<StackTimerWatch> m_stackTimers;
    std::optional<QString> m_defaultRingPath;
    // The network monitor, not the library's own poll, tells the core when
    // the machine's addresses change; the addresses the core was last told
    // of (none yet: taken as reachable).
    bool m_followsLocalAddresses = false;
    // From the start of liblinphone's echo calibration to its result.
    bool m_libraryCalibrating = false;
    int m_calibrationRuns = 0;
    std::optional<QString> m_coreAddresses;
};

// mediastreamer loads every plugin of its folder. Debian's holds a Qt 5
// video output, which would bring a second Qt (some 8 MB) into this Qt 6
// process and is never used: the video goes to an X11 window. The other
// plugins of `systemDir` are linked into a folder of `dataDir`, returned to be
// loaded instead; nullopt when there is nothing to leave out.
Q_DECL_EXPORT std::optional<QString> mediaPluginsWithoutQt5(const QString &systemDir, const QString &dataDir);
