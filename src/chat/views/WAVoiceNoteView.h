#pragma once

#include "chat/WAAudioPlayback.h"

#include <QWidget>

class PlainButton;
class QLabel;
class Spinner;
class WAWaveform;

// The content of a bubble that carries a voice note: the contact's avatar
// with a microphone badge, play/pause, the waveform that fills as the note
// plays (click to seek), the time and, while the note is the player's, the
// speed badge. Everything it shows comes from the shared player by the
// note's key; every action is a call into it.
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
};
