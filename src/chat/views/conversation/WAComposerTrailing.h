#pragma once

#include <QPointer>
#include <QWidget>

class CircleIconButton;
class QVariantAnimation;
class WAVoiceButton;

namespace ui {
class ScaleFadeEffect;
}

// The composer row's last place: the send button while there is text to
// send, else the voice button, or nothing (a locked recording). When the
// text turns sendable or stops being, the change eases in and out over
// 0.15 s: the place takes the width of the button coming in (the editor
// beside it follows), the send button grows from or shrinks to its centre
// and the voice button fades.
class WAComposerTrailing final : public QWidget {
    Q_OBJECT

public:
    static constexpr int transitionMs = 150;

    WAComposerTrailing(CircleIconButton *send, WAVoiceButton *voice, QWidget *parent);

    // `voice`: whether the voice button stands here while the send button
    // does not. `animated`: the change is the text turning sendable or not.
    void setState(bool sending, bool voice, bool animated);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Shows both buttons as far as the change has come.
    void apply();
    void place();

    CircleIconButton *m_send;
    WAVoiceButton *m_voice;
    bool m_sending = false;
    bool m_voiceStands = false;
    // 0: the voice button (or nothing) … 1: the send button.
    qreal m_progress = 0;
    QVariantAnimation *m_transition;
    QPointer<ui::ScaleFadeEffect> m_sendLook;
    QPointer<ui::ScaleFadeEffect> m_voiceLook;
};
