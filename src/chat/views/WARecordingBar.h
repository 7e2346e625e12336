#pragma once

#include "chat/voice/WAVoiceRecorder.h"

#include <QWidget>

#include <functional>

class PlainButton;
class QLabel;
class QShortcut;
class QVariantAnimation;

namespace wa {
class LevelMeter;
class SlideHint;
class RecordingDot;
} // namespace wa

// The strip that takes the composer's text row while a voice note records: a
// pulsing red dot, the elapsed time, a live level meter, then the
// slide-to-cancel hint (held) or discard and send buttons (locked). It only
// reads the recorder; the composer measures the drag and owns the gestures.
class WARecordingBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int barsShown = 40;

    WARecordingBar(WAVoiceRecorder &recorder, std::function<void()> onCancel, std::function<void()> onSend,
                   QWidget *parent = nullptr);

    // The composer's press-and-hold drag, in points; negative is to the left.
    void setDragOffset(qreal offset);
    qreal dragOffset() const { return m_dragOffset; }

    // Where the hint is drawn and how opaque, for a drag offset.
    static qreal hintOffset(qreal drag) { return std::min(0.6 * drag, 0.0); }
    static qreal hintOpacity(qreal drag) { return 1.0 - std::min(-drag / 140.0, 0.8); }
    // Height of a meter bar for a level.
    static qreal barHeight(float level) { return std::max(22.0 * level, 3.0); }

    QString elapsedText() const;
    PlainButton *discardButton() const { return m_discard; }
    PlainButton *sendButton() const { return m_send; }
    QWidget *hint() const;
    QWidget *meter() const;
    // The levels the meter draws, oldest first (at most 40).
    QList<float> shownLevels() const;
    bool isBlinking() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void placeHint();

    WAVoiceRecorder &m_recorder;
    std::function<void()> m_onCancel;
    std::function<void()> m_onSend;
    qreal m_dragOffset = 0;

    PlainButton *m_discard;
    wa::RecordingDot *m_dot;
    QLabel *m_elapsed;
    wa::LevelMeter *m_meter;
    QWidget *m_hintSlot;
    wa::SlideHint *m_hint;
    PlainButton *m_send;
    QShortcut *m_escape;
    QShortcut *m_return;
    QShortcut *m_enter;
};
