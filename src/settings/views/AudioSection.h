#pragma once

#include <QWidget>

#include <functional>

class CardSection;
class GainSlider;
class PillButton;
class SIPManager;
class SettingsRow;
class SilentRingManager;
class Spinner;
class QAbstractButton;
class ToggleSwitch;

// The "Audio" card: silent ring, microphone and speaker gains, echo
// cancellation and its calibration. Every value is the engine's; the
// controls show what it publishes.
class AudioSection final : public QWidget {
    Q_OBJECT
public:
    // `soundDevices` answers whether any capture and playback device exists;
    // without one "Calibrar" says so instead of starting.
    AudioSection(SIPManager &sip, SilentRingManager &silentRing, std::function<bool()> soundDevices,
                 QWidget *parent = nullptr);

    // "muy bajo" … "muy alto".
    static QString levelWord(float db);
    // "-6 dB · bajo": whole decibels (toward zero), then the word.
    static QString gainSubtitle(float db);

    CardSection *section() const { return m_section; }
    QWidget *silentRingRow() const { return m_silentRow; }
    SettingsRow *micRow() const { return m_micRow; }
    SettingsRow *speakerRow() const { return m_speakerRow; }
    SettingsRow *calibrationRow() const { return m_calibrationRow; }
    GainSlider *micSlider() const { return m_mic; }
    GainSlider *speakerSlider() const { return m_speaker; }
    ToggleSwitch *echoSwitch() const { return m_echo; }
    QAbstractButton *silentRingSwitch() const { return m_silent; }
    PillButton *calibrateButton() const { return m_calibrate; }
    Spinner *calibrationSpinner() const { return m_spinner; }

    // What "Calibrar" does.
    void calibrate();

private:
    QWidget *makeSilentRingRow();
    void refresh();

    SIPManager &m_sip;
    SilentRingManager &m_silentRing;
    std::function<bool()> m_soundDevices;
    CardSection *m_section;
    QWidget *m_silentRow = nullptr;
    QAbstractButton *m_silent = nullptr;
    SettingsRow *m_micRow;
    SettingsRow *m_speakerRow;
    SettingsRow *m_calibrationRow;
    GainSlider *m_mic;
    GainSlider *m_speaker;
    ToggleSwitch *m_echo;
    PillButton *m_calibrate;
    Spinner *m_spinner;
    bool m_noDevices = false;
};
