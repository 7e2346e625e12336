#pragma once

#include <QObject>

// The shared voice-note player. Only what unlinking needs exists so far.
class WAAudioPlayback final : public QObject {
    Q_OBJECT

public:
    static WAAudioPlayback &shared();
    explicit WAAudioPlayback(QObject *parent = nullptr);

    // Stops the voice note being played, if any.
    void stop();
    // Stops playback, forgets its files and deletes the temporary chat files.
    void reset();
};
