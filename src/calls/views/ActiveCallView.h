#pragma once

#include "platform/Clock.h"
#include "ui/views/TransferCallView.h"

#include <QDialog>
#include <QPointer>
#include <QWidget>

#include <optional>

class CallPanelButton;
class CallerNames;
class OperatorService;
class QLabel;
class QStackedWidget;
class SIPManager;
class VideoSurface;
struct ActiveCall;

// The dark in-call panel: who is on the line, a badge for active or held,
// the state and the running duration, the video when the far end sends it,
// and the call's controls (mute, keypad, hold, transfer, camera, hang-up).
// It owns no call logic: each control calls one engine operation, and what
// it shows is read from the engine's published call on every change.
class ActiveCallView final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kPanelSize{340, 520};

    ActiveCallView(SIPManager &sip, OperatorService &operators, CallerNames &names, Clock &clock,
                   QWidget *parent = nullptr);
    ~ActiveCallView() override;

    // What the panel shows, from the engine's call (none: no call).
    static QString displayName(const CallerNames &names, const std::optional<ActiveCall> &call);
    static bool isNamed(const std::optional<ActiveCall> &call, const QString &displayName);
    static QString initials(const QString &displayName);
    static QString directionIcon(const std::optional<ActiveCall> &call);
    static QString statusText(const std::optional<ActiveCall> &call);
    static QString formattedDuration(double seconds);

    double elapsedTime() const { return m_elapsed; }
    bool showsDTMFPad() const;
    bool showsTransfer() const { return m_sheet != nullptr; }
    QDialog *transferSheet() const { return m_sheet; }
    TransferCallView *transferView() const { return m_transfer; }

    void openDTMFPad();
    void closeDTMFPad();
    void openTransfer();
    void closeTransfer();

    // For tests and screenshots.
    QLabel *nameLabel() const { return m_name; }
    QLabel *numberLabel() const { return m_number; }
    QLabel *badgeLabel() const { return m_badgeText; }
    QLabel *statusLabel() const { return m_status; }
    QLabel *durationLabel() const { return m_duration; }
    QWidget *videoArea() const { return m_videoArea; }
    VideoSurface *remoteSurface() const { return m_remote; }
    VideoSurface *previewSurface() const { return m_preview; }
    CallPanelButton *control(const QString &name) const;
    CallPanelButton *dtmfKey(const QString &key) const;
    CallPanelButton *hangupButton() const { return m_hangup; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QWidget *buildGrid();
    QWidget *buildDTMFPad();
    void refresh();
    void tick();
    void startTimer();
    void stopTimer();

    SIPManager &m_sip;
    OperatorService &m_operators;
    CallerNames &m_names;
    Clock &m_clock;
    double m_elapsed = 0;
    TimerHandle m_timer;
    bool m_timerRunning = false;

    QWidget *m_badgeDot = nullptr;
    QLabel *m_badgeText = nullptr;
    QWidget *m_avatar = nullptr;
    QLabel *m_name = nullptr;
    QLabel *m_number = nullptr;
    QWidget *m_videoArea = nullptr;
    VideoSurface *m_remote = nullptr;
    VideoSurface *m_preview = nullptr;
    QLabel *m_status = nullptr;
    QLabel *m_duration = nullptr;
    QStackedWidget *m_controls = nullptr;
    CallPanelButton *m_hangup = nullptr;
    QPointer<QDialog> m_sheet;
    QPointer<TransferCallView> m_transfer;
};
