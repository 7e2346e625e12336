#pragma once

#include <QPointer>
#include <QWidget>

class SIPManager;

// A black child window of its own (a native X window) that the SIP engine
// draws video into: the far end's picture or the local camera's preview. It
// hands its window id to the engine when it is shown and takes it back when
// it is hidden or destroyed, so the engine never holds the id of a window
// that is gone. It draws nothing itself and applies no transform.
class VideoSurface final : public QWidget {
    Q_OBJECT

public:
    enum class Kind { remote, preview };

    VideoSurface(SIPManager &sip, Kind kind, QWidget *parent = nullptr);
    ~VideoSurface() override;

    Kind kind() const { return m_kind; }
    // The window id the engine holds from this surface, 0 when none.
    quintptr registeredId() const { return m_registered; }

    QPaintEngine *paintEngine() const override { return nullptr; }

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *) override {}

private:
    void attach();
    void detach();

    QPointer<SIPManager> m_sip;
    Kind m_kind;
    quintptr m_registered = 0;
};
