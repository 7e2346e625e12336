/*
 * Shows the audio settings as rows for silent ring, microphone and speaker gain, echo cancellation
 * and echo calibration. SIPManager holds the state: user input goes to its setters, and its change
 * signals lead to refresh, which reads the values back into the widgets. The only audio state kept
 * here is whether the last calibration attempt found no sound devices. The silent-ring row is the
 * exception, as it works directly with SilentRingManager.
 */
#include "settings/views/AudioSection.h"

#include "settings/views/GainSlider.h"
#include "sip/SIPManager.h"
#include "sip/SilentRingManager.h"
#include "ui/Metrics.h"
#include "ui/Theme.h"
#include "ui/views/CardSection.h"
#include "ui/views/PillButton.h"
#include "ui/views/SettingsRow.h"
#include "ui/views/SilentRingControls.h"
#include "ui/views/Spinner.h"
#include "ui/views/ToggleSwitch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Changes text and colour together, so a warning or alert colour from an earlier state cannot
// remain on a later, ordinary subtitle.
void setSubtitle(SettingsRow *row, const QString &text, const QColor &color)
{
    QLabel *l = row->subtitleLabel();
    l->setText(text);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
}

// Shared by the constructor and refresh, so the row returns to exactly its first text once a
// calibration ends.
const QString kCalibrateIdle = QStringLiteral("Adapta el filtro a tu altavoz y micrófono");

} // namespace

AudioSection::AudioSection(SIPManager &sip, SilentRingManager &silentRing, std::function<bool()> soundDevices,
                           QWidget *parent)
    : QWidget(parent)
    , m_sip(sip)
    , m_silentRing(silentRing)
    , m_soundDevices(std::move(soundDevices))
    , m_section(new CardSection(QStringLiteral("Audio"),
                                QStringLiteral("Si la IA se escucha a sí misma: baja el altavoz y pulsa Calibrar "
                                               "(sin hablar, 3 s). En entornos ruidosos: micrófono a \u22126 dB o menos."),
                                this))
{
    setObjectName(QStringLiteral("audioSection"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins({});
    outer->addWidget(m_section);

    m_mic = new GainSlider(-15, 6, ui::Color::brand());
    m_mic->setObjectName(QStringLiteral("micGain"));
    m_mic->setAccessibleName(QStringLiteral("Micrófono"));
    // The subtitle starts empty here and for the speaker; the refresh at the end of the
    // constructor fills in the level.
    m_micRow = new SettingsRow(QStringLiteral("mic.fill"), ui::Color::sky(), QStringLiteral("Micrófono"), QString(),
                               ui::Color::textSecondary(), m_mic);
    m_speaker = new GainSlider(-15, 6, ui::Color::brand());
    m_speaker->setObjectName(QStringLiteral("speakerGain"));
    m_speaker->setAccessibleName(QStringLiteral("Altavoz"));
    m_speakerRow = new SettingsRow(QStringLiteral("speaker.wave.2.fill"), ui::Color::warning(), QStringLiteral("Altavoz"),
                                   QString(), ui::Color::textSecondary(), m_speaker);
    m_echo = new ToggleSwitch(ui::Color::brand());
    m_echo->setObjectName(QStringLiteral("echoSwitch"));
    m_echo->setAccessibleName(QStringLiteral("Cancelación de eco"));
    auto *echoRow = new SettingsRow(QStringLiteral("waveform.path.ecg"), ui::Color::success(),
                                    QStringLiteral("Cancelación de eco"),
                                    QStringLiteral("Evita que el altavoz se cuele en el micrófono"),
                                    ui::Color::textSecondary(), m_echo);

    auto *calibrateTrailing = new QWidget;
    auto *ct = new QHBoxLayout(calibrateTrailing);
    ct->setContentsMargins({});
    // Spinner and button share the trailing place of the row, and refresh shows one or the other.
    m_spinner = new Spinner(ui::Size::icon18, Spinner::tinted(ui::Color::warning()), calibrateTrailing);
    m_calibrate = new PillButton(QStringLiteral("Calibrar"), ui::Color::brand(), false, false, calibrateTrailing);
    m_calibrate->setObjectName(QStringLiteral("calibrate"));
    ct->addWidget(m_spinner);
    ct->addWidget(m_calibrate);
    m_calibrationRow = new SettingsRow(QStringLiteral("tuningfork"), ui::Color::brand(), QStringLiteral("Calibrar eco"),
                                       kCalibrateIdle, ui::Color::textSecondary(), calibrateTrailing);

    m_section->addRows({makeSilentRingRow(), m_micRow, m_speakerRow, echoRow, m_calibrationRow});

    // QSlider works in whole numbers, so a gain set from here is always a whole number of dB.
    connect(m_mic, &QSlider::valueChanged, this, [this](int v) { m_sip.setMicGain(float(v)); });
    connect(m_speaker, &QSlider::valueChanged, this, [this](int v) { m_sip.setPlaybackGain(float(v)); });
    connect(m_echo, &ToggleSwitch::toggleRequested, this, [this](bool on) { m_sip.setEchoCancellation(on); });
    connect(m_calibrate, &QAbstractButton::clicked, this, &AudioSection::calibrate);
    // These cover changes made outside this section too, and the end of a calibration, which no
    // widget here would otherwise notice.
    connect(&m_sip, &SIPManager::micGainDbChanged, this, &AudioSection::refresh);
    connect(&m_sip, &SIPManager::playbackGainDbChanged, this, &AudioSection::refresh);
    connect(&m_sip, &SIPManager::echoCancellationEnabledChanged, this, &AudioSection::refresh);
    connect(&m_sip, &SIPManager::echoCalibratingChanged, this, &AudioSection::refresh);
    // Needed once by hand, since the signals report only later changes: it sets the sliders, the
    // switch and the subtitles, and hides either the spinner or the button.
    refresh();
}

// The calls screen's silent-ring row: the same switch as the chip, the menu
// and the tray.
QWidget *AudioSection::makeSilentRingRow()
{
    auto *row = new SilentRingSettingsRow(m_silentRing);
    row->setObjectName(QStringLiteral("silentRingRow"));
    // Keeps the switch inside the row reachable as m_silent; the row itself handles the manager it
    // was given.
    m_silent = row->toggle();
    m_silentRow = row;
    return m_silentRow;
}

QString AudioSection::levelWord(float db)
{
    // The limits are inclusive and tested from the lowest up, so their order matters: -10 is "muy
    // bajo", -6 "bajo", -2 "normal", 0 and 2 "alto", and 3 "muy alto".
    if (db <= -10)
        return QStringLiteral("muy bajo");
    if (db <= -6)
        return QStringLiteral("bajo");
    if (db <= -2)
        return QStringLiteral("normal");
    if (db <= 2)
        return QStringLiteral("alto");
    return QStringLiteral("muy alto");
}

QString AudioSection::gainSubtitle(float db)
{
    // The number is cut towards zero, while the word is chosen from the uncut value: -5.5 gives
    // "-5 dB · normal" and -9.5 gives "-9 dB · bajo".
    return QString::number(qint64(std::trunc(db))) + QStringLiteral(" dB · ") + levelWord(db);
}

void AudioSection::calibrate()
{
    // The check runs on each press, so a device plugged in meanwhile is noticed. Without a
    // soundDevices function it is skipped and calibration starts directly.
    if (m_soundDevices && !m_soundDevices()) {
        // Stays set until a later press passes the check, so refreshes caused by gain changes do
        // not wipe the message.
        m_noDevices = true;
        refresh();
        return;
    }
    m_noDevices = false;
    m_sip.calibrateEchoCanceller();
    refresh();
}

void AudioSection::refresh()
{
    setSubtitle(m_micRow, gainSubtitle(m_sip.micGainDb()), ui::Color::textSecondary());
    setSubtitle(m_speakerRow, gainSubtitle(m_sip.playbackGainDb()), ui::Color::textSecondary());
    // Sliders take whole steps, so a fractional gain moves to the nearest one, with halves going
    // away from zero: -6.5 is shown at -7.
    m_mic->showValue(int(std::lround(m_sip.micGainDb())));
    m_speaker->showValue(int(std::lround(m_sip.playbackGainDb())));
    m_echo->setChecked(m_sip.echoCancellationEnabled());
    const bool calibrating = m_sip.echoCalibrating();
    // A running calibration takes precedence over the missing-device message, and the idle hint
    // appears only when neither applies.
    if (calibrating)
        setSubtitle(m_calibrationRow, QStringLiteral("Calibrando… no hables"), ui::Color::warning());
    else if (m_noDevices)
        setSubtitle(m_calibrationRow, QStringLiteral("No hay micrófono ni altavoz: conecta uno para calibrar"),
                    ui::Color::alert());
    else
        setSubtitle(m_calibrationRow, kCalibrateIdle, ui::Color::textSecondary());
    m_spinner->setVisible(calibrating);
    // Hiding the button during a calibration also keeps the user from starting a second one from
    // this row.
    m_calibrate->setVisible(!calibrating);
}
