#pragma once

#include "chat/WAAudioPlayback.h"

#include <QWidget>

class ElidingLabel;
class PlainButton;
class QLabel;
class Spinner;
class WAWaveform;

// The content of a bubble that carries a voice note: the contact's avatar
// with a microphone badge, play/pause, the waveform that fills as the note
// plays (click to seek), the time and, while the note is the player's, the
// speed badge; under them, for a note that cannot be played, why. Everything
// it shows comes from the shared player by the note's key; every action is a
// call into it.
class WAVoiceNoteView final : public QWidget {
    Q_OBJECT
public:
    WAVoiceNoteView(QString key, WAAudioPlayback::Source source, bool isOutbound, WAAudioPlayback &playback,
                    QWidget *parent = nullptr);

    bool isCurrent() const;
    QString timeText() const;
    QString rateLabel() const;
    // What the button shows: "spinner", "arrow.clockwise", "pause.fill" or "play.fill".
    QString buttonSymbol() const;
    QString playTooltip() const;
    QColor playedColor() const;
    QColor badgeColor() const;
    // Why the note cannot be played, as the line under it says it; nothing
    // while it can, or when its failure gave no reason.
    static std::optional<QString> failureText(const WAAudioPlayback &playback, const QString &key);
    std::optional<QString> failureText() const { return failureText(m_playback, m_key); }
    // The view's height without that line, and at `width` with it when
    // there is one.
    static int plainHeight();
    static int heightFor(const std::optional<QString> &failure, int width);

    WAWaveform *waveform() const { return m_waveform; }
    PlainButton *speedBadge() const { return m_speed; }
    QAbstractButton *playButton() const;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void placeBadge();

    QString m_key;
    WAAudioPlayback::Source m_source;
    bool m_isOutbound;
    WAAudioPlayback &m_playback;

    QWidget *m_avatar;
    QWidget *m_badge;
    QWidget *m_buttonBox;
    PlainButton *m_play;
    PlainButton *m_pause;
    PlainButton *m_retry;
    Spinner *m_spinner;
    WAWaveform *m_waveform;
    QLabel *m_time;
    PlainButton *m_speed;
    ElidingLabel *m_failure;
};
